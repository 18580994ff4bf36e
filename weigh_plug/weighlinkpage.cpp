#include "weighlinkpage.h"

#include "modulebase.h"
#include "plugframe.h"
#include "seriallink.h"
#include "weighcommand.h"

#include <QLabel>
#include <QTimerEvent>

namespace {
constexpr int tickMs = 100;
// The link is taken down on the tick after this many unanswered frames.
constexpr int missLimit = 5;
} // namespace

WeighLinkPage::WeighLinkPage(QWidget *parent)
    : menubase(parent)
    , m_link(new SerialLink(this))
{
    // The replies name their command and channel: the page takes its own whenever they come.
    m_link->setClaim([this](const QByteArray &frameSoFar) { return replySize(frameSoFar); });
    // A weighing module answers within a few ticks; past that another page asking the same may go.
    m_link->setReplyWait(3 * tickMs);
    connect(m_link, &SerialLink::frameReceived, this, &WeighLinkPage::com_messageReceive);
    // Any byte counts as an answer, framed or not.
    connect(m_link, &SerialLink::bytesHeard, this, &WeighLinkPage::heard);
    connect(m_link, &SerialLink::linkError, this, &WeighLinkPage::noteProblem);
    connect(m_link, &SerialLink::requestLeft, this, &WeighLinkPage::requestLeft);
    connect(m_link, &SerialLink::requestEnded, this,
        [this](quint64, SerialLink::Outcome outcome, bool sent, const QString &reason) {
            requestEnded(outcome, sent, reason);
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
    // A reply that could be another module's is said, not shown; the note stays while the page's
    // own replies keep coming.
    connect(m_link, &SerialLink::replyUndecided, this, [this](const QString &text) {
        if (uart)
            showProblem(text);
    });
}

WeighLinkPage::~WeighLinkPage()
{
    if (timerId >= 0)
        killTimer(timerId);
    m_link->disconnect(this);
}

bool WeighLinkPage::write(const QByteArray &frame, bool counted)
{
    if (!uart || !owner)
        return false;
    if (!uart->isOpen() && !joinLine()) {
        if (counted)
            ++noReplyCount;
        return false;
    }
    const bool handed = uart->write(WeighCodec::onWire(frame));
    if (handed)
        return true;
    noteProblem(uart->lastError());
    return false;
}

bool WeighLinkPage::writeOpening(const QByteArray &frame)
{
    m_opening = true;
    const bool handed = write(frame, false);
    m_opening = false;
    return handed;
}

void WeighLinkPage::requestLeft()
{
    if (uart && !m_opening)
        ++noReplyCount;
}

void WeighLinkPage::requestEnded(SerialLink::Outcome outcome, bool sent, const QString &reason)
{
    if (!uart)
        return;
    // Answered, whether shown or not (a reply another page could have taken is said instead).
    if (outcome == SerialLink::Answered)
        noReplyCount = 0;
    if (outcome == SerialLink::Failed)
        noteProblem(reason);
    // What left the line counted as it left; a request that never did counts when it failed,
    // or when the page's own unanswered requests kept it back past its wait.
    if (!sent && !m_opening && (outcome == SerialLink::Failed || outcome == SerialLink::Expired))
        ++noReplyCount;
}

bool WeighLinkPage::joinLine()
{
    if (uart->open(linkPortName())) {
        // Linked while a scan or a download has the port: the page says so at once.
        if (uart->isPaused())
            showProblem(holdText());
        return true;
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
    if (!m_problemLabel)
        return;
    m_problemLabel->setText(text);
    m_problemLabel->setVisible(!text.isEmpty());
}

void WeighLinkPage::setLinked(bool on)
{
    showProblem(QString());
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
    m_link->setSelectorEchoed(repliesNameChannel());
    uart = m_link;
    noReplyCount = 0;
    linkUp = false;
    m_problem.clear();
    joinLine();
    if (timerId < 0)
        timerId = startTimer(tickMs, Qt::CoarseTimer);
    return true;
}

void WeighLinkPage::closeLink()
{
    if (timerId >= 0) {
        killTimer(timerId);
        timerId = -1;
    }
    noReplyCount = 0;
    if (uart) {
        uart = nullptr;
        m_link->close();
    }
    linkUp = false;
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
    const bool queued = !sendQueue.isEmpty();
    const QByteArray frame = queued ? sendQueue.first() : pollFrame();
    // A frame that cannot go out stays queued for when the port is back.
    if (write(frame) && queued)
        sendQueue.removeFirst();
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

void WeighLinkPage::com_messageReceive(const QByteArray &frame)
{
    if (!uart || frame.isEmpty())
        return;
    heard();
    dispatchFrame(frame);
}
