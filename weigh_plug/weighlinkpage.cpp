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
{
}

WeighLinkPage::~WeighLinkPage()
{
    if (timerId >= 0)
        killTimer(timerId);
}

bool WeighLinkPage::write(const QByteArray &frame)
{
    if (!uart || !owner)
        return false;
    if (!uart->isOpen() && !joinLine())
        return false;
    m_writing = true;
    const bool handed = uart->write(WeighCodec::onWire(frame));
    m_writing = false;
    if (handed)
        return true;
    noteProblem(uart->lastError());
    return false;
}

bool WeighLinkPage::joinLine()
{
    if (uart->open(linkPortName()))
        return true;
    // Missing, held by another program, no permission: said on the page at once, and tried again
    // at each tick, so the page links once the port is back.
    noteProblem(uart->errorString());
    return false;
}

void WeighLinkPage::noteProblem(const QString &text)
{
    m_problem = text;
    // A linked page shows no error: the reason is said when the link goes down by the loss rule.
    if (!linkUp)
        showProblem(text);
}

QString WeighLinkPage::linkPortName() const
{
    return owner ? owner->comstr : QString();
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
    if (uart) {
        uart->disconnect(this);
        delete uart;
        uart = nullptr;
    }
    uart = new SerialLink(this);
    // The replies name their command and channel: the page takes its own whenever they come.
    uart->setClaim([this](const QByteArray &frameSoFar) { return replySize(frameSoFar); });
    // A weighing module answers within a few ticks; past that another page asking the same may go.
    uart->setReplyWait(3 * tickMs);
    m_problem.clear();
    joinLine();
    connect(uart, &SerialLink::frameReceived, this, &WeighLinkPage::com_messageReceive);
    // Any byte counts as an answer, framed or not.
    connect(uart, &SerialLink::bytesHeard, this, &WeighLinkPage::heard);
    connect(uart, &SerialLink::linkError, this, &WeighLinkPage::noteProblem);
    // A frame the line held back while another page awaited a reply that would read the same
    // counts once it leaves: held back, it was no silence of the module, but once out it is
    // unanswered like any other (a page whose module stopped answering still loses its link).
    connect(uart, &SerialLink::requestSent, this, [this] {
        if (!m_writing)
            ++noReplyCount;
    });
    // A scan or a download borrowed the port: what went unanswered before is not the module's
    // silence, nor is the wait for the first replies after. Meanwhile the values shown cannot
    // move, and the page says so instead of showing them as live.
    connect(uart, &SerialLink::pausedChanged, this, [this](bool paused) {
        noReplyCount = 0;
        if (paused)
            showProblem(tr("串口%1正被扫描或下载使用，数值暂停更新").arg(linkPortName()));
        else
            showProblem(linkUp ? QString() : m_problem);
    });
    // A reply that could be another module's is said, not shown; the note stays while the page's
    // own replies keep coming.
    connect(uart, &SerialLink::replyUndecided, this, &WeighLinkPage::showProblem);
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
        uart->disconnect(this);
        uart->close();
        uart->deleteLater();
        uart = nullptr;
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
    // One the line holds back while another page awaits the same reply is not written yet.
    if (!uart || !uart->isWaiting())
        ++noReplyCount;
}

void WeighLinkPage::eth_messageReceive() { }

void WeighLinkPage::heard()
{
    if (!uart)
        return;
    noReplyCount = 0;
    if (!m_problem.isEmpty()) {
        m_problem.clear();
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
