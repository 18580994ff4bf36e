/*
 * Weighing page: a tab widget with one weighingconfig panel per channel, beside a checkable
 * connect button and a problem label, all linked to the serial line through WeighLinkPage. Panels
 * emit weighSendMessage, which is queued as a command. Replies are split by WeighCodec and handed
 * to the panel whose channel byte they carry. Failed or unconfirmed requests are routed the same
 * way, reading the channel from byte 7 of the request. Channels are built by whichever of
 * buildPage and attachModule runs second.
 */
#include "weigh_form.h"

#include "prompts.h"
#include "weighcommand.h"
#include "weighingconfig.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

Weigh_Form::Weigh_Form(QWidget *parent)
    : WeighLinkPage(parent)
{
    title = tr("称重配置");
    buildUnlessDeferred();
}

void Weigh_Form::buildPage()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Weigh_Form"));
    resize(892, 300);
    setWindowTitle(QStringLiteral("Form"));
    setStyleSheet(QString());
    horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    horizontalLayout->addWidget(tabWidget);
    verticalLayout = new QVBoxLayout;
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    pushButton_conset = new QPushButton(this);
    pushButton_conset->setObjectName(QStringLiteral("pushButton_conset"));
    pushButton_conset->setFixedSize(100, 40);
    pushButton_conset->setCheckable(true);
    pushButton_conset->setText(tr("连接"));
    verticalLayout->addWidget(pushButton_conset);
    auto *problem = new QLabel(this);
    problem->setObjectName(QStringLiteral("label_problem"));
    problem->setMaximumWidth(200);
    verticalLayout->addWidget(problem);
    setProblemLabel(problem);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout->addLayout(verticalLayout);
    // No tab exists yet; the channel tabs are added later by buildChannels.
    tabWidget->setCurrentIndex(-1);
    QMetaObject::connectSlotsByName(this);
    // owner is set by attachModule; if that already ran, the channels are built now, otherwise
    // attachModule builds them.
    if (owner)
        buildChannels();
}

int Weigh_Form::attachModule(modulebase *module)
{
    owner = module;
    // Fixed at two channels, matching the two channels that panelReplySize accepts.
    channelCount = 2;
    if (isBuilt())
        buildChannels();
    return 0;
}

void Weigh_Form::buildChannels()
{
    modulebase *module = owner;
    // Tab index equals channel index, which pollFrame and the panel loops in connectLink and
    // disconnectLink rely on; tabs are labelled from 1.
    for (int i = 0; i < channelCount; ++i) {
        auto *holder = new QWidget;
        auto *layout = new QHBoxLayout(holder);
        auto *panel = new weighingconfig(i, module, holder);
        layout->addWidget(panel);
        layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        tabWidget->addTab(holder, tr("通道%1").arg(i + 1));
        connect(panel, &weighingconfig::weighSendMessage, this, &Weigh_Form::chn_configmessage);
        panel->setConnected(false);
        channelMap.insert(i, panel);
    }
}

QByteArray Weigh_Form::buildFrame(int command, QByteArray payload)
{
    return WeighCodec::request(command, payload);
}

FrameClaim Weigh_Form::claim() const
{
    // Incoming bytes are claimed as this page's only when they size as a weighing reply for a
    // channel below 2.
    return &WeighCodec::panelReplySize;
}

void Weigh_Form::commandFailed(const QByteArray &frame, const QString &why)
{
    // A command names its channel in its first payload byte.
    if (frame.size() < 8)
        return;
    // The size check keeps at(7) in range; byte 2 is the command passed on, and a channel byte
    // with no panel yields null and is dropped.
    if (weighingconfig *panel = channelMap.value(quint8(frame.at(7))))
        panel->commandFailed(quint8(frame.at(2)), why);
}

void Weigh_Form::commandUnconfirmed(const QByteArray &frame)
{
    if (frame.size() < 8)
        return;
    if (weighingconfig *panel = channelMap.value(quint8(frame.at(7))))
        panel->commandUnconfirmed(quint8(frame.at(2)));
}

QByteArray Weigh_Form::pollFrame()
{
    // Polls the visible tab's channel; qMax turns the -1 of an empty tab widget into channel 0.
    return buildFrame(WEIGH_READ, QByteArray(1, char(qMax(0, tabWidget->currentIndex()))));
}

void Weigh_Form::showLinkUp()
{
    pushButton_conset->setText(tr("连接成功"));
}

void Weigh_Form::on_pushButton_conset_clicked(bool checked)
{
    setLinked(checked);
}

void Weigh_Form::connectLink()
{
    // Without a serial link there is nothing to poll.
    if (!openLink()) {
        pushButton_conset->setChecked(false);
        Prompts::warning(this, tr("错误"), tr("称重需要串口连接"));
        return;
    }
    // Another weighing module holds the line: one click links once it has let go.
    if (linkRefused()) {
        pushButton_conset->setChecked(false);
        return;
    }
    // The link is accepted, so the opening frame is the poll for the visible channel, and only
    // then are the panels marked connected.
    writeOpening(pollFrame());
    for (int index = 0; index < tabWidget->count(); ++index) {
        if (weighingconfig *panel = channelMap.value(index))
            panel->setConnected(true);
    }
}

void Weigh_Form::disconnectLink()
{
    closeLink();
    for (int index = 0; index < tabWidget->count(); ++index) {
        if (weighingconfig *panel = channelMap.value(index))
            panel->setConnected(false);
    }
    // The button text changes but its checked state is left as the click set it.
    pushButton_conset->setText(tr("重新连接"));
}

int Weigh_Form::dispatchFrame(QByteArray frame)
{
    int command = 0;
    int channel = 0;
    QByteArray data;
    // Returns 0 for a frame that does not split as a weighing reply, or, below, that names no
    // panel.
    if (!WeighCodec::splitReply(frame, &command, &channel, &data))
        return 0;
    // A channel without a panel is none of ours.
    weighingconfig *panel = channelMap.value(channel);
    if (!panel)
        return 0;
    // A weight reading goes to its panel once, whatever commands are outstanding.
    if (command == WEIGH_READ)
        return panel->dispatchReply(command, data);
    // A command's reply is a word of each command it answers, and of none once they have ended.
    int taken = 1;
    for (int k = 0; k < commandsAnswered(); ++k)
        taken = panel->dispatchReply(command, data);
    return taken;
}

void Weigh_Form::chn_configmessage(QByteArray &msg)
{
    queueCommand(msg);
}
