#include "infoscrollarea.h"

#include <QEvent>
#include <QGroupBox>
#include <QLayout>

namespace {
// The greatest height up to room at which no row of form is cut by the lower edge; room itself
// where not even the first row fits, so that what there is still shows.
int wholeRowsHeight(QWidget *form, int room)
{
    if (form->layout())
        form->layout()->activate();
    int edge = room;
    // Moving the edge above one row may cut a taller one beside it.
    for (bool moved = true; moved;) {
        moved = false;
        for (QWidget *w : form->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(form))
                continue;
            QRect place(w->mapTo(form, QPoint(0, 0)), w->size());
            // A group's frame may run on past the edge, its title may not.
            if (qobject_cast<QGroupBox *>(w))
                place.setHeight(w->contentsRect().top());
            if (place.top() < edge && place.bottom() >= edge) {
                edge = place.top();
                moved = true;
            }
        }
    }
    return edge > 0 ? edge : room;
}
}

InfoScrollArea::InfoScrollArea(QWidget *parent)
    : QScrollArea(parent)
{
}

bool InfoScrollArea::event(QEvent *event)
{
    const bool done = QScrollArea::event(event);
    if (event->type() == QEvent::Resize)
        fitView();
    return done;
}

bool InfoScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    const bool done = QScrollArea::eventFilter(watched, event);
    // The panel's rows move with its texts and fonts.
    if (watched == widget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        fitView();
    return done;
}

void InfoScrollArea::fitView()
{
    QWidget *form = widget();
    const int room = contentsRect().height();
    int shown = room;
    if (form && room > 0 && room < form->minimumSizeHint().height())
        shown = wholeRowsHeight(form, room);
    const QMargins margins(0, 0, 0, room - shown);
    if (viewportMargins() != margins)
        setViewportMargins(margins);
}
