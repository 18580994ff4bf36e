/*
 * Runs the serial matcher over received bytes the way the line does and records what each user is
 * handed; it also builds random cases of users, requests and coupler bytes, and compares a case
 * fed whole with the same bytes fed in cuts. MatchRun keeps the unrouted bytes in m_rx and counts
 * the bytes already routed in m_rxAt. m_arrivals records where each read ended and when, so the
 * matcher can be told when the front byte came. Each public entry calls run, which asks
 * SerialMatch::next until it waits, checks each step with brokenStep, applies it with
 * SerialMatch::apply and then drops the bytes it took.
 */
#include "matchrun.h"

#include "iolink_module.h"
#include "plugframe.h"
#include "serialframe.h"
#include "weighcommand.h"

#include <QStringList>

MatchRun::MatchRun(const QVector<SerialUserInfo> &users, const QVector<SerialRequest> &requests, qint64 rxAt)
    : m_users(users)
    , m_requests(requests)
    , m_rxAt(rxAt)
{
    // If several users are of kind Borrow, the last one wins; with none, m_borrower stays 0.
    for (const SerialUserInfo &u : users) {
        if (u.kind == SerialRequest::Borrow)
            m_borrower = u.id;
    }
    // The counter starts at the highest sentOrder given, so a request sent later is ordered after
    // every given one.
    for (const SerialRequest &r : requests)
        m_sentOrder = qMax(m_sentOrder, r.sentOrder);
}

void MatchRun::feed(const QByteArray &bytes, qint64 at)
{
    // An empty read records no arrival, but it still runs the matcher at the new instant, as wake
    // does.
    if (!bytes.isEmpty()) {
        m_rx += bytes;
        m_lastBytesAt = at;
        // The arrival is keyed by the line-wide count at the read's end: with m_rxAt 1000, 5 bytes
        // held and 3 more read, the key is 1008.
        m_arrivals.append({ m_rxAt + m_rx.size(), at });
    }
    run(at);
}

void MatchRun::wake(qint64 at)
{
    run(at);
}

SerialUserInfo *MatchRun::userInfo(quint64 id)
{
    for (SerialUserInfo &u : m_users) {
        if (u.id == id)
            return &u;
    }
    return nullptr;
}

void MatchRun::send(SerialRequest request, qint64 at)
{
    // Bytes already held are routed first, so none of them can be taken as this request's reply.
    run(at);
    const SerialUserInfo *u = userInfo(request.user);
    // A known user's kind overrides the request's own; for an unknown user the request keeps its
    // kind and reads its key with no namedBytes.
    request.kind = u ? u->kind : request.kind;
    if (u && request.kind == SerialRequest::Turn)
        request.shape = u->shape;
    if (request.kind == SerialRequest::Framed)
        request.readKey(u ? u->namedBytes : nullptr);
    request.state = SerialRequest::Sent;
    request.queuedAt = at;
    request.sentAt = at;
    request.sentOrder = ++m_sentOrder;
    // The reply may start only at the next byte received, counted line-wide like m_rxAt.
    request.replyFrom = m_rxAt + m_rx.size();
    m_requests << request;
}

void MatchRun::join(quint64 user, qint64 at)
{
    if (SerialUserInfo *u = userInfo(user))
        u->present = true;
    run(at);
}

void MatchRun::letGo(quint64 user, qint64 at)
{
    if (SerialUserInfo *u = userInfo(user))
        u->present = false;
    // Only Sent and Queued requests of this user change state; answered or expired ones are kept
    // as they are.
    for (SerialRequest &r : m_requests) {
        if (r.user == user && r.state == SerialRequest::Sent)
            r.state = SerialRequest::Abandoned;
        else if (r.user == user && r.state == SerialRequest::Queued)
            r.state = SerialRequest::Withdrawn;
    }
    run(at);
}

qint64 MatchRun::nextWake() const
{
    // Takes the earliest candidate instant after m_now, or -1 when there is none: with m_now
    // 10000, a deadline at 10200 and a late time at 10500, it returns 10200.
    qint64 next = -1;
    const auto at = [&next, this](qint64 t) {
        // Strictly later than m_now, so once run has reached an instant, advance is not handed the
        // same instant again.
        if (t > m_now && (next < 0 || t < next))
            next = t;
    };
    for (const SerialRequest &r : m_requests) {
        // The deadline counts while a request is in flight, or while it holds the turn and its
        // deadline has not passed.
        if (r.inFlight(m_now) || (r.holdsTurn(m_now) && m_now < r.deadline()))
            at(r.deadline());
        if (r.owed(m_now))
            at(r.sentAt + SerialRequest::lateMs);
        if (r.replyLastAt >= 0)
            at(r.replyLastAt + SerialRequest::quietMs);
    }
    // Held bytes bring two wakes: borrowHoldMs after the last read and holdMs after the front
    // byte's read.
    if (!m_rx.isEmpty()) {
        at(m_lastBytesAt + SerialMatch::borrowHoldMs);
        at((m_arrivals.isEmpty() ? m_lastBytesAt : m_arrivals.first().second) + SerialMatch::holdMs);
    }
    return next;
}

void MatchRun::advance(qint64 until)
{
    // Each run raises m_now to at, so the next nextWake is later; the loop ends at until
    // (exclusive), at a fault, or when nothing is scheduled.
    for (qint64 at = nextWake(); at >= 0 && at < until && m_fault.isEmpty(); at = nextWake())
        run(at);
}

void MatchRun::run(qint64 now)
{
    // m_now never moves back, but the matcher and the expiry below are given now as passed in.
    m_now = qMax(m_now, now);
    // The guard caps the steps in one run; the loop also ends when the bytes run out, at a fault,
    // or when the matcher waits.
    for (int guard = 0; guard < 100000 && !m_rx.isEmpty() && m_fault.isEmpty(); ++guard) {
        SerialMatch::Input in;
        in.rx = &m_rx;
        in.rxAt = m_rxAt;
        in.now = now;
        in.lastBytesAt = m_lastBytesAt;
        // The front byte's instant is the instant of the oldest read that still has bytes held.
        in.frontAt = m_arrivals.isEmpty() ? m_lastBytesAt : m_arrivals.first().second;
        in.users = &m_users;
        in.requests = &m_requests;
        const SerialMatch::Step step = SerialMatch::next(in);
        if (step.kind == SerialMatch::Step::Wait)
            break;
        // A step must take between 1 and all the held bytes, and what it hands on must be a prefix
        // of what is held.
        if (step.take <= 0 || step.take > m_rx.size() || step.bytes != m_rx.left(step.bytes.size())) {
            m_fault = QStringLiteral("a step took %1 of %2 bytes and handed on %3")
                          .arg(step.take)
                          .arg(m_rx.size())
                          .arg(QString(step.bytes.toHex(' ')));
            break;
        }
        const QByteArray taken = m_rx.left(step.take);
        const QString broken = brokenStep(step, taken);
        if (!broken.isEmpty()) {
            m_fault = broken;
            break;
        }
        switch (step.kind) {
        case SerialMatch::Step::Frame:
            // One frame can go to several takers; each gets its own copy in its list.
            for (quint64 user : step.takers)
                m_outcome.frames[user] << step.bytes;
            break;
        case SerialMatch::Step::Bytes:
            m_outcome.bytes[step.user] += step.bytes;
            // Only users of kind Turn with a known reply size also get the piece as a separate
            // reply, so the outcome can tell how the bytes were split.
            for (const SerialUserInfo &u : m_users) {
                if (u.id == step.user && u.kind == SerialRequest::Turn && u.shape.size > 0)
                    m_outcome.replies[step.user] << step.bytes;
            }
            break;
        case SerialMatch::Step::Drop:
            m_outcome.dropped += taken;
            break;
        case SerialMatch::Step::Wait:
            break;
        }
        // Answers are recorded in the order of the steps, so cut and whole runs must answer in the
        // same order to compare equal.
        m_outcome.answered << step.answers;
        // This is recorded before the bytes are removed, so from is where the step's bytes began;
        // apply updates the requests with the borrower in mind.
        m_handouts << Handout { step, now, m_rxAt, SerialMatch::apply(m_requests, step, now, m_borrower) };
        m_rx.remove(0, step.take);
        m_rxAt += step.take;
        // Drops each read whose bytes are all routed: with reads ending at 1004 and 1010, a step
        // of 4 from 1000 drops the first one, and the front byte's instant becomes the second
        // read's.
        while (!m_arrivals.isEmpty() && m_arrivals.first().first <= m_rxAt)
            m_arrivals.removeFirst();
    }
    m_outcome.held = m_rx;
    // Requests whose wait is over, as the line ends them once it has routed what it read.
    for (SerialRequest &r : m_requests) {
        // Expiry comes after routing, so a reply already read answers its page before the page's
        // wait is judged over.
        if (r.state == SerialRequest::Sent && r.isPage() && now >= r.deadline())
            r.state = SerialRequest::Expired;
    }
}

QString MatchRun::brokenStep(const SerialMatch::Step &step, const QByteArray &taken) const
{
    // Only the first 24 taken bytes are shown in a message.
    const QString shown = QString(taken.left(24).toHex(' '));
    // A frame goes whole: head, its check right, its end byte taken with it and not handed on.
    if (step.kind == SerialMatch::Step::Frame || step.take == step.bytes.size() + 1) {
        // For a 10-byte frame, take must be 11, byte 0 must be the head, the check must hold, and
        // taken[10] must be the end byte.
        if (step.take != step.bytes.size() + 1 || quint8(step.bytes.at(0)) != SerialFrame::head
            || !SerialFrame::checks(step.bytes) || quint8(taken.at(step.bytes.size())) != SerialFrame::end)
            return QStringLiteral("a frame handed on is not whole and checked: %1").arg(shown);
        for (quint64 id : step.takers) {
            for (const SerialUserInfo &u : m_users) {
                // A taker with no claim fails too, as does one whose claim gives another size; ids
                // not found among the users are not checked.
                if (u.id == id && (!u.claim || u.claim(step.bytes) != step.bytes.size()))
                    return QStringLiteral("user %1 took a frame of another size than it claims: %2").arg(id).arg(shown);
            }
        }
        return QString();
    }
    // Any other step must hand on exactly what it took.
    if (step.take != step.bytes.size())
        return QStringLiteral("a step took %1 bytes and handed on %2: %3")
            .arg(step.take)
            .arg(step.bytes.size())
            .arg(shown);
    return QString();
}

QString MatchRun::Outcome::describe() const
{
    // Lines follow a fixed order, and maps list keys in ascending order, so two equal outcomes
    // describe the same way.
    QStringList lines;
    for (auto it = bytes.constBegin(); it != bytes.constEnd(); ++it)
        lines << QStringLiteral("user %1 bytes %2").arg(it.key()).arg(QString(it.value().toHex(' ')));
    for (auto it = frames.constBegin(); it != frames.constEnd(); ++it) {
        for (const QByteArray &f : it.value())
            lines << QStringLiteral("user %1 frame %2").arg(it.key()).arg(QString(f.toHex(' ')));
    }
    for (auto it = replies.constBegin(); it != replies.constEnd(); ++it) {
        for (const QByteArray &r : it.value())
            lines << QStringLiteral("user %1 reply %2").arg(it.key()).arg(QString(r.toHex(' ')));
    }
    lines << QStringLiteral("dropped %1").arg(QString(dropped.toHex(' ')));
    QStringList ids;
    for (quint64 id : answered)
        ids << QString::number(id);
    lines << QStringLiteral("answered %1").arg(ids.join(' '));
    lines << QStringLiteral("held %1").arg(QString(held.toHex(' ')));
    return lines.join('\n');
}

QString MatchCase::describe() const
{
    QStringList lines;
    for (const SerialUserInfo &u : users)
        lines << QStringLiteral("user %1 kind %2 present %3 type %4 shape %5/%6/%7 unasked %8 sub-module %9")
                     .arg(u.id)
                     .arg(int(u.kind))
                     .arg(u.present)
                     .arg(u.frameType, 0, 16)
                     .arg(u.shape.size)
                     .arg(u.shape.checked)
                     .arg(QString(u.shape.head.toHex()))
                     .arg(u.takesUnasked)
                     .arg(u.subModule);
    // Sent times are shown relative to the case's instant, so a negative value means the request
    // went out before it.
    for (const SerialRequest &r : requests)
        lines << QStringLiteral("request %1 of %2 kind %3 state %4 sent %5 wait %6 settled %7 from %8 shape %9 %10")
                     .arg(r.id)
                     .arg(r.user)
                     .arg(int(r.kind))
                     .arg(int(r.state))
                     .arg(r.sentAt - now)
                     .arg(r.waitMs)
                     .arg(r.settled)
                     .arg(r.replyFrom)
                     .arg(r.shape.size)
                     .arg(QString(r.bytes.toHex(' ')));
    lines << QStringLiteral("parts %1").arg(parts.join(", "));
    lines << QStringLiteral("bytes %1").arg(QString(bytes.toHex(' ')));
    return lines.join('\n');
}

namespace {

// Fixed user ids; the case builders below look users up by these ids to size their replies, and
// request ids start at 10.
constexpr quint64 weighingId = 1;
constexpr quint64 factoryId = 2;
constexpr quint64 ioLinkId = 3;
constexpr quint64 ioMonitorId = 4;
constexpr quint64 curveId = 5;
constexpr quint64 plainTurnId = 6;
constexpr quint64 streamId = 7;
constexpr quint64 otherWeighingId = 8;
constexpr quint64 borrowerId = 9;
// The line-wide count of bytes received before a case's bytes; a replyFrom of firstByte - 1 lets a
// reply begin with the first byte.
constexpr qint64 firstByte = 1000;

using Random = std::minstd_rand;

int pick(Random &random, int n)
{
    // n must be positive; the result is in 0 to n - 1.
    return int(random() % quint32(n));
}

bool chance(Random &random, int percent)
{
    return pick(random, 100) < percent;
}

// Bytes a page reply's content often holds: heads, ends, the plug types, "end".
QByteArray contentBytes(Random &random, int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i) {
        // Each byte starts random; each of cases 0 to 3 replaces it with probability one in eight,
        // so half the bytes are left random.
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
            // Picks one character of the three-letter string.
            c = "end"[pick(random, 3)];
            break;
        default:
            break;
        }
        bytes.append(c);
    }
    return bytes;
}

QByteArray checked(QByteArray bytes)
{
    const quint16 check = SerialFrame::checkOf(bytes.constData(), bytes.size());
    // The 16-bit check is appended high byte first.
    return bytes.append(char(check >> 8)).append(char(check & 0xFF));
}

SerialUserInfo framedUser(quint64 id, quint8 type, FrameClaim claim, quint64 subModule, bool echoed)
{
    SerialUserInfo u;
    u.id = id;
    u.kind = SerialRequest::Framed;
    u.frameType = type;
    u.claim = claim;
    u.subModule = subModule;
    // Users that are not echoed name no bytes; echoed IO-Link users use the module's count, and
    // echoed weighing users keep the default.
    if (!echoed)
        u.namedBytes = [](int) { return 0; };
    else if (type == SerialFrame::ioLinkType)
        u.namedBytes = &IoLink_Module::namedReplyBytes;
    return u;
}

// The context: users, and the requests they have on the line.
void makeContext(MatchCase &c, Random &random)
{
    QVector<SerialUserInfo> &users = c.users;
    if (chance(random, 70))
        users << framedUser(weighingId, SerialFrame::weighType, &WeighCodec::panelReplySize, 1, true);
    if (chance(random, 35))
        users << framedUser(factoryId, SerialFrame::weighType, &WeighCodec::factoryReplySize, 1, false);
    if (chance(random, 60))
        users << framedUser(ioLinkId, SerialFrame::ioLinkType, &IoLink_Module::claimReply, 7, true);
    if (chance(random, 60)) {
        SerialUserInfo u;
        u.id = ioMonitorId;
        // Size is 6 to 26: three bytes each side of an image of 0 to 20 bytes, which ioImageOf
        // recovers by taking away 6.
        u.shape.size = 3 + pick(random, 21) + 3;
        users << u;
    }
    if (chance(random, 35)) {
        SerialUserInfo u;
        u.id = curveId;
        const int curves = pick(random, 4);
        // 0 to 3 curves, giving sizes 3, 8, 13 or 18; curvesOf turns 13 back into 2.
        u.shape.size = 2 + 5 * curves + 1;
        u.shape.checked = false;
        u.shape.head.append(char(curves));
        u.takesUnasked = true;
        users << u;
    }
    if (chance(random, 35)) {
        SerialUserInfo u;
        u.id = plainTurnId;
        u.shape.size = 0;
        users << u;
    }
    if (chance(random, 30)) {
        SerialUserInfo u;
        u.id = streamId;
        u.kind = SerialRequest::Stream;
        users << u;
    }
    if (chance(random, 20)) {
        SerialUserInfo u = framedUser(otherWeighingId, SerialFrame::weighType, &WeighCodec::panelReplySize, 2, true);
        // This user is always absent, which is why the loop below leaves it out.
        u.present = false;
        users << u;
    }
    // Some users let go, their requests kept for their late replies.
    for (SerialUserInfo &u : users) {
        if (u.id != otherWeighingId && chance(random, 15))
            u.present = false;
    }
    const bool lease = chance(random, 15);
    if (lease) {
        SerialUserInfo u;
        u.id = borrowerId;
        u.kind = SerialRequest::Borrow;
        users << u;
    }

    quint64 id = 10;
    quint64 order = 0;
    // Gives ids from 10 upward and sentOrder in order of creation; sentAt falls up to 3199 ms
    // before now. With now 10000, sentAt 9000 and a 300 ms wait, the request is Expired, because
    // 9300 is not after 10000.
    const auto request = [&](const SerialUserInfo &u, const QByteArray &bytes, int waitMs) {
        SerialRequest r;
        r.id = id++;
        r.user = u.id;
        r.kind = u.kind;
        r.bytes = bytes;
        r.waitMs = waitMs;
        r.sentAt = c.now - pick(random, 3200);
        r.queuedAt = r.sentAt;
        r.sentOrder = ++order;
        r.state = u.present ? (c.now < r.sentAt + waitMs ? SerialRequest::Sent : SerialRequest::Expired)
                            : SerialRequest::Abandoned;
        r.shape = u.shape;
        // Sent after some of these bytes had come.
        r.replyFrom = chance(random, 10) ? firstByte + pick(random, 40) : firstByte - 1;
        // Some requests are already answered, whatever state they were given above.
        if (chance(random, 15)) {
            r.state = SerialRequest::Answered;
            r.settled = true;
        }
        if (r.kind == SerialRequest::Framed)
            r.readKey(u.namedBytes);
        c.requests << r;
        // The pointer stays valid only until the next request is appended, since appending may
        // move the vector's storage.
        return &c.requests.last();
    };
    // Requests in their order on the wire, their times at random.
    for (const SerialUserInfo &u : users) {
        // Each user gets 0 to 3 requests; stream users get none, and the borrower's come below.
        const int count = pick(random, 4);
        for (int n = 0; n < count; ++n) {
            switch (u.id) {
            case weighingId:
            case otherWeighingId: {
                static const quint8 commands[] = { WEIGH_READ, WEIGH_TARE, WEIGH_ZERO_SET, WEIGH_CALIB_POINT };
                request(u,
                    WeighCodec::onWire(
                        WeighCodec::request(commands[pick(random, 4)], QByteArray(1, char(pick(random, 2))))),
                    chance(random, 70) ? 300 : 2000);
                break;
            }
            case factoryId:
                request(u,
                    WeighCodec::onWire(WeighCodec::request(
                        chance(random, 70) ? WEIGH_FACTORY_READ : WEIGH_FACTORY_POINT, QByteArray(1, '\0'))),
                    300);
                break;
            case ioLinkId: {
                const int command = 1 + pick(random, 10);
                request(u,
                    char(PlugFrame::requestPrefix)
                        + PlugFrame::build(PlugFrame::typeIoLink, command, QByteArray(1, char(pick(random, 4)))),
                    2000);
                break;
            }
            case ioMonitorId:
            case plainTurnId: {
                SerialRequest *r = request(u, QByteArrayLiteral("D\xA5\x00\x00\x5A"), 200 + pick(random, 1000));
                // What it asked may have had another size (the image changed since).
                if (u.shape.size > 0 && chance(random, 10))
                    r->shape.size = 3 + pick(random, 21) + 3;
                // A reply of no known size begun a moment ago.
                if (u.shape.size <= 0 && chance(random, 25)) {
                    r->state = SerialRequest::Answered;
                    r->settled = true;
                    // The last reply byte came under 150 ms ago, so nextWake schedules its quiet
                    // time.
                    r->replyLastAt = c.now - pick(random, 150);
                }
                break;
            }
            case streamId:
                break;
            default:
                break;
            }
        }
    }
    if (lease) {
        // The Lease request carries no bytes and no sentOrder.
        SerialRequest l;
        l.id = id++;
        l.user = borrowerId;
        l.kind = SerialRequest::Lease;
        l.state = SerialRequest::Sent;
        l.sentAt = c.now - 500;
        c.requests << l;
        SerialRequest b;
        b.id = id++;
        b.user = borrowerId;
        b.kind = SerialRequest::Borrow;
        b.bytes = "R\r\n";
        b.state = SerialRequest::Sent;
        b.sentAt = c.now - pick(random, 300);
        b.waitMs = 10000;
        b.sentOrder = ++order;
        b.endMarked = chance(random, 70);
        b.answerBegun = chance(random, 30);
        // A begun answer already holds part of the reply.
        if (b.answerBegun)
            b.reply = "module";
        c.requests << b;
    }
}

int ioImageOf(const MatchCase &c)
{
    for (const SerialUserInfo &u : c.users) {
        if (u.id == ioMonitorId)
            return u.shape.size - 6;
    }
    // The default lets an I/O image be built when no monitor user exists.
    return 12;
}

int curvesOf(const MatchCase &c)
{
    for (const SerialUserInfo &u : c.users) {
        if (u.id == curveId)
            return (u.shape.size - 3) / 5;
    }
    return 2;
}

// One thing a module of the coupler sends, whole.
QByteArray wholePart(const MatchCase &c, Random &random, QString *what)
{
    // Cases 2 and 3 both build an I/O image, so an image is twice as likely as any other single
    // case.
    switch (pick(random, 9)) {
    case 0: {
        static const quint8 commands[] = { WEIGH_READ, WEIGH_TARE, WEIGH_ZERO_SET, WEIGH_CALIB_POINT, 0x77,
            WEIGH_FACTORY_READ, WEIGH_FACTORY_POINT };
        const quint8 command = commands[pick(random, 7)];
        const int data = command == WEIGH_READ ? 12 : command == WEIGH_FACTORY_READ ? 8 : 1;
        *what = QStringLiteral("weighing %1").arg(command, 0, 16);
        // Commands at or above WEIGH_FACTORY_READ get no leading byte before their content.
        const QByteArray payload = command >= WEIGH_FACTORY_READ
            ? contentBytes(random, data)
            : QByteArray(1, char(pick(random, 3))) + contentBytes(random, data);
        return PlugFrame::build(PlugFrame::typeWeigh, command, payload) + char(SerialFrame::end);
    }
    case 1: {
        const int command = pick(random, 12);
        int size = ioLinkReplyPayloadSize(command);
        // A size of 0 from the table, and one time in ten any size, is replaced by 1 to 6.
        if (size == 0 || chance(random, 10))
            size = 1 + pick(random, 6);
        QByteArray payload = contentBytes(random, size);
        payload[0] = char(pick(random, 5));
        *what = QStringLiteral("IO-Link %1").arg(command);
        return PlugFrame::build(PlugFrame::typeIoLink, command, payload) + char(SerialFrame::end);
    }
    case 2:
    case 3: {
        // One time in five the image size is random, so it may not match what the monitor user
        // claims.
        const int image = chance(random, 80) ? ioImageOf(c) : pick(random, 21);
        *what = QStringLiteral("I/O image of %1").arg(image);
        // Layout: head, a big-endian 16-bit length, the content, the check, then the end byte.
        return checked(QByteArray(1, char(SerialFrame::head)) + char(image >> 8) + char(image & 0xFF)
                   + contentBytes(random, image))
            + char(SerialFrame::end);
    }
    case 4: {
        const int curves = curvesOf(c);
        // Head, count, then for each curve its index and 4 bytes, then end, with no check: 2
        // curves make 13 bytes, which is the curve user's size.
        QByteArray reply = QByteArray(1, char(SerialFrame::head)) + char(curves);
        for (int k = 0; k < curves; ++k)
            reply += char(k) + contentBytes(random, 4);
        *what = QStringLiteral("curves %1").arg(curves);
        return reply + char(SerialFrame::end);
    }
    case 5:
        *what = QStringLiteral("a reply that names nothing");
        return chance(random, 50) ? QByteArray("\xA5q#end") : QByteArray("ab#end");
    case 6:
        *what = QStringLiteral("a stream message");
        return "Rx slot=" + QByteArray::number(pick(random, 8)) + " n=" + QByteArray::number(pick(random, 99)) + "#";
    case 7:
        *what = QStringLiteral("a borrower's answer");
        return chance(random, 60) ? QByteArray("moduletype:RVE#end") : QByteArray("OK\r\n");
    default:
        *what = QStringLiteral("noise");
        // Noise is 1 to 6 bytes.
        return contentBytes(random, 1 + pick(random, 6));
    }
}

} // namespace

MatchCase randomMatchCase(Random &random)
{
    MatchCase c;
    makeContext(c, random);
    // 1 to 8 parts; each part is kept whole with chance five in eight, and otherwise cut, changed
    // or replaced.
    const int parts = 1 + pick(random, 8);
    for (int n = 0; n < parts; ++n) {
        QString what;
        QByteArray part = wholePart(c, random, &what);
        switch (pick(random, 8)) {
        case 0:
            // Keeps 1 to size - 1 bytes: a 10-byte part keeps 1 to 9, while a 1-byte part stays
            // whole.
            part = part.left(1 + pick(random, qMax(1, part.size() - 1)));
            what += QStringLiteral(" cut short");
            break;
        case 1:
            part[pick(random, part.size())] = char(random() % 256);
            what += QStringLiteral(" with a byte changed");
            break;
        case 2:
            part = QByteArray(1, char(SerialFrame::head));
            // The tag is replaced here, not extended, since nothing of the part is left.
            what = QStringLiteral("a lone head");
            break;
        default:
            break;
        }
        c.parts << what;
        c.bytes += part;
    }
    return c;
}

MatchCase matchCaseFrom(const QByteArray &context, const QByteArray &bytes)
{
    quint32 seed = 1;
    // The same context always gives the same seed, and so the same users and requests; an empty
    // context seeds with 1.
    for (char b : context)
        seed = seed * 131u + quint8(b);
    Random random(seed);
    MatchCase c;
    makeContext(c, random);
    c.bytes = bytes;
    c.parts << QStringLiteral("given");
    return c;
}

QList<QByteArray> cutInto(const QByteArray &bytes, const QList<int> &sizes)
{
    QList<QByteArray> reads;
    int at = 0;
    for (int size : sizes) {
        if (at >= bytes.size())
            break;
        // Each size is clamped to at least 1 and at most what is left: 10 bytes with sizes {3, 0,
        // 20} give reads of 3, 1 and 6.
        const int n = qBound(1, size, bytes.size() - at);
        reads << bytes.mid(at, n);
        at += n;
    }
    // Bytes left after the sizes run out form one last read; with no sizes, the whole input is one
    // read.
    if (at < bytes.size())
        reads << bytes.mid(at);
    return reads;
}

QString compareCuts(const MatchCase &c, const QList<int> &sizes)
{
    // Both runs start from the same users, requests and count, so any difference comes from how
    // the bytes were read.
    MatchRun whole(c.users, c.requests, firstByte);
    MatchRun cut(c.users, c.requests, firstByte);
    whole.feed(c.bytes, c.now);
    QList<QByteArray> reads = cutInto(c.bytes, sizes);
    // Read in one piece it would be no cut: then its last byte comes on its own.
    if (reads.size() == 1 && c.bytes.size() > 1)
        reads = cutInto(c.bytes, { int(c.bytes.size()) - 1 });
    for (const QByteArray &read : qAsConst(reads))
        cut.feed(read, c.now);
    // And as time passes: held bytes given up, waits and late times over, the same for both.
    const QList<qint64> later { 0, SerialMatch::holdMs, SerialMatch::holdMs + 1000, SerialMatch::lateMs + 1000 };
    for (qint64 after : later) {
        if (after > 0) {
            whole.wake(c.now + after);
            cut.wake(c.now + after);
        }
        // A fault is reported before outcomes are compared.
        for (MatchRun *run : { &whole, &cut }) {
            if (!run->fault().isEmpty())
                return run->fault();
        }
        if (whole.outcome() != cut.outcome())
            return QStringLiteral("whole:\n%1\ncut:\n%2").arg(whole.outcome().describe(), cut.outcome().describe());
    }
    // Once every wait is over nothing is held back.
    if (!whole.outcome().held.isEmpty())
        return QStringLiteral("bytes still held once every wait is over:\n%1").arg(whole.outcome().describe());
    return QString();
}
