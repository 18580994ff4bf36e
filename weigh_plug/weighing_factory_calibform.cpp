/*
 * Factory calibration page for two channels. Each channel steps through four level buttons,
 * sending a calibration point per level, and then an end button sends the closing command. While
 * linked, raw values of both channels are polled into two line edits. Clicks pass through
 * levelClicked and endClicked with a Channel record: channel byte, level buttons, end button and
 * the value sent at each level. Commands go through giveCommand, which clears that channel's
 * earlier problem text before queueing. Replies carry no channel byte, and only read replies
 * update the display. Hiding the page resets it and drops the link.
 */
#include "weighing_factory_calibform.h"
#include "ui_weighing_factory_calibform.h"

#include "prompts.h"
#include "weighcommand.h"

#include <QLabel>

namespace {
// Captions of the four levels; a level shows "启动" while checked and "关闭" once closed.
const char *const levelNames[4] = { "空载输入", "1KG输入", "2KG输入", "3KG输入" };
// Idle captions; levelNames takes their place, with the start or close suffix, while a level is in
// use.
const char *const levelCaptions[4] = { "空载", "1KG输入", "2KG输入", "3KG输入" };
} // namespace

weighing_Factory_calibForm::weighing_Factory_calibForm(QWidget *parent)
    : WeighLinkPage(parent)
    , ui(new Ui::weighing_Factory_calibForm)
{
    title = tr("工厂校准");
    buildUnlessDeferred();
}

void weighing_Factory_calibForm::buildPage()
{
    ui->setupUi(this);
    setStyleSheet(QString());
    // Channel 2 announces its levels in other units than channel 1.
    m_channels[0]
        = { 0, { ui->pushButtonch1_0V, ui->pushButtonch1_10mV, ui->pushButtonch1_20mV, ui->pushButtonch1_30mV },
              ui->pushButtonch1_end, { 0, 1000, 2000, 3000 } };
    m_channels[1] = { 1, { ui->pushButton2_0V, ui->pushButton2_10mv, ui->pushButton2_20mv, ui->pushButton2_30mv },
        ui->pushButton2_end, { 0, 10, 20, 30 } };
    // Level buttons are wired by hand because their slot names do not follow the on_object_signal
    // pattern; the end and connect buttons rely on the connectSlotsByName call made by setupUi.
    connect(ui->pushButtonch1_0V, &QPushButton::clicked, this, &weighing_Factory_calibForm::pushButtonch1_0V_clicked);
    connect(
        ui->pushButtonch1_10mV, &QPushButton::clicked, this, &weighing_Factory_calibForm::pushButtonch1_10mV_clicked);
    connect(
        ui->pushButtonch1_20mV, &QPushButton::clicked, this, &weighing_Factory_calibForm::pushButtonch1_20mV_clicked);
    connect(
        ui->pushButtonch1_30mV, &QPushButton::clicked, this, &weighing_Factory_calibForm::pushButtonch1_30mV_clicked);
    connect(ui->pushButton2_0V, &QPushButton::clicked, this, &weighing_Factory_calibForm::pushButtonch2_0V_clicked);
    connect(ui->pushButton2_10mv, &QPushButton::clicked, this, &weighing_Factory_calibForm::pushButtonch2_10mV_clicked);
    connect(ui->pushButton2_20mv, &QPushButton::clicked, this, &weighing_Factory_calibForm::pushButtonch2_20mV_clicked);
    connect(ui->pushButton2_30mv, &QPushButton::clicked, this, &weighing_Factory_calibForm::pushButtonch2_30mV_clicked);
    for (Channel &channel : m_channels) {
        for (int level = 0; level < 4; ++level)
            channel.levels[level]->setText(QString::fromUtf8(levelCaptions[level]));
        // End stays disabled until the last level of its channel has been closed.
        channel.end->setEnabled(false);
    }
    auto *problem = new QLabel(this);
    problem->setObjectName(QStringLiteral("label_problem"));
    problem->setMaximumWidth(200);
    // The problem label goes directly below the connect button.
    ui->verticalLayout_2->insertWidget(ui->verticalLayout_2->indexOf(ui->pushButton) + 1, problem);
    setProblemLabel(problem);
}

weighing_Factory_calibForm::~weighing_Factory_calibForm()
{
    delete ui;
}

void weighing_Factory_calibForm::retranslate(int) { }

void weighing_Factory_calibForm::buildFrame(int command, QByteArray payload)
{
    // Appends straight to sendQueue, without clearing any problem text as giveCommand does.
    sendQueue.append(WeighCodec::request(command, payload));
}

void weighing_Factory_calibForm::sendCalibPoint(int channel, int value)
{
    // Payload is the channel byte then the value as four big-endian bytes, e.g. channel 1 with 10
    // gives 01 00 00 00 0A.
    giveCommand(WEIGH_FACTORY_POINT, QByteArray(1, char(channel)) + WeighCodec::bigEndian32(quint32(value)));
}

void weighing_Factory_calibForm::giveCommand(int command, const QByteArray &payload)
{
    // payload.at(0) is the channel byte, so every payload passed here must start with one.
    showCommandProblem(QString(), quint8(payload.at(0)));
    queueCommand(WeighCodec::request(command, payload));
}

NamedBytes weighing_Factory_calibForm::namedBytes() const
{
    return [](int) { return 0; };
}

FrameClaim weighing_Factory_calibForm::claim() const
{
    return &WeighCodec::factoryReplySize;
}

void weighing_Factory_calibForm::commandFailed(const QByteArray &frame, const QString &why)
{
    // Byte 2 is the command and byte 7 the channel byte, shown 1-based; channel - 1 puts the
    // problem text back on that channel's slot.
    if (frame.size() < 9)
        return;
    const int command = quint8(frame.at(2));
    const int channel = quint8(frame.at(7)) + 1;
    const QString what = command == WEIGH_FACTORY_END ? tr("通道%1完成校准失败").arg(channel)
                                                      : tr("通道%1校准点发送失败").arg(channel);
    showCommandProblem(tr("%1：%2").arg(what, why), channel - 1);
}

void weighing_Factory_calibForm::commandUnconfirmed(const QByteArray &frame)
{
    if (frame.size() < 9)
        return;
    const int command = quint8(frame.at(2));
    const int channel = quint8(frame.at(7)) + 1;
    const QString what
        = command == WEIGH_FACTORY_END ? tr("通道%1完成校准").arg(channel) : tr("通道%1校准点").arg(channel);
    showCommandProblem(tr("%1：无法确认模块是否收到，收到的应答可能属于之前的请求").arg(what), channel - 1);
}

QByteArray weighing_Factory_calibForm::pollFrame()
{
    // The poll carries one zero payload byte.
    return WeighCodec::request(WEIGH_FACTORY_READ, QByteArray(1, '\0'));
}

void weighing_Factory_calibForm::showLinkUp()
{
    ui->pushButton->setText(tr("连接成功"));
}

void weighing_Factory_calibForm::on_pushButton_clicked(bool checked)
{
    setLinked(checked);
}

void weighing_Factory_calibForm::connectLink()
{
    // Without a serial link nothing is written.
    if (!openLink()) {
        ui->pushButton->setChecked(false);
        Prompts::warning(this, tr("错误"), tr("称重需要串口连接"));
        return;
    }
    // Another weighing module holds the line: one click links once it has let go.
    if (linkRefused()) {
        ui->pushButton->setChecked(false);
        return;
    }
    // The first poll is only appended to sendQueue rather than written at once.
    sendQueue.append(pollFrame());
}

void weighing_Factory_calibForm::disconnectLink()
{
    closeLink();
    ui->pushButton->setText(tr("重新连接"));
    // Unchecked so the next click connects again.
    ui->pushButton->setChecked(false);
}

void weighing_Factory_calibForm::resetPage()
{
    // Before buildPage the ui widgets do not exist.
    if (!isBuilt())
        return;
    // Disconnect first, then replace the reconnect caption it sets with the open caption.
    disconnectLink();
    ui->pushButton->setText(tr("打开"));
    ui->pushButton->setChecked(false);
    // Put away by the user, the page has no link and nothing wrong with one.
    showProblem(QString());
    showCommandProblem(QString());
    forgetLink();
}

void weighing_Factory_calibForm::hideEvent(QHideEvent *event)
{
    menubase::hideEvent(event);
    // Every hide resets the page, so showing it again starts unlinked and without problem text.
    resetPage();
}

int weighing_Factory_calibForm::dispatchFrame(QByteArray frame)
{
    int command = 0;
    QByteArray data;
    if (!WeighCodec::splitFactoryReply(frame, &command, &data))
        return 0;
    showRawValues(command, data);
    // Counts every frame that splits as handled, even when showRawValues ignores its command.
    return 1;
}

void weighing_Factory_calibForm::showRawValues(int command, QByteArray data)
{
    // Needs 8 bytes: channel 1's raw value at offset 0 and channel 2's at 4, unsigned, e.g. 00 00
    // 04 D2 is 1234 and shows as "123.4".
    if (command != WEIGH_FACTORY_READ || data.size() < 8)
        return;
    ui->lineEditch1_0V->setText(WeighCodec::tenthsText(data, 0, false));
    ui->lineEditch2_0V->setText(WeighCodec::tenthsText(data, 4, false));
}

void weighing_Factory_calibForm::levelClicked(Channel &channel, int level, bool checked)
{
    QPushButton *button = channel.levels[level];
    if (checked) {
        button->setText(QString::fromUtf8(levelNames[level]) + QString::fromUtf8("启动"));
        // Starting again at no load disables the end button, so every level must be closed again
        // before ending.
        if (level == 0)
            channel.end->setEnabled(false);
        sendCalibPoint(channel.byte, channel.values[level]);
        return;
    }
    // Closing a level opens the next one; closing the last opens the end button.
    for (int i = 0; i < 4; ++i) {
        channel.levels[i]->setEnabled(i == level + 1);
        channel.levels[i]->setText(QString::fromUtf8(levelCaptions[i]));
    }
    button->setText(QString::fromUtf8(levelNames[level]) + QString::fromUtf8("关闭"));
    if (level == 3)
        channel.end->setEnabled(true);
}

void weighing_Factory_calibForm::endClicked(Channel &channel, bool checked)
{
    // The end payload is the channel byte followed by 1.
    if (checked)
        giveCommand(WEIGH_FACTORY_END, QByteArray(1, char(channel.byte)) + char(1));
    else
        channel.levels[0]->setEnabled(true);
}

void weighing_Factory_calibForm::pushButtonch1_0V_clicked(bool checked)
{
    levelClicked(m_channels[0], 0, checked);
}

void weighing_Factory_calibForm::pushButtonch1_10mV_clicked(bool checked)
{
    levelClicked(m_channels[0], 1, checked);
}

void weighing_Factory_calibForm::pushButtonch1_20mV_clicked(bool checked)
{
    levelClicked(m_channels[0], 2, checked);
}

void weighing_Factory_calibForm::pushButtonch1_30mV_clicked(bool checked)
{
    levelClicked(m_channels[0], 3, checked);
}

void weighing_Factory_calibForm::pushButtonch2_0V_clicked(bool checked)
{
    levelClicked(m_channels[1], 0, checked);
}

void weighing_Factory_calibForm::pushButtonch2_10mV_clicked(bool checked)
{
    levelClicked(m_channels[1], 1, checked);
}

void weighing_Factory_calibForm::pushButtonch2_20mV_clicked(bool checked)
{
    levelClicked(m_channels[1], 2, checked);
}

void weighing_Factory_calibForm::pushButtonch2_30mV_clicked(bool checked)
{
    levelClicked(m_channels[1], 3, checked);
}

void weighing_Factory_calibForm::on_pushButtonch1_end_clicked(bool checked)
{
    endClicked(m_channels[0], checked);
}

void weighing_Factory_calibForm::on_pushButton2_end_clicked(bool checked)
{
    endClicked(m_channels[1], checked);
}
