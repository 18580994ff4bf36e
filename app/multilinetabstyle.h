#ifndef MULTILINETABSTYLE_H
#define MULTILINETABSTYLE_H

#include <QProxyStyle>

// A tab bar's style whose tabs hold every line of their text: the bar sizes a tab for one line
// across, so a text broken into lines would reach past its tab.
class MultiLineTabStyle : public QProxyStyle
{
public:
    MultiLineTabStyle();

    QSize sizeFromContents(QStyle::ContentsType type, const QStyleOption *option, const QSize &contentsSize,
        const QWidget *widget) const override;
};

#endif
