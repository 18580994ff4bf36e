#include "iolinkpages.h"

#include "channel_ctrl.h"
#include "iolink_module.h"
#include "menubase.h"

#include <QLabel>
#include <QTabWidget>

namespace IoLinkPages {

namespace {

// The note beside a page's tabs that says whose values the link serves.
class LinkNote : public QLabel
{
public:
    explicit LinkNote(menubase *page)
        : QLabel(page)
        , m_page(page)
    {
        setObjectName(QStringLiteral("label_iolink"));
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setContentsMargins(4, 0, 12, 0);
        hide();
    }

    void update()
    {
        const IoLink_Module *link = IoLink_Module::existingInstance();
        const QString text = link ? link->noteFor(m_page->getOwner()) : QString();
        const bool live = link && link->getModule() == m_page->getOwner();
        setText(text);
        setStyleSheet(live ? QString() : QStringLiteral("color: rgb(255, 0, 0);"));
        setVisible(!text.isEmpty());
    }

private:
    menubase *m_page;
};

LinkNote *noteOf(menubase *page)
{
    // Made here and nowhere else: the label of that name is a note.
    if (auto *note = page->findChild<QLabel *>(QStringLiteral("label_iolink")))
        return static_cast<LinkNote *>(note);
    // Beside the port tabs, where it takes no room from the ports' panels.
    auto *tabs = page->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    if (!tabs)
        return nullptr;
    auto *note = new LinkNote(page);
    tabs->setCornerWidget(note, Qt::TopLeftCorner);
    return note;
}

} // namespace

void attach(menubase *page, modulebase *module, const QList<Channel_Ctrl *> &frames)
{
    page->owner = module;
    IoLink_Module *link = IoLink_Module::instance();
    LinkNote *note = noteOf(page);
    if (note)
        QObject::connect(link, &IoLink_Module::holderChanged, note, &LinkNote::update, Qt::UniqueConnection);
    link->setModule(page->getOwner());
    for (int k = 0; k < frames.size(); ++k) {
        frames[k]->ownerPage = page;
        frames[k]->port = quint8(k);
        link->registerFrame(frames[k]);
    }
    if (note)
        note->update();
}

void releasePort()
{
    if (IoLink_Module *link = IoLink_Module::existingInstance())
        link->closePort();
}

} // namespace IoLinkPages
