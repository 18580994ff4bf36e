#include "weighlinkpage.h"

#include "modulebase.h"
#include "plugframe.h"
#include "seriallink.h"
#include "weighcommand.h"

#include <QLabel>
#include <QPointer>
#include <QTimerEvent>
#include <utility>

namespace {
constexpr int tickMs = 100;
// The link is taken down on the tick after this many unanswered frames.
constexpr int missLimit = 5;
// A command's reply is awaited longer than a poll's: the module may take its time over a
// calibration, and the user is told when it does not answer at all.
constexpr int commandWaitMs = SerialLink::defaultFrameWaitMs;
} // namespace

WeighLinkPage::WeighLinkPage(QWidget *parent)
    : menubase(parent)
    , m_link(new SerialLink(this))
{
    // A weighing module answers within a few ticks.
    m_link->setReplyWait(3 * tickMs);
    connect(m_link, &SerialLink::frameReceived, this, &WeighLinkPage::com_messageReceive);
    // Any byte counts as an answer, framed or not.
    connect(m_link, &SerialLink::bytesHeard, this, &WeighLinkPage::heard);
    connect(m_link, &SerialLink::linkError, this, &WeighLinkPage::noteProblem);
    connect(m_link, &SerialLink::requestEnded, this, &WeighLinkPage::requestEnded);
    // Refused because another weighing module's page held the line: once it has let go, the
    // refusal is no longer true.
    connect(m_link, &SerialLink::refusalLifted, this, [this] {
        if (!m_refused)
            return;
        m_refused = false;
        if (!uart)
            showProblem(QString());
    });
    // A scan or a download borrowed the port: what went unanswered before is not the module's
    // silence, nor is the wait for the first replies after. Meanwhile the values shown cannot
    // move, and the page says so instead of showing them as live.
    connect(m_link, &SerialLink::pausedChanged, this, [this](bool paused) {
        if (!uart)
            return;
        noReplyCount = 0;
        if (paused)
            showProblem(holdText());
        else
            showProblem(linkUp ? QString() : m_problem);
    });
}

WeighLinkPage::~WeighLinkPage()
{
    if (timerId >= 0)
        killTimer(timerId);
    m_link->disconnect(this);
}

quint64 WeighLinkPage::send(const QByteArray &frame, int waitMs)
{
    if (!uart || !owner)
        return 0;
    if (!uart->isOpen() && !joinLine()) {
        if (m_refused)
            noteProblem(uart->errorString());
        return 0;
    }
    const quint64 id = uart->send(WeighCodec::onWire(frame), waitMs);
    if (!id)
        noteProblem(uart->lastError());
    return id;
}

bool WeighLinkPage::writeOpening(const QByteArray &frame)
{
    // Not counted: the count is of the frames the ticks write.
    return send(frame) != 0;
}

void WeighLinkPage::requestEnded(quint64 id, SerialLink::Outcome outcome, bool sent, const QString &reason)
{
    if (outcome == SerialLink::Failed)
        noteProblem(reason);
    const auto it = m_commands.find(id);
    if (it == m_commands.end())
        return;
    const QByteArray frame = it.value();
    m_commands.erase(it);
    switch (outcome) {
    case SerialLink::Answered:
        m_answered << frame;
        return;
    case SerialLink::Replaced:
    case SerialLink::Abandoned:
        return;
    case SerialLink::Expired:
        // Unsent, a newer one of the same words stands in for it and is said in its turn.
        if (sent)
            commandFailed(frame, tr("模块在%1毫秒内未应答").arg(commandWaitMs));
        return;
    case SerialLink::Unconfirmed:
        commandUnconfirmed(frame);
        return;
    case SerialLink::Withdrawn:
    case SerialLink::Failed:
        commandFailed(frame, reason.isEmpty() ? tr("请求未发出") : reason);
        return;
    }
}

bool WeighLinkPage::joinLine()
{
    m_link->setClaim(WeighCodec::frameType, claim());
    m_link->setSubModule(quint64(quintptr(owner)), owner ? owner->treeName() : QString());
    if (uart->open(linkPortName())) {
        // Linked while a scan or a download has the port: the page says so at once.
        if (uart->isPaused())
            showProblem(holdText());
        return true;
    }
    // Another weighing module's page holds the line: the page stays unlinked and says so.
    if (uart->isRefused()) {
        m_refused = true;
        return false;
    }
    // Missing, held by another program, no permission: said on the page at once, and tried again
    // at each tick, so the page links once the port is back.
    noteProblem(uart->errorString());
    return false;
}

void WeighLinkPage::noteProblem(const QString &text)
{
    if (!uart)
        return;
    m_problem = text;
    // A linked page shows no error: the reason is said when the link goes down by the loss rule.
    if (!linkUp && !uart->isPaused())
        showProblem(text);
}

QString WeighLinkPage::linkPortName() const
{
    return owner ? owner->comstr : QString();
}

QString WeighLinkPage::holdText() const
{
    return tr("串口%1正被扫描或下载使用，数值暂停更新").arg(linkPortName());
}

void WeighLinkPage::setProblemLabel(QLabel *label)
{
    m_problemLabel = label;
    m_problemLabel->setWordWrap(true);
    m_problemLabel->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    m_problemLabel->hide();
}

void WeighLinkPage::showProblem(const QString &text)
{
    m_linkNote = text;
    renderProblem();
}

void WeighLinkPage::showCommandProblem(const QString &text, int key)
{
    if (text.isEmpty())
        m_commandNotes.remove(key);
    else
        m_commandNotes.insert(key, text);
    renderProblem();
}

void WeighLinkPage::renderProblem()
{
    if (!m_problemLabel)
        return;
    QStringList lines = m_commandNotes.values();
    if (!m_linkNote.isEmpty())
        lines << m_linkNote;
    m_problemLabel->setText(lines.join(QLatin1Char('\n')));
    m_problemLabel->setVisible(!lines.isEmpty());
}

void WeighLinkPage::setLinked(bool on)
{
    showProblem(QString());
    m_commandNotes.clear();
    renderProblem();
    if (on)
        connectLink();
    else
        disconnectLink();
}

bool WeighLinkPage::openLink()
{
    // Weighing travels only over the serial link.
    if (!owner || owner->connType != modulebase::CONNEST_COM || owner->comstr.isEmpty())
        return false;
    if (uart)
        uart->close();
    m_link->setNamedBytes(namedBytes());
    uart = m_link;
    noReplyCount = 0;
    linkUp = false;
    m_problem.clear();
    m_refused = false;
    if (!joinLine() && m_refused) {
        const QString why = uart->errorString();
        closeLink();
        showProblem(why);
        return true;
    }
    if (timerId < 0)
        timerId = startTimer(tickMs, Qt::CoarseTimer);
    m_everLinked = true;
    return true;
}

void WeighLinkPage::queueCommand(const QByteArray &frame)
{
    if (!uart && m_everLinked) {
        commandFailed(frame, tr("连接已断开，请求未发出"));
        return;
    }
    sendQueue.append(frame);
}

void WeighLinkPage::closeLink()
{
    if (timerId >= 0) {
        killTimer(timerId);
        timerId = -1;
    }
    noReplyCount = 0;
    const bool wasLinked = uart != nullptr;
    if (uart) {
        uart = nullptr;
        m_link->close();
    }
    linkUp = false;
    m_answered.clear();
    // Commands still awaited get no answer now: each is said.
    const QHash<quint64, QByteArray> open = std::exchange(m_commands, {});
    for (const QByteArray &frame : open)
        commandFailed(frame, tr("连接已断开，未收到应答"));
    // Nor does a command outlive its link: what is still queued is said and dropped, so that it
    // never goes out at a later link, minutes on, whatever lies on the scale then.
    if (wasLinked) {
        const QList<QByteArray> queued = std::exchange(sendQueue, {});
        for (const QByteArray &frame : queued) {
            if (frame != pollFrame())
                commandFailed(frame, tr("连接已断开，请求未发出"));
        }
    }
}

void WeighLinkPage::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timerId) {
        menubase::timerEvent(event);
        return;
    }
    if (noReplyCount > missLimit) {
        const QString why = m_problem.isEmpty() ? tr("串口%1上的模块无应答").arg(linkPortName()) : m_problem;
        disconnectLink();
        showProblem(why);
        return;
    }
    // A scan or a download has the port: nothing goes out, and no silence is the module's.
    if (uart && uart->isOpen() && uart->isPaused())
        return;
    // A command whose reply could not be told from that of one still awaited waits, and so do
    // those behind it: the tick polls meanwhile.
    const bool queued = !sendQueue.isEmpty() && !(uart && uart->wouldWait(WeighCodec::onWire(sendQueue.first())));
    const QByteArray frame = queued ? sendQueue.first() : pollFrame();
    const bool command = queued && frame != pollFrame();
    QPointer<WeighLinkPage> self(this);
    const quint64 id = send(frame, command ? commandWaitMs : 0);
    if (!self)
        return;
    // One more frame since the module was last heard, whether or not it reached the port.
    if (uart)
        ++noReplyCount;
    if (queued)
        sendQueue.removeFirst();
    // A command ends in a word: its reply, or why it did not go out or was not answered.
    if (command && id)
        m_commands.insert(id, frame);
    else if (command)
        commandFailed(frame, m_problem.isEmpty() ? tr("请求未发出") : m_problem);
}

void WeighLinkPage::eth_messageReceive() { }

void WeighLinkPage::heard()
{
    if (!uart)
        return;
    noReplyCount = 0;
    if (!m_problem.isEmpty()) {
        m_problem.clear();
        if (!uart->isPaused())
            showProblem(QString());
    }
    if (!linkUp) {
        linkUp = true;
        showLinkUp();
    }
}

int WeighLinkPage::takeAnswered(const QByteArray &reply)
{
    const QList<QByteArray> answered = std::exchange(m_answered, {});
    const NamedBytes named = namedBytes();
    int count = 0;
    for (const QByteArray &command : answered) {
        if (command.size() < 7 || reply.size() < 7 || command.at(2) != reply.at(2))
            continue;
        const int n = named ? named(quint8(command.at(2))) : 1;
        if (command.mid(7, n) == reply.mid(7, n))
            ++count;
    }
    return count;
}

void WeighLinkPage::com_messageReceive(const QByteArray &frame)
{
    if (!uart || frame.isEmpty())
        return;
    heard();
    m_commandsAnswered = takeAnswered(frame);
    QPointer<WeighLinkPage> self(this);
    dispatchFrame(frame);
    if (self)
        m_commandsAnswered = 1;
}
