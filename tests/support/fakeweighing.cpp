/*
 * Simulates a two-channel weighing module behind a serial peer. The setters run in the test's
 * thread and consume() runs in the peer's, and they share every field under one mutex, so each
 * method holds the lock for its whole body. consume() takes one weighing-type plug request from
 * the pending bytes and records it. It then updates the addressed channel and queues a framed
 * answer followed by the split byte, optionally late. The read-back accessors let a test check
 * what was asked and what was answered.
 */
#include "fakeweighing.h"

#include "bytecodec.h"
#include "plugframe.h"
#include "plugrequest.h"

void FakeWeighing::setGross(int channel, qint32 tenths)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the lowest bit of the channel is kept, so channel 2 addresses channel 0 and channel 3
    // addresses channel 1. Every channel accessor below masks the same way.
    m_channels[channel & 1].gross = tenths;
}

void FakeWeighing::setResult(quint8 result)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_result = result;
}

void FakeWeighing::setRawValues(quint32 first, quint32 second)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_raw[0] = first;
    m_raw[1] = second;
}

void FakeWeighing::setRawSwing(quint32 swing)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rawSwing = swing;
}

namespace {
// centre moved along a triangle between centre - swing and centre + swing, one step per answer,
// held inside the 32 bits instead of wrapping round.
quint32 rawReading(quint32 centre, quint32 swing, quint64 step)
{
    // The triangle has a period of 4 * swing answers. With swing 5, steps 0, 5, 10, 15 and 20 give
    // offsets -5, 0, +5, 0 and -5 again.
    if (swing == 0)
        return centre;
    const qint64 s = swing;
    // Folding the step into one period keeps the offset between -swing and +swing however large
    // the answer count grows.
    const qint64 t = qint64(step % quint64(4 * s));
    const qint64 offset = t < 2 * s ? t - s : 3 * s - t;
    // The sum is clamped in 64 bits, so a centre of 2 with an offset of -5 answers 0 instead of
    // wrapping round.
    return quint32(qBound<qint64>(0, qint64(centre) + offset, qint64(0xFFFFFFFFu)));
}
}

void FakeWeighing::setRising(bool rising)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rising = rising;
}

void FakeWeighing::setUnanswered(int command)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unanswered = command;
}

void FakeWeighing::setLate(int command, int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_late = command;
    m_lateMs = ms;
}

QList<qint32> FakeWeighing::weighed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_weighed;
}

QList<FakeWeighing::Request> FakeWeighing::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

qint32 FakeWeighing::tare(int channel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_channels[channel & 1].tare;
}

int FakeWeighing::filter(int channel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_channels[channel & 1].filter;
}

int FakeWeighing::unit(int channel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_channels[channel & 1].unit;
}

int FakeWeighing::consume(const QByteArray &pending, QList<SerialPeer::Reply> &replies)
{
    PlugRequest request;
    // A result of zero or less is handed back as it is, with nothing recorded or answered.
    const int total = takePlugRequest(pending, PlugFrame::typeWeigh, 64, request);
    if (total <= 0)
        return total;
    const int command = request.command;
    const QByteArray payload = request.payload;
    // An empty payload falls back to channel 0; otherwise the lowest bit of the first byte picks
    // the channel.
    const int channel = payload.isEmpty() ? 0 : quint8(payload.at(0)) & 1;

    std::lock_guard<std::mutex> lock(m_mutex);
    // The request is recorded before the unanswered check, so requests() and asked() also list
    // requests that got no answer.
    m_requests.append({ command, payload });
    if (command == m_unanswered)
        return total;
    Channel &ch = m_channels[channel];
    QByteArray answer;
    switch (command) {
    case 0x00: // weights
        // Rising raises the stored gross itself, so a later tare request takes the raised value.
        if (m_rising)
            ch.gross += 1;
        m_weighed.append(ch.gross);
        // The answer is the channel byte, then gross, tare and net as big-endian 32-bit tenths.
        // For example, gross 500 with tare 120 answers net 380.
        answer = ByteWriter().u8(quint8(channel)).s32be(ch.gross).s32be(ch.tare).s32be(ch.gross - ch.tare).data();
        break;
    case 0x10: // tare: 1 takes the gross as tare, 0 clears it
        if (payload.size() >= 2)
            ch.tare = payload.at(1) ? ch.gross : 0;
        answer = ByteWriter().u8(quint8(channel)).u8(m_result).data();
        break;
    case 0x30: // filter and unit
        if (payload.size() >= 3) {
            ch.filter = quint8(payload.at(1));
            ch.unit = quint8(payload.at(2));
        }
        answer = ByteWriter().u8(quint8(channel)).u8(m_result).data();
        break;
    case 0x20:
    case 0x40:
    case 0x50:
    case 0x60:
    case 0x61:
    case 0x62:
    case 0x63:
    case 0x64:
        answer = ByteWriter().u8(quint8(channel)).u8(m_result).data();
        break;
    case 0x80: // raw values of both channels, no channel byte
        // The second channel a quarter turn behind the first.
        answer = ByteWriter()
                     .u32be(rawReading(m_raw[0], m_rawSwing, m_rawAnswers))
                     .u32be(rawReading(m_raw[1], m_rawSwing, m_rawAnswers + m_rawSwing))
                     .data();
        // The count is raised after both readings, so the first answer uses step 0.
        ++m_rawAnswers;
        break;
    case 0x81:
    case 0x8F:
        answer = ByteWriter().u8(m_result).data();
        break;
    default:
        // Unknown commands are consumed and recorded but get no reply.
        return total;
    }
    SerialPeer::Reply reply
        = SerialPeer::now(PlugFrame::build(PlugFrame::typeWeigh, command, answer) + char(PlugFrame::split));
    // Only the configured late command is delayed; apart lets the replies to later requests go out
    // without waiting for it.
    if (command == m_late) {
        reply.delayMs = m_lateMs;
        reply.apart = true;
    }
    replies.append(reply);
    return total;
}

bool FakeWeighing::asked(int command) const
{
    // requests() takes the lock and returns a copy, so the loop itself runs without holding the
    // mutex.
    for (const Request &r : requests()) {
        if (r.command == command)
            return true;
    }
    return false;
}
