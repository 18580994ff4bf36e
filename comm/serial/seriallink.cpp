/*
 * Implements one user's handle on a shared SerialLine: open() takes the port's line from the
 * registry and opens it, while join() attaches to a given line without opening it. When a line
 * refuses the link, the link watches that line's usersChanged until it would take the link, then
 * emits refusalLifted. Requests go into the line's queue with a wait chosen by the link's kind.
 * The line reads the link's settings through info(), is told by updateUser when the shape or
 * unasked-taking changes, and hands bytes back through takeBytes, which cuts them into frames.
 */
#include "seriallink.h"

#include "serialline.h"
#include "serialportregistry.h"

#include "prompts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QWidget>
#include <atomic>

namespace {
// Pre-incremented, so ids start at 1 and each link gets its own; atomic, so links made at the same
// moment still differ.
std::atomic<quint64> lastLinkId { 0 };
}

SerialLink::SerialLink(QObject *parent)
    : QObject(parent)
    , m_id(++lastLinkId)
{
}

SerialLink::~SerialLink()
{
    close();
}

bool SerialLink::open(const QString &portName)
{
    // Lets go of any line held before, so reopening never leaves this link attached twice.
    close();
    forgetRefusal();
    m_error.clear();
    m_systemError.clear();
    m_lastError.clear();
    m_buffer.clear();
    if (portName.trimmed().isEmpty()) {
        m_error = SerialLine::tr("串口%1不存在").arg(portName);
        return false;
    }
    // Only a refused attach marks the link refused; a port that fails to open does not.
    m_refused = false;
    SerialLine *line = SerialPortRegistry::instance().line(portName);
    if (!line->attach(this, &m_error)) {
        m_refused = true;
        watchRefusal(line);
        return false;
    }
    if (!line->open(&m_error, &m_systemError)) {
        // The user attached above must leave again, or the line would keep a user that never
        // opened.
        line->detach(this);
        return false;
    }
    m_line = line;
    m_portName = portName;
    // This connection is removed in close() by m_line->disconnect(this).
    connect(line, &SerialLine::lentOutChanged, this, &SerialLink::pausedChanged);
    return true;
}

bool SerialLink::join(SerialLine *line)
{
    close();
    forgetRefusal();
    m_error.clear();
    m_lastError.clear();
    m_buffer.clear();
    m_refused = false;
    if (!line->attach(this, &m_error)) {
        m_refused = true;
        watchRefusal(line);
        return false;
    }
    m_line = line;
    m_portName = line->portName();
    connect(line, &SerialLine::lentOutChanged, this, &SerialLink::pausedChanged);
    return true;
}

void SerialLink::watchRefusal(SerialLine *line)
{
    forgetRefusal();
    m_refusedBy = line;
    // Fires on each change of the line's users, but emits only once the line still exists and no
    // longer refuses this link; it then stops watching.
    connect(line, &SerialLine::usersChanged, this, [this] {
        if (!m_refusedBy || m_refusedBy->refuses(this))
            return;
        forgetRefusal();
        emit refusalLifted();
    });
}

void SerialLink::forgetRefusal()
{
    if (m_refusedBy)
        disconnect(m_refusedBy, &SerialLine::usersChanged, this, nullptr);
    m_refusedBy = nullptr;
}

void SerialLink::close()
{
    if (m_line) {
        m_line->disconnect(this);
        m_line->detach(this);
    }
    m_line = nullptr;
    m_portName.clear();
    m_buffer.clear();
}

void SerialLink::showRefusal(QWidget *parent) const
{
    const QString text = m_error;
    // The QPointer turns null if the parent dies before the queued call runs; hadParent tells that
    // case, which is skipped, apart from a null parent given on purpose.
    QPointer<QWidget> window(parent);
    const bool hadParent = parent != nullptr;
    QMetaObject::invokeMethod(
        qApp,
        [text, window, hadParent] {
            if (hadParent && !window)
                return;
            Prompts::warning(window, tr("错误"), text);
        },
        Qt::QueuedConnection);
}

bool SerialLink::isOpen() const
{
    return !m_line.isNull();
}

bool SerialLink::isPaused() const
{
    return m_line && m_line->isLentOut();
}

bool SerialLink::isWaiting() const
{
    return m_line && m_line->hasPending(this);
}

void SerialLink::setClaim(quint8 type, FrameClaim claim)
{
    m_frameType = type;
    m_claim = claim;
}

void SerialLink::setNamedBytes(NamedBytes namedBytes)
{
    m_namedBytes = namedBytes;
}

bool SerialLink::wouldWait(const QByteArray &bytes) const
{
    return m_line && m_line->wouldWait(this, bytes);
}

void SerialLink::setSubModule(quint64 key, const QString &name)
{
    m_subModule = key;
    m_subModuleName = name;
}

void SerialLink::setCutter(FrameCutter cutter)
{
    m_cutter = std::move(cutter);
}

void SerialLink::setReplyWait(int ms)
{
    // Clamped to at least 1, so a set wait never falls back to the kind's default: setReplyWait(0)
    // gives 1 ms.
    m_replyWaitMs = qMax(1, ms);
}

int SerialLink::replyWait() const
{
    if (m_replyWaitMs > 0)
        return m_replyWaitMs;
    // With nothing set, a framed link waits 2000 ms and any other link 300 ms.
    return isFramed() ? defaultFrameWaitMs : defaultReplyWaitMs;
}

void SerialLink::setReplyShape(const SerialReplyShape &shape)
{
    m_shape = shape;
    // A negative size becomes 0, meaning the reply's size is not known.
    m_shape.size = qMax(0, shape.size);
    if (m_line)
        m_line->updateUser(this);
}

void SerialLink::setReplySize(int size)
{
    // Every field but size keeps its default, so a head or check set earlier is replaced.
    SerialReplyShape shape;
    shape.size = size;
    setReplyShape(shape);
}

void SerialLink::setTakesUnasked(bool takes)
{
    m_takesUnasked = takes;
    if (m_line)
        m_line->updateUser(this);
}

void SerialLink::setMaxBuffer(int bytes)
{
    m_maxBuffer = qMax(1, bytes);
}

quint64 SerialLink::send(const QByteArray &bytes, int waitMs)
{
    m_lastError.clear();
    if (!m_line) {
        m_lastError = SerialLine::tr("串口%1未打开").arg(m_portName);
        return 0;
    }
    // A waitMs of 0 or less takes replyWait().
    return m_line->enqueue(this, bytes, waitMs > 0 ? waitMs : replyWait(), &m_lastError);
}

SerialUserInfo SerialLink::info() const
{
    SerialUserInfo info;
    info.id = m_id;
    // A claim outranks streaming: a link that has both is reported as framed.
    info.kind = m_claim ? SerialRequest::Framed : m_streaming ? SerialRequest::Stream : SerialRequest::Turn;
    info.frameType = m_frameType;
    info.claim = m_claim;
    info.namedBytes = m_namedBytes;
    info.subModule = m_subModule;
    info.subModuleName = m_subModuleName;
    info.shape = m_shape;
    info.takesUnasked = m_takesUnasked;
    return info;
}

void SerialLink::takeBytes(const QByteArray &data)
{
    QList<QByteArray> frames;
    if (!m_cutter) {
        frames << data;
    } else {
        m_buffer.append(data);
        frames = m_cutter(m_buffer);
        // Checked after cutting, so only a leftover part frame larger than the limit is dropped,
        // along with the whole buffer.
        if (m_buffer.size() > m_maxBuffer) {
            qDebug() << "warning: serial receive buffer over" << m_maxBuffer << "bytes dropped";
            m_buffer.clear();
        }
    }
    // Deliver from a copy of the frames: a receiver may close the link meanwhile.
    QPointer<SerialLink> self(this);
    for (const QByteArray &frame : frames) {
        emit frameReceived(frame);
        // A receiver may destroy or close the link, and the remaining frames are then left
        // undelivered.
        if (!self || !m_line)
            return;
    }
}
