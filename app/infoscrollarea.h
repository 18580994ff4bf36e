#ifndef INFOSCROLLAREA_H
#define INFOSCROLLAREA_H

#include <QScrollArea>

// The module information panel's scroll area. Where it cannot show the whole panel, its view ends
// above the first row it would cut: a caption cut at the lower edge reads as a broken label, while
// the scroll bar already says there is more. The area itself keeps the room its layout gives, so
// the panel's and the pages' heights stay as the window decides them.
class InfoScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit InfoScrollArea(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitView();
};

#endif
