#include "iolinkpages.h"

#include "channel_ctrl.h"
#include "iolink_module.h"
#include "menubase.h"

#include <QEvent>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>

namespace IoLinkPages {

namespace {

    // The note beside a page's tabs that says whether its values are live, and if not why. It takes
    // no room from the port tabs: a reason longer than the room left beside them is shortened, and
    // shown whole as its tooltip.
    class LinkNote : public QLabel
    {
    public:
        LinkNote(menubase *page, QTabWidget *tabs)
            : QLabel(page)
            , m_page(page)
            , m_tabs(tabs)
        {
            setObjectName(QStringLiteral("label_iolink"));
            setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            setContentsMargins(4, 0, 12, 0);
            tabs->installEventFilter(this);
            hide();
        }

        void update()
        {
            const IoLink_Module *link = IoLink_Module::existingInstance();
            bool live = false;
            m_text = link ? link->noteFor(m_page->getOwner(), &live) : QString();
            setStyleSheet(live ? QString() : QStringLiteral("color: rgb(255, 0, 0);"));
            fit();
            setVisible(!m_text.isEmpty());
        }

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (watched == m_tabs && event->type() == QEvent::Resize)
                fit();
            return QLabel::eventFilter(watched, event);
        }

    private:
        void fit()
        {
            const QMargins margins = contentsMargins();
            const int room = qMax(fontMetrics().averageCharWidth() * 8,
                m_tabs->width() - m_tabs->tabBar()->sizeHint().width() - margins.left() - margins.right() - 8);
            const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, room);
            setText(shown);
            setToolTip(shown == m_text ? QString() : m_text);
        }

        menubase *m_page;
        QTabWidget *m_tabs;
        QString m_text;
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
        auto *note = new LinkNote(page, tabs);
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
