/*
 * Hands a worker's writes and reads to a serial line that keeps the port, through one
 * mutex-guarded state shared by the worker side and the line side. Worker calls queue a request or
 * an open request and then poke the line: on the line's thread they run its pump directly, and
 * from any other thread they queue a pump call to it. They then block in waitFor until a line-side
 * call records the outcome and notifies the condition variable. Tickets number requests from 1, so
 * progress is kept as two high-water marks, one for sent and one for failed; close ends every wait
 * and refuses further posts.
 */
#include "serialborrow.h"

#include "serialline.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <chrono>

namespace {
// Longest stretch a wait runs before it looks at the stop request again.
constexpr int stopPollMs = 20;

bool stopped(const std::atomic<bool> *stop)
{
    // A null stop pointer means the wait ends only by readiness, closing or time.
    return stop && stop->load();
}
} // namespace

SerialBorrow::SerialBorrow(SerialLine *line, bool through)
    : m_line(line)
    , m_lineThread(line->thread())
    , m_through(through)
    , m_portName(line->portName())
{
}

SerialBorrow::~SerialBorrow() = default;

bool SerialBorrow::sameThread() const
{
    return QThread::currentThread() == m_lineThread;
}

void SerialBorrow::poke()
{
    if (sameThread()) {
        // The pointer is copied under the lock and pump runs after the lock is released, so a pump
        // that calls back into this object's line-side methods, which take the same non-recursive
        // mutex, cannot deadlock.
        SerialLine *line = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            line = m_line;
        }
        if (line)
            line->pump();
        return;
    }
    // The line may go while the worker waits: it says so under the lock before it is deleted.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Queued, so pump runs later in the line's event loop; the call is made only while the line is
    // still set.
    if (m_line)
        QMetaObject::invokeMethod(m_line, &SerialLine::pump, Qt::QueuedConnection);
}

template <class Ready> bool SerialBorrow::waitFor(Ready ready, int ms, const std::atomic<bool> *stop)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Every predicate reads shared members, so it is evaluated under the lock; readiness
            // is checked before closing, so an outcome recorded before close still counts.
            if (ready())
                return true;
            if (m_closed)
                return false;
        }
        // Time left, e.g. ms 100 after 85 elapsed leaves 15, so the next step is 15 rather than
        // stopPollMs.
        const qint64 left = ms - clock.elapsed();
        if (left <= 0 || stopped(stop))
            return false;
        const int step = int(qMin<qint64>(left, stopPollMs));
        if (sameThread()) {
            // The worker blocks the line's own thread: the line is served from here.
            SerialLine *line = nullptr;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                line = m_line;
            }
            if (!line)
                return false;
            // serve runs outside the lock for the same reason pump does in poke; each step returns
            // here to recheck readiness, closing and the stop flag.
            line->serve(step);
        } else {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The predicate guards against spurious wakeups; the timeout bounds how long a stop
            // request goes unseen.
            m_changed.wait_for(lock, std::chrono::milliseconds(step), [&] { return ready() || m_closed; });
        }
    }
}

SerialBorrow::Opening SerialBorrow::open(QString *reason, const std::atomic<bool> *stop)
{
    // Without a line that keeps the port, the worker opens it itself and no request is made.
    if (!m_through)
        return Direct;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed) {
            *reason = SerialLine::tr("串口%1未打开").arg(m_portName);
            return Refused;
        }
        if (m_open)
            return Through;
        // Clearing the answered flag keeps an answer to an earlier request from ending the wait
        // below.
        m_openAsked = true;
        m_openAnswered = false;
    }
    poke();
    if (!waitFor([this] { return m_openAnswered; }, maxSendWaitMs, stop)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Withdrawing the request stops wantsOpen from reporting it after the worker has given up.
        m_openAsked = false;
        *reason = m_openReason;
        return Refused;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    *reason = m_openReason;
    // An answer came; opened stores an empty reason on success.
    return m_open ? Through : Refused;
}

bool SerialBorrow::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open && !m_closed;
}

quint64 SerialBorrow::post(const QByteArray &bytes, bool endMarked)
{
    quint64 ticket = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed || !m_open)
            return 0;
        // Pre-increment makes the first ticket 1, leaving 0 for a refused post.
        ticket = ++m_nextTicket;
        m_outgoing.append({ ticket, bytes, endMarked });
    }
    poke();
    return ticket;
}

bool SerialBorrow::hasSent(quint64 ticket) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A ticket at or below the failure mark counts as failed even when the sent mark has passed
    // it.
    return ticket && m_sentUpTo >= ticket && m_failedTicket < ticket;
}

bool SerialBorrow::hasFailed(quint64 ticket) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Ticket 0 is a post that never went out, so it reads as failed.
    return !ticket || m_failedTicket >= ticket;
}

bool SerialBorrow::write(const QByteArray &bytes, bool endMarked, const std::atomic<bool> *stop)
{
    const quint64 ticket = post(bytes, endMarked);
    if (!ticket)
        return false;
    const bool done
        = waitFor([this, ticket] { return m_sentUpTo >= ticket || m_failedTicket >= ticket; }, maxSendWaitMs, stop);
    std::lock_guard<std::mutex> lock(m_mutex);
    return done && m_sentUpTo >= ticket && m_failedTicket < ticket;
}

bool SerialBorrow::waitForBytes(int ms, const std::atomic<bool> *stop)
{
    // As a port's wait: true for bytes that came since the last look.
    if (!waitFor([this] { return m_inbox.size() > m_seen; }, ms, stop))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Marks the whole inbox as seen, so the next wait needs bytes beyond this size.
    m_seen = m_inbox.size();
    return true;
}

bool SerialBorrow::waitForLineLook(int ms, const std::atomic<bool> *stop)
{
    quint64 asked = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        asked = m_pumps;
    }
    // A pump under way now may have read the port before the quiet was seen: of two pumps that
    // end after this, the later one began after it.
    poke();
    poke();
    // The wait's result is unused: the inbox is judged afterwards, so a timeout with new bytes in
    // still returns true.
    waitFor([this, asked] { return m_inbox.size() > m_seen || m_pumps >= asked + 2; }, ms, stop);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_inbox.size() <= m_seen)
        return false;
    m_seen = m_inbox.size();
    return true;
}

QByteArray SerialBorrow::readAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QByteArray bytes;
    // Swapping empties the inbox in one step under the lock; m_seen resets since no byte is left.
    bytes.swap(m_inbox);
    m_seen = 0;
    return bytes;
}

void SerialBorrow::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inbox.clear();
    m_seen = 0;
}

QList<SerialBorrow::Outgoing> SerialBorrow::takeOutgoing()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<Outgoing> out;
    // Takes every queued request at once; later posts start a new list.
    out.swap(m_outgoing);
    return out;
}

bool SerialBorrow::wantsOpen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openAsked && !m_closed;
}

void SerialBorrow::opened(bool ok, const QString &reason)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_openAsked = false;
        // Answered is set whether or not the open worked, which ends the worker's wait in open.
        m_openAnswered = true;
        m_open = ok;
        m_openReason = ok ? QString() : reason;
    }
    m_changed.notify_all();
}

void SerialBorrow::sent(quint64 ticket)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // qMax keeps the mark from going back if tickets are reported out of order.
        m_sentUpTo = qMax(m_sentUpTo, ticket);
    }
    m_changed.notify_all();
}

void SerialBorrow::failed(quint64 ticket, const QString &reason)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The port went: nothing more of the borrower's goes out.
        m_failedTicket = ticket ? qMax(m_failedTicket, ticket) : m_nextTicket + (quint64(1) << 40);
        m_failure = reason;
        m_open = false;
    }
    m_changed.notify_all();
}

void SerialBorrow::deliver(const QByteArray &bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_inbox.append(bytes);
    }
    m_changed.notify_all();
}

void SerialBorrow::linePumped()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counts ended pumps so waitForLineLook can tell when a pump that began after its request
        // has finished.
        ++m_pumps;
    }
    m_changed.notify_all();
}

void SerialBorrow::close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_open = false;
        // Nulling the line under the lock is what poke and waitFor check before they use it.
        m_line = nullptr;
    }
    m_changed.notify_all();
}
