#ifndef TEXTFIT_H
#define TEXTFIT_H

#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;

// Widths at which a widget shows its longest text whole, measured with the widget's own font,
// style and style sheet, so a translation or a larger system font does not clip it.
namespace TextFit {
int lineEditWidth(QLineEdit *edit, const QString &text);
int pushButtonWidth(QPushButton *button, const QString &text);
int comboBoxWidth(QComboBox *combo, const QStringList &texts);
// A label of one line of plain text.
int labelWidth(QLabel *label, const QStringList &texts);
// The length along its side at which a tab bar shows every tab's text whole, with no scroll
// arrows: its height for tabs down a side, its width otherwise.
int tabBarLength(QTabBar *bar);
}

#endif
