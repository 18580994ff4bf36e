#include "polllink.h"

#include "devicerequest.h"
#include "ipv4text.h"
#include "tcpthread.h"

#include <QDebug>
#include <QNetworkDatagram>
#include <QPointer>
#include <QTimer>
#include <QUdpSocket>

PollLink::PollLink(QObject *parent)
    : QObject(parent)
{
}

PollLink::~PollLink()
{
    stop();
    delete m_serial;
}

void PollLink::setPollBuilder(PollBuilder builder)
{
    m_builder = std::move(builder);
}

void PollLink::setCutter(FrameCutter cutter)
{
    m_cutter = std::move(cutter);
}

void PollLink::setReplySize(ReplySize size)
{
    if (!size) {
        m_replyShape = nullptr;
        return;
    }
    m_replyShape = [size] {
        SerialReplyShape shape;
        shape.size = size();
        return shape;
    };
}

void PollLink::setReplyShape(ReplyShape shape)
{
    m_replyShape = std::move(shape);
}

SerialReplyShape PollLink::replyShape() const
{
    return m_replyShape ? m_replyShape() : SerialReplyShape();
}

bool PollLink::start(const Settings &settings)
{
    stop();
    m_settings = settings;
    m_error.clear();
    m_buffer.clear();
    m_problem.clear();
    m_unanswered = 0;

    if (settings.transport == Udp) {
        const QHostAddress module = ipv4FromText(settings.address);
        if (module.isNull()) {
            m_error = tr("地址无效");
            return false;
        }
        m_udp = new QUdpSocket;
        if (!m_udp->bind(QHostAddress(QHostAddress::AnyIPv4), settings.localPort)) {
            m_error = m_udp->errorString();
            delete m_udp;
            m_udp = nullptr;
            return false;
        }
        connect(m_udp, &QUdpSocket::readyRead, this, &PollLink::onUdpReadyRead);
    } else if (settings.transport == Serial) {
        // The link keeps its place on the line across runs: a late reply to a poll of the run
        // before is still its own.
        if (!m_serial) {
            m_serial = new SerialLink;
            connect(m_serial, &SerialLink::frameReceived, this, [this](const QByteArray &data) {
                if (isRunning())
                    onData(data);
            });
            // Bytes on the line that are nobody's reply while this link's poll holds the line: a
            // sign of life where any byte counts.
            connect(m_serial, &SerialLink::bytesHeard, this, [this] {
                if (isRunning() && m_settings.anyBytesAnswer) {
                    m_unanswered = 0;
                    m_problem.clear();
                }
            });
            // A port that vanished is opened again by the next poll; until then the polls that
            // cannot go out count as unanswered, and the page hears why.
            connect(m_serial, &SerialLink::linkError, this, [this](const QString &message) {
                m_buffer.clear();
                if (isRunning())
                    setProblem(message);
            });
            // While a scan or a download has the port, silence is not the module's.
            connect(m_serial, &SerialLink::pausedChanged, this, [this](bool paused) {
                if (!isRunning())
                    return;
                m_unanswered = 0;
                emit pausedChanged(paused);
            });
            connect(m_serial, &SerialLink::requestLeft, this, [this] {
                if (isRunning() && !m_uncounted)
                    miss();
            });
            connect(m_serial, &SerialLink::requestEnded, this,
                [this](quint64, SerialLink::Outcome outcome, bool sent, const QString &) {
                    if (isRunning() && outcome == SerialLink::Answered)
                        m_unanswered = 0;
                    if (isRunning() && !m_uncounted && !sent
                        && (outcome == SerialLink::Failed || outcome == SerialLink::Expired))
                        miss();
                });
        }
        // The poll holds the coupler's line until its reply is whole (by its size where the page
        // knows it, else at its first bytes), or for one period.
        m_serial->setReplyWait(qBound(1, settings.periodMs, SerialLink::defaultReplyWaitMs * 4));
        m_serial->setReplyShape(replyShape());
        m_serial->setTakesUnasked(settings.takesUnasked);
        m_serial->setStreaming(settings.streams);
        if (!m_serial->open(settings.portName)) {
            m_error = m_serial->errorString();
            return false;
        }
    }

    if (!settings.streamOn.isEmpty() && !settings.address.isEmpty()) {
        switchStream(settings.address, settings.streamOn);
    }

    m_timer = new QTimer;
    m_timer->setInterval(qMax(1, settings.periodMs));
    connect(m_timer, &QTimer::timeout, this, &PollLink::tick);
    m_timer->start();
    if (settings.pollAtOpen)
        poll(settings.openingPollCounts);
    return true;
}

void PollLink::switchStream(const QString &ip, const QByteArray &command)
{
    // The switch waits on the command port: never in the GUI thread.
    DeviceRequest::start(
        nullptr,
        [ip, command](const std::atomic<bool> &stop) {
            TCPThread worker;
            worker.cancel = &stop;
            worker.streamSwitch(ip, command);
        },
        nullptr, nullptr, TCPThread::streamSwitchQueue(ip));
}

void PollLink::stop()
{
    const bool wasRunning = isRunning();
    // stop() may run inside a signal of the timer or the socket (a receiver of frameReceived or
    // linkLost stops or deletes the link): they are let go later, never deleted under their feet.
    if (m_timer) {
        m_timer->stop();
        m_timer->disconnect(this);
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    if (m_udp) {
        m_udp->disconnect(this);
        m_udp->close();
        m_udp->deleteLater();
        m_udp = nullptr;
    }
    // The serial link stays (it only lets go of the line): it may be inside its own signal.
    if (m_serial)
        m_serial->close();
    m_buffer.clear();
    if (wasRunning && !m_settings.streamOff.isEmpty() && !m_settings.address.isEmpty()) {
        switchStream(m_settings.address, m_settings.streamOff);
    }
}

bool PollLink::isRunning() const
{
    return m_timer != nullptr;
}

bool PollLink::isPaused() const
{
    return m_serial && m_serial->isOpen() && m_serial->isPaused();
}

bool PollLink::send(const QByteArray &frame)
{
    if (m_udp) {
        const QHostAddress module = ipv4FromText(m_settings.address);
        return m_udp->writeDatagram(frame, module, m_settings.modulePort) == frame.size();
    }
    if (m_serial && m_serial->isOpen()) {
        QPointer<PollLink> self(this);
        m_uncounted = true;
        const bool handed = m_serial->write(frame);
        if (self)
            m_uncounted = false;
        return handed;
    }
    return false;
}

void PollLink::tick()
{
    if (!m_settings.lostAtPoll && m_unanswered > m_settings.missLimit) {
        lose();
        return;
    }
    poll(true);
}

void PollLink::poll(bool counted)
{
    const bool serial = m_serial && m_serial->isOpen();
    // A scan or a download has the port: nothing goes out, and no silence is the module's.
    if (serial && m_serial->isPaused())
        return;
    const QByteArray frame = m_builder ? m_builder() : QByteArray();
    // What the page asks for decides what its replies look like (curves chosen, an image resized).
    if (serial)
        m_serial->setReplyShape(replyShape());
    if (serial && !frame.isEmpty()) {
        // Counted by what becomes of it: as it leaves, or as it fails (the port gone or taken).
        QPointer<PollLink> self(this);
        m_uncounted = !counted;
        const bool handed = m_serial->write(frame);
        if (!self)
            return;
        m_uncounted = false;
        if (!handed && isRunning())
            setProblem(m_serial->lastError());
        return;
    }
    if (!frame.isEmpty())
        send(frame);
    if (counted)
        miss();
}

void PollLink::miss()
{
    ++m_unanswered;
    if (m_settings.lostAtPoll && m_unanswered > m_settings.missLimit)
        lose();
}

void PollLink::setProblem(const QString &text)
{
    if (text == m_problem)
        return;
    m_problem = text;
    emit problemFound(text);
}

void PollLink::lose()
{
    stop();
    emit linkLost();
}

void PollLink::onUdpReadyRead()
{
    QPointer<PollLink> self(this);
    while (m_udp && m_udp->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_udp->receiveDatagram();
        const QHostAddress from = datagram.senderAddress();
        const QHostAddress module = ipv4FromText(m_settings.address);
        // Another device on the same port is not the module we poll.
        if (from.toIPv4Address() != module.toIPv4Address())
            continue;
        onData(datagram.data());
        if (!self)
            return;
    }
}

void PollLink::onData(const QByteArray &data)
{
    if (!data.isEmpty())
        m_problem.clear();
    if (m_settings.anyBytesAnswer && !data.isEmpty())
        m_unanswered = 0;
    if (!m_cutter) {
        onFrame(data);
        return;
    }
    m_buffer.append(data);
    const QList<QByteArray> frames = m_cutter(m_buffer);
    if (m_buffer.size() > m_settings.maxBuffer) {
        qDebug() << "warning: poll link receive buffer over" << m_settings.maxBuffer << "bytes dropped";
        m_buffer.clear();
    }
    // Deliver from a copy of the frames: a receiver may stop or delete the link meanwhile.
    QPointer<PollLink> self(this);
    for (const QByteArray &frame : frames) {
        onFrame(frame);
        if (!self)
            return;
    }
}

void PollLink::onFrame(const QByteArray &frame)
{
    if (!m_settings.anyBytesAnswer)
        m_unanswered = 0;
    emit frameReceived(frame);
}
