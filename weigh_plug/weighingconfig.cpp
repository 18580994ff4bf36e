/*
 * Each channel's weighing panel turns button presses into request frames. Every handler builds a
 * payload that starts with the channel byte, and sendCommand wraps it and emits weighSendMessage
 * for the page to queue. Replies come back through dispatchReply: it fills gross, tare and net
 * from a WEIGH_READ reply, or writes the success or failure line of the matching replyLines entry.
 * commandFailed and commandUnconfirmed write the failure or unconfirmed line for that same
 * command. Calibration rows 2 to 4 are chained: each checkbox opens its row and the next checkbox,
 * and unchecking closes everything below it.
 */
#include "weighingconfig.h"
#include "ui_weighingconfig.h"

#include "weighcommand.h"

namespace {

// One entry for each command whose reply is a single result byte. Lookups take the first entry
// whose command matches. The texts are only marked with QT_TRANSLATE_NOOP and are translated by
// tr() when written, under the class's own context "weighingconfig".
struct ReplyLines
{
    int command;
    const char *success;
    const char *failure;
    const char *unconfirmed;
};

// Lines written for the one-byte result replies.
const ReplyLines replyLines[] = {
    { WEIGH_TARE, QT_TRANSLATE_NOOP("weighingconfig", "去皮/清皮成功"),
        QT_TRANSLATE_NOOP("weighingconfig", "去皮/清皮失败"),
        QT_TRANSLATE_NOOP("weighingconfig", "无法确认去皮/清皮是否执行：收到的应答可能属于之前的同一命令") },
    { WEIGH_ZERO_SET, QT_TRANSLATE_NOOP("weighingconfig", "清零设置成功"),
        QT_TRANSLATE_NOOP("weighingconfig", "清零设置失败"),
        QT_TRANSLATE_NOOP("weighingconfig", "无法确认清零设置是否执行：收到的应答可能属于之前的同一命令") },
    { WEIGH_SAMPLING, QT_TRANSLATE_NOOP("weighingconfig", "设置采用参数成功"),
        QT_TRANSLATE_NOOP("weighingconfig", "设置采用参数失败"),
        QT_TRANSLATE_NOOP("weighingconfig", "无法确认设置采用参数是否执行：收到的应答可能属于之前的同一命令") },
    { WEIGH_ZERO_CALIB, QT_TRANSLATE_NOOP("weighingconfig", "设置零点校准成功"),
        QT_TRANSLATE_NOOP("weighingconfig", "设置零点校准失败"),
        QT_TRANSLATE_NOOP("weighingconfig", "无法确认设置零点校准是否执行：收到的应答可能属于之前的同一命令") },
    { WEIGH_FREE_CALIB, QT_TRANSLATE_NOOP("weighingconfig", "免标定标定成功"),
        QT_TRANSLATE_NOOP("weighingconfig", "免标定标定 失败"),
        QT_TRANSLATE_NOOP("weighingconfig", "无法确认免标定标定是否执行：收到的应答可能属于之前的同一命令") },
    { WEIGH_CALIB_POINT, QT_TRANSLATE_NOOP("weighingconfig", "保存标定1 成功"),
        QT_TRANSLATE_NOOP("weighingconfig", "保存标定1 失败"),
        QT_TRANSLATE_NOOP("weighingconfig", "无法确认保存标定1是否执行：收到的应答可能属于之前的同一命令") },
    { WEIGH_CALIB_POINT + 1, QT_TRANSLATE_NOOP("weighingconfig", "保存标定2 成功"),
        QT_TRANSLATE_NOOP("weighingconfig", "保存标定2 失败"),
        QT_TRANSLATE_NOOP("weighingconfig", "无法确认保存标定2是否执行：收到的应答可能属于之前的同一命令") },
    { WEIGH_CALIB_POINT + 2, QT_TRANSLATE_NOOP("weighingconfig", "保存标定3 成功"),
        QT_TRANSLATE_NOOP("weighingconfig", "保存标定3 失败"),
        QT_TRANSLATE_NOOP("weighingconfig", "无法确认保存标定3是否执行：收到的应答可能属于之前的同一命令") },
    { WEIGH_CALIB_POINT + 3, QT_TRANSLATE_NOOP("weighingconfig", "保存标定4 成功"),
        QT_TRANSLATE_NOOP("weighingconfig", "保存标定4 失败"),
        QT_TRANSLATE_NOOP("weighingconfig", "无法确认保存标定4是否执行：收到的应答可能属于之前的同一命令") },
    { WEIGH_CALIB_END, QT_TRANSLATE_NOOP("weighingconfig", "标定完成"), QT_TRANSLATE_NOOP("weighingconfig", "标定失败"),
        QT_TRANSLATE_NOOP("weighingconfig", "无法确认标定是否完成：收到的应答可能属于之前的同一命令") },
};

// Only the low eight bits of the channel go on the wire, so channel 258 is sent as 2.
QByteArray channelByte(int channel)
{
    return QByteArray(1, char(channel & 0xFF));
}

} // namespace

weighingconfig::weighingconfig(int channel, modulebase *owner, QWidget *parent)
    : QWidget(parent)
    , owner(owner)
    , channel(channel)
    , ui(new Ui::weighingconfig)
{
    // The three weight fields are filled only from replies, never typed in.
    ui->setupUi(this);
    ui->lineEdit_gross->setReadOnly(true);
    ui->lineEdit_tare->setReadOnly(true);
    ui->lineEdit_net->setReadOnly(true);
    // Free calibration starts selected and point calibration starts off; the two group boxes'
    // clicked handlers keep them from both being checked.
    ui->groupBox_freecali->setChecked(true);
    ui->groupBox_cailb->setChecked(false);
    // Rows 2 to 4 stay disabled until their checkboxes turn them on; row 1 is always available.
    for (int row = 2; row <= 4; ++row)
        setRowEnabled(row, false);
    connect(ui->ClrinfoButton, &QPushButton::clicked, ui->textBrowser, &QTextBrowser::clear);
}

weighingconfig::~weighingconfig()
{
    delete ui;
}

void weighingconfig::setRowEnabled(int row, bool enabled)
{
    // Row r uses widgets[r - 1]: its label, value box, unit label and save button.
    QWidget *widgets[4][4] = {
        { ui->label_calib1, ui->doubleSpinBox_calib1, ui->label_11, ui->pushButton_calib1 },
        { ui->label_calib2, ui->doubleSpinBox_calib2, ui->label_12, ui->pushButton__calib2 },
        { ui->label_calib3, ui->doubleSpinBox_calib3, ui->label_13, ui->pushButton__calib3 },
        { ui->label_calib4, ui->doubleSpinBox_calib4, ui->label_14, ui->pushButton__calib4 },
    };
    // Rows outside 1 to 4 are ignored rather than indexing past the table.
    if (row < 1 || row > 4)
        return;
    for (QWidget *w : widgets[row - 1])
        w->setEnabled(enabled);
}

// Nothing is written to the port here; whoever handles the signal decides when the frame goes out.
void weighingconfig::sendCommand(int command, QByteArray payload)
{
    QByteArray frame = WeighCodec::request(command, payload);
    emit weighSendMessage(frame);
}

int weighingconfig::dispatchReply(int command, QByteArray data)
{
    // A read reply carries three 4-byte fields at offsets 0, 4 and 8, for gross, tare and net. A
    // reply shorter than 12 bytes returns 0, reporting it as not handled.
    if (command == WEIGH_READ) {
        if (data.size() < 12)
            return 0;
        ui->lineEdit_gross->setText(WeighCodec::tenthsText(data, 0, true));
        ui->lineEdit_tare->setText(WeighCodec::tenthsText(data, 4, true));
        ui->lineEdit_net->setText(WeighCodec::tenthsText(data, 8, true));
        return 1;
    }
    // Command 0xFF is accepted as handled without showing anything.
    if (command == 0xFF)
        return 1;
    for (const ReplyLines &lines : replyLines) {
        if (lines.command != command)
            continue;
        // A result reply of any size other than one byte is left unhandled and writes no line.
        if (data.size() != 1)
            return 0;
        // Any nonzero result byte counts as success, zero as failure.
        ui->textBrowser->append(tr(data.at(0) != 0 ? lines.success : lines.failure));
        return 1;
    }
    return 0;
}

void weighingconfig::commandFailed(int command, const QString &why)
{
    for (const ReplyLines &lines : replyLines) {
        if (lines.command == command) {
            // Written as "failure line：reason". Commands without a table entry write nothing here
            // or in commandUnconfirmed.
            ui->textBrowser->append(tr("%1：%2").arg(tr(lines.failure), why));
            return;
        }
    }
}

void weighingconfig::commandUnconfirmed(int command)
{
    for (const ReplyLines &lines : replyLines) {
        if (lines.command == command) {
            ui->textBrowser->append(tr(lines.unconfirmed));
            return;
        }
    }
}

void weighingconfig::setConnected(bool connected)
{
    // Connection state turns the command buttons and both calibration groups on or off together.
    for (QWidget *w : { static_cast<QWidget *>(ui->pushButton_clr_tare),
             static_cast<QWidget *>(ui->pushButton_set_tare), static_cast<QWidget *>(ui->pushButton_zeroset),
             static_cast<QWidget *>(ui->pushButton_sample), static_cast<QWidget *>(ui->pushButton_zerocorrection),
             static_cast<QWidget *>(ui->pushButton_free_cali), static_cast<QWidget *>(ui->pushButton_calib1),
             static_cast<QWidget *>(ui->groupBox_freecali), static_cast<QWidget *>(ui->groupBox_cailb) })
        w->setEnabled(connected);
    // The save buttons of rows 2 to 4 are only switched off here; connecting leaves them
    // untouched.
    if (!connected) {
        ui->pushButton__calib2->setEnabled(false);
        ui->pushButton__calib3->setEnabled(false);
        ui->pushButton__calib4->setEnabled(false);
    }
}

void weighingconfig::on_pushButton_zeroset_clicked()
{
    // Payload of 6 bytes: channel, power-setting index, then the zero range as a 4-byte big-endian
    // value from zeroRangeTenths.
    sendCommand(WEIGH_ZERO_SET,
        channelByte(channel) + char(ui->comboBox_powerset->currentIndex())
            + WeighCodec::bigEndian32(WeighCodec::zeroRangeTenths(ui->doubleSpinBox->value())));
}

void weighingconfig::on_pushButton_sample_clicked()
{
    // Payload of 3 bytes: channel, filter index, unit index.
    sendCommand(WEIGH_SAMPLING,
        channelByte(channel) + char(ui->comboBox_filter->currentIndex()) + char(ui->comboBox_unit->currentIndex()));
}

void weighingconfig::on_pushButton_zerocorrection_clicked()
{
    sendCommand(WEIGH_ZERO_CALIB, channelByte(channel));
}

void weighingconfig::on_pushButton_free_cali_clicked()
{
    // Payload of 9 bytes: channel, then capacity and sensitivity, each converted by weightTenths
    // and sent as 4 big-endian bytes.
    sendCommand(WEIGH_FREE_CALIB,
        channelByte(channel) + WeighCodec::bigEndian32(WeighCodec::weightTenths(ui->doubleSpinBox_cap->value()))
            + WeighCodec::bigEndian32(WeighCodec::weightTenths(ui->doubleSpinBox_sensitivity->value())));
}

void weighingconfig::on_checkBox_calib2_stateChanged(int state)
{
    // Any state other than Unchecked, partially checked included, opens the row.
    if (state != Qt::Unchecked) {
        setRowEnabled(2, true);
        ui->checkBox_calib3->setEnabled(true);
        return;
    }
    // Unchecking row 2 closes rows 3 and 4 as well. Their checkboxes are cleared so that turning
    // row 2 back on does not leave a stale row checked.
    setRowEnabled(2, false);
    ui->checkBox_calib3->setEnabled(false);
    ui->checkBox_calib4->setEnabled(false);
    ui->checkBox_calib3->setChecked(false);
    ui->checkBox_calib4->setChecked(false);
    setRowEnabled(3, false);
    setRowEnabled(4, false);
}

void weighingconfig::on_checkBox_calib3_stateChanged(int state)
{
    if (state != Qt::Unchecked) {
        setRowEnabled(3, true);
        ui->checkBox_calib4->setEnabled(true);
        return;
    }
    setRowEnabled(3, false);
    ui->checkBox_calib4->setEnabled(false);
    setRowEnabled(4, false);
    ui->checkBox_calib4->setChecked(false);
}

void weighingconfig::on_checkBox_calib4_stateChanged(int state)
{
    // Row 4 is last in the chain, so it only follows its own checkbox.
    setRowEnabled(4, state != Qt::Unchecked);
}

void weighingconfig::sendCalibPoint(int row)
{
    QDoubleSpinBox *boxes[]
        = { ui->doubleSpinBox_calib1, ui->doubleSpinBox_calib2, ui->doubleSpinBox_calib3, ui->doubleSpinBox_calib4 };
    // Row r sends command WEIGH_CALIB_POINT + r - 1; for example, row 3 sends WEIGH_CALIB_POINT +
    // 2, which matches the "保存标定3" entry. The payload is channel plus the row's weight as 4
    // big-endian bytes. Callers pass only 1 to 4.
    sendCommand(WEIGH_CALIB_POINT - 1 + row,
        channelByte(channel) + WeighCodec::bigEndian32(WeighCodec::weightTenths(boxes[row - 1]->value())));
}

void weighingconfig::on_pushButton_calib1_clicked()
{
    sendCalibPoint(1);
}

void weighingconfig::on_pushButton__calib2_clicked()
{
    sendCalibPoint(2);
}

void weighingconfig::on_pushButton__calib3_clicked()
{
    sendCalibPoint(3);
}

void weighingconfig::on_pushButton__calib4_clicked()
{
    sendCalibPoint(4);
}

void weighingconfig::on_pushButton_set_tare_clicked()
{
    // Tare flag 1 sets the tare and 0 clears it. Both replies use the WEIGH_TARE lines.
    sendCommand(WEIGH_TARE, channelByte(channel) + char(1));
}

void weighingconfig::on_pushButton_clr_tare_clicked()
{
    sendCommand(WEIGH_TARE, channelByte(channel) + char(0));
}

void weighingconfig::weighgetMessage(QByteArray &) { }

void weighingconfig::on_groupBox_freecali_clicked(bool checked)
{
    // Checking one group unchecks the other; unchecking one leaves both unchecked.
    if (checked)
        ui->groupBox_cailb->setChecked(false);
}

void weighingconfig::on_groupBox_cailb_clicked(bool checked)
{
    if (checked)
        ui->groupBox_freecali->setChecked(false);
}

void weighingconfig::on_pushButton_end_clicked()
{
    // Ends calibration with only the channel byte as payload.
    sendCommand(WEIGH_CALIB_END, channelByte(channel));
}

void weighingconfig::on_comboBox_unit_currentTextChanged(const QString &text)
{
    // The four unit labels beside the calibration values follow the chosen unit's text.
    for (QLabel *label : { ui->label_11, ui->label_12, ui->label_13, ui->label_14 })
        label->setText(text);
}
