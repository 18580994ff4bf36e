/*
 * Builds a random but reproducible story of one serial line for tests: which pages use the line,
 * the requests they send, and every byte that modules and the line put on the wire, cut into timed
 * reads. A Teller is seeded from the story seed and an attempt number. It runs an agenda of timed
 * items, ordered by time and then by insertion. Acts pick what happens next. Requests wait in a
 * queue until blockedUntil() lets them out. Module outputs queue for a single wire that lays their
 * bytes about ten per millisecond. tell() then cuts the bytes into reads and rejects a story a
 * line could not read unambiguously, and lineStory() retries with the next attempt.
 */
#include "linestory.h"

#include "fakeiomonitor.h"
#include "iolink_module.h"
#include "plugframe.h"
#include "serialframe.h"
#include "weighcommand.h"

#include <QStringList>
#include <limits>
#include <map>
#include <random>

namespace {

using Random = std::minstd_rand;

// These are the user ids of the pages in the story; moduleOf() maps each one to the module that
// answers it.
constexpr quint64 weighingId = 1;
constexpr quint64 factoryId = 2;
constexpr quint64 ioLinkId = 3;
constexpr quint64 ioMonitorId = 4;
constexpr quint64 curveId = 5;
// A weighing page of another weighing sub-module, which lets go before the first one's join.
constexpr quint64 formerWeighingId = 6;
// A second weighing page of the first weighing sub-module.
constexpr quint64 secondWeighingId = 7;
// These sub-module numbers go into reply pieces and tell the former weighing sub-module's pieces
// from the first one's.
constexpr quint64 weighSubModule = 1;
constexpr quint64 formerWeighSubModule = 2;
constexpr quint64 ioLinkSubModule = 7;

// Story time starts here, in milliseconds; describe() prints times relative to it.
constexpr qint64 storyStart = 10000;
// The wire carries about ten bytes a millisecond.
constexpr int bytesPerMs = 10;
// A pause in the bytes longer than this and the line has read what came before it.
constexpr int readGapMs = 20;

// Every request of the I/O monitor page carries these same bytes.
const QByteArray ioPollBytes = QByteArray::fromHex("44a500005afebd");

int pick(Random &random, int n)
{
    // Takes the generator's value modulo n. An n of 1 or less gives 0 without drawing, which
    // changes how many draws follow.
    return n <= 1 ? 0 : int(random() % quint32(n));
}

int between(Random &random, int low, int high)
{
    // Inclusive at both ends: between(r, 2, 5) gives 2, 3, 4 or 5. A high at or below low returns
    // low.
    return high <= low ? low : low + pick(random, high - low + 1);
}

bool chance(Random &random, int percent)
{
    // Draws from 0..99, so chance(r, 0) is never true and chance(r, 100) always is.
    return pick(random, 100) < percent;
}

// Bytes a module's values often hold: heads, end bytes, the plug types, "end".
QByteArray contentBytes(Random &random, int size)
{
    // Each byte starts random. With one chance in eight each, it is then replaced by a frame head,
    // an end byte, one of the two plug types, or one letter of "end", so frame markers turn up
    // inside content.
    QByteArray bytes;
    for (int i = 0; i < size; ++i) {
        char c = char(random() % 256);
        switch (pick(random, 8)) {
        case 0:
            c = char(SerialFrame::head);
            break;
        case 1:
            c = char(SerialFrame::end);
            break;
        case 2:
            c = char(pick(random, 2) ? SerialFrame::weighType : SerialFrame::ioLinkType);
            break;
        case 3:
            c = "end"[pick(random, 3)];
            break;
        default:
            break;
        }
        bytes.append(c);
    }
    return bytes;
}

int factoryNamed(int)
{
    // Installed as the factory page's named-bytes function; it gives 0 for every command.
    return 0;
}

QString hex(const QByteArray &bytes, int most = 40)
{
    // Shows at most most bytes as spaced hex and appends the full size when it cuts, which keeps
    // long pieces in describe() to one readable line.
    QString shown = QString(bytes.left(most).toHex(' '));
    if (bytes.size() > most)
        shown += QStringLiteral(" ... (%1 bytes)").arg(bytes.size());
    return shown;
}

// The payload of a request as it goes on the wire (its prefix byte, then a plug frame).
QByteArray requestPayload(const QByteArray &wire)
{
    // The payload starts 8 bytes into the wire form, the same offset sameKey() compares from. Its
    // length is read from the frame without the prefix byte.
    return wire.mid(8, int(PlugFrame::payloadLength(wire.mid(1))));
}

// Modules is the count of the others and sizes m_moduleDue.
enum Module { WeighOne, WeighTwo, IoLinkMaster, IoImage, Curves, Log, Line, Modules };

// What a module, or the line itself, puts on the wire.
struct Output
{
    StoryPiece piece;
    // Its bytes stop after this many for stallMs.
    int stallAfter = -1;
    int stallMs = 0;
    // When its first byte came (-1: not on the wire yet).
    qint64 start = -1;
    // A request its page sends this long after the output's first byte came (-1: none).
    int askAfter = -1;
    // lay() schedules this request at start + askAfter; only replies sent again use it.
    SerialRequest ask;
};

// An agenda entry. output indexes m_outputs for Due and Ask items, and user names the page of a
// Join item.
struct Item
{
    // Act picks the next happening, Due hands an output to the wire queue, WireFree pumps the wire
    // once it frees, TrySend retries the request queue, Ask sends a copy's follow-up request, and
    // Join makes a page present again.
    enum Kind { Act, Due, WireFree, TrySend, Ask, Join };
    Kind kind = Act;
    int output = -1;
    quint64 user = 0;
};

class Teller
{
public:
    // Different attempts of one seed give different generator states; the unsigned arithmetic
    // wraps for any seed.
    Teller(unsigned seed, unsigned attempt)
        : m_random(seed * 2654435761u + attempt * 40503u + 17u)
    {
    }

    // False when what came out breaks the story's own terms (a reply later than its late time,
    // bytes that read as a reply nobody sent): another is told.
    bool tell(LineStory *story);

private:
    SerialUserInfo *user(quint64 id);
    bool present(quint64 id);
    int namedOf(quint64 userId, int command);
    bool sameKey(const SerialRequest &a, const SerialRequest &b);

    void at(qint64 t, Item item);
    void act(qint64 t);
    void ask(SerialRequest r, qint64 t);
    void trySend(qint64 t);
    qint64 blockedUntil(const SerialRequest &r, int index, qint64 t);
    void send(const SerialRequest &r, qint64 t);
    void answer(const SerialRequest &r, qint64 t);
    void put(const Output &o, qint64 due);
    void pumpWire(qint64 t);
    void lay(int index, qint64 t);
    void mark(StoryEvent::Kind kind, qint64 t, quint64 userId, const SerialRequest &r = SerialRequest());
    void letGo(quint64 userId, qint64 t);

    SerialRequest request(quint64 userId);
    StoryPiece replyTo(const SerialRequest &r);
    Module moduleOf(quint64 userId) const;
    quint64 weighSubModuleNow();
    Output junk();
    Output strayFrame();
    QByteArray curveFrame(int curves);

    bool readable(const LineStory &story) const;

    Random m_random;
    QVector<SerialUserInfo> m_users;
    // Keyed by time and a rising counter, so items due in the same millisecond run in the order
    // they were added.
    std::multimap<std::pair<qint64, quint64>, Item> m_agenda;
    quint64 m_order = 0;
    int m_acts = 0;
    int m_actsLeft = 0;
    // The act number at which the former weighing page lets go; -1 means there is no former page.
    int m_formerLeavesAt = -1;
    // Outputs are only ever appended, so the indexes held by agenda items and m_wire stay valid.
    QList<Output> m_outputs;
    // Indexes of outputs that are due but still waiting for the wire, in the order they became
    // due.
    QList<int> m_wire;
    qint64 m_wireFree = 0;
    QByteArray m_stream;
    // The arrival time of each byte of m_stream, one entry per byte.
    QVector<qint64> m_arrival;
    // Pieces in the order they were laid, which is the order their bytes appear in m_stream.
    QList<StoryPiece> m_pieces;
    QVector<StoryEvent> m_marks;
    QList<SerialRequest> m_queue;
    QList<SerialRequest> m_sent;
    // The last due time of each module. Each new output of a module is put at least one
    // millisecond after the previous one, so a module's outputs keep their order.
    qint64 m_moduleDue[Modules] = {};
    // Ids start at 101. junk() also draws ids through request().
    quint64 m_nextId = 100;
    int m_curves = 0;
    int m_image = 0;
};

// A linear search that returns null when the id was never a user of this story.
SerialUserInfo *Teller::user(quint64 id)
{
    for (SerialUserInfo &u : m_users) {
        if (u.id == id)
            return &u;
    }
    return nullptr;
}

bool Teller::present(quint64 id)
{
    const SerialUserInfo *u = user(id);
    return u && u->present;
}

int Teller::namedOf(quint64 userId, int command)
{
    const SerialUserInfo *u = user(userId);
    // An id that is not a user counts as naming one byte.
    return u ? u->namedBytesOf(command) : 1;
}

// Their replies read alike: a plug frame of the same type and command naming the same bytes.
bool Teller::sameKey(const SerialRequest &a, const SerialRequest &b)
{
    // Only two framed requests can share a key, and both must be at least 9 bytes long.
    if (a.kind != SerialRequest::Framed || b.kind != SerialRequest::Framed || a.bytes.size() < 9 || b.bytes.size() < 9)
        return false;
    const int command = quint8(a.bytes.at(3));
    const int named = namedOf(a.user, command);
    // Both pages must name the same count of bytes for the command, and both requests must hold
    // that many. With one named byte, two requests of the same type and command match when their
    // first payload byte is equal, whatever follows.
    if (a.bytes.at(2) != b.bytes.at(2) || a.bytes.at(3) != b.bytes.at(3) || named != namedOf(b.user, command)
        || a.bytes.size() < 8 + named || b.bytes.size() < 8 + named)
        return false;
    return std::equal(a.bytes.constData() + 8, a.bytes.constData() + 8 + named, b.bytes.constData() + 8);
}

void Teller::at(qint64 t, Item item)
{
    m_agenda.emplace(std::make_pair(t, ++m_order), item);
}

void Teller::mark(StoryEvent::Kind kind, qint64 t, quint64 userId, const SerialRequest &r)
{
    // Marks are made at the agenda's current time, which never goes back, so m_marks stays in time
    // order for flushMarks() in tell().
    StoryEvent e;
    e.kind = kind;
    e.at = t;
    e.user = userId;
    e.request = r;
    m_marks << e;
}

Module Teller::moduleOf(quint64 userId) const
{
    // The three pages of the first weighing sub-module share one module, so their answers are
    // ordered together. Ids without a module, such as the curve window, fall to Line.
    switch (userId) {
    case weighingId:
    case secondWeighingId:
    case factoryId:
        return WeighOne;
    case formerWeighingId:
        return WeighTwo;
    case ioLinkId:
        return IoLinkMaster;
    case ioMonitorId:
        return IoImage;
    default:
        return Line;
    }
}

quint64 Teller::weighSubModuleNow()
{
    // While the former page is present, its sub-module is the one on the line.
    return present(formerWeighingId) ? formerWeighSubModule : weighSubModule;
}

// A request of a page as it goes on the wire, with its wait.
SerialRequest Teller::request(quint64 userId)
{
    SerialRequest r;
    r.id = ++m_nextId;
    r.user = userId;
    // Only the I/O monitor page takes turns; every other page sends framed requests.
    r.kind = userId == ioMonitorId ? SerialRequest::Turn : SerialRequest::Framed;
    switch (userId) {
    case weighingId:
    case secondWeighingId:
    case formerWeighingId: {
        const char channel = char(pick(m_random, 2));
        int command = WEIGH_READ;
        QByteArray payload(1, channel);
        // A nine-way draw: one case each for tare, zero, sampling and calibration, and five for a
        // weight read.
        switch (pick(m_random, 9)) {
        case 0:
            command = WEIGH_TARE;
            payload.append(char(pick(m_random, 2)));
            break;
        case 1:
            command = WEIGH_ZERO_SET;
            break;
        case 2:
            command = WEIGH_SAMPLING;
            payload.append(char(pick(m_random, 3))).append(char(pick(m_random, 2)));
            break;
        case 3:
            command = WEIGH_CALIB_POINT + pick(m_random, 2);
            // The calibration value is 0 or 1000, in big-endian 32 bits.
            payload += WeighCodec::bigEndian32(quint32(pick(m_random, 2) * 1000));
            break;
        default:
            break;
        }
        r.bytes = WeighCodec::onWire(WeighCodec::request(command, payload));
        // Reads wait 300 ms and every other weighing command waits 2000 ms. answer() derives both
        // normal and late latencies from this wait.
        r.waitMs = command == WEIGH_READ ? 300 : 2000;
        break;
    }
    case factoryId: {
        const char channel = char(pick(m_random, 2));
        // Three draws in five give a raw-value read.
        switch (pick(m_random, 5)) {
        case 0:
            r.bytes = WeighCodec::onWire(WeighCodec::request(
                WEIGH_FACTORY_POINT, QByteArray(1, channel) + WeighCodec::bigEndian32(quint32(pick(m_random, 2)))));
            r.waitMs = 2000;
            break;
        case 1:
            r.bytes = WeighCodec::onWire(WeighCodec::request(WEIGH_FACTORY_END, QByteArray(1, channel) + char(1)));
            r.waitMs = 2000;
            break;
        default:
            r.bytes = WeighCodec::onWire(WeighCodec::request(WEIGH_FACTORY_READ, QByteArray(1, '\0')));
            r.waitMs = 300;
            break;
        }
        break;
    }
    case ioLinkId: {
        // IOLINK_GET_PORT is listed twice, so it is drawn twice as often as any other command.
        static const int commands[] = { IOLINK_GET_PORT, IOLINK_GET_PORT, IOLINK_GET_IOPARAM, IOLINK_SET_IOPARAM,
            IOLINK_SET_PORT, IOLINK_READ_ISDU, IOLINK_WRITE_ISDU, IOLINK_WRITE_PARAM, IOLINK_READ_PARAM,
            IOLINK_SAVE_PARAM, IOLINK_GET_DEVICEINFO };
        const int command = commands[pick(m_random, int(sizeof commands / sizeof commands[0]))];
        QByteArray payload(ioLinkRequestPayloadSize(command), '\0');
        for (int i = 0; i < payload.size(); ++i)
            payload[i] = char(pick(m_random, 3) ? 0 : pick(m_random, 256));
        // The first byte is the port, 0 or 1. Where the reply names more than one byte, the second
        // is drawn from 0..2, so replies of different requests can share it.
        payload[0] = char(pick(m_random, 2));
        if (IoLink_Module::namedReplyBytes(command) > 1)
            payload[1] = char(pick(m_random, 3));
        r.bytes = char(PlugFrame::requestPrefix) + PlugFrame::build(PlugFrame::typeIoLink, command, payload);
        r.waitMs = 2000;
        break;
    }
    default: {
        static const int waits[] = { 200, 300, 500, 1000 };
        r.bytes = ioPollBytes;
        r.waitMs = waits[pick(m_random, 4)];
        r.shape = user(ioMonitorId)->shape;
        break;
    }
    }
    return r;
}

QByteArray Teller::curveFrame(int curves)
{
    // Head, curve count, then per curve a byte 0..15 and tenths in -500..20000 as 32 bits, low
    // byte first, then the end byte. Two curves give 2 + 10 + 1 = 13 bytes, the shape size tell()
    // gives the curve user.
    QByteArray frame = QByteArray(1, char(SerialFrame::head)) + char(curves);
    for (int k = 0; k < curves; ++k) {
        const qint32 tenths = between(m_random, -500, 20000);
        frame.append(char(pick(m_random, 16)));
        for (int b = 0; b < 4; ++b)
            frame.append(char((quint32(tenths) >> (8 * b)) & 0xFF));
    }
    return frame + char(SerialFrame::end);
}

// What its module sends back to r, as its module answers it.
StoryPiece Teller::replyTo(const SerialRequest &r)
{
    StoryPiece p;
    p.request = r.id;
    if (r.user == ioMonitorId) {
        p.role = StoryPiece::Reply;
        p.user = ioMonitorId;
        const QByteArray image
            = chance(m_random, 50) ? frameLikeImage(m_random, m_image) : contentBytes(m_random, m_image);
        p.bytes = serialIoReply(image);
        p.what = QStringLiteral("I/O image");
        return p;
    }
    p.role = StoryPiece::Frame;
    // Command and asked payload are taken from the request's wire bytes, so the reply echoes its
    // channel or port.
    const int command = quint8(r.bytes.at(3));
    const QByteArray asked = requestPayload(r.bytes);
    const char first = asked.isEmpty() ? '\0' : asked.at(0);
    QByteArray data;
    if (r.user == ioLinkId) {
        p.type = PlugFrame::typeIoLink;
        p.subModule = ioLinkSubModule;
        data = contentBytes(m_random, ioLinkReplyPayloadSize(command));
        // The port byte is copied from the request, and so is the second byte where the command
        // names more than one, so the reply reads as this request's.
        data[0] = first;
        if (IoLink_Module::namedReplyBytes(command) > 1)
            data[1] = asked.at(1);
        p.what = QStringLiteral("IO-Link %1 port %2").arg(command).arg(int(first));
    } else {
        p.type = PlugFrame::typeWeigh;
        p.subModule = r.user == formerWeighingId ? formerWeighSubModule : weighSubModule;
        // A read echoes the channel and carries 12 bytes; a factory raw read carries 8 bytes with
        // no channel; factory point and end carry one result byte; every other command carries the
        // channel and a result of 0 or 1.
        if (command == WEIGH_READ)
            data = QByteArray(1, first) + contentBytes(m_random, 12);
        else if (command == WEIGH_FACTORY_READ)
            data = contentBytes(m_random, 8);
        else if (command == WEIGH_FACTORY_POINT || command == WEIGH_FACTORY_END)
            data = QByteArray(1, char(pick(m_random, 2)));
        else
            data = QByteArray(1, first) + char(pick(m_random, 2));
        p.what = QStringLiteral("weighing %1 of sub-module %2").arg(command, 0, 16).arg(p.subModule);
    }
    p.bytes = PlugFrame::build(p.type, command, data) + char(SerialFrame::end);
    return p;
}

// Bytes that are no whole reply: what the line picks up besides its modules' answers.
Output Teller::junk()
{
    Output o;
    StoryPiece &p = o.piece;
    p.role = StoryPiece::Junk;
    // The I/O image case falls through to noise while there is no image.
    switch (pick(m_random, 8)) {
    case 0:
        p.bytes = QByteArray(between(m_random, 1, 3), char(SerialFrame::head));
        p.what = QStringLiteral("lone heads");
        break;
    case 1:
    case 2: {
        SerialRequest asked = request(pick(m_random, 2) ? ioLinkId : weighingId);
        const QByteArray frame = replyTo(asked).bytes;
        // Keeps from 2 up to 12 bytes and at least two fewer than the frame, so the part is never
        // whole. A 20-byte frame keeps 2..12 bytes.
        p.bytes = frame.left(between(m_random, 2, qMin(12, frame.size() - 2)));
        p.what = QStringLiteral("the head of a frame");
        break;
    }
    case 3: {
        // The head of a long IO-Link frame: it could be one for a long while.
        QByteArray data = contentBytes(m_random, ioLinkReplyPayloadSize(IOLINK_GET_DEVICEINFO));
        data[0] = char(pick(m_random, 2));
        const QByteArray frame = PlugFrame::build(PlugFrame::typeIoLink, IOLINK_GET_DEVICEINFO, data);
        // Keeps the first 3 to 40 bytes of a device-info frame.
        p.bytes = frame.left(between(m_random, 3, 40));
        p.what = QStringLiteral("the head of a long frame");
        break;
    }
    case 4: {
        SerialRequest asked = request(pick(m_random, 2) ? ioLinkId : weighingId);
        const QByteArray frame = replyTo(asked).bytes;
        // Always drops at least the first byte and keeps at least the last.
        p.bytes = frame.mid(between(m_random, 1, frame.size() - 1));
        p.what = QStringLiteral("the tail of a frame");
        break;
    }
    case 5:
        if (m_image > 0) {
            const QByteArray reply = serialIoReply(contentBytes(m_random, m_image));
            // Half the time a strict prefix of an image reply, half the time a strict suffix.
            p.bytes = chance(m_random, 50) ? reply.left(between(m_random, 1, reply.size() - 1))
                                           : reply.mid(between(m_random, 1, reply.size() - 1));
            p.what = QStringLiteral("part of an I/O image");
            break;
        }
        Q_FALLTHROUGH();
    default:
        p.bytes = contentBytes(m_random, between(m_random, 1, 8));
        p.what = QStringLiteral("noise");
        break;
    }
    return o;
}

// A whole plug frame that names nothing anybody asks: a command no page knows, a channel or a
// port no page has.
Output Teller::strayFrame()
{
    Output o;
    StoryPiece &p = o.piece;
    p.role = StoryPiece::Frame;
    switch (pick(m_random, 4)) {
    case 0:
        p.type = PlugFrame::typeWeigh;
        p.subModule = weighSubModuleNow();
        p.bytes = PlugFrame::build(p.type, 0x77, QByteArray(1, char(pick(m_random, 2))) + contentBytes(m_random, 3));
        p.what = QStringLiteral("weighing command nobody knows");
        break;
    case 1:
        p.type = PlugFrame::typeWeigh;
        p.subModule = weighSubModuleNow();
        p.bytes = PlugFrame::build(
            p.type, WEIGH_READ, QByteArray(1, char(between(m_random, 2, 5))) + contentBytes(m_random, 12));
        p.what = QStringLiteral("weights of a channel nobody has");
        break;
    case 2: {
        p.type = PlugFrame::typeIoLink;
        p.subModule = ioLinkSubModule;
        QByteArray data = contentBytes(m_random, ioLinkReplyPayloadSize(IOLINK_GET_PORT));
        // Ports 4..7 lie outside the 0 or 1 the IO-Link page asks for.
        data[0] = char(between(m_random, 4, 7));
        p.bytes = PlugFrame::build(p.type, IOLINK_GET_PORT, data);
        p.what = QStringLiteral("IO-Link port nobody has");
        break;
    }
    default:
        p.type = PlugFrame::typeIoLink;
        p.subModule = ioLinkSubModule;
        p.bytes = PlugFrame::build(p.type, pick(m_random, 2) ? 0 : 11, contentBytes(m_random, between(m_random, 1, 6)));
        p.what = QStringLiteral("IO-Link command nobody knows");
        break;
    }
    p.bytes.append(char(SerialFrame::end));
    return o;
}

void Teller::act(qint64 t)
{
    ++m_acts;
    // The former page leaves at its chosen act. The first sub-module's pages that are users then
    // all join together, 1 to 60 ms later.
    if (m_acts == m_formerLeavesAt && present(formerWeighingId)) {
        letGo(formerWeighingId, t);
        const qint64 join = t + between(m_random, 1, 60);
        for (quint64 id : { weighingId, secondWeighingId, factoryId }) {
            if (user(id)) {
                Item item;
                item.kind = Item::Join;
                item.user = id;
                at(join, item);
            }
        }
    }
    QList<quint64> framed;
    for (quint64 id : { weighingId, secondWeighingId, factoryId, ioLinkId, formerWeighingId }) {
        if (present(id))
            framed << id;
    }
    enum Choice { AskFramed, AskIo, Push, Curve, Text, Junk, Stray, Again, Leave, Pause };
    QList<QPair<Choice, int>> weights;
    if (!framed.isEmpty())
        weights << qMakePair(AskFramed, 34);
    if (present(ioMonitorId))
        weights << qMakePair(AskIo, 18);
    // Weights sent unasked in the words of a poll another weighing sub-module is still owed a
    // reply for would be counted as that reply, and the other's own then read as the served
    // one's: no line can tell them apart, so only where one weighing sub-module was ever served.
    if ((present(weighingId) || present(secondWeighingId) || present(factoryId)) && !user(formerWeighingId))
        weights << qMakePair(Push, 5);
    // Weights are relative. With no page present and no curve window, the fixed entries total 2 +
    // 4 + 14 + 4 + 2 + 6 = 32.
    weights << qMakePair(Curve, user(curveId) ? 8 : 2) << qMakePair(Text, 4) << qMakePair(Junk, 14)
            << qMakePair(Stray, 4) << qMakePair(Leave, 2) << qMakePair(Pause, 6);
    if (!m_sent.isEmpty())
        weights << qMakePair(Again, 8);
    int total = 0;
    for (const auto &w : qAsConst(weights))
        total += w.second;
    // Walks the list subtracting weights. With weights 34, 18 and 2, a roll of 40 passes the first
    // (6 left) and lands on the second.
    int roll = pick(m_random, total);
    Choice choice = Pause;
    for (const auto &w : qAsConst(weights)) {
        if (roll < w.second) {
            choice = w.first;
            break;
        }
        roll -= w.second;
    }
    switch (choice) {
    case AskFramed:
        ask(request(framed.at(pick(m_random, framed.size()))), t);
        break;
    case AskIo:
        ask(request(ioMonitorId), t);
        break;
    case Push: {
        // The weighing module sends the weights of a channel by itself.
        const char channel = char(pick(m_random, 2));
        Output o;
        o.piece.role = StoryPiece::Frame;
        o.piece.type = PlugFrame::typeWeigh;
        o.piece.subModule = weighSubModuleNow();
        o.piece.bytes
            = PlugFrame::build(PlugFrame::typeWeigh, WEIGH_READ, QByteArray(1, channel) + contentBytes(m_random, 12))
            + char(SerialFrame::end);
        // readsLike holds the read request these unasked weights would look like a reply to.
        o.piece.readsLike = WeighCodec::onWire(WeighCodec::request(WEIGH_READ, QByteArray(1, channel)));
        o.piece.what = QStringLiteral("weights sent unasked");
        const Module module = o.piece.subModule == weighSubModule ? WeighOne : WeighTwo;
        m_moduleDue[module] = qMax(t, m_moduleDue[module] + 1);
        put(o, m_moduleDue[module]);
        break;
    }
    case Curve: {
        Output o;
        if (user(curveId)) {
            o.piece.role = StoryPiece::Reply;
            o.piece.user = curveId;
            o.piece.bytes = curveFrame(m_curves);
            o.piece.what = QStringLiteral("curve samples");
        } else {
            // Without a curve window, the samples are junk to the line.
            o.piece.role = StoryPiece::Junk;
            o.piece.bytes = curveFrame(between(m_random, 1, 4));
            o.piece.what = QStringLiteral("curve samples of a window nobody opened");
        }
        m_moduleDue[Curves] = qMax(t, m_moduleDue[Curves] + 1);
        put(o, m_moduleDue[Curves]);
        break;
    }
    case Text: {
        Output o;
        o.piece.role = StoryPiece::Text;
        o.piece.bytes
            = "Rx slot=" + QByteArray::number(pick(m_random, 8)) + " n=" + QByteArray::number(pick(m_random, 99)) + "#";
        o.piece.what = QStringLiteral("log text");
        put(o, t);
        break;
    }
    case Junk:
        put(junk(), t);
        break;
    case Stray: {
        const Output o = strayFrame();
        const Module module = o.piece.type == PlugFrame::typeIoLink ? IoLinkMaster
            : o.piece.subModule == weighSubModule                   ? WeighOne
                                                                    : WeighTwo;
        m_moduleDue[module] = qMax(t, m_moduleDue[module] + 1);
        put(o, m_moduleDue[module]);
        break;
    }
    case Again: {
        // A reply sent again, and its page asks the same once more while it comes: the reply
        // began before the request went out, and answers none of it.
        const int which = pick(m_random, m_sent.size());
        const SerialRequest before = m_sent.at(which);
        // Copies are never made for a page that has gone or for the former page.
        if (!present(before.user) || before.user == formerWeighingId)
            break;
        // Not once a request its copy would read as the reply to has gone out after it.
        bool readsAsLater = false;
        // A later request with the same key but other bytes, or any later turn of the same I/O
        // page, would take the copy as its reply, so the act does nothing.
        for (int i = which + 1; i < m_sent.size(); ++i) {
            const SerialRequest &q = m_sent.at(i);
            readsAsLater = readsAsLater
                || (before.kind == SerialRequest::Turn ? q.user == before.user
                                                       : sameKey(q, before) && q.bytes != before.bytes);
        }
        if (readsAsLater)
            break;
        // Half the time a junk piece goes first at t; in half of those cases it is the first 7
        // bytes of a device-info frame.
        if (chance(m_random, 50)) {
            Output head;
            head.piece.role = StoryPiece::Junk;
            if (chance(m_random, 50)) {
                QByteArray data = contentBytes(m_random, ioLinkReplyPayloadSize(IOLINK_GET_DEVICEINFO));
                data[0] = char(pick(m_random, 2));
                head.piece.bytes = PlugFrame::build(PlugFrame::typeIoLink, IOLINK_GET_DEVICEINFO, data).left(7);
                head.piece.what = QStringLiteral("the head of a long frame");
            } else {
                head = junk();
            }
            put(head, t);
        }
        Output o;
        // The copy keeps the old request's id, with fresh content drawn by replyTo().
        o.piece = replyTo(before);
        o.piece.copy = true;
        o.piece.what += QStringLiteral(" sent again");
        SerialRequest again = before;
        again.id = ++m_nextId;
        again.sentAt = -1;
        o.ask = again;
        // Half the time the new request leaves while the copy is still arriving, otherwise 1 to
        // 300 ms after its last byte. For a 40-byte copy that is 0..4 ms or 5..304 ms after its
        // first byte.
        o.askAfter = chance(m_random, 50) ? between(m_random, 0, o.piece.bytes.size() / bytesPerMs)
                                          : o.piece.bytes.size() / bytesPerMs + between(m_random, 1, 300);
        const Module module = moduleOf(before.user);
        m_moduleDue[module] = qMax(t, m_moduleDue[module] + 1);
        put(o, m_moduleDue[module]);
        break;
    }
    case Leave: {
        // Any present page but the former one may leave; the former page leaves only at its set
        // act.
        QList<quint64> leavers;
        for (quint64 id : { weighingId, secondWeighingId, factoryId, ioLinkId, ioMonitorId, curveId }) {
            if (present(id))
                leavers << id;
        }
        if (!leavers.isEmpty())
            letGo(leavers.at(pick(m_random, leavers.size())), t);
        break;
    }
    case Pause:
        break;
    }
    if (--m_actsLeft > 0) {
        // About 20% of acts follow within 5 ms, 52% within 5..80 ms, and the rest after 80..450
        // ms.
        const int gap = chance(m_random, 20) ? between(m_random, 0, 5)
            : chance(m_random, 65)           ? between(m_random, 5, 80)
                                             : between(m_random, 80, 450);
        at(t + gap, Item());
    }
}

void Teller::letGo(quint64 userId, qint64 t)
{
    if (SerialUserInfo *u = user(userId))
        u->present = false;
    // Walks backwards so that removals do not skip entries. Requests already sent stay in m_sent
    // and may still be answered.
    for (int i = m_queue.size() - 1; i >= 0; --i) {
        if (m_queue.at(i).user == userId)
            m_queue.removeAt(i);
    }
    mark(StoryEvent::LetGo, t, userId);
}

void Teller::ask(SerialRequest r, qint64 t)
{
    // A request of a page that has let go is dropped, including a copy's follow-up.
    if (!present(r.user))
        return;
    // A turn-taking user's newer request stands in for its older one still waiting.
    for (int i = 0; i < m_queue.size(); ++i) {
        if (r.kind == SerialRequest::Turn && m_queue.at(i).user == r.user) {
            m_queue.removeAt(i);
            break;
        }
    }
    m_queue << r;
    trySend(t);
}

// When r may go out, as the line lets it (-1: now). Kept to what the story can know without the
// matcher: a request whose reply could not be told from another's waits out that one's wait, and
// a copy of a reply on its way.
qint64 Teller::blockedUntil(const SerialRequest &r, int index, qint64 t)
{
    qint64 until = -1;
    const auto later = [&until](qint64 when) { until = qMax(until, when); };
    for (const SerialRequest &q : qAsConst(m_sent)) {
        // A reply to a request with the same key but other bytes could be read as q's, so r waits
        // out q's wait. With q sent at 10000 waiting 300 and t at 10100, r is held until 10300.
        if (r.kind == SerialRequest::Framed && sameKey(q, r) && q.bytes != r.bytes && t < q.sentAt + q.waitMs)
            later(q.sentAt + q.waitMs);
        // Another sub-module's reply in the same words could not be told from this one's: not
        // while one may still come.
        if (r.kind == SerialRequest::Framed && sameKey(q, r) && moduleOf(q.user) != moduleOf(r.user)
            && t < q.sentAt + SerialRequest::lateMs)
            later(q.sentAt + SerialRequest::lateMs);
        // A turn-taking page sends its next poll only after its previous poll's wait.
        if (r.kind == SerialRequest::Turn && q.user == r.user && t < q.sentAt + q.waitMs)
            later(q.sentAt + q.waitMs);
    }
    for (int j = 0; j < index; ++j) {
        // An earlier queued request with the same key goes first, and this one retries 10 ms on.
        if (sameKey(m_queue.at(j), r))
            later(t + 10);
    }
    // The copy of a reply that could be read as this one's waits until it has begun.
    for (const Output &o : qAsConst(m_outputs)) {
        // A copy that began before t no longer blocks; one starting exactly at t still does.
        if (!o.piece.copy || (o.start >= 0 && o.start < t))
            continue;
        const SerialRequest *of = nullptr;
        for (const SerialRequest &q : qAsConst(m_sent)) {
            if (q.id == o.piece.request)
                of = &q;
        }
        if (!of)
            continue;
        const bool alike = r.kind == SerialRequest::Turn ? of->user == r.user : sameKey(*of, r) && of->bytes != r.bytes;
        if (alike)
            later(o.start >= 0 ? o.start + 1 : t + 10);
    }
    // When the latest bound is t or earlier, nothing blocks.
    return until > t ? until : -1;
}

void Teller::trySend(qint64 t)
{
    qint64 retry = -1;
    for (int i = 0; i < m_queue.size();) {
        const qint64 until = blockedUntil(m_queue.at(i), i, t);
        if (until < 0) {
            // takeAt shifts the queue, so i stays where it is, and the index passed to
            // blockedUntil() counts only requests still waiting.
            send(m_queue.takeAt(i), t);
            continue;
        }
        // A single retry is scheduled, at the earliest time any waiting request frees.
        retry = retry < 0 ? until : qMin(retry, until);
        ++i;
    }
    if (retry >= 0) {
        Item item;
        item.kind = Item::TrySend;
        at(retry, item);
    }
}

void Teller::send(const SerialRequest &r, qint64 t)
{
    SerialRequest s = r;
    // m_sent keeps the send time, which blockedUntil() and the late check in tell() read.
    s.sentAt = t;
    m_sent << s;
    SerialRequest handed = r;
    // The Send event carries the request without a send time; the event's own time stands for it.
    handed.sentAt = -1;
    mark(StoryEvent::Send, t, r.user, handed);
    answer(s, t);
}

// The module of r's page answers it in its turn: at once or late, lost, twice, cut short,
// stalled in the middle, a byte changed, or an image of another size.
void Teller::answer(const SerialRequest &r, qint64 t)
{
    const Module module = moduleOf(r.user);
    Output o;
    o.piece = replyTo(r);
    const int roll = pick(m_random, 100);
    const bool former = r.user == formerWeighingId;
    // The normal latency is 2 ms up to 70% of the wait, at most 400 ms; a 300 ms wait gives
    // 2..210.
    int latency = between(m_random, 2, qMin(r.waitMs * 7 / 10, 400));
    // Rolls 0..7, eight in a hundred, go unanswered.
    if (roll < 8)
        return;
    if (roll < 18)
        latency = r.waitMs + between(m_random, 5, qMax(10, SerialRequest::lateMs - r.waitMs - 900));
    // Rolls 18..39 alter the reply, never for the former page. Late rolls fall below 18, so a late
    // reply is never also altered.
    if (!former && roll >= 18 && roll < 40) {
        StoryPiece &p = o.piece;
        switch (roll) {
        case 18:
        case 19:
        case 20:
        case 21: {
            // Keeps 1 to size - 1 bytes, so the reply is never whole and becomes junk.
            p.bytes = p.bytes.left(between(m_random, 1, p.bytes.size() - 1));
            p.role = StoryPiece::Junk;
            p.what += QStringLiteral(" cut short");
            break;
        }
        case 22:
        case 23:
        case 24:
        case 25: {
            const int at = pick(m_random, p.bytes.size());
            // XOR with a value from 1..255 always changes the byte.
            p.bytes[at] = char(quint8(p.bytes.at(at)) ^ quint8(between(m_random, 1, 255)));
            p.role = StoryPiece::Junk;
            p.what += QStringLiteral(" with a byte changed");
            break;
        }
        case 26:
        case 27:
        case 28:
            o.stallAfter = between(m_random, 1, p.bytes.size() - 1);
            // The stall outlasts SerialMatch::holdMs by 20 to 400 ms.
            o.stallMs = SerialMatch::holdMs + between(m_random, 20, 400);
            p.stalled = true;
            p.what += QStringLiteral(" stalled");
            break;
        case 29:
        case 30:
        case 31:
            if (r.user == ioMonitorId) {
                // The size moves by 1..4 either way, but not below 1. If clamping gives back the
                // true size (an image of 1 shrunk), one byte more is used, so the size always
                // differs.
                const int image = qMax(1, m_image + (pick(m_random, 2) ? 1 : -1) * between(m_random, 1, 4));
                p.bytes = serialIoReply(contentBytes(m_random, image == m_image ? image + 1 : image));
                p.role = StoryPiece::Junk;
                p.what = QStringLiteral("an I/O image of another size");
            }
            break;
        default: {
            // Sent twice.
            Output copy = o;
            copy.piece.copy = true;
            copy.piece.what += QStringLiteral(" sent again");
            const qint64 due = qMax(t + latency, m_moduleDue[module] + 1);
            m_moduleDue[module] = due + between(m_random, 1, 300);
            put(o, due);
            put(copy, m_moduleDue[module]);
            return;
        }
        }
    }
    m_moduleDue[module] = qMax(t + latency, m_moduleDue[module] + 1);
    put(o, m_moduleDue[module]);
}

void Teller::put(const Output &o, qint64 due)
{
    m_outputs << o;
    Item item;
    item.kind = Item::Due;
    item.output = m_outputs.size() - 1;
    at(due, item);
}

void Teller::pumpWire(qint64 t)
{
    // Queued outputs are laid only while the wire is free; the rest wait for the WireFree item of
    // the one just laid.
    while (!m_wire.isEmpty() && m_wireFree <= t)
        lay(m_wire.takeFirst(), t);
}

void Teller::lay(int index, qint64 t)
{
    Output &o = m_outputs[index];
    // An output starts when it is laid or when the wire frees, whichever is later.
    o.start = qMax(t, m_wireFree);
    o.piece.offset = m_stream.size();
    qint64 last = o.start;
    for (int i = 0; i < o.piece.bytes.size(); ++i) {
        // At ten bytes a millisecond, 25 bytes starting at 10000 arrive at 10000 (bytes 0..9),
        // 10001 (10..19) and 10002 (20..24), so the wire frees at 10003. A stall adds stallMs to
        // every byte from stallAfter on.
        last = o.start + i / bytesPerMs + (o.stallAfter >= 0 && i >= o.stallAfter ? o.stallMs : 0);
        m_arrival << last;
    }
    m_stream += o.piece.bytes;
    m_pieces << o.piece;
    // The wire frees one millisecond after the last byte, so the next output never starts in that
    // byte's millisecond.
    m_wireFree = last + 1;
    Item free;
    free.kind = Item::WireFree;
    at(m_wireFree, free);
    if (o.askAfter >= 0) {
        Item item;
        item.kind = Item::Ask;
        item.output = index;
        // The copy's follow-up is timed from the copy's actual start, not from its due time.
        at(o.start + o.askAfter, item);
    }
}

bool Teller::tell(LineStory *story)
{
    // Who is on the line.
    const bool former = chance(m_random, 20);
    const auto framedUser = [](quint64 id, quint8 type, FrameClaim claim, NamedBytes named, quint64 subModule) {
        SerialUserInfo u;
        u.id = id;
        u.kind = SerialRequest::Framed;
        u.frameType = type;
        u.claim = claim;
        u.namedBytes = named;
        u.subModule = subModule;
        return u;
    };
    // Each page joins the story with its own chance, so a story may have none of them.
    if (chance(m_random, 65))
        m_users << framedUser(weighingId, PlugFrame::typeWeigh, &WeighCodec::panelReplySize, nullptr, weighSubModule);
    if (chance(m_random, 15))
        m_users << framedUser(
            secondWeighingId, PlugFrame::typeWeigh, &WeighCodec::panelReplySize, nullptr, weighSubModule);
    if (chance(m_random, 30))
        m_users << framedUser(
            factoryId, PlugFrame::typeWeigh, &WeighCodec::factoryReplySize, &factoryNamed, weighSubModule);
    if (chance(m_random, 55))
        m_users << framedUser(ioLinkId, PlugFrame::typeIoLink, &IoLink_Module::claimReply,
            &IoLink_Module::namedReplyBytes, ioLinkSubModule);
    if (chance(m_random, 50)) {
        SerialUserInfo u;
        u.id = ioMonitorId;
        m_image = between(m_random, 1, 40);
        // The I/O monitor's reply shape is the image size plus 6 bytes.
        u.shape.size = m_image + 6;
        m_users << u;
    }
    if (chance(m_random, 30)) {
        SerialUserInfo u;
        u.id = curveId;
        m_curves = between(m_random, 1, 4);
        // Curve window replies are unchecked and shaped 2 + 5 per curve + 1 bytes. The shape's
        // head holds the curve count, and the window takes replies nobody asked for.
        u.shape.size = 2 + 5 * m_curves + 1;
        u.shape.checked = false;
        u.shape.head.append(char(m_curves));
        u.takesUnasked = true;
        m_users << u;
    }
    if (former) {
        m_users << framedUser(
            formerWeighingId, PlugFrame::typeWeigh, &WeighCodec::panelReplySize, nullptr, formerWeighSubModule);
        // The line refuses a second weighing sub-module while one is joined.
        for (SerialUserInfo &u : m_users) {
            if (u.id == weighingId || u.id == secondWeighingId || u.id == factoryId)
                u.present = false;
        }
    }
    // The story reports the users as they stand before anyone lets go or joins.
    const QVector<SerialUserInfo> atStart = m_users;

    // There are 4 to 14 acts, and the former page, if any, lets go at act 2, 3 or 4.
    m_actsLeft = between(m_random, 4, 14);
    m_formerLeavesAt = former ? between(m_random, 2, 4) : -1;
    m_wireFree = storyStart;
    for (qint64 &due : m_moduleDue)
        due = storyStart;
    at(storyStart, Item());
    qint64 now = storyStart;
    while (!m_agenda.empty()) {
        const auto first = m_agenda.begin();
        // Takes the earliest time, and among equal times the item added first.
        now = first->first.first;
        const Item item = first->second;
        m_agenda.erase(first);
        switch (item.kind) {
        case Item::Act:
            act(now);
            break;
        case Item::Due:
            m_wire << item.output;
            pumpWire(now);
            break;
        case Item::WireFree:
            pumpWire(now);
            break;
        case Item::TrySend:
            trySend(now);
            break;
        case Item::Ask:
            ask(m_outputs.at(item.output).ask, now);
            break;
        case Item::Join:
            if (SerialUserInfo *u = user(item.user)) {
                u->present = true;
                mark(StoryEvent::Join, now, item.user);
            }
            break;
        }
    }

    // The reads: cut anywhere, and wherever the line did something between two bytes or the
    // bytes paused.
    const int cutOdds = QList<int> { 1, 3, 12, 40, 1000000 }.at(pick(m_random, 5));
    LineStory &s = *story;
    s.start = storyStart;
    s.users = atStart;
    s.pieces = m_pieces;
    for (StoryPiece &p : s.pieces)
        p.offset += s.rxAt;
    s.events.reserve(m_marks.size() + m_stream.size() / 2 + 8);
    int markAt = 0;
    int readFrom = 0;
    // Adds marks strictly before upTo, so events stay in time order around the reads.
    const auto flushMarks = [&](qint64 upTo) {
        while (markAt < m_marks.size() && m_marks.at(markAt).at < upTo)
            s.events << m_marks.at(markAt++);
    };
    for (int i = 1; i <= m_stream.size(); ++i) {
        bool cut = i == m_stream.size();
        if (!cut) {
            const qint64 before = m_arrival.at(i - 1);
            const qint64 after = m_arrival.at(i);
            // Cuts where the bytes pause longer than readGapMs, by chance, or where a send, join
            // or let-go falls between two bytes' arrivals.
            cut = after - before > readGapMs || pick(m_random, cutOdds) == 0;
            for (int m = markAt; m < m_marks.size() && !cut; ++m)
                cut = m_marks.at(m).at >= before && m_marks.at(m).at < after;
        }
        if (!cut)
            continue;
        // A read is timed at the arrival of its last byte and follows the marks made before that
        // time.
        const qint64 readAt = m_arrival.at(i - 1);
        flushMarks(readAt);
        StoryEvent read;
        read.kind = StoryEvent::Read;
        read.at = readAt;
        read.bytes = m_stream.mid(readFrom, i - readFrom);
        s.events << read;
        readFrom = i;
    }
    flushMarks(std::numeric_limits<qint64>::max());
    qint64 last = storyStart;
    for (const StoryEvent &e : qAsConst(s.events))
        last = qMax(last, e.at);
    // The story is judged until the last event plus the late time, the hold time and 500 ms more.
    s.end = last + SerialRequest::lateMs + SerialMatch::holdMs + 500;

    // Every reply comes within its request's late time: after it, no line could tell whose it is.
    for (const StoryPiece &p : qAsConst(s.pieces)) {
        if (!p.request || p.copy)
            continue;
        for (const SerialRequest &q : qAsConst(m_sent)) {
            // A reply whose last byte arrives later than 200 ms before its request's late time
            // rejects the attempt. Copies and pieces that answer no request are exempt.
            if (q.id == p.request
                && m_arrival.at(int(p.offset - s.rxAt + p.bytes.size() - 1)) > q.sentAt + SerialRequest::lateMs - 200)
                return false;
        }
    }
    return readable(s);
}

// No bytes but a module's whole reply read as one: from no head inside a piece or in what is no
// whole reply does a frame begin whose check holds, nor a whole reply of the curve window's
// unchecked shape.
bool Teller::readable(const LineStory &story) const
{
    QSet<int> starts;
    for (const StoryPiece &p : story.pieces) {
        // A piece counts as a frame start if it is a frame or a reply, or if its bytes end in the
        // end byte and pass the frame check.
        const bool checked = p.bytes.size() > 3 && quint8(p.bytes.back()) == SerialFrame::end
            && SerialFrame::checks(p.bytes.constData(), p.bytes.size() - 1);
        if (p.role == StoryPiece::Frame || p.role == StoryPiece::Reply || checked)
            starts.insert(int(p.offset - story.rxAt));
    }
    const int curveSize = m_curves > 0 ? 2 + 5 * m_curves + 1 : 0;
    // Every other head byte in the stream, inside a piece or in junk, must not begin a whole frame
    // as SerialFrame::at reads it within the page reply limits.
    for (int h = m_stream.indexOf(char(SerialFrame::head)); h >= 0;
         h = m_stream.indexOf(char(SerialFrame::head), h + 1)) {
        if (starts.contains(h))
            continue;
        const SerialFrame::Match m
            = SerialFrame::at(m_stream, h, 0, SerialMatch::maxPageReply - 1, SerialMatch::shortestCheckedReply - 1);
        if (m.kind == SerialFrame::Match::Whole)
            return false;
        // Nor may it begin a run shaped like a curve window reply: head, then the curve count,
        // then the end byte where such a reply would end.
        if (curveSize > 0 && h + curveSize <= m_stream.size() && quint8(m_stream.at(h + 1)) == m_curves
            && quint8(m_stream.at(h + curveSize - 1)) == SerialFrame::end)
            return false;
    }
    return true;
}

} // namespace

QString LineStory::describe() const
{
    QStringList lines;
    lines << QStringLiteral("story %1 (times after %2 ms)").arg(seed).arg(start);
    for (const SerialUserInfo &u : users)
        lines << QStringLiteral("user %1 kind %2 present %3 type %4 sub-module %5 shape %6/%7/%8 unasked %9")
                     .arg(u.id)
                     .arg(int(u.kind))
                     .arg(u.present)
                     .arg(u.frameType, 0, 16)
                     .arg(u.subModule)
                     .arg(u.shape.size)
                     .arg(u.shape.checked)
                     .arg(QString(u.shape.head.toHex()))
                     .arg(u.takesUnasked);
    // Read lines also show their position in the received stream, advanced by the size of each
    // read.
    qint64 offset = rxAt;
    for (const StoryEvent &e : events) {
        switch (e.kind) {
        case StoryEvent::Read:
            lines << QStringLiteral("at %1 read at %2: %3").arg(e.at - start).arg(offset).arg(hex(e.bytes));
            offset += e.bytes.size();
            break;
        case StoryEvent::Send:
            lines << QStringLiteral("at %1 request %2 of user %3 goes out, waits %4: %5")
                         .arg(e.at - start)
                         .arg(e.request.id)
                         .arg(e.request.user)
                         .arg(e.request.waitMs)
                         .arg(hex(e.request.bytes, 16));
            break;
        case StoryEvent::Join:
            lines << QStringLiteral("at %1 user %2 joins").arg(e.at - start).arg(e.user);
            break;
        case StoryEvent::LetGo:
            lines << QStringLiteral("at %1 user %2 lets go").arg(e.at - start).arg(e.user);
            break;
        }
    }
    static const char *const roles[] = { "frame", "reply", "text", "junk" };
    for (int i = 0; i < pieces.size(); ++i) {
        const StoryPiece &p = pieces.at(i);
        lines << QStringLiteral("piece %1 at %2, %3: %4%5%6%7")
                     .arg(i)
                     .arg(p.offset)
                     .arg(QLatin1String(roles[p.role]))
                     .arg(p.what)
                     .arg(p.request ? QStringLiteral(", reply to %1").arg(p.request) : QString())
                     .arg(p.role == StoryPiece::Reply ? QStringLiteral(", of user %1").arg(p.user) : QString())
                     .arg(QStringLiteral(": ") + hex(p.bytes, 24));
    }
    lines << QStringLiteral("judged until %1").arg(end - start);
    return lines.join('\n');
}

LineStory lineStory(unsigned seed)
{
    LineStory story;
    for (unsigned attempt = 0;; ++attempt) {
        story = LineStory();
        story.seed = seed;
        Teller teller(seed, attempt);
        // The loop gives up after attempt 64 and returns that story even if it was rejected, so
        // there are at most 65 tellings.
        if (teller.tell(&story) || attempt >= 64)
            return story;
    }
}
