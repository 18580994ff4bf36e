#include "simcoupler.h"

#include "iolink_module.h"
#include "plugframe.h"
#include "serialframe.h"
#include "serialline.h"
#include "weighcommand.h"

#include <QtGlobal>

#include <QtEndian>

namespace {

QByteArray be32(quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    return QByteArray(b, 4);
}

quint32 readBe32(const QByteArray &bytes, int at)
{
    return bytes.size() >= at + 4 ? qFromBigEndian<quint32>(bytes.constData() + at) : 0;
}

// A value that names its module: millions for the module, the rest a running count.
quint32 named(int module, quint32 count)
{
    return quint32(module + 1) * 1000000u + count % 1000000u;
}

// The module a result byte names.
char resultOf(int module)
{
    return char(0x40 + module);
}

} // namespace

SimCoupler::SimCoupler(SimLine *sim, unsigned seed)
    : m_sim(sim)
    , m_random(seed)
{
    m_sim->port->onWrite = [this](const QByteArray &bytes) { receive(bytes); };
}

QByteArray SimCoupler::infoReply() const
{
    return QByteArrayLiteral("\r\nmoduletype:RVE-SIM#MAC:02:00:00:00:00:0e#SUBNUM:2#end");
}

QByteArray SimCoupler::paramReply() const
{
    // Parameter bytes may hold anything, page-like bytes included.
    return QByteArray("PRM:\xA5\x14\x00\x5A\x15\xA5\x00\x03", 12) + "#end";
}

void SimCoupler::receive(const QByteArray &bytes)
{
    m_pending.append(bytes);
    while (!m_pending.isEmpty() && takeRequest()) { }
}

bool SimCoupler::takeRequest()
{
    if (m_downloadLeft > 0) {
        const int take = qMin(m_downloadLeft, m_pending.size());
        m_downloaded += m_pending.left(take);
        m_pending.remove(0, take);
        m_downloadLeft -= take;
        // Each block of the download is answered.
        answer(Coupler, QByteArrayLiteral("OK\r\n"), true);
        if (m_downloadLeft == 0)
            ++m_downloads;
        return true;
    }
    const char first = m_pending.at(0);
    if (first == char(PlugFrame::requestPrefix)) {
        if (m_pending.size() < 8)
            return false;
        const int size = 1 + 9 + int(PlugFrame::payloadLength(m_pending.mid(1)));
        if (m_pending.size() < size)
            return false;
        const QByteArray request = m_pending.left(size);
        m_pending.remove(0, size);
        const QByteArray frame = request.mid(1);
        if (quint8(frame.at(1)) == PlugFrame::typeWeigh) {
            answerWeighing(request);
        } else if (quint8(frame.at(1)) == PlugFrame::typeIoLink) {
            const int command = quint8(frame.at(2));
            QByteArray payload(ioLinkReplyPayloadSize(command), char(0x33));
            if (!payload.isEmpty()) {
                payload[0] = frame.size() > 7 ? frame.at(7) : '\0';
                const QByteArray count = be32(named(IoLink, ++m_counter[IoLink]));
                payload.replace(1, qMin(4, payload.size() - 1), count.left(payload.size() - 1));
                answer(IoLink, PlugFrame::build(PlugFrame::typeIoLink, command, payload));
            }
        }
        return true;
    }
    if (first == 'D') {
        if (m_pending.size() < 4)
            return false;
        const int outputs = quint8(m_pending.at(2)) << 8 | quint8(m_pending.at(3));
        const int size = 1 + 4 + outputs + 2;
        if (m_pending.size() < size)
            return false;
        m_pending.remove(0, size);
        // The process image: a marker, a running count, and bytes that look like frame heads.
        QByteArray image(imageBytes, '\0');
        image[0] = char(0x10);
        const QByteArray count = be32(++m_counter[Io]);
        image.replace(1, 4, count);
        image.replace(5, 4, QByteArray::fromHex("a5140000"));
        image.replace(9, 3, QByteArray::fromHex("a51501"));
        QByteArray reply = QByteArray(1, char(SerialFrame::head)) + char(0) + char(imageBytes) + image;
        const quint16 check = SerialFrame::checkOf(reply.constData(), reply.size());
        reply.append(char(check >> 8)).append(char(check & 0xFF)).append(char(SerialFrame::end));
        answer(Io, reply, true);
        return true;
    }
    if (m_pending.startsWith("M\r\n")) {
        m_pending.remove(0, 3);
        const int messages = int(m_random() % 3);
        QByteArray stream;
        for (int i = 0; i < messages; ++i)
            stream += "Rx slot=" + QByteArray::number(int(m_random() % 8))
                + " n=" + QByteArray::number(named(Monitor, ++m_counter[Monitor])) + "#";
        if (!stream.isEmpty())
            answer(Monitor, stream, true);
        return true;
    }
    if (m_pending.startsWith("R\r\n")) {
        m_pending.remove(0, 3);
        answer(Coupler, infoReply(), true);
        return true;
    }
    if (m_pending.startsWith("G\r\n")) {
        m_pending.remove(0, 3);
        answer(Coupler, paramReply(), true);
        return true;
    }
    if (first == 'P') {
        if (m_pending.size() < 7)
            return false;
        m_downloadLeft = int(readBe32(m_pending, 1));
        m_downloaded.clear();
        m_pending.remove(0, 7);
        answer(Coupler, QByteArrayLiteral("OK\r\n"), true);
        if (m_downloadLeft == 0)
            ++m_downloads;
        return true;
    }
    if (m_pending.size() < 3 && (first == 'M' || first == 'R' || first == 'G'))
        return false;
    m_pending.remove(0, 1);
    return true;
}

void SimCoupler::answerWeighing(const QByteArray &request)
{
    // A plug frame names no slot: the coupler hands every weighing frame to its weighing module.
    const Module module = WeighA;
    const QByteArray frame = request.mid(1);
    const int command = quint8(frame.at(2));
    const QByteArray payload = frame.mid(7, frame.size() - 9);
    const char channel = payload.isEmpty() ? '\0' : payload.at(0);
    const quint32 count = ++m_counter[module];
    QByteArray data;
    if (command == WEIGH_READ) {
        data = QByteArray(1, channel) + be32(named(module, count)) + be32(0) + be32(named(module, count));
    } else if (command == WEIGH_FACTORY_READ) {
        data = be32(named(module, count)) + be32(named(module, count + 1));
    } else if (command >= WEIGH_FACTORY_READ) {
        data = QByteArray(1, resultOf(module));
    } else {
        data = QByteArray(1, channel) + resultOf(module);
    }
    answer(module, PlugFrame::build(PlugFrame::typeWeigh, command, data));
}

int SimCoupler::moduleOf(const QByteArray &frame)
{
    if (frame.size() >= 3 && quint8(frame.at(0)) == SerialFrame::head && quint8(frame.at(1)) == PlugFrame::typeWeigh) {
        const int command = quint8(frame.at(2));
        quint32 value = 0;
        if (command == WEIGH_READ)
            value = readBe32(frame, 8);
        else if (command == WEIGH_FACTORY_READ)
            value = readBe32(frame, 7);
        else if (frame.size() >= 10)
            return quint8(frame.at(frame.size() - 3)) - 0x40;
        return value >= 1000000u ? int(value / 1000000u) - 1 : -1;
    }
    if (frame.size() >= 3 && quint8(frame.at(0)) == SerialFrame::head && quint8(frame.at(1)) == PlugFrame::typeIoLink)
        return IoLink;
    if (frame.size() >= 4 && quint8(frame.at(0)) == SerialFrame::head && frame.at(3) == char(0x10))
        return Io;
    if (frame.startsWith("Rx"))
        return Monitor;
    return -1;
}

void SimCoupler::answer(Module module, const QByteArray &bytes, bool plain)
{
    if (m_silent[module])
        return;
    // Its own answers to a scan or a download come in time, and nothing but them: what else
    // the borrower would read is the pages'.
    if (module == Coupler) {
        emitBytes(module, bytes, m_sim->clock.now() + 1 + qint64(m_random() % 30));
        return;
    }
    if (int(m_random() % 100) < m_faults.lostPercent)
        return;
    QByteArray wire = plain ? bytes : bytes + char(SerialFrame::end);
    qint64 delay = 1 + qint64(m_random() % 30);
    if (int(m_random() % 100) < m_faults.latePercent)
        delay = qint64(m_random() % quint32(m_faults.maxLateMs + 1));
    // Out of order: this answer overtakes, or falls behind, the ones around it.
    if (int(m_random() % 100) < m_faults.reorderPercent)
        delay += qint64(m_random() % 60);
    if (int(m_random() % 100) < m_faults.noisePercent) {
        QByteArray noise;
        for (int n = 1 + int(m_random() % 4); n > 0; --n) {
            char c = char(m_random() % 256);
            if (quint8(c) == SerialFrame::head || quint8(c) == SerialFrame::end)
                c = 0x33;
            noise += c;
        }
        emitBytes(Noise, noise, m_sim->clock.now() + delay);
    }
    // A module answers in the order it was asked, a late answer holding up those after it; the
    // two weighing modules are asked in the same words, so the coupler relays them in one queue.
    const int relay = module == WeighB ? WeighA : module;
    qint64 at = qMax(m_sim->clock.now() + delay, m_relayed[relay] + 1);
    emitBytes(module, wire, at);
    if (int(m_random() % 100) < m_faults.doubledPercent) {
        at += 1 + qint64(m_random() % 10);
        emitBytes(module, wire, at);
    }
    m_relayed[relay] = at;
}

void SimCoupler::emitBytes(Module module, const QByteArray &bytes, qint64 at)
{
    place(module, bytes, int(m_random() % 100) < m_faults.bytewisePercent, at);
}

void SimCoupler::place(Module module, const QByteArray &bytes, bool bytewise, qint64 at)
{
    m_sim->scheduler.at(at, [this, module, bytes, bytewise] {
        m_wire.append({ module, bytes, bytewise });
        drain();
    });
}

void SimCoupler::drain()
{
    // One answer at a time on the wire, in the order they became due.
    const qint64 now = m_sim->clock.now();
    while (!m_wire.isEmpty() && m_lastAt <= now) {
        const Due due = m_wire.takeFirst();
        // Noise, or the monitor's stream, while a scan or a download has the port would be part of
        // its answer: the module streams only while kept alive, and none of it comes then.
        if ((due.module == Noise || due.module == Monitor) && m_sim->line->isLentOut())
            continue;
        m_sent << Sent { due.module, due.bytes, now };
        if (!due.bytewise) {
            m_lastAt = now + 1;
            m_sim->port->arrive(due.bytes);
        } else {
            m_lastAt = now + due.bytes.size();
            for (int i = 0; i < due.bytes.size(); ++i) {
                const QByteArray one = due.bytes.mid(i, 1);
                m_sim->scheduler.at(now + i, [this, one] { m_sim->port->arrive(one); });
            }
        }
    }
    if (!m_wire.isEmpty())
        m_sim->scheduler.at(m_lastAt, [this] { drain(); });
}

QList<SimCoupler::Sent> SimCoupler::takeSent()
{
    QList<Sent> sent;
    sent.swap(m_sent);
    return sent;
}
