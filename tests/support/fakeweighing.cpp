#include "fakeweighing.h"

#include "bytecodec.h"
#include "plugframe.h"
#include "plugrequest.h"

void FakeWeighing::setGross(int channel, qint32 tenths)
{
    std::lock_guard<std::mutex> lock(m_mutex);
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
    if (swing == 0)
        return centre;
    const qint64 s = swing;
    const qint64 t = qint64(step % quint64(4 * s));
    const qint64 offset = t < 2 * s ? t - s : 3 * s - t;
    return quint32(qBound<qint64>(0, qint64(centre) + offset, qint64(0xFFFFFFFFu)));
}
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
    const int total = takePlugRequest(pending, PlugFrame::typeWeigh, 64, request);
    if (total <= 0)
        return total;
    const int command = request.command;
    const QByteArray payload = request.payload;
    const int channel = payload.isEmpty() ? 0 : quint8(payload.at(0)) & 1;

    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.append({ command, payload });
    Channel &ch = m_channels[channel];
    QByteArray answer;
    switch (command) {
    case 0x00: // weights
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
        ++m_rawAnswers;
        break;
    case 0x81:
    case 0x8F:
        answer = ByteWriter().u8(m_result).data();
        break;
    default:
        return total;
    }
    replies.append(SerialPeer::now(PlugFrame::build(PlugFrame::typeWeigh, command, answer) + char(PlugFrame::split)));
    return total;
}

FakeWeighingPair::FakeWeighingPair()
{
    m_modules[0] = std::make_shared<FakeWeighing>();
    m_modules[1] = std::make_shared<FakeWeighing>();
}

void FakeWeighingPair::asked(int module)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_askers.append(module & 1);
}

void FakeWeighingPair::setUnannounced(int module)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_unannounced = module < 0 ? -1 : module & 1;
}

void FakeWeighingPair::setLateMs(int module, int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lateMs[module & 1] = ms;
}

int FakeWeighingPair::moduleOf(double weight)
{
    if (weight >= 100.0 && weight < 400.0)
        return 0;
    if (weight >= 500.0 && weight < 800.0)
        return 1;
    return -1;
}

int FakeWeighingPair::answers(int module) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_answers[module & 1];
}

int FakeWeighingPair::consume(const QByteArray &pending, QList<SerialPeer::Reply> &replies)
{
    PlugRequest request;
    const int total = takePlugRequest(pending, PlugFrame::typeWeigh, 64, request);
    if (total <= 0)
        return total;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Announcements come before their bytes leave the program: none left means nobody announced
    // this one.
    const int module = m_askers.isEmpty() ? m_unannounced : m_askers.takeFirst();
    if (module < 0)
        return total;
    const qint32 weight = (module == 0 ? 1000 : 5000) + m_answers[module]++ % 3000;
    m_modules[module]->setGross(0, weight);
    m_modules[module]->setGross(1, weight);
    QList<SerialPeer::Reply> answers;
    m_modules[module]->consume(pending.left(total), answers);
    for (SerialPeer::Reply answer : qAsConst(answers)) {
        answer.delayMs += m_lateMs[module];
        replies << answer;
    }
    return total;
}
