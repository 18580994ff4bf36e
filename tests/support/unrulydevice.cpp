/*
 * Wraps a serial device so its answers reach the caller with seeded faults, and records what
 * happens in a shared timeline. UnrulyDevice::consume hands each request to the inner device, then
 * for each non-empty answer draws jitter, loss, lateness, cutting into pieces and repetition from
 * its own generator. It logs the request and every planned send into the optional DeviceTimeline.
 * The fault counters and the generator share one mutex, and the timeline locks separately, so any
 * thread can read either.
 */
#include "unrulydevice.h"

#include <chrono>

qint64 DeviceTimeline::now()
{
    using namespace std::chrono;
    // The steady clock never runs backwards, and every timeline reads the same clock, so times
    // from different devices can be compared.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void DeviceTimeline::add(qint64 at, const QString &what)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.append({ at, what });
}

QList<QPair<qint64, QString>> DeviceTimeline::events(qint64 from, qint64 to) const
{
    QList<QPair<qint64, QString>> events;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto &e : m_events) {
            if (e.first >= from && e.first <= to)
                events << e;
        }
    }
    // Events come in out of order, because future send times (now plus delay) are added as they
    // are planned. The stable sort orders them by time and keeps events with the same time in the
    // order they were added; it runs after the lock is released.
    std::stable_sort(events.begin(), events.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return events;
}

QStringList DeviceTimeline::between(qint64 from, qint64 to) const
{
    QStringList out;
    for (const auto &e : events(from, to))
        out << QStringLiteral("%1 %2").arg(e.first - from, 6).arg(e.second);
    return out;
}

UnrulyDevice::UnrulyDevice(std::shared_ptr<SerialPeer::Device> inner, const QString &name, const Faults &faults,
    unsigned seed, std::shared_ptr<DeviceTimeline> timeline)
    : m_inner(std::move(inner))
    , m_name(name)
    , m_faults(faults)
    , m_timeline(std::move(timeline))
    , m_random(seed)
{
}

bool UnrulyDevice::draw(int percent)
{
    // A percent of zero or less returns false without taking a number, so turning a fault off does
    // not use up a draw; 30 hits when the number mod 100 is 0 to 29.
    return percent > 0 && int(m_random() % 100) < percent;
}

int UnrulyDevice::consume(const QByteArray &pending, QList<SerialPeer::Reply> &replies)
{
    QList<SerialPeer::Reply> answers;
    const int taken = m_inner->consume(pending, answers);
    // A zero or negative count from the inner device is passed straight through, and no answers
    // are forwarded or faulted.
    if (taken <= 0)
        return taken;
    std::lock_guard<std::mutex> lock(m_mutex);
    const qint64 now = DeviceTimeline::now();
    const QByteArray request = pending.left(taken);
    const auto shown = [](const QByteArray &bytes) {
        return bytes.size() > 24 ? bytes.left(24).toHex(' ') + " ..(" + QByteArray::number(bytes.size()) + ")"
                                 : bytes.toHex(' ');
    };
    for (SerialPeer::Reply reply : answers) {
        // Empty answers pass through unchanged and take no draws.
        if (reply.parts.isEmpty()) {
            replies << reply;
            continue;
        }
        const QByteArray whole = reply.parts.join();
        QString how;
        if (m_faults.jitterMs > 0)
            reply.delayMs += int(m_random() % unsigned(m_faults.jitterMs + 1));
        if (draw(m_faults.lostPercent)) {
            ++m_lost;
            if (m_timeline)
                m_timeline->add(
                    now, QStringLiteral("%1 asked %2, answer lost: %3").arg(m_name, shown(request), shown(whole)));
            // A lost answer is neither forwarded nor doubled.
            continue;
        }
        if (draw(m_faults.latePercent)) {
            ++m_late;
            reply.delayMs += m_faults.lateMs + int(m_random() % unsigned(m_faults.lateSpreadMs + 1));
            how += QStringLiteral(" late");
        }
        if (whole.size() > 3 && draw(m_faults.trickledPercent)) {
            ++m_trickled;
            // For a 10-byte answer, first is 1 to 8 and second is first to 9. An empty middle
            // piece (second equal to first) is removed, leaving two pieces, and the last piece
            // always holds at least one byte.
            const int first = 1 + int(m_random() % unsigned(whole.size() - 2));
            const int second = first + int(m_random() % unsigned(whole.size() - first));
            reply.parts = { whole.left(first), whole.mid(first, second - first), whole.mid(second) };
            reply.parts.removeAll(QByteArray());
            // The pieces are sent 20 to 150 ms apart.
            reply.gapMs = 20 + int(m_random() % 131);
            how += QStringLiteral(" trickled");
        }
        replies << reply;
        if (m_timeline) {
            qint64 due = now + reply.delayMs;
            QStringList pieces;
            for (const QByteArray &part : qAsConst(reply.parts)) {
                m_timeline->add(due, QStringLiteral("%1 sends %2").arg(m_name, QString::fromLatin1(shown(part))));
                pieces << QString::number(due - now);
                due += reply.gapMs;
            }
            m_timeline->add(now,
                QStringLiteral("%1 asked %2, answers%3 in %4 piece(s) at +%5 ms")
                    .arg(m_name, QString::fromLatin1(shown(request)), how)
                    .arg(reply.parts.size())
                    .arg(pieces.join(QStringLiteral(", +"))));
        }
        // The repeat is the whole answer in one piece, sent 0 to doubleGapMs after the answer's
        // own delay, including any jitter and late delay.
        if (draw(m_faults.doubledPercent)) {
            ++m_doubled;
            SerialPeer::Reply again = SerialPeer::now(whole);
            again.delayMs = reply.delayMs + int(m_random() % unsigned(m_faults.doubleGapMs + 1));
            replies << again;
            if (m_timeline)
                m_timeline->add(now + again.delayMs, QStringLiteral("%1 sends its answer again").arg(m_name));
        }
    }
    return taken;
}

int UnrulyDevice::lost() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lost;
}

int UnrulyDevice::late() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_late;
}

int UnrulyDevice::doubled() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_doubled;
}

int UnrulyDevice::trickled() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_trickled;
}
