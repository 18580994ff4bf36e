#include "serialmatch.h"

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


// The turn-taking request that went out last, whatever became of it.
const Request *lastTurn(const Input &in)
{
    const Request *last = nullptr;
    for (const Request &r : *in.requests) {
        if (r.kind == Request::Turn && r.sentAt >= 0 && (!last || r.sentOrder > last->sentOrder))
            last = &r;
    }
    return last;
}

const Request *borrowing(const Input &in)
{
    for (const Request &r : *in.requests) {
        if (r.kind == Request::Borrow && r.state == Request::Sent)
            return &r;
    }
    return nullptr;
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

// A whole plug frame of size at the front, which claimants take.
Step frameStep(const Input &in, int size, const QList<quint64> &claimants)
{
    const QByteArray &rx = *in.rx;
    Step s;
    s.take = size + 1;
    s.bytes = rx.left(size);
    const QByteArray &frame = s.bytes;
    const quint8 type = quint8(frame.at(1));
    const quint8 command = quint8(frame.at(2));
    const int selector = frame.size() > 7 ? quint8(frame.at(7)) : -1;
    // The oldest request owed a reply that reads like this one: a module answers in order.
    const Request *oldest = nullptr;
    for (const Request &r : *in.requests) {
        if (r.kind != Request::Framed || !r.keyed || !r.owed(in.now) || r.type != type || r.command != command
            || (r.echoed && r.selector != selector))
            continue;
        const SerialUserInfo *u = userOf(in, r.user);
        if (!u || !u->claim || u->claim(frame) != size)
            continue;
        if (!oldest || r.sentOrder < oldest->sentOrder)
            oldest = &r;
    }
    if (oldest) {
        s.answers = oldest->id;
        s.kind = isPresent(in, oldest->user) ? Step::Frame : Step::Drop;
        s.user = s.kind == Step::Frame ? oldest->user : 0;
        return s;
    }
    // Asked by nobody now: the one user that takes it, unless another sub-module asked in frames
    // of its type within the late time: the frame names no slot, and could be that one's.
    if (claimants.size() == 1) {
        const SerialUserInfo *taker = userOf(in, claimants.first());
        bool another = false;
        for (const Request &r : *in.requests) {
            const SerialUserInfo *asker = userOf(in, r.user);
            another = another
                || (r.kind == Request::Framed && r.keyed && r.type == type && r.recent(in.now) && asker
                    && asker->subModule != taker->subModule);
        }
        s.kind = another ? Step::Undecided : Step::Frame;
        s.user = another ? 0 : claimants.first();
        if (another)
            s.told = claimants;
    } else if (claimants.size() > 1) {
        s.kind = Step::Undecided;
        s.told = claimants;
    } else {
        s.kind = Step::Drop;
    }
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

// The first bytes of a frame wait for the rest while more keep coming, or while a request of
// their type is awaited.
bool mayHold(const Input &in, const QByteArray &view)
{
    if (in.now - in.lastBytesAt < holdMs)
        return true;
    for (const Request &r : *in.requests) {
        if (r.kind == Request::Framed && r.keyed && r.inFlight(in.now)
            && (view.size() < 2 || quint8(view.at(1)) == r.type))
            return true;
    }
    return false;
}

struct Heads
{
    // A whole frame at the head: its size and the users that take it (none: a plug frame nobody
    // takes).
    int size = 0;
    QList<quint64> claimants;
    // The users that take a frame that may still be coming there.
    QList<quint64> waiting;
    // A plug frame nobody takes that may still be coming there.
    bool spokenComing = false;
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
    // A head alone may begin a plug frame as well as anything else.
    if (out.claimants.isEmpty() && (view.size() < 2 || SerialFrame::isPlugType(quint8(view.at(1))))) {
        const qint64 known = SerialFrame::sizeFromLength(view);
        if (whole(rx, h, known))
            out.size = int(known);
        else
            out.spokenComing = coming(h, known, n);
    }
    return out;
}

// The size of a reply of a known size whole at head: the whole size up to its end byte (a
// wrong check is still the module's answer, and its page refuses it), or less up to an end byte
// whose check holds (a module that sends less than its whole image); 0: none.
int sizedReplyAt(const QByteArray &rx, int head, int replySize)
{
    const SerialFrame::Match full = SerialFrame::at(rx, head, replySize - 1);
    if (full.kind == SerialFrame::Match::Whole)
        return replySize;
    const SerialFrame::Match shorter = SerialFrame::at(rx, head, 0, replySize - 2, shortestSizedReply - 1);
    return shorter.kind == SerialFrame::Match::Whole ? shorter.size + 1 : 0;
}

// The oldest request of the turn's user still owed a reply: its user's module answers in order.
const Request *firstOwed(const Input &in, const Request *turn)
{
    const Request *first = turn;
    for (const Request &r : *in.requests) {
        if (r.kind == Request::Turn && r.user == turn->user && r.owed(in.now) && r.sentOrder < first->sentOrder)
            first = &r;
    }
    return first;
}

// The size bytes at the front that no frame holds: the turn's whose request went out last while
// a reply to it is owed, else nobody's (what listeners hear).
Step turnBytes(const Input &in, const Request *turn, int size)
{
    const QByteArray bytes = in.rx->left(size);
    // The rest of a reply of no known size, still coming, is its user's.
    if (turn && turn->replyRunsOn && !turn->owed(in.now)) {
        const bool present = isPresent(in, turn->user);
        return bytesStep(present ? Step::Bytes : Step::Drop, bytes, present ? turn->user : 0);
    }
    if (!turn || !turn->owed(in.now))
        return bytesStep(Step::Bytes, bytes, 0);
    // A user whose replies have a known size gets those whole (the line tells who hears the bytes
    // that are none); a page's reply begins with a frame head, so loose bytes before it are
    // everybody's who listens (a stream's message, the rest of a reply of no known size).
    const SerialUserInfo *u = userOf(in, turn->user);
    if ((u && u->replySize > 0) || (turn->reply.isEmpty() && quint8(bytes.at(0)) != SerialFrame::head))
        return bytesStep(Step::Bytes, bytes, 0);
    // Any other reply answers the request that went out last by its first bytes; what came before
    // that went out is none of it.
    const qint64 early = turn->replyFrom - in.rxAt;
    if (early > 0)
        return bytesStep(Step::Bytes, in.rx->left(int(qMin<qint64>(size, early))), 0);
    Step s = bytesStep(Step::Bytes, bytes, turn->user);
    s.answers = turn->id;
    // A user that let go: its reply is nobody's, and what it answers is settled all the same.
    if (!isPresent(in, turn->user)) {
        s.kind = Step::Drop;
        s.user = 0;
    }
    return s;
}

// The turn-taking request, other than the turn's user's, still owed a reply that is whole at
// head by its size and check (the oldest such); part: such a reply may still be coming there.
const Request *toldTurnReplyAt(const Input &in, int head, const Request *turn, bool *part)
{
    const Request *oldest = nullptr;
    for (const Request &r : *in.requests) {
        if (!r.lateReplyTold() || !r.owed(in.now) || (turn && r.user == turn->user))
            continue;
        const SerialFrame::Match m = SerialFrame::at(*in.rx, head, r.replySize - 1);
        if (m.kind == SerialFrame::Match::Part)
            *part = true;
        if (m.kind == SerialFrame::Match::Whole && m.checked && (!oldest || r.sentOrder < oldest->sentOrder))
            oldest = &r;
    }
    return oldest;
}

// The size of a whole reply (by its size and check) at head of a turn-taking user whose replies
// have a known size and who is owed none that could begin there: one sent twice, or later than
// its late time. part: such a reply may still be coming there.
int staleTurnReplyAt(const Input &in, int head, bool *part)
{
    for (const SerialUserInfo &u : *in.users) {
        if (u.kind != Request::Turn || u.replySize <= 0)
            continue;
        bool owes = false;
        for (const Request &r : *in.requests)
            owes = owes
                || (r.kind == Request::Turn && r.user == u.id && r.owed(in.now) && r.replyFrom <= in.rxAt + head);
        if (owes)
            continue;
        const SerialFrame::Match m = SerialFrame::at(*in.rx, head, u.replySize - 1);
        if (m.kind == SerialFrame::Match::Part)
            *part = true;
        else if (m.kind == SerialFrame::Match::Whole && m.checked)
            return u.replySize;
    }
    return 0;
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
        // A page's reply of a known size, or any other frame up to its first end byte whose check
        // holds: a page's reply whose request is gone.
        bool mayBeFrame = !heads.waiting.isEmpty() || heads.spokenComing;
        for (const SerialUserInfo &u : *in.users) {
            if (!u.present || u.kind != Request::Turn || u.replySize < 4)
                continue;
            const SerialFrame::Match m = SerialFrame::at(rx, 0, u.replySize - 1);
            if (m.kind == SerialFrame::Match::Whole && m.checked)
                return bytesStep(Step::Drop, rx.left(u.replySize), 0);
            mayBeFrame = mayBeFrame || m.kind == SerialFrame::Match::Part;
        }
        if (heads.waiting.isEmpty() && !heads.spokenComing) {
            const SerialFrame::Match m = SerialFrame::at(rx, 0, 0, maxPageReply);
            if (m.kind == SerialFrame::Match::Whole)
                return bytesStep(Step::Drop, rx.left(m.size + 1), 0);
            mayBeFrame = mayBeFrame || m.kind == SerialFrame::Match::Part;
        }
        // The borrower reads its answer until the line is quiet for 300 ms: a page's frame may
        // hold it back far shorter than that.
        if (mayBeFrame && in.now - in.lastBytesAt < borrowHoldMs)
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
    int replySize = 0;
    const Request *first = nullptr;
    if (turn && turn->owed(in.now) && isPresent(in, turn->user)) {
        replySize = userOf(in, turn->user)->replySize;
        first = replySize > 0 ? firstOwed(in, turn) : turn;
    }
    int undecided = -1;
    for (int h = rx.indexOf(char(SerialFrame::head)); h >= 0; h = rx.indexOf(char(SerialFrame::head), h + 1)) {
        const Heads heads = lookAt(in, h);
        if (heads.size > 0) {
            // The bytes before the frame first; the frame on the next call.
            if (h > 0)
                return turnBytes(in, turn, h);
            return frameStep(in, heads.size, heads.claimants);
        }
        const QByteArray view = QByteArray::fromRawData(rx.constData() + h, n - h);
        if ((!heads.waiting.isEmpty() || heads.spokenComing) && mayHold(in, view)) {
            if (undecided < 0)
                undecided = h;
            continue;
        }
        // Another turn-taking user's late reply, told by its size and check: its user's.
        bool part = false;
        if (const Request *told = toldTurnReplyAt(in, h, turn, &part)) {
            if (h > 0)
                return turnBytes(in, turn, h);
            Step s = bytesStep(Step::Bytes, rx.left(told->replySize), told->user);
            s.answers = told->id;
            if (!isPresent(in, told->user)) {
                s.kind = Step::Drop;
                s.user = 0;
            }
            return s;
        }
        // A reply of a known size nobody is owed goes whole to nobody: a process image is never cut
        // up for the frames it seems to hold. While it may still be coming it waits, unless it
        // may be the turn's own.
        bool stalePart = false;
        if (const int size = staleTurnReplyAt(in, h, &stalePart)) {
            if (h > 0)
                return turnBytes(in, turn, h);
            return bytesStep(Step::Drop, rx.left(size), 0);
        }
        if (part && in.now - in.lastBytesAt < holdMs && !(turn && turn->inFlight(in.now) && replySize > 0)) {
            if (undecided < 0)
                undecided = h;
            continue;
        }
        if (stalePart && in.now - in.lastBytesAt < holdMs && !(first && in.rxAt + h >= first->replyFrom)) {
            if (undecided < 0)
                undecided = h;
            continue;
        }
        // The turn's reply of a known size, from a head that came after its user's oldest request
        // owed a reply went out. What it holds is never looked at for frames: while it may still
        // be coming here, it waits; a head where none is whole begins none.
        if (undecided < 0 && replySize > 0 && in.rxAt + h >= first->replyFrom) {
            const int size = sizedReplyAt(rx, h, replySize);
            const bool coming = size == 0 && SerialFrame::at(rx, h, replySize - 1).kind == SerialFrame::Match::Part
                && (turn->inFlight(in.now) || in.now - in.lastBytesAt < holdMs);
            if ((size > 0 || coming) && h > 0)
                return turnBytes(in, turn, h);
            if (coming)
                return Step();
            if (size > 0) {
                Step s = bytesStep(Step::Bytes, rx.left(size), turn->user);
                s.answers = first->id;
                return s;
            }
        }
    }
    // Bytes that can no longer begin a frame a user takes are decided now; a frame still coming
    // keeps the bytes from its head on.
    int decided = undecided < 0 ? n : undecided;
    if (decided == 0 && n > 4 * maxFrameBytes)
        decided = 1;
    if (decided == 0)
        return Step();
    return turnBytes(in, turn, decided);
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
