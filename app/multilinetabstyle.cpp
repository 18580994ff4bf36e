/*
 * Grows a tab by how much its text, laid over all its lines, is taller than one line, leaving
 * other sizes to the wrapped style.
 */
#include "multilinetabstyle.h"

#include <QStyleOptionTab>
#include <QTabBar>

MultiLineTabStyle::MultiLineTabStyle() = default;

QSize MultiLineTabStyle::sizeFromContents(
    QStyle::ContentsType type, const QStyleOption *option, const QSize &contentsSize, const QWidget *widget) const
{
    QSize size = QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    const auto *tab = qstyleoption_cast<const QStyleOptionTab *>(option);
    if (type != QStyle::CT_TabBarTab || !tab)
        return size;
    const QFontMetrics &fm = tab->fontMetrics;
    // A three-line text at a 15-pixel line height gives more of about 30, and a one-line text
    // gives 0.
    const int more = fm.size(Qt::TextShowMnemonic, tab->text).height() - fm.height();
    if (more <= 0)
        return size;
    // West and east tabs lie sideways, so their extra lines add width.
    switch (tab->shape) {
    case QTabBar::RoundedWest:
    case QTabBar::RoundedEast:
    case QTabBar::TriangularWest:
    case QTabBar::TriangularEast:
        size.rwidth() += more;
        break;
    default:
        size.rheight() += more;
        break;
    }
    return size;
}
