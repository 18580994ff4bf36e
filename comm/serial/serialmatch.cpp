#include "serialmatch.h"

#include "plugframe.h"
#include "serialframe.h"

namespace SerialMatch {

namespace {

using Request = SerialRequest;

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

// When the last bytes came: a frame still trickling in keeps its first bytes waiting.
qint64 lastArrival(const Input &in)
{
    return in.lastBytesAt;
}

// The size of a whole reply of a turn-taking user, as it knows it, or knew it as it let go.
int replySizeOf(const SerialUserInfo *u)
{
    if (!u)
        return 0;
    if (!u->present)
        return u->lastReplySize;
    return u->replySize ? qMax(0, u->replySize()) : 0;
}

// The turn-taking request that went out last, whatever became of it: bytes after it are its
// user's.
const Request *lastTurn(const Input &in)
{
    const Request *last = nullptr;
    for (const Request &r : *in.requests) {
        if (r.kind != Request::Turn || r.sentAt < 0 || r.state == Request::Failed)
            continue;
        if (!last || r.sentAt >= last->sentAt)
            last = &r;
    }
    return last;
}

// The request that holds the line for its reply: a borrower's exchange, or a turn still within
// its wait (a turn whose user let go holds it too, and its reply is nobody's).
bool holds(const Request &r, qint64 now)
{
    return r.state == Request::Sent || (r.state == Request::Abandoned && now < r.deadline());
}

const Request *borrowing(const Input &in)
{
    for (const Request &r : *in.requests) {
        if (r.kind == Request::Borrow && r.state == Request::Sent)
            return &r;
    }
    return nullptr;
}

bool keyMatches(const Input &in, const Request &r, quint8 type, quint8 command, int selector)
{
    if (!r.keyed || r.sentAt < 0 || r.type != type || r.command != command)
        return false;
    const SerialUserInfo *u = userOf(in, r.user);
    return (u && !u->selectorEchoed) || r.selector == selector;
}

// Gone out unanswered (expired, let go, or failed with the port): its late answer may still
// come, the coupler behind the port being none the wiser.
bool isGhost(const Request &r)
{
    return (r.state == Request::Expired || r.state == Request::Abandoned
               || (r.state == Request::Failed && r.sentAt >= 0))
        && !r.used;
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

// A whole plug frame of size at the front.
Step frameStep(const Input &in, int size, const QList<quint64> &claimants)
{
    const QByteArray &rx = *in.rx;
    Step s;
    s.take = size + 1;
    s.bytes = rx.left(size);
    const QByteArray &frame = s.bytes;
    quint8 type = 0;
    quint8 command = 0;
    int selector = -1;
    frameKey(frame, &type, &command, &selector);
    // A repeat of a reply just taken goes where that one went.
    for (const Request &r : *in.requests) {
        if (r.kind == Request::Framed && r.endedAt >= 0 && in.now < r.endedAt + doubleGapMs
            && (r.state == Request::Answered || r.used) && r.reply == frame) {
            s.kind = r.repeatTo && isPresent(in, r.repeatTo) ? Step::Frame : Step::Drop;
            s.user = s.kind == Step::Frame ? r.repeatTo : 0;
            return s;
        }
    }
    QList<const Request *> live;
    for (const Request &r : *in.requests) {
        if (!keyMatches(in, r, type, command, selector))
            continue;
        const SerialUserInfo *u = userOf(in, r.user);
        if (u && u->present && (!u->claim || u->claim(frame) != size))
            continue;
        if (in.now < r.sentAt + lateMs && ((r.state == Request::Sent && !r.used) || isGhost(r)))
            live << &r;
    }
    if (live.isEmpty()) {
        // Nobody asked: the one user that takes it, or nobody.
        if (claimants.size() == 1) {
            s.kind = Step::Frame;
            s.user = claimants.first();
        } else if (claimants.size() > 1) {
            s.kind = Step::Undecided;
            s.told = claimants;
        } else {
            s.kind = Step::Drop;
        }
        return s;
    }
    QList<quint64> users;
    const Request *oldestGhost = nullptr;
    for (const Request *r : qAsConst(live)) {
        if (!users.contains(r->user))
            users << r->user;
        if (isGhost(*r) && (!oldestGhost || r->sentAt < oldestGhost->sentAt))
            oldestGhost = r;
    }
    if (users.size() == 1) {
        const quint64 user = users.first();
        const Request *oldestSent = nullptr;
        for (const Request *r : qAsConst(live)) {
            if (r->state == Request::Sent && (!oldestSent || r->sentAt < oldestSent->sentAt))
                oldestSent = r;
        }
        if (isPresent(in, user)) {
            s.kind = Step::Frame;
            s.user = user;
            // A module answers in order: an older request gone unanswered is answered first.
            if (oldestGhost && (!oldestSent || oldestGhost->sentAt < oldestSent->sentAt))
                s.uses = oldestGhost->id;
            else if (oldestSent)
                s.answers = oldestSent->id;
            return s;
        }
        s.kind = Step::Drop;
        s.uses = oldestGhost ? oldestGhost->id : 0;
        return s;
    }
    // It could be either's: the oldest expired request among them is taken to be the one it
    // answers late (a module answers in order: a late answer comes before the answers to what
    // was asked after it).
    s.uses = oldestGhost ? oldestGhost->id : 0;
    for (quint64 user : qAsConst(users)) {
        if (isPresent(in, user))
            s.told << user;
    }
    s.kind = s.told.size() >= 2 ? Step::Undecided : Step::Drop;
    if (s.kind == Step::Drop)
        s.told.clear();
    return s;
}

bool coming(int head, qint64 size, int n)
{
    return size == 0 || (size >= 9 && size <= maxFrameBytes && head + size >= n);
}

bool whole(const QByteArray &rx, int head, qint64 size)
{
    const int n = rx.size();
    return size >= 9 && size <= maxFrameBytes && head + size < n && quint8(rx.at(int(head + size))) == SerialFrame::end
        && SerialFrame::checks(rx.constData() + head, int(size));
}

// Whether the first bytes of a frame at head may wait for the rest: for holdMs, or while a user
// that takes it has a request of its type within its wait and settleMs.
bool mayHold(const Input &in, int head, const QByteArray &view, const QList<quint64> &waiting)
{
    Q_UNUSED(head)
    if (in.now - lastArrival(in) < holdMs)
        return true;
    for (const Request &r : *in.requests) {
        if (!r.keyed || r.sentAt < 0 || !waiting.contains(r.user) || r.used)
            continue;
        if (r.state != Request::Sent && r.state != Request::Expired)
            continue;
        if ((view.size() < 2 || quint8(view.at(1)) == r.type) && in.now < r.deadline() + settleMs)
            return true;
    }
    return false;
}

struct Heads
{
    // A whole frame at the head: its size and the users that take it (none: a plug frame of a
    // known type that nobody takes).
    int size = 0;
    QList<quint64> claimants;
    // The users that take a frame that may still be coming there.
    QList<quint64> waiting;
};

Heads lookAt(const Input &in, int h)
{
    const QByteArray &rx = *in.rx;
    const int n = rx.size();
    const QByteArray view = QByteArray::fromRawData(rx.constData() + h, n - h);
    Heads out;
    for (const SerialUserInfo &u : *in.users) {
        if (!u.present || u.kind != Request::Framed || !u.claim)
            continue;
        const int size = u.claim(view);
        if (coming(h, size, n))
            out.waiting << u.id;
        else if (whole(rx, h, size) && (out.claimants.isEmpty() || size == out.size)) {
            out.size = size;
            out.claimants << u.id;
        }
    }
    if (out.claimants.isEmpty()) {
        const qint64 known = PlugFrame::sizeFromLength(view);
        if (whole(rx, h, known))
            out.size = int(known);
    }
    return out;
}

// Bytes of a reply whose size is known, until its end or a 0x5A that may end it early.
Step takeReply(const Input &in, const Request *turn, int left)
{
    const QByteArray &rx = *in.rx;
    int take = qMin(left, rx.size());
    const int split = rx.indexOf(char(SerialFrame::end));
    if (split >= 0 && split < take)
        take = split + 1;
    Step s = bytesStep(Step::Bytes, rx.left(take), turn->user);
    s.replyLeft = left - take;
    if (!isPresent(in, turn->user)) {
        s.kind = Step::Drop;
        s.user = 0;
    } else if (turn->state == Request::Sent) {
        const SerialUserInfo *u = userOf(in, turn->user);
        if (u->replyEnd ? u->replyEnd(turn->reply + s.bytes) : true)
            s.answers = turn->id;
    }
    return s;
}

// Bytes no frame holds, for the turn whose request holds the line or went out last.
Step turnBytes(const Input &in, const Request *turn, const QByteArray &bytes)
{
    if (!turn)
        return bytesStep(Step::Bytes, bytes, 0);
    const bool holding = holds(*turn, in.now);
    if (!isPresent(in, turn->user))
        return holding ? bytesStep(Step::Drop, bytes, 0) : bytesStep(Step::Bytes, bytes, 0);
    const SerialUserInfo *u = userOf(in, turn->user);
    if (!holding && u->replySize && u->replySize() > 0) {
        // Past its turn a user whose replies have a known size gets no more than those.
        return bytesStep(Step::Bytes, bytes, 0);
    }
    Step s = bytesStep(Step::Bytes, bytes, turn->user);
    if (turn->state == Request::Sent && (u->replyEnd ? u->replyEnd(turn->reply + bytes) : true))
        s.answers = turn->id;
    return s;
}

// A whole reply of known size of a turn-taking user other than except, at head: its user's
// bytes (answering its request when still awaited), dropped when that user has let go. part:
// such a reply may still be coming there.
Step knownReplyAt(const Input &in, int head, const Request *except, bool *part)
{
    const QByteArray &rx = *in.rx;
    QList<quint64> seen;
    for (const Request &r : *in.requests) {
        if (r.kind != Request::Turn || r.sentAt < 0 || r.used || in.now >= r.sentAt + lateMs || seen.contains(r.user)
            || (except && r.user == except->user))
            continue;
        seen << r.user;
        const int size = replySizeOf(userOf(in, r.user));
        if (size < 4)
            continue;
        const SerialFrame::Match m = SerialFrame::at(rx, head, size - 1);
        if (m.kind == SerialFrame::Match::Part && part)
            *part = true;
        if (m.kind != SerialFrame::Match::Whole || !m.checked)
            continue;
        if (head > 0)
            return bytesStep(Step::Bytes, rx.left(head), 0);
        if (!isPresent(in, r.user))
            return bytesStep(Step::Drop, rx.left(size), 0);
        Step s = bytesStep(Step::Bytes, rx.left(size), r.user);
        // Its oldest request still awaited is answered by it.
        const Request *awaited = nullptr;
        for (const Request &q : *in.requests) {
            if (q.user == r.user && q.kind == Request::Turn && q.state == Request::Sent
                && (!awaited || q.sentAt < awaited->sentAt))
                awaited = &q;
        }
        if (awaited)
            s.answers = awaited->id;
        return s;
    }
    return Step();
}

// The borrower holds the line: page replies are told apart from its answer.
Step borrowStep(const Input &in, const Request &b)
{
    const QByteArray &rx = *in.rx;
    const int n = rx.size();
    const bool inMarkedAnswer = b.endMarked && (b.answerBegun || quint8(rx.at(0)) != SerialFrame::head)
        && !b.answerEnded;
    if (!inMarkedAnswer && quint8(rx.at(0)) == SerialFrame::head) {
        const Heads heads = lookAt(in, 0);
        if (heads.size > 0)
            return frameStep(in, heads.size, heads.claimants);
        bool partKnown = false;
        const Step known = knownReplyAt(in, 0, nullptr, &partKnown);
        if (known.kind != Step::Wait)
            return known;
        // A plug frame's length says where it ends; any other frame ends at its first end byte
        // whose check holds: a page's reply whose request is gone.
        const qint64 plug = PlugFrame::sizeFromLength(rx);
        bool mayBeFrame = !heads.waiting.isEmpty() || partKnown || (plug >= 0 && coming(0, plug, n));
        if (plug < 0 && heads.waiting.isEmpty()) {
            const SerialFrame::Match m = SerialFrame::at(rx, 0, 0, maxPageReply);
            if (m.kind == SerialFrame::Match::Whole)
                return bytesStep(Step::Drop, rx.left(m.size + 1), 0);
            mayBeFrame = mayBeFrame || m.kind == SerialFrame::Match::Part;
        }
        // The borrower reads its answer until the line is quiet for 300 ms: a page's frame may
        // hold it back far shorter than that.
        if (mayBeFrame && in.now - lastArrival(in) < borrowHoldMs)
            return Step();
        // Its answer never begins with a frame's head: what does before it is the rest of a
        // page's reply, up to its end byte, which may still be coming.
        if (!b.answerBegun) {
            const int end = rx.indexOf(char(SerialFrame::end));
            if (end < 0 && in.now - lastArrival(in) < borrowHoldMs)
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

bool frameKey(const QByteArray &frame, quint8 *type, quint8 *command, int *selector)
{
    if (frame.size() < 3 || quint8(frame.at(0)) != SerialFrame::head)
        return false;
    *type = quint8(frame.at(1));
    *command = quint8(frame.at(2));
    *selector = frame.size() > 7 ? quint8(frame.at(7)) : -1;
    return true;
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
        if (s.kind == Step::Bytes && s.user == borrow.user) {
            answer += s.bytes;
            borrow.reply += s.bytes;
            borrow.answerBegun = borrow.answerBegun || s.answerBegins;
            borrow.answerEnded = borrow.answerEnded || s.answerEnds;
        }
        rx.remove(0, s.take);
    }
    return answer + rx;
}

Step next(const Input &in)
{
    const QByteArray &rx = *in.rx;
    const int n = rx.size();
    if (n == 0)
        return Step();
    if (const Request *b = borrowing(in))
        return borrowStep(in, *b);
    const Request *turn = lastTurn(in);
    if (turn && turn->replyLeft > 0)
        return takeReply(in, turn, turn->replyLeft);
    int replySize = 0;
    if (turn && isPresent(in, turn->user))
        replySize = replySizeOf(userOf(in, turn->user));
    int undecided = -1;
    for (int h = rx.indexOf(char(SerialFrame::head)); h >= 0; h = rx.indexOf(char(SerialFrame::head), h + 1)) {
        const Heads heads = lookAt(in, h);
        if (heads.size > 0) {
            // The bytes before the frame first; the frame on the next call.
            if (h > 0)
                return turnBytes(in, turn, rx.left(h));
            return frameStep(in, heads.size, heads.claimants);
        }
        const QByteArray view = QByteArray::fromRawData(rx.constData() + h, n - h);
        if (!heads.waiting.isEmpty() && mayHold(in, h, view, heads.waiting)) {
            if (undecided < 0)
                undecided = h;
            continue;
        }
        // A plug frame of a type the program speaks, or the head of one: no turn's reply begins
        // with it (a process image is far shorter than its length field would say), and while
        // it may still become whole it waits, to be dropped once whole.
        const qint64 known = PlugFrame::sizeFromLength(view);
        if (known >= 0) {
            if (coming(h, known, n) && in.now - lastArrival(in) < holdMs && undecided < 0)
                undecided = h;
            continue;
        }
        // Another turn-taking user's reply of known size, late or of a user that let go.
        bool part = false;
        const Step other = knownReplyAt(in, h, turn && isPresent(in, turn->user) ? turn : nullptr, &part);
        if (other.kind != Step::Wait) {
            if (h > 0)
                return turnBytes(in, turn, rx.left(h));
            return other;
        }
        if (part && in.now - lastArrival(in) < holdMs && (!turn || !holds(*turn, in.now) || replySize == 0)) {
            if (undecided < 0)
                undecided = h;
            continue;
        }
        // The turn's reply begins here: what it holds is never looked at for frames.
        if (undecided < 0 && replySize > 0) {
            if (h > 0)
                return turnBytes(in, turn, rx.left(h));
            return takeReply(in, turn, replySize);
        }
    }
    // Bytes that can no longer begin a frame a user takes are decided now; a frame still coming
    // keeps the bytes from its head on.
    int decided = undecided < 0 ? n : undecided;
    if (decided == 0 && n > 4 * maxFrameBytes)
        decided = 1;
    if (decided == 0)
        return Step();
    return turnBytes(in, turn, rx.left(decided));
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
