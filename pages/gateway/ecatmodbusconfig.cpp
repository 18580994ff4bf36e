/*
 * Edits the Modbus request table of an EtherCAT gateway page, together with state and control word
 * flags, a product code and a product name. The form is built in the constructor unless building
 * is deferred; getParamData and setParamData call ensureBuilt first. Each table row is a set of
 * cell widgets that m_cells finds by row and column. getParamData reads every row into an
 * EcatBlock and encodes it, while setParamData decodes a block and adds its rows through
 * appendRow, which strips the stored name back to the description so a save and load keep the same
 * names. Column widths follow the viewport through fitToView, and an Excel import replaces the
 * table's rows.
 */
#include "ecatmodbusconfig.h"

#include "apppaths.h"
#include "ecatmodbusconfigcodec.h"
#include "gatewaytable.h"
#include "modbusconfigfiles.h"
#include "modbusfunctioncode.h"
#include "prompts.h"
#include "textfit.h"
#include "ui_ecatmodbusconfig.h"
#include "xlsxsheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyle>

namespace {

// Translation context handed to ModbusFunctionCode and the file helpers, so function names are
// translated together with this page's texts.
const char *const context = "EcatModbusConfig";

// The order of these columns is the order of columnWidths and of every cell lookup below.
enum Column {
    SlaveColumn,
    FunctionColumn,
    RegisterColumn,
    LengthColumn,
    TriggerColumn,
    PollColumn,
    TimeoutColumn,
    SwapColumn,
    BitColumn,
    DescriptionColumn,
    ColumnCount
};

// The combo's index 0 polls on a timer and index 1 sends on change; the index, not the item data,
// is what gets saved.
const char *const triggerTexts[]
    = { QT_TRANSLATE_NOOP("EcatModbusConfig", "时间轮询"), QT_TRANSLATE_NOOP("EcatModbusConfig", "改变触发") };

using GatewayTable::RightClick;

// The usual column widths; the description's is what it takes at the least where there is room.
const int columnWidths[] = { 80, 150, 110, 80, 80, 80, 80, 80, 80, 250 };

} // namespace

EcatModbusConfig::EcatModbusConfig(QWidget *parent)
    : menubase(parent)
    , ui(new Ui::EcatModbusConfig)
{
    setTitle(tr("Modbus配置"));
    ownsRest = true;
    buildUnlessDeferred();
}

void EcatModbusConfig::buildPage()
{
    ui->setupUi(this);
    // The cell lookup can only be made after setupUi has created the table.
    m_cells = GatewayTable::Cells(ui->tableWidget);
    for (int i = 0; i < ColumnCount; ++i)
        ui->tableWidget->setColumnWidth(i, columnWidths[i]);
    // The widths above are the least; a header or a choice longer in the language shown widens its column.
    GatewayTable::fitColumns(ui->tableWidget);
    // Resizes of the viewport reach eventFilter, which refits the columns.
    ui->tableWidget->viewport()->installEventFilter(this);
    ui->tableWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->tableWidget, &QWidget::customContextMenuRequested, this, &EcatModbusConfig::show_menu);
    // A name is a letter followed by 3 to 8 letters, digits or underscores, 4 to 9 characters in
    // all.
    ui->lineEdit_name->setValidator(
        new QRegularExpressionValidator(QRegularExpression("^[a-zA-Z][a-zA-Z0-9_]{3,8}$"), this));
    // The code editor accepts exactly 10 hexadecimal digits.
    ui->lineEdit_code->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QString("[A-Fa-f0-9]{%1}").arg(10)), this));
}

EcatModbusConfig::~EcatModbusConfig()
{
    delete ui;
}

// Gives -1 when the row has no function combo.
int EcatModbusConfig::rowFunction(int row) const
{
    QComboBox *box = m_cells.combo(row, FunctionColumn);
    return box ? box->currentIndex() : -1;
}

bool EcatModbusConfig::rowBitAccess(int row) const
{
    QCheckBox *box = m_cells.check(row, BitColumn);
    return box && box->isChecked();
}

QString EcatModbusConfig::defaultBaseName(int row) const
{
    // The name a row without a description is saved under, before the slave suffix.
    return ModbusFunctionCode::englishName(rowFunction(row)).replace(' ', '_');
}

// Example: description "Temp in" with slave 3 gives "Temp_in_ID_3"; an empty description uses the
// function's English name instead, and a missing slave cell gives "_ID_0".
QString EcatModbusConfig::rowName(int row) const
{
    QString name;
    if (QLineEdit *edit = m_cells.lineEdit(row, DescriptionColumn))
        name = edit->text().simplified();
    if (name.isEmpty())
        name = ModbusFunctionCode::englishName(rowFunction(row));
    name.replace(' ', '_');
    QSpinBox *slave = m_cells.spin(row, SlaveColumn);
    return QString("%1_ID_%2").arg(name).arg(slave ? slave->value() : 0);
}

int EcatModbusConfig::rowBitLength(int row) const
{
    QSpinBox *length = m_cells.spin(row, LengthColumn);
    const int n = length ? length->value() : 0;
    // Bit functions count bits and register functions 16 bits per register, so a length of 4 on a
    // register function gives 64.
    return ModbusFunctionCode::isBitFunction(rowFunction(row)) ? n : 16 * n;
}

int EcatModbusConfig::insertRow(int slave, int functionIndex, int reg, int length)
{
    QTableWidget *table = ui->tableWidget;
    const int row = table->rowCount();
    table->insertRow(row);
    table->setRowHeight(row, 10);
    // Slaves run from 1 to 255 and registers from 0 to 65535.
    table->setCellWidget(row, SlaveColumn, GatewayTable::makeSpin(1, 255, slave, RightClick::TableMenu));
    table->setCellWidget(row, RegisterColumn, GatewayTable::makeSpin(0, 65535, reg, RightClick::TableMenu));

    QComboBox *function = GatewayTable::makeCombo(RightClick::TableMenu);
    for (int i = 0; i < ModbusFunctionCode::Count; ++i)
        function->addItem(ModbusFunctionCode::text(i, context), ModbusFunctionCode::code(i));
    function->setCurrentIndex(functionIndex);
    table->setCellWidget(row, FunctionColumn, function);

    // Every length editor takes the whole byte range, wherever the row came from.
    QSpinBox *len = GatewayTable::makeSpin(1, 255, length, RightClick::TableMenu);
    // A single-write function always transfers one item, so its length is forced to 1 and locked.
    const bool single = ModbusFunctionCode::isSingleWrite(functionIndex);
    if (single)
        len->setValue(1);
    len->setEnabled(!single);
    table->setCellWidget(row, LengthColumn, len);

    QComboBox *trigger = GatewayTable::makeCombo(RightClick::TableMenu);
    trigger->addItem(tr(triggerTexts[0]), 1);
    trigger->addItem(tr(triggerTexts[1]), 2);
    // Only write functions have a trigger to choose; reads always poll.
    trigger->setEnabled(ModbusFunctionCode::isWrite(functionIndex));
    table->setCellWidget(row, TriggerColumn, trigger);

    // Poll time is 10 to 10000 with 300 preset; timeout is 100 to 10000 with 100 preset.
    table->setCellWidget(row, PollColumn, GatewayTable::makeSpin(10, 10000, 300, RightClick::TableMenu));
    table->setCellWidget(row, TimeoutColumn, GatewayTable::makeSpin(100, 10000, 100, RightClick::TableMenu));
    table->setCellWidget(row, SwapColumn, GatewayTable::centred(new QCheckBox));
    table->setCellWidget(row, BitColumn, GatewayTable::centred(new QCheckBox));
    setDescription(row, QString());
    GatewayTable::fitColumns(table, row);
    fitToView();

    // The signal is connected only after the initial index is set, so building the row does not
    // run comboxcurrentIndexChanged.
    connect(function, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &EcatModbusConfig::comboxcurrentIndexChanged);
    table->setCurrentCell(row, 0);
    return row;
}

void EcatModbusConfig::setDescription(int row, const QString &text)
{
    // Each call replaces the cell's widget with a new editor and refits the columns.
    ui->tableWidget->setCellWidget(row, DescriptionColumn, GatewayTable::makeDescription(text));
    fitToView();
}

bool EcatModbusConfig::eventFilter(QObject *watched, QEvent *event)
{
    // The isBuilt check keeps an unbuilt page from reaching the form's table.
    if (isBuilt() && watched == ui->tableWidget->viewport() && event->type() == QEvent::Resize)
        fitToView();
    return menubase::eventFilter(watched, event);
}

// The columns keep their usual widths where the view has room for them, and the description
// takes what is left. Where it has not (a laptop's screen), each column is as wide as its header
// and its fields need, so the description, the last column, is still seen whole.
void EcatModbusConfig::fitToView()
{
    QTableWidget *table = ui->tableWidget;
    QHeaderView *header = table->horizontalHeader();
    // Header texts are measured in bold when the header shows them bold, plus the header margin on
    // both sides.
    QFont bold = header->font();
    bold.setBold(bold.bold() || header->highlightSections());
    const QFontMetrics headerMetrics(bold);
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    QVector<int> least(ColumnCount, 0);
    for (int column = 0; column < ColumnCount; ++column) {
        if (const QTableWidgetItem *item = table->horizontalHeaderItem(column))
            least[column] = headerMetrics.horizontalAdvance(item->text()) + 2 * margin;
    }
    // Each cell's need: a combo its longest item, a spin box its size hint, a line edit its text
    // plus margins, frame and 8 pixels.
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < ColumnCount; ++column) {
            QWidget *field = table->cellWidget(row, column);
            int needed = 0;
            if (auto *box = qobject_cast<QComboBox *>(field)) {
                QStringList texts;
                for (int i = 0; i < box->count(); ++i)
                    texts << box->itemText(i);
                needed = TextFit::comboBoxWidth(box, texts);
            } else if (auto *spin = qobject_cast<QSpinBox *>(field)) {
                spin->ensurePolished();
                needed = spin->sizeHint().width();
            } else if (auto *edit = qobject_cast<QLineEdit *>(field)) {
                const QMargins text = edit->textMargins();
                needed = edit->fontMetrics().horizontalAdvance(edit->text()) + text.left() + text.right()
                    + 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) + 8;
            } else if (field) {
                needed = field->sizeHint().width();
            }
            least[column] = qMax(least[column], needed);
        }
    }
    // Example: with no column needing more, the usual widths add up to 1070. In a 1200-pixel view
    // the first nine columns keep their usual 820 and the description gets 380; in a 900-pixel
    // view they shrink to their least widths and the description takes what remains, never less
    // than its own need.
    const int view = table->viewport()->width();
    int usual = 0;
    for (int column = 0; column < ColumnCount; ++column)
        usual += qMax(columnWidths[column], least[column]);
    int others = 0;
    for (int column = 0; column < DescriptionColumn; ++column) {
        const int width = usual <= view ? qMax(columnWidths[column], least[column]) : least[column];
        // Only changed widths are set, so a fit that changes nothing does not resize the header
        // again.
        if (table->columnWidth(column) != width)
            table->setColumnWidth(column, width);
        others += width;
    }
    const int description = qMax(least[DescriptionColumn], view - others);
    if (table->columnWidth(DescriptionColumn) != description)
        table->setColumnWidth(DescriptionColumn, description);
}

void EcatModbusConfig::setTrigger(int row, int index)
{
    QComboBox *trigger = m_cells.combo(row, TriggerColumn);
    if (!trigger)
        return;
    const bool write = ModbusFunctionCode::isWrite(rowFunction(row));
    // Only the two modes exist; anything else polls.
    trigger->setCurrentIndex(write && index >= 0 && index < trigger->count() ? index : 0);
    // For a read function the trigger is forced to polling and locked.
    trigger->setEnabled(write);
}

void EcatModbusConfig::appendRow(const EcatRequestRow &values, const QString &storedName)
{
    const int index = ModbusFunctionCode::indexOf(values.code);
    // Slave and length are raised to at least 1, the least their editors allow.
    const int row = insertRow(qMax<int>(1, values.slave), index, values.reg, qMax<int>(1, values.length));
    // Only the low two bits count; 2 and 3 are out of the combo's range, so setTrigger turns them
    // into polling, as it does any trigger on a read.
    setTrigger(row, values.trigger & 3);
    // Both times are capped at 10000; a value under an editor's minimum is raised to it by the
    // spin box.
    m_cells.spin(row, PollColumn)->setValue(int(qMin<quint32>(values.pollTime, 10000)));
    m_cells.spin(row, TimeoutColumn)->setValue(int(qMin<quint32>(values.timeout, 10000)));
    // Only bit 0 of each flag is read.
    m_cells.check(row, SwapColumn)->setChecked(values.swap & 1);
    m_cells.check(row, BitColumn)->setChecked(values.bitAccess & 1);

    // The stored name carries "_ID_<slave>" and, without a description, the function's name:
    // take both off so that saving again gives the same name rather than a longer one.
    QString name = storedName;
    // Example: "Temp_ID_3" stored for slave 3 leaves "Temp", which becomes the description; a name
    // equal to the function's default base name plus the suffix leaves no description.
    const QString suffix = QString("_ID_%1").arg(m_cells.spin(row, SlaveColumn)->value());
    if (name.endsWith(suffix))
        name.chop(suffix.size());
    if (!name.isEmpty() && name != defaultBaseName(row))
        setDescription(row, name);
}

void EcatModbusConfig::show_menu(QPoint)
{
    GatewayTable::popupRowMenu(
        this, tr("增加"), tr("删除"), [this] { additem(); }, [this] { delitem(); });
}

void EcatModbusConfig::additem(bool)
{
    const int n = ui->tableWidget->rowCount();
    // Maxslotnum from the description caps the rows; at the cap the user is warned and nothing is
    // added.
    if (n >= Maxslotnum) {
        Prompts::warning(nullptr, tr("错误"), tr("超出了槽数量"));
        return;
    }
    // The first row gets function index 2 and length 1; later rows copy the previous row's
    // function and length, with slave one above the row count and register 0.
    int function = 2;
    int length = 1;
    if (n > 0) {
        function = qMax(0, rowFunction(n - 1));
        if (QSpinBox *previous = m_cells.spin(n - 1, LengthColumn))
            length = previous->value();
    }
    insertRow(n + 1, function, 0, length);
    ui->tableWidget->setCurrentCell(n, 0);
}

void EcatModbusConfig::delitem(bool)
{
    const int row = ui->tableWidget->currentRow();
    // With no current row nothing is removed.
    if (row >= 0)
        ui->tableWidget->removeRow(row);
}

void EcatModbusConfig::comboxcurrentIndexChanged(int index)
{
    // The box that changed names the row; the table's current row may be another one.
    const int row = m_cells.senderRow(sender());
    if (row < 0)
        return;
    if (QSpinBox *length = m_cells.spin(row, LengthColumn)) {
        // Moving to a single-write function forces the length to 1; any other function unlocks it
        // again.
        const bool single = ModbusFunctionCode::isSingleWrite(index);
        if (single)
            length->setValue(1);
        length->setEnabled(!single);
    }
    // A new function always starts on polling, and the trigger is enabled only for writes.
    setTrigger(row, 0);
    // Bit functions other than index 1 tick bit access; no function ever unticks it.
    if (ModbusFunctionCode::isBitFunction(index) && index != 1) {
        if (QCheckBox *bits = m_cells.check(row, BitColumn))
            bits->setChecked(true);
    }
}

QByteArray EcatModbusConfig::getParamData()
{
    // An unbuilt page is built first, so the bytes always come from real widgets.
    ensureBuilt();
    EcatBlock block;
    block.stateWord = ui->checkBox_state->isChecked();
    block.ctlWord = ui->checkBox_ctl->isChecked();
    // Product codes are unsigned 32-bit; an empty or too long code is stored as 0.
    bool ok = false;
    const uint code = ui->lineEdit_code->text().toUInt(&ok, 16);
    block.productCode = ok ? code : 0;
    block.productName = ui->lineEdit_name->text().toLatin1();
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        EcatRequestRow r;
        // A missing cell gives slave 1 and 0 for every other field.
        r.slave = quint8(m_cells.spin(row, SlaveColumn) ? m_cells.spin(row, SlaveColumn)->value() : 1);
        r.code = quint8(ModbusFunctionCode::code(qMax(0, rowFunction(row))));
        r.length = quint8(m_cells.spin(row, LengthColumn) ? m_cells.spin(row, LengthColumn)->value() : 0);
        // The trigger is saved as the combo's index, 0 or 1, which appendRow reads back as an
        // index.
        r.trigger = quint8(m_cells.combo(row, TriggerColumn) ? m_cells.combo(row, TriggerColumn)->currentIndex() : 0);
        r.swap = m_cells.check(row, SwapColumn) && m_cells.check(row, SwapColumn)->isChecked() ? 1 : 0;
        r.bitAccess = rowBitAccess(row) ? 1 : 0;
        r.reg = quint16(m_cells.spin(row, RegisterColumn) ? m_cells.spin(row, RegisterColumn)->value() : 0);
        r.pollTime = quint32(m_cells.spin(row, PollColumn) ? m_cells.spin(row, PollColumn)->value() : 0);
        r.timeout = quint32(m_cells.spin(row, TimeoutColumn) ? m_cells.spin(row, TimeoutColumn)->value() : 0);
        // The saved name is the description or function name with the "_ID_<slave>" suffix.
        r.name = rowName(row).toLatin1();
        block.rows.append(r);
    }
    return encodeEcatBlock(block);
}

int EcatModbusConfig::setParamData(QByteArray data)
{
    ensureBuilt();
    // Empty data leaves the page as it is and takes no bytes.
    if (data.isEmpty())
        return 0;
    const EcatBlock block = decodeEcatBlock(data);
    ui->checkBox_state->setChecked(block.stateWord);
    ui->checkBox_ctl->setChecked(block.ctlWord);
    // A product code of 0 or a name outside 5 to 9 bytes leaves the field as it was.
    if (block.productCode != 0)
        ui->lineEdit_code->setText(QString::number(block.productCode, 16));
    if (block.productName.size() >= 5 && block.productName.size() <= 9)
        ui->lineEdit_name->setText(QString::fromLatin1(block.productName));
    // Decoded rows are added after any rows already in the table.
    for (const EcatRequestRow &row : block.rows)
        appendRow(row, QString::fromLatin1(row.name));
    // The table is the last block of the module: it owns everything left, a part record included.
    return int(data.size());
}

void EcatModbusConfig::retranslate(int lang)
{
    // An unbuilt page only renames its title; the rest waits until it is built.
    if (deferRetranslate(lang)) {
        setTitle(tr("Modbus配置"));
        return;
    }
    // Re-applying the form texts would put the form's product name and code back over the user's.
    const QString name = ui->lineEdit_name->text();
    const QString code = ui->lineEdit_code->text();
    ui->retranslateUi(this);
    ui->lineEdit_name->setText(name);
    ui->lineEdit_code->setText(code);
    setTitle(tr("Modbus配置"));
    // The function and trigger texts belong to combos made for each row, which retranslateUi does
    // not reach, so they are set again by index.
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        if (QComboBox *box = m_cells.combo(row, FunctionColumn)) {
            for (int i = 0; i < ModbusFunctionCode::Count && i < box->count(); ++i)
                box->setItemText(i, ModbusFunctionCode::text(i, context));
        }
        if (QComboBox *box = m_cells.combo(row, TriggerColumn)) {
            for (int i = 0; i < 2 && i < box->count(); ++i)
                box->setItemText(i, tr(triggerTexts[i]));
        }
    }
    GatewayTable::fitColumns(ui->tableWidget);
    fitToView();
    // The language is kept for choosing the template's language.
    language = lang;
}

void EcatModbusConfig::on_pushButton_newExcel_clicked()
{
    // Language 0 gives the Chinese template; any other value the English one.
    const QString name = language != 0 ? "/Template/ecatmodbusconfig_En.xlsx" : "/Template/ecatmodbusconfig_Zh.xlsx";
    ModbusConfigFiles::copyTemplate(context, AppPaths::find(name), "modbusmasterconfig.xlsx", "BOM Files(*.xlsx)");
}

void EcatModbusConfig::on_pushButton_Import_clicked()
{
    // Column 2 of a sheet is matched against function texts in the language shown now, so a sheet
    // in the other language finds no functions.
    QHash<QString, int> codes;
    for (int i = 0; i < ModbusFunctionCode::Count; ++i)
        codes.insert(ModbusFunctionCode::text(i, context), ModbusFunctionCode::code(i));
    const QString yes = tr("是");
    const auto read = [this, &codes, &yes](const XlsxSheet &sheet) {
        QList<QPair<EcatRequestRow, QString>> rows;
        // Rows are read from sheet row 2 up to Maxslotnum - 1; the first row missing any of
        // columns 1 to 4 ends the import, and an unknown function text skips its row.
        for (int r = 2; r < Maxslotnum; ++r) {
            if (!sheet.hasCell(r, 1) || !sheet.hasCell(r, 2) || !sheet.hasCell(r, 3) || !sheet.hasCell(r, 4))
                break;
            const auto code = codes.constFind(sheet.text(r, 2));
            if (code == codes.constEnd())
                continue;
            const auto number = [&sheet, r](int column, uint absent) {
                const QString text = sheet.text(r, column);
                // An empty cell gives the default: 200 for poll time, 80 for timeout, 0 for the
                // rest; numbers are capped to their field's width.
                return text.isEmpty() ? absent : ModbusConfigFiles::number(text);
            };
            EcatRequestRow values;
            values.slave = quint8(qMin(number(1, 0), 255u));
            values.code = quint8(*code);
            values.reg = quint16(qMin(number(3, 0), 65535u));
            values.length = quint8(qMin(number(4, 0), 255u));
            values.trigger = quint8(qMin(number(5, 0), 255u));
            values.pollTime = number(6, 200);
            values.timeout = number(7, 80);
            // Swap is ticked only when the cell holds the translated word for yes.
            values.swap = sheet.text(r, 8) == yes ? 1 : 0;
            const QString bits = sheet.text(r, 9);
            // An empty bit cell ticks bit access for bit functions except code 2.
            values.bitAccess = bits.isEmpty()
                ? ModbusFunctionCode::isBitFunction(ModbusFunctionCode::indexOf(*code)) && *code != 2
                : bits == yes;
            rows.append({ values, sheet.text(r, 10).simplified() });
        }
        return rows;
    };
    ModbusConfigFiles::importRows(
        context, "BOM Files(*.xlsx)", read, [this](const QList<QPair<EcatRequestRow, QString>> &rows) {
            // The current rows are removed only when the callback receives rows, then new rows are
            // added until Maxslotnum stops them with a warning.
            while (ui->tableWidget->rowCount() > 0)
                ui->tableWidget->removeRow(ui->tableWidget->rowCount() - 1);
            for (const auto &[values, name] : rows) {
                if (ui->tableWidget->rowCount() >= Maxslotnum) {
                    Prompts::warning(nullptr, tr("错误"), tr("超出了槽数量"));
                    break;
                }
                appendRow(values, name);
            }
        });
    update();
}
