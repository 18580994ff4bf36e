#include "serialmatch.h"

#include "serialframe.h"

#include <algorithm>

namespace SerialMatch {

namespace {

using Request = SerialRequest;

// What one reading makes of the bytes from a head on.
struct Reading
{
    enum Kind { None, Part, Whole };
    Kind kind = None;
    // Whole: bytes taken from the head on (with the end byte).
    int size = 0;

    static Reading none() { return Reading(); }
    static Reading part()
    {
        Reading r;
        r.kind = Part;
        return r;
    }
    static Reading whole(int size)
    {
        Reading r;
        r.kind = Whole;
        r.size = size;
        return r;
    }
};

const SerialUserInfo *userOf(const Input &in, quint64 id)
{
    for (const SerialUserInfo &u : *in.users) {
        if (u.id == id)
            return &u;
    }
    return nullptr;
}

bool isPresent(const Input &in, quint64 id)
{
    const SerialUserInfo *u = userOf(in, id);
    return u && u->present;
}

const Request *borrowing(const Input &in)
{
    for (const Request &r : *in.requests) {
        if (r.kind == Request::Borrow && r.state == Request::Sent)
            return &r;
    }
    return nullptr;
}

bool stillComing(const Input &in)
{
    return in.now - (in.frontAt >= 0 ? in.frontAt : in.lastBytesAt) < holdMs;
}

Step bytesStep(Step::Kind kind, const QByteArray &bytes, quint64 user)
{
    Step s;
    s.kind = kind;
    s.take = bytes.size();
    s.bytes = bytes;
    s.user = user;
    return s;
}

// Loose bytes from the front up to the next head after it, or to where a turn-taking request's
// reply may begin (it went out there): the same bytes make the same pieces however they came.
Step looseStep(const Input &in)
{
    const QByteArray &rx = *in.rx;
    int end = rx.indexOf(char(SerialFrame::head), 1);
    if (end < 0)
        end = rx.size();
    for (const Request &r : *in.requests) {
        if (r.kind == Request::Turn && r.owed(in.now) && r.replyFrom > in.rxAt && r.replyFrom - in.rxAt < end)
            end = int(r.replyFrom - in.rxAt);
    }
    return bytesStep(Step::Bytes, rx.left(end), 0);
}

// A plug frame type a joined user speaks, or that a request still owed a reply asked in.
bool spoken(const Input &in, quint8 type)
{
    for (const SerialUserInfo &u : *in.users) {
        if (u.present && u.kind == Request::Framed && u.frameType == type)
            return true;
    }
    for (const Request &r : *in.requests) {
        if (r.kind == Request::Framed && r.keyed && r.type == type && r.owed(in.now))
            return true;
    }
    return false;
}

bool anySpoken(const Input &in)
{
    return spoken(in, SerialFrame::weighType) || spoken(in, SerialFrame::ioLinkType);
}

// A joined user awaits a frame of a type: the first bytes of such a frame wait for the rest.
bool awaited(const Input &in, int type)
{
    for (const Request &r : *in.requests) {
        if (r.kind == Request::Framed && r.keyed && (type < 0 || r.type == type) && r.owed(in.now)
            && r.inFlight(in.now) && isPresent(in, r.user))
            return true;
    }
    return false;
}

// Reading 1 (spokenTypes) and the frames nobody speaks (!spokenTypes): a plug frame at the
// front. takers: the users that claim it.
Reading plugFrame(const Input &in, bool spokenTypes, QList<quint64> *takers)
{
    const QByteArray &rx = *in.rx;
    const int n = rx.size();
    if (n < 2)
        return !spokenTypes || anySpoken(in) ? Reading::part() : Reading::none();
    const quint8 type = quint8(rx.at(1));
    if (!SerialFrame::isPlugType(type) || spoken(in, type) != spokenTypes)
        return Reading::none();
    // The size its users claim; the smallest where they differ.
    int size = 0;
    for (const SerialUserInfo &u : *in.users) {
        if (!u.present || u.kind != Request::Framed || u.frameType != type || !u.claim)
            continue;
        const int claimed = u.claim(rx);
        if (claimed == 0)
            return Reading::part();
        if (claimed > 0 && (size == 0 || claimed < size))
            size = claimed;
    }
    if (size == 0 || !spokenTypes) {
        const qint64 known = SerialFrame::sizeFromLength(rx);
        if (known == 0)
            return Reading::part();
        size = int(qMin<qint64>(known, maxFrameBytes + 1));
    }
    if (size < 9 || size > maxFrameBytes)
        return Reading::none();
    if (n <= size)
        return Reading::part();
    if (quint8(rx.at(size)) != SerialFrame::end || !SerialFrame::checks(rx.constData(), size))
        return Reading::none();
    const QByteArray frame = rx.left(size);
    for (const SerialUserInfo &u : *in.users) {
        if (u.present && u.kind == Request::Framed && u.frameType == type && u.claim && u.claim(frame) == size)
            *takers << u.id;
    }
    return Reading::whole(size + 1);
}

// A whole plug frame of size (without its end byte) that takers take.
Step frameStep(const Input &in, int size, const QList<quint64> &takers)
{
    Step s;
    s.take = size + 1;
    s.bytes = in.rx->left(size);
    const QByteArray &frame = s.bytes;
    const quint8 type = quint8(frame.at(1));
    const quint8 command = quint8(frame.at(2));
    const int selector = frame.size() > 7 ? quint8(frame.at(7)) : -1;
    // The oldest request owed a reply in its words: a module answers in order.
    const Request *oldest = nullptr;
    for (const Request &r : *in.requests) {
        if (r.kind == Request::Framed && r.keyed && r.type == type && r.command == command
            && (!r.echoed || r.selector == selector) && r.owed(in.now)
            && (!oldest || r.sentOrder < oldest->sentOrder))
            oldest = &r;
    }
    if (oldest)
        s.answers = oldest->id;
    // The answer to a sub-module's request that let go, the line now serving another of its
    // kind, is none of the one served now.
    const SerialUserInfo *taker = takers.isEmpty() ? nullptr : userOf(in, takers.first());
    const SerialUserInfo *asker = oldest ? userOf(in, oldest->user) : nullptr;
    if (!taker || (asker && asker->subModule != taker->subModule)) {
        s.kind = Step::Drop;
        return s;
    }
    s.kind = Step::Frame;
    s.user = takers.first();
    s.takers = takers;
    return s;
}

bool startsWith(const QByteArray &rx, const QByteArray &head)
{
    const int n = qMin(rx.size(), head.size());
    return QByteArray::fromRawData(rx.constData(), n) == QByteArray::fromRawData(head.constData(), n);
}

// A whole reply of shape at the front, by its size, its head bytes and, where it has one, its
// check: a reply that is its user's beyond doubt.
Reading shapedReply(const QByteArray &rx, const SerialReplyShape &shape)
{
    const int size = shape.size;
    if (size < 2 || !startsWith(rx, shape.head))
        return Reading::none();
    if (rx.size() < size)
        return Reading::part();
    if (quint8(rx.at(size - 1)) != SerialFrame::end)
        return Reading::none();
    if (shape.checked && !SerialFrame::checks(rx.constData(), size - 1))
        return Reading::none();
    return Reading::whole(size);
}

// Reading 4: the turn's checked reply of its whole size whose check fails.
Reading damagedReply(const QByteArray &rx, const SerialReplyShape &shape)
{
    if (!shape.checked || shape.size < 4 || rx.size() < shape.size || !startsWith(rx, shape.head)
        || quint8(rx.at(shape.size - 1)) != SerialFrame::end)
        return Reading::none();
    return Reading::whole(shape.size);
}

// Reading 5: the turn's checked reply shorter than its size.
Reading shorterReply(const QByteArray &rx, const SerialReplyShape &shape)
{
    if (!shape.checked || shape.size <= shortestCheckedReply || !startsWith(rx, shape.head))
        return Reading::none();
    const SerialFrame::Match m = SerialFrame::at(rx, 0, 0, shape.size - 2, shortestCheckedReply - 1);
    if (m.kind == SerialFrame::Match::Whole)
        return Reading::whole(m.size + 1);
    // Its size is in: nothing shorter can still come.
    return rx.size() >= shape.size ? Reading::none() : Reading::part();
}

// The reply of no known size that has begun and runs on.
const Request *runningReply(const Input &in)
{
    const Request *running = nullptr;
    for (const Request &r : *in.requests) {
        if (r.kind == Request::Turn && r.runsOn(in.now) && (!running || r.sentOrder > running->sentOrder))
            running = &r;
    }
    return running;
}

// The oldest request of user still owed a reply that may begin at the front.
const Request *oldestOwed(const Input &in, quint64 user)
{
    const Request *oldest = nullptr;
    for (const Request &r : *in.requests) {
        if (r.kind == Request::Turn && r.user == user && r.owed(in.now) && r.replyFrom <= in.rxAt
            && (!oldest || r.sentOrder < oldest->sentOrder))
            oldest = &r;
    }
    return oldest;
}

// The requests of user still owed a reply that may begin at the front, oldest first.
QList<const Request *> owedOf(const Input &in, quint64 user)
{
    QList<const Request *> owed;
    for (const Request &r : *in.requests) {
        if (r.kind == Request::Turn && r.user == user && r.owed(in.now) && r.replyFrom <= in.rxAt)
            owed << &r;
    }
    std::sort(owed.begin(), owed.end(), [](const Request *a, const Request *b) { return a->sentOrder < b->sentOrder; });
    return owed;
}

// The request whose reply reading makes whole at the front (found), or a wait while such a reply
// may still come. Where the requests owed differ in shape (the image resized meanwhile), the
// shortest is tried first: a whole reply is then never held for a longer one still coming. A
// reply of a shape answers the oldest request of that shape still owed one: a module answers in
// order.
template <class Read>
const Request *firstReply(const QList<const Request *> &requests, Read read, bool waits, bool *wait, int *size)
{
    QList<SerialReplyShape> shapes;
    for (const Request *r : requests) {
        if (!shapes.contains(r->shape))
            shapes << r->shape;
    }
    std::stable_sort(shapes.begin(), shapes.end(),
        [](const SerialReplyShape &a, const SerialReplyShape &b) { return a.size < b.size; });
    for (const SerialReplyShape &shape : qAsConst(shapes)) {
        const Reading reading = read(shape);
        if (reading.kind == Reading::Whole) {
            *size = reading.size;
            for (const Request *r : requests) {
                if (r->shape == shape)
                    return r;
            }
        }
        if (reading.kind == Reading::Part && waits) {
            *wait = true;
            return nullptr;
        }
    }
    return nullptr;
}

// Bytes for the turn's user, or dropped when it let go; they answer request.
Step turnStep(const Input &in, const Request &request, int size)
{
    const bool present = isPresent(in, request.user);
    Step s = bytesStep(present ? Step::Bytes : Step::Drop, in.rx->left(size), present ? request.user : 0);
    s.answers = request.id;
    return s;
}

// The borrower holds the line: page replies are told apart from its answer.
Step borrowStep(const Input &in, const Request &b)
{
    const QByteArray &rx = *in.rx;
    const int n = rx.size();
    const bool inMarkedAnswer = b.endMarked && (b.answerBegun || quint8(rx.at(0)) != SerialFrame::head)
        && !b.answerEnded;
    if (!inMarkedAnswer && quint8(rx.at(0)) == SerialFrame::head) {
        QList<quint64> takers;
        Reading frame = plugFrame(in, true, &takers);
        if (frame.kind == Reading::None)
            frame = plugFrame(in, false, &takers);
        if (frame.kind == Reading::Whole)
            return frameStep(in, frame.size - 1, takers);
        // A page's reply of a known shape, or any other frame up to its first end byte whose
        // check holds: a page's reply whose request is gone.
        bool mayBeReply = frame.kind == Reading::Part;
        for (const SerialUserInfo &u : *in.users) {
            if (u.kind != Request::Turn || u.shape.size < 4)
                continue;
            const Reading reply = shapedReply(rx, u.shape);
            if (reply.kind == Reading::Whole)
                return bytesStep(Step::Drop, rx.left(reply.size), 0);
            mayBeReply = mayBeReply || reply.kind == Reading::Part;
        }
        if (frame.kind == Reading::None) {
            const SerialFrame::Match m = SerialFrame::at(rx, 0, 0, maxPageReply);
            if (m.kind == SerialFrame::Match::Whole)
                return bytesStep(Step::Drop, rx.left(m.size + 1), 0);
            mayBeReply = mayBeReply || m.kind == SerialFrame::Match::Part;
        }
        // The borrower reads its answer until the line is quiet for 300 ms: a page's reply may
        // hold it back far shorter than that.
        if (mayBeReply && in.now - in.lastBytesAt < borrowHoldMs)
            return Step();
        // Its answer never begins with a frame's head: what does before it is the rest of a
        // page's reply, up to its end byte, which may still be coming.
        if (!b.answerBegun) {
            const int end = rx.indexOf(char(SerialFrame::end));
            if (end < 0 && in.now - in.lastBytesAt < borrowHoldMs)
                return Step();
            return bytesStep(Step::Drop, rx.left(end < 0 ? 1 : end + 1), 0);
        }
    }
    Step s;
    s.kind = Step::Bytes;
    s.user = b.user;
    s.answerBegins = !b.answerBegun;
    if (inMarkedAnswer) {
        // Its answer runs to its "end", whatever it holds.
        const QByteArray tail = b.reply.right(2);
        const QByteArray joined = tail + rx;
        const int answerAt = b.reply.size() - tail.size();
        int found = -1;
        for (int i = joined.indexOf("end"); i >= 0; i = joined.indexOf("end", i + 1)) {
            if (answerAt + i > 0) {
                found = i;
                break;
            }
        }
        if (found >= 0 && found + 3 > tail.size()) {
            s.take = found + 3 - tail.size();
            s.answerEnds = true;
        } else {
            s.take = n;
        }
    } else {
        // Up to the next head, where a page's reply may begin.
        const int next = rx.indexOf(char(SerialFrame::head), 1);
        s.take = next < 0 ? n : next;
    }
    s.bytes = rx.left(s.take);
    return s;
}

} // namespace

const SerialRequest *turnOf(const QVector<SerialRequest> &requests, qint64 now)
{
    const Request *turn = nullptr;
    for (const Request &r : requests) {
        if (r.holdsTurn(now) && (!turn || r.sentOrder > turn->sentOrder))
            turn = &r;
    }
    return turn;
}

quint64 apply(QVector<SerialRequest> &requests, const Step &step, qint64 now, quint64 borrower)
{
    quint64 answered = 0;
    int index = -1;
    for (int i = 0; i < requests.size() && step.answers; ++i) {
        if (requests.at(i).id == step.answers && requests.at(i).kind != Request::Borrow)
            index = i;
    }
    if (index >= 0) {
        const Request done = requests.at(index);
        for (Request &r : requests) {
            if (r.id == done.id || r.sentAt < 0 || r.sentOrder > done.sentOrder)
                continue;
            if (r.sameKey(done) || (r.kind == Request::Turn && done.kind == Request::Turn && r.user == done.user))
                r.settled = true;
        }
        Request &r = requests[index];
        if (r.state == Request::Sent) {
            r.state = Request::Answered;
            answered = r.id;
        }
        r.settled = true;
        r.endedAt = now;
        // A reply of no known size runs on from here while bytes keep coming.
        if (r.kind == Request::Turn && r.shape.size <= 0)
            r.replyLastAt = now;
    } else if (step.user && step.user != borrower) {
        for (Request &r : requests) {
            if (r.user == step.user && r.runsOn(now))
                r.replyLastAt = now;
        }
    }
    if (step.user && step.user == borrower && step.kind == Step::Bytes) {
        for (int i = requests.size() - 1; i >= 0; --i) {
            Request &r = requests[i];
            if (r.kind != Request::Borrow || r.sentAt < 0)
                continue;
            if (r.reply.size() < maxPageReply * 16)
                r.reply.append(step.bytes);
            r.answerBegun = r.answerBegun || step.answerBegins;
            r.answerEnded = r.answerEnded || step.answerEnds;
            break;
        }
    }
    return answered;
}

QByteArray borrowerAnswer(const QByteArray &read, bool endMarked)
{
    QVector<SerialUserInfo> users(1);
    users[0].id = 1;
    users[0].kind = Request::Borrow;
    QVector<Request> requests(1);
    Request &borrow = requests[0];
    borrow.id = 1;
    borrow.user = 1;
    borrow.kind = Request::Borrow;
    borrow.state = Request::Sent;
    borrow.sentAt = 0;
    borrow.endMarked = endMarked;
    QByteArray rx = read;
    QByteArray answer;
    Input in;
    in.rx = &rx;
    in.now = lateMs;
    in.lastBytesAt = 0;
    in.users = &users;
    in.requests = &requests;
    while (!rx.isEmpty()) {
        const Step s = next(in);
        if (s.kind == Step::Wait || s.take <= 0)
            break;
        if (s.kind == Step::Bytes && s.user == borrow.user)
            answer += s.bytes;
        apply(requests, s, in.now, borrow.user);
        rx.remove(0, s.take);
    }
    return answer + rx;
}

Step next(const Input &in)
{
    const QByteArray &rx = *in.rx;
    if (rx.isEmpty())
        return Step();
    if (const Request *b = borrowing(in))
        return borrowStep(in, *b);
    const Request *turn = turnOf(*in.requests, in.now);
    // What the turn's user's reply here answers: its oldest request owed one that went out before
    // these bytes came (its module answers in order).
    const Request *own = turn ? oldestOwed(in, turn->user) : nullptr;
    const bool turnWaits = own && (stillComing(in) || in.now < turn->deadline());
    const Request *running = runningReply(in);
    // A reply of no known size begins with whatever comes first.
    const bool openReply = own && own->shape.size <= 0 && !running;
    const auto loose = [&in, own, running, openReply] {
        Step s = looseStep(in);
        if (openReply) {
            s = turnStep(in, *own, s.take);
        } else if (running) {
            s.user = isPresent(in, running->user) ? running->user : 0;
            s.kind = s.user ? Step::Bytes : Step::Drop;
        }
        return s;
    };
    if (quint8(rx.at(0)) != SerialFrame::head)
        return loose();

    // 1. A plug frame of a type spoken on the line.
    QList<quint64> takers;
    const Reading frame = plugFrame(in, true, &takers);
    if (frame.kind == Reading::Whole)
        return frameStep(in, frame.size - 1, takers);
    if (frame.kind == Reading::Part && (stillComing(in) || awaited(in, rx.size() > 1 ? quint8(rx.at(1)) : -1)))
        return Step();

    // 2. A plug frame of a type nobody on the line speaks, by its length field: nobody's.
    const Reading unspoken = plugFrame(in, false, &takers);
    if (unspoken.kind == Reading::Whole)
        return frameStep(in, unspoken.size - 1, takers);
    if (unspoken.kind == Reading::Part && stillComing(in))
        return Step();

    // 3. A turn-taking user's reply, beyond doubt by its shape: every user's requests owed one,
    // the shortest shape first (a whole reply is never held for a longer one still coming; the
    // turn's own first where two are alike), each answering its user's oldest request of that
    // shape (a module answers in order; an image resized meanwhile makes a later shape).
    struct Candidate
    {
        const Request *answer;
        bool waits;
        bool turns;
    };
    QList<Candidate> candidates;
    for (const SerialUserInfo &u : *in.users) {
        if (u.kind != Request::Turn)
            continue;
        const QList<const Request *> owed = owedOf(in, u.id);
        for (const Request *r : owed) {
            bool seen = false;
            for (const Candidate &c : qAsConst(candidates))
                seen = seen || (c.answer->user == u.id && c.answer->shape == r->shape);
            if (seen || r->shape.size <= 0)
                continue;
            // Awaited while its latest request of this shape is within its wait.
            bool awaitedNow = false;
            for (const Request *q : owed)
                awaitedNow = awaitedNow || (q->shape == r->shape && in.now < q->deadline());
            candidates << Candidate { r, stillComing(in) || awaitedNow, turn && u.id == turn->user };
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        return a.answer->shape.size != b.answer->shape.size ? a.answer->shape.size < b.answer->shape.size
                                                             : a.turns && !b.turns;
    });
    for (const Candidate &c : qAsConst(candidates)) {
        const Reading reply = shapedReply(rx, c.answer->shape);
        if (reply.kind == Reading::Whole)
            return turnStep(in, *c.answer, reply.size);
        if (reply.kind == Reading::Part && c.waits)
            return Step();
    }

    // 4. A reply told by its shape of a user owed none: one it takes unasked, or one sent twice or
    // later than the late time.
    for (const SerialUserInfo &u : *in.users) {
        if (u.kind != Request::Turn || u.shape.size <= 0)
            continue;
        const Reading reply = shapedReply(rx, u.shape);
        if (reply.kind == Reading::Part && stillComing(in))
            return Step();
        if (reply.kind != Reading::Whole)
            continue;
        const bool takes = u.present && u.takesUnasked;
        return bytesStep(takes ? Step::Bytes : Step::Drop, rx.left(reply.size), takes ? u.id : 0);
    }

    const QList<const Request *> owned = turn ? owedOf(in, turn->user) : QList<const Request *>();
    bool wait = false;
    int size = 0;
    // 5. Its whole size, its check failed; 6. shorter than its size.
    const auto damaged = [&rx](const SerialReplyShape &shape) { return damagedReply(rx, shape); };
    if (const Request *r = firstReply(owned, damaged, false, &wait, &size))
        return turnStep(in, *r, size);
    const auto shorter = [&rx](const SerialReplyShape &shape) { return shorterReply(rx, shape); };
    if (const Request *r = firstReply(owned, shorter, turnWaits, &wait, &size))
        return turnStep(in, *r, size);
    if (wait)
        return Step();
    // With every reading ruled out, the head is loose; a reply of no known size begins here.
    return loose();
}

} // namespace SerialMatch

void SerialRequest::readKey()
{
    keyed = bytes.size() >= 4 && quint8(bytes.at(1)) == SerialFrame::head;
    if (!keyed)
        return;
    type = quint8(bytes.at(2));
    command = quint8(bytes.at(3));
    selector = bytes.size() > 8 ? quint8(bytes.at(8)) : -1;
}
