/*
 * Simulates a coupler on a simulated serial line. Bytes written to the port are buffered in
 * m_pending and cut into requests by takeRequest. Each request goes to the answerer of the module
 * it addresses, which builds a reply carrying a tag, logs it through note and hands it to answer.
 * answer applies the seeded faults and picks a due time, and place queues the reply in m_wire at
 * that time. drain puts queued replies on the port one at a time, whole or a byte a millisecond,
 * and records each in m_sent. m_relayed keeps one module's answers in order, and m_busyUntil
 * serialises the wire.
 */
#include "simcoupler.h"

#include "iolink_module.h"
#include "plugframe.h"
#include "serialframe.h"
#include "serialline.h"
#include "weighcommand.h"

#include <QtEndian>

namespace {

// Most significant byte first: 0x01020304 gives 01 02 03 04.
QByteArray be32(quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    return QByteArray(b, 4);
}

quint32 readBe32(const QByteArray &bytes, int at)
{
    // Yields 0 instead of reading past the end when fewer than four bytes remain at at.
    return bytes.size() >= at + 4 ? qFromBigEndian<quint32>(bytes.constData() + at) : 0;
}

} // namespace

SimCoupler::SimCoupler(SimLine *sim, unsigned seed)
    : m_sim(sim)
    , m_random(seed)
{
    // Every write to the simulated port reaches receive; the lambda holds a raw this.
    m_sim->port->onWrite = [this](const QByteArray &bytes) { receive(bytes); };
}

quint32 SimCoupler::tag(Module module, int selector, quint32 count)
{
    // Decimal fields: module+1 in the hundred-millions, selector in the ten-millions, count modulo
    // ten million below. IoLink (1), port 3, count 42 gives 2*100000000 + 3*10000000 + 42 =
    // 230000042.
    return quint32(module + 1) * 100000000u + quint32(selector) * 10000000u + count % 10000000u;
}

const SimCoupler::Value *SimCoupler::value(quint32 tag) const
{
    const auto it = m_values.constFind(tag);
    // Null for any tag note never recorded.
    return it == m_values.constEnd() ? nullptr : &it.value();
}

bool SimCoupler::tagOfFrame(const QByteArray &frame, quint32 *tag)
{
    if (frame.size() < 10 || quint8(frame.at(0)) != SerialFrame::head)
        return false;
    const quint8 type = quint8(frame.at(1));
    const quint8 command = quint8(frame.at(2));
    const int payload = int(PlugFrame::payloadLength(frame));
    // The frame must be exactly its payload plus 9 bytes, with no trailing end byte.
    if (payload + 9 != frame.size())
        return false;
    if (type == PlugFrame::typeWeigh) {
        // Replies to the factory commands carry no channel.
        const int at = command >= WEIGH_FACTORY_READ ? 7 : 8;
        // The tag and the two trailing bytes must fit.
        if (frame.size() < at + 4 + 2)
            return false;
        *tag = readBe32(frame, at);
        return true;
    }
    if (type == PlugFrame::typeIoLink) {
        // Long replies hold the port at 7 and the tag at 8, as answerIoLink writes them.
        if (payload >= 5) {
            *tag = readBe32(frame, 8);
            return true;
        }
        // A short reply holds the row it answers and a 16-bit count behind its port.
        if (payload >= 4) {
            // Rebuilds the tag note stored, from the port byte at 7 and the count at 9-10, high
            // byte first; bytes 01 02 give a count of 258.
            const quint32 count = quint8(frame.at(9)) << 8 | quint8(frame.at(10));
            *tag = SimCoupler::tag(IoLink, quint8(frame.at(7)), count);
            return true;
        }
    }
    return false;
}

bool SimCoupler::tagOfIoReply(const QByteArray &reply, quint32 *tag)
{
    // The reply must reach the smallest image size and match the 16-bit image length in bytes 1-2;
    // the tag is the image's first four bytes, at 3.
    if (reply.size() < ioReplySize(4) || reply.size() != ioReplySize(quint8(reply.at(1)) << 8 | quint8(reply.at(2))))
        return false;
    *tag = readBe32(reply, 3);
    return true;
}

bool SimCoupler::tagOfMessage(const QByteArray &message, quint32 *tag)
{
    // "Rx slot=<digit> n=<tag>", nothing else.
    static const QByteArray lead("Rx slot=");
    // The four extra bytes are the slot digit and " n=".
    if (!message.startsWith(lead) || message.size() < lead.size() + 4)
        return false;
    const int digit = lead.size();
    if (message.at(digit) < '0' || message.at(digit) > '9' || message.mid(digit + 1, 3) != " n=")
        return false;
    const QByteArray number = message.mid(digit + 4);
    // Ten digits are enough for any quint32 tag.
    if (number.isEmpty() || number.size() > 10)
        return false;
    for (char c : number) {
        if (c < '0' || c > '9')
            return false;
    }
    *tag = quint32(number.toULongLong());
    return true;
}

QByteArray SimCoupler::infoReply() const
{
    return QByteArrayLiteral("\r\nmoduletype:RVE-SIM#MAC:02:00:00:00:00:0e#SUBNUM:4#end");
}

QByteArray SimCoupler::paramReply() const
{
    // Parameter bytes may hold anything, page-like bytes included.
    return QByteArray("PRM:\xA5\x14\x00\x5A\x15\xA5\x00\x03", 12) + "#end";
}

void SimCoupler::receive(const QByteArray &bytes)
{
    // Bytes of an unfinished request stay in m_pending until the next write completes it.
    m_pending.append(bytes);
    // Stops when the buffer is empty or takeRequest needs more bytes.
    while (!m_pending.isEmpty() && takeRequest()) { }
}

bool SimCoupler::takeRequest()
{
    // While a download is being read, every byte belongs to it, whatever it looks like; -1 means
    // no download.
    if (m_downloadLeft > 0) {
        // Blocks are taken as they come: with 100 left and 30 pending, 30 are taken and 70 stay
        // owed.
        const int take = qMin(m_downloadLeft, m_pending.size());
        m_request = m_pending.left(take);
        m_downloaded += m_request;
        m_pending.remove(0, take);
        m_downloadLeft -= take;
        ++m_requestsRead;
        // Each block of the download is answered.
        answer(Coupler, downloadAnswer());
        // Counted once, when the last owed byte is read.
        if (m_downloadLeft == 0)
            ++m_downloads;
        return true;
    }
    const quint8 first = quint8(m_pending.at(0));
    if (first == PlugFrame::requestPrefix) {
        // At least eight bytes must be buffered before the length is read.
        if (m_pending.size() < 8)
            return false;
        const quint32 length = PlugFrame::payloadLength(m_pending.mid(1));
        // An implausible length drops only the prefix byte, so parsing picks up again at the next
        // byte.
        if (length > 1024) {
            m_pending.remove(0, 1);
            return true;
        }
        // Prefix, 9 framing bytes and the payload: a 5-byte payload makes 15 bytes.
        const int size = 1 + 9 + int(length);
        if (m_pending.size() < size)
            return false;
        // The answerers get the frame without its prefix; m_request keeps the whole request.
        const QByteArray frame = m_pending.mid(1, size - 1);
        m_request = m_pending.left(size);
        m_pending.remove(0, size);
        ++m_requestsRead;
        // A plug frame names no slot: the coupler hands it to its sub-module of that type.
        if (quint8(frame.at(1)) == PlugFrame::typeWeigh)
            answerWeighing(frame);
        else if (quint8(frame.at(1)) == PlugFrame::typeIoLink)
            answerIoLink(frame);
        return true;
    }
    if (first == 'D') {
        if (m_pending.size() < 4)
            return false;
        // The output count is big-endian in bytes 2-3; 3 outputs make a 10-byte poll.
        const int outputs = quint8(m_pending.at(2)) << 8 | quint8(m_pending.at(3));
        const int size = 1 + 4 + outputs + 2;
        if (m_pending.size() < size)
            return false;
        m_request = m_pending.left(size);
        m_pending.remove(0, size);
        ++m_requestsRead;
        // The outputs' content plays no part in the answer.
        answerIo();
        return true;
    }
    if (first == SerialFrame::head) {
        // A temperature-curve request: four bytes a curve, then 0x5A.
        const int end = m_pending.indexOf(char(SerialFrame::end));
        if (end < 0)
            return m_pending.size() > 64 ? (m_pending.remove(0, 1), true) : false;
        const QByteArray request = m_pending.left(end + 1);
        m_request = request;
        m_pending.remove(0, end + 1);
        ++m_requestsRead;
        // Only head, whole groups of four and end are answered: a 10-byte request yields curves
        // from bytes 1 and 5. Other sizes are consumed with no answer.
        if ((request.size() - 2) % 4 == 0 && request.size() > 2) {
            QByteArray curves;
            for (int at = 1; at + 4 <= request.size() - 1; at += 4)
                curves += request.at(at);
            answerCurve(curves);
        }
        return true;
    }
    // Commands match only as whole three-byte lines.
    if (m_pending.startsWith("M\r\n")) {
        m_request = m_pending.left(3);
        m_pending.remove(0, 3);
        ++m_requestsRead;
        answerMonitor();
        return true;
    }
    if (m_pending.startsWith("R\r\n")) {
        m_request = m_pending.left(3);
        m_pending.remove(0, 3);
        ++m_requestsRead;
        answer(Coupler, infoReply());
        return true;
    }
    if (m_pending.startsWith("G\r\n")) {
        m_request = m_pending.left(3);
        m_pending.remove(0, 3);
        ++m_requestsRead;
        answer(Coupler, paramReply());
        return true;
    }
    // The 32-bit length is big-endian at bytes 1-4; bytes 5-6 are consumed but unread.
    if (first == 'P') {
        if (m_pending.size() < 7)
            return false;
        m_downloadLeft = int(readBe32(m_pending, 1));
        m_downloaded.clear();
        m_request = m_pending.left(7);
        m_pending.remove(0, 7);
        ++m_requestsRead;
        answer(Coupler, downloadAnswer());
        // A zero length finishes the download at once.
        if (m_downloadLeft == 0)
            ++m_downloads;
        return true;
    }
    // A short "M", "R" or "G" may still grow into a command, so it is waited for.
    if (m_pending.size() < 3 && (first == 'M' || first == 'R' || first == 'G'))
        return false;
    // Anything else is discarded a byte at a time.
    m_pending.remove(0, 1);
    return true;
}

void SimCoupler::note(Module module, quint8 type, quint8 command, int selector, quint32 count, const QByteArray &reply)
{
    Value v;
    v.module = module;
    v.type = type;
    v.command = command;
    v.selector = selector;
    v.count = count;
    v.reply = reply;
    v.askedAt = m_sim->clock.now();
    // Keyed by tag: a repeated tag replaces the earlier value.
    m_values.insert(tag(module, selector, count), v);
}

void SimCoupler::answerWeighing(const QByteArray &frame)
{
    const quint8 command = quint8(frame.at(2));
    // The payload excludes the 7 header bytes and the 2 trailing bytes.
    const QByteArray payload = frame.mid(7, frame.size() - 9);
    const int channel = payload.isEmpty() ? 0 : quint8(payload.at(0));
    const quint32 count = next(Weigh);
    const quint32 t = tag(Weigh, channel, count);
    QByteArray data;
    // WEIGH_READ gets channel, tag, zero and tag again (13 bytes); factory read gets the tag
    // twice; higher commands get the tag alone; the rest get channel and tag.
    if (command == WEIGH_READ)
        data = QByteArray(1, char(channel)) + be32(t) + be32(0) + be32(t);
    else if (command == WEIGH_FACTORY_READ)
        data = be32(t) + be32(t);
    else if (command > WEIGH_FACTORY_READ)
        data = be32(t);
    else
        data = QByteArray(1, char(channel)) + be32(t);
    const QByteArray reply = PlugFrame::build(PlugFrame::typeWeigh, command, data);
    note(Weigh, PlugFrame::typeWeigh, command, channel, count, reply);
    // note stores the frame without the end byte, as tagOfFrame expects it.
    answer(Weigh, reply + char(SerialFrame::end));
}

void SimCoupler::pushWeights(int channel)
{
    // A silent module pushes nothing, and its count does not advance.
    if (m_silent[Weigh])
        return;
    const quint32 count = next(Weigh);
    const quint32 t = tag(Weigh, channel, count);
    const QByteArray reply = PlugFrame::build(
        PlugFrame::typeWeigh, WEIGH_READ, QByteArray(1, char(channel)) + be32(t) + be32(0) + be32(t));
    note(Weigh, PlugFrame::typeWeigh, WEIGH_READ, channel, count, reply);
    // At least 1 ms ahead and never before the module's last due answer, so it queues behind them.
    // It bypasses answer, so no loss, lateness, doubling or noise applies.
    const qint64 at = qMax(m_sim->clock.now() + 1, m_relayed[Weigh]);
    m_relayed[Weigh] = at;
    // Marked unasked, so it records no request and drain discards it while streams are held.
    place(Weigh, reply + char(SerialFrame::end), int(m_random() % 100) < m_faults.bytewisePercent, at, false, true);
}

void SimCoupler::answerIoLink(const QByteArray &frame)
{
    const quint8 command = quint8(frame.at(2));
    const int port = frame.size() > 9 ? quint8(frame.at(7)) : 0;
    const int size = ioLinkReplyPayloadSize(command);
    // Commands with a reply payload under 3 bytes get no answer.
    if (size < 3)
        return;
    // A reply may hold anything after what it answers, frame-like bytes included.
    QByteArray payload(size, char(0x33));
    const QByteArray filler = QByteArray::fromHex("a515040000005a33");
    for (int i = 5; i < size; ++i)
        payload[i] = filler.at((i - 5) % filler.size());
    payload[0] = char(port);
    // The count wraps at 65536 to fit the short reply's two bytes, and the tag uses the wrapped
    // count.
    const quint32 count = next(IoLink) % 65536u;
    if (size >= 5) {
        payload.replace(1, 4, be32(tag(IoLink, port, count)));
    } else {
        // A short reply carries back the row it answers, as the port (a save, a write).
        payload[1] = frame.size() > 8 ? frame.at(8) : char(0);
        payload[2] = char(count >> 8);
        payload[3] = char(count & 0xFF);
    }
    const QByteArray reply = PlugFrame::build(PlugFrame::typeIoLink, command, payload);
    note(IoLink, PlugFrame::typeIoLink, command, port, count, reply);
    answer(IoLink, reply + char(SerialFrame::end));
}

void SimCoupler::answerIo()
{
    // The process image: a running count, and bytes that look like plug frame heads.
    const quint32 count = next(Io);
    // The image begins with its tag, then repeats the pattern: 12 bytes give the tag and 8 pattern
    // bytes.
    QByteArray image = be32(tag(Io, 0, count));
    const QByteArray pattern = QByteArray::fromHex("a5140000a5150110");
    while (image.size() < m_imageBytes)
        image += pattern.at((image.size() - 4) % pattern.size());
    QByteArray reply
        = QByteArray(1, char(SerialFrame::head)) + char(m_imageBytes >> 8) + char(m_imageBytes & 0xFF) + image;
    const quint16 check = SerialFrame::checkOf(reply.constData(), reply.size());
    // Head, 16-bit size and image are covered by the check, then the end byte: ioReplySize bytes
    // in all.
    reply.append(char(check >> 8)).append(char(check & 0xFF)).append(char(SerialFrame::end));
    note(Io, 0, 'D', 0, count, reply);
    answer(Io, reply);
}

void SimCoupler::answerCurve(const QByteArray &curves)
{
    // A5, the count, per curve its number and a 32-bit little-endian value in tenths, 5A; there
    // is no check, so the module's values never hold the head or the end byte.
    quint32 count = 0;
    char le[4];
    for (;;) {
        // A count whose little-endian tag holds a head or end byte is skipped; it is used up but
        // never sent.
        count = next(Curve);
        qToLittleEndian(tag(Curve, 0, count), le);
        bool clean = true;
        for (char c : le)
            clean = clean && quint8(c) != SerialFrame::head && quint8(c) != SerialFrame::end;
        if (clean)
            break;
    }
    QByteArray reply(1, char(SerialFrame::head));
    reply += char(curves.size());
    for (char curve : curves)
        reply += curve + QByteArray(le, 4);
    note(Curve, 0, 'T', 0, count, reply);
    answer(Curve, reply + char(SerialFrame::end));
}

void SimCoupler::answerMonitor()
{
    // The communication log: none, one or two messages, each ended by "#".
    QByteArray stream;
    // Zero to two messages, each with a random slot from 0 to 7; an empty stream sends nothing.
    for (int n = int(m_random() % 3); n > 0; --n) {
        const quint32 count = next(Monitor);
        const QByteArray message
            = "Rx slot=" + QByteArray::number(int(m_random() % 8)) + " n=" + QByteArray::number(tag(Monitor, 0, count));
        note(Monitor, 0, 'M', 0, count, message);
        stream += message + '#';
    }
    if (!stream.isEmpty())
        answer(Monitor, stream);
}

void SimCoupler::answer(Module module, const QByteArray &wire)
{
    // A silent module's answers are discarded without touching the drop counts.
    if (m_silent[module])
        return;
    const qint64 now = m_sim->clock.now();
    const bool bytewise = int(m_random() % 100) < m_faults.bytewisePercent;
    // Its own answers to a scan or a download come in time.
    if (module == Coupler) {
        // The coupler's own answers skip drops, loss, lateness, doubling, noise and holds; only
        // the byte-at-a-time fault applies.
        const qint64 at = now + 1 + qint64(m_random() % 30);
        m_relayed[Coupler] = at;
        place(module, wire, bytewise, at);
        return;
    }
    // Counted from 1 since dropAnswers: counts {2} lose the second answer after the call.
    if (m_drops[module].contains(++m_answersSince[module]))
        return;
    if (int(m_random() % 100) < m_faults.lostPercent)
        return;
    qint64 delay = 1 + qint64(m_random() % 30);
    if (int(m_random() % 100) < m_faults.latePercent)
        delay = qint64(m_random() % quint32(m_faults.maxLateMs + 1));
    // Out of order: this answer overtakes, or falls behind, another module's around it.
    if (int(m_random() % 100) < m_faults.reorderPercent)
        delay += qint64(m_random() % 60);
    if (int(m_random() % 100) < m_faults.noisePercent) {
        QByteArray noise;
        for (int n = 1 + int(m_random() % 4); n > 0; --n) {
            char c = char(m_random() % 256);
            // Noise never holds a head or end byte.
            if (quint8(c) == SerialFrame::head || quint8(c) == SerialFrame::end)
                c = 0x33;
            noise += c;
        }
        // Noise is due at its own time and takes no place in any module's order.
        place(Noise, noise, false, now + delay);
    }
    // A module answers in the order it was asked: a late answer, and a doubled one's copy, hold
    // up those after it.
    qint64 at = qMax(qMax(now + delay, m_relayed[module] + 1), m_heldUntil[module]);
    place(module, wire, bytewise, at);
    // A stream is no answer: it is never sent twice.
    if (module != Monitor && int(m_random() % 100) < m_faults.doubledPercent) {
        // The copy comes 0 to maxDoubleGapMs after the original, and m_relayed takes the copy's
        // time, so later answers follow it.
        at += qint64(m_random() % quint32(m_faults.maxDoubleGapMs + 1));
        place(module, wire, int(m_random() % 100) < m_faults.bytewisePercent, at, true);
    }
    m_relayed[module] = at;
}

void SimCoupler::place(Module module, const QByteArray &bytes, bool bytewise, qint64 at, bool copy, bool unasked)
{
    // Noise and unasked answers record no request (askedAt -1); otherwise m_request is captured
    // now, before a later request overwrites it.
    const qint64 askedAt = module == Noise || unasked ? -1 : m_sim->clock.now();
    const QByteArray request = askedAt < 0 ? QByteArray() : m_request;
    m_sim->scheduler.at(at, [this, module, bytes, bytewise, askedAt, copy, unasked, request] {
        // Queued at its due time, so m_wire stays in due order.
        m_wire.append({ module, bytes, bytewise, askedAt, copy, unasked, request });
        drain();
    });
}

bool SimCoupler::reaches() const
{
    return m_sim->port->isOpen() && m_sim->port->present;
}

void SimCoupler::drain()
{
    // One answer at a time on the wire, in the order they became due.
    const qint64 now = m_sim->clock.now();
    // A whole answer occupies the wire for 1 ms; a byte-at-a-time one for 1 ms per byte.
    while (!m_wire.isEmpty() && m_busyUntil <= now) {
        const Due due = m_wire.takeFirst();
        // Held streams are taken off the queue and lost, not postponed.
        if ((due.module == Noise || due.module == Monitor || due.unasked) && m_streamsHeld)
            continue;
        if (!due.bytewise) {
            // heard is whether the port could be reached at the moment the whole answer arrived.
            m_sent << Sent { due.module, due.bytes, now, now, due.askedAt, due.copy, reaches(), false, due.unasked,
                due.request };
            m_busyUntil = now + 1;
            m_sim->port->arrive(due.bytes);
        } else {
            // heard starts true and partlyHeard false; each byte's callback narrows and widens
            // them by reaches at that moment.
            m_sent << Sent { due.module, due.bytes, now, now + due.bytes.size() - 1, due.askedAt, due.copy, true, false,
                due.unasked, due.request };
            m_busyUntil = now + due.bytes.size();
            // The index stays valid because m_sent only grows.
            const int index = m_sent.size() - 1;
            for (int i = 0; i < due.bytes.size(); ++i) {
                const QByteArray one = due.bytes.mid(i, 1);
                m_sim->scheduler.at(now + i, [this, one, index] {
                    const bool reached = reaches();
                    m_sent[index].heard = m_sent[index].heard && reached;
                    m_sent[index].partlyHeard = m_sent[index].partlyHeard || reached;
                    m_sim->port->arrive(one);
                });
            }
        }
    }
    if (!m_wire.isEmpty())
        m_sim->scheduler.at(m_busyUntil, [this] { drain(); });
}
