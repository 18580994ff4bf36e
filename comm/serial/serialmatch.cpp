#include "serialmatch.h"

#include "serialframe.h"

#include <algorithm>
#include <functional>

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

    // What a reading decides at the front: ruled out (the next is tried), the bytes wait for it, or
    // it takes them.
    struct Verdict
    {
        enum Kind { RuledOut, Holds, Takes };
        Kind kind = RuledOut;
        Step step;

        static Verdict ruledOut() { return Verdict(); }
        static Verdict holds()
        {
            Verdict v;
            v.kind = Holds;
            return v;
        }
        static Verdict takes(const Step &step)
        {
            Verdict v;
            v.kind = Takes;
            v.step = step;
            return v;
        }
        // Whole, it takes; still coming, it holds while hold says so.
        static Verdict of(const Reading &reading, bool hold, const std::function<Step(int)> &take)
        {
            if (reading.kind == Reading::Whole)
                return takes(take(reading.size));
            if (reading.kind == Reading::Part && hold)
                return holds();
            return ruledOut();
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

    // The bytes at the front came less than holdMs ago: a reading of them may still become whole.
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

    bool startsWith(const QByteArray &rx, const QByteArray &head)
    {
        const int n = qMin(rx.size(), head.size());
        return QByteArray::fromRawData(rx.constData(), n) == QByteArray::fromRawData(head.constData(), n);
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

    // A plug frame at the front, of a spoken type or (!spokenTypes) of a type nobody speaks. takers:
    // the joined users of its type that claim it.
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

    bool sameSubModule(const Input &in, const Request &a, const Request &b)
    {
        const SerialUserInfo *ua = userOf(in, a.user);
        const SerialUserInfo *ub = userOf(in, b.user);
        return ua && ub ? ua->subModule == ub->subModule : a.user == b.user;
    }

    // A whole plug frame of size (without its end byte) that takers take. Of the requests owed a
    // reply that it names and that went out before it began, it is counted as the oldest one's own,
    // answers every other of exactly its bytes to the same sub-module, and contests those of other
    // bytes still within their wait.
    Step frameStep(const Input &in, int size, const QList<quint64> &takers)
    {
        Step s;
        s.take = size + 1;
        s.bytes = in.rx->left(size);
        QList<const Request *> named;
        for (const Request &r : *in.requests) {
            if (r.kind == Request::Framed && r.owed(in.now) && r.replyFrom <= in.rxAt && r.namedBy(s.bytes))
                named << &r;
        }
        std::sort(
            named.begin(), named.end(), [](const Request *a, const Request *b) { return a->sentOrder < b->sentOrder; });
        const Request *oldest = named.isEmpty() ? nullptr : named.first();
        if (oldest)
            s.settles << oldest->id;
        for (const Request *r : qAsConst(named)) {
            if (r->bytes == oldest->bytes && sameSubModule(in, *r, *oldest))
                s.answers << r->id;
            else if (r->bytes != oldest->bytes && r->inFlight(in.now))
                s.contests << r->id;
        }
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

    // Bytes for the user of request, or dropped when it let go: they are counted as request's reply,
    // and its user's older requests can no longer be answered (its module answers in order). They
    // answer as well its user's other requests of exactly its bytes and shape owed one that went out
    // before them (replies to identical requests are interchangeable).
    Step turnStep(const Input &in, const Request &request, int size)
    {
        const bool present = isPresent(in, request.user);
        Step s = bytesStep(present ? Step::Bytes : Step::Drop, in.rx->left(size), present ? request.user : 0);
        s.answers << request.id;
        s.settles << request.id;
        for (const Request &r : *in.requests) {
            if (r.kind != Request::Turn || r.user != request.user || r.sentAt < 0 || r.id == request.id)
                continue;
            if (r.sentOrder < request.sentOrder && !r.settled)
                s.settles << r.id;
            else if (r.bytes == request.bytes && r.shape == request.shape && r.owed(in.now) && r.replyFrom <= in.rxAt)
                s.answers << r.id;
        }
        return s;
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

    // A checked reply of shape's whole size whose check fails.
    Reading damagedReply(const QByteArray &rx, const SerialReplyShape &shape)
    {
        if (!shape.checked || shape.size < 4 || rx.size() < shape.size || !startsWith(rx, shape.head)
            || quint8(rx.at(shape.size - 1)) != SerialFrame::end)
            return Reading::none();
        return Reading::whole(shape.size);
    }

    // A whole frame at a head at from: a reply of shape, or a plug frame by its length field.
    bool wholeFrameAt(const QByteArray &rx, int from, const SerialReplyShape &shape)
    {
        const QByteArray rest = QByteArray::fromRawData(rx.constData() + from, rx.size() - from);
        if (shapedReply(rest, shape).kind == Reading::Whole)
            return true;
        if (rest.size() < 2 || !SerialFrame::isPlugType(quint8(rest.at(1))))
            return false;
        const qint64 size = SerialFrame::sizeFromLength(rest);
        return size >= 9 && size < rest.size() && quint8(rest.at(int(size))) == SerialFrame::end
            && SerialFrame::checks(rest.constData(), int(size));
    }

    // A checked reply of another size than shape's: up to the first end byte whose check holds. It
    // is ruled out by a whole reply of shape or a whole plug frame at a later head within it: a stray
    // head never holds back the frames behind it.
    Reading otherSizeReply(const QByteArray &rx, const SerialReplyShape &shape)
    {
        if (!shape.checked || shape.size <= 0 || !startsWith(rx, shape.head))
            return Reading::none();
        const SerialFrame::Match m = SerialFrame::at(rx, 0, 0, maxPageReply - 1, shortestCheckedReply - 1);
        if (m.kind == SerialFrame::Match::None)
            return Reading::none();
        const int within = m.kind == SerialFrame::Match::Whole ? m.size + 1 : rx.size();
        for (int h = rx.indexOf(char(SerialFrame::head), 1); h > 0 && h < within;
             h = rx.indexOf(char(SerialFrame::head), h + 1)) {
            if (wholeFrameAt(QByteArray::fromRawData(rx.constData(), within), h, shape))
                return Reading::none();
        }
        return m.kind == SerialFrame::Match::Whole ? Reading::whole(m.size + 1) : Reading::part();
    }

    // The requests of user still owed a reply that may begin at the front, oldest first.
    QList<const Request *> owedOf(const Input &in, quint64 user)
    {
        QList<const Request *> owed;
        for (const Request &r : *in.requests) {
            if (r.kind == Request::Turn && r.user == user && r.owed(in.now) && r.replyFrom <= in.rxAt)
                owed << &r;
        }
        std::sort(
            owed.begin(), owed.end(), [](const Request *a, const Request *b) { return a->sentOrder < b->sentOrder; });
        return owed;
    }

    // The shapes of requests, shortest first (in the order asked where two are as long), each with
    // its oldest request.
    QList<const Request *> byShape(const QList<const Request *> &requests)
    {
        QList<const Request *> first;
        for (const Request *r : requests) {
            bool seen = false;
            for (const Request *f : qAsConst(first))
                seen = seen || f->shape == r->shape;
            if (!seen)
                first << r;
        }
        std::stable_sort(first.begin(), first.end(),
            [](const Request *a, const Request *b) { return a->shape.size < b->shape.size; });
        return first;
    }

    // The front as the readings see it.
    struct Front
    {
        const Input &in;
        const QByteArray &rx;
        // The turn, and its user's oldest request owed a reply that may begin here.
        const Request *turn;
        const Request *own;
        // A reply of no known size that has begun and runs on.
        const Request *running;

        explicit Front(const Input &input)
            : in(input)
            , rx(*input.rx)
            , turn(turnOf(*input.requests, input.now))
            , own(nullptr)
            , running(nullptr)
        {
            const QList<const Request *> owned = turn ? owedOf(in, turn->user) : QList<const Request *>();
            own = owned.isEmpty() ? nullptr : owned.first();
            for (const Request &r : *in.requests) {
                if (r.kind == Request::Turn && r.runsOn(in.now) && (!running || r.sentOrder > running->sentOrder))
                    running = &r;
            }
        }
    };

    // Loose bytes from the front up to the next head after it, or to where a turn-taking request's
    // reply may begin (it went out there): the same bytes make the same pieces however they came.
    // They are the turn's reply when its size is not known, the running reply's while it runs on,
    // and nobody's otherwise.
    Step loose(const Front &f)
    {
        int end = f.rx.indexOf(char(SerialFrame::head), 1);
        if (end < 0)
            end = f.rx.size();
        for (const Request &r : *f.in.requests) {
            if (r.kind == Request::Turn && r.owed(f.in.now) && r.replyFrom > f.in.rxAt && r.replyFrom - f.in.rxAt < end)
                end = int(r.replyFrom - f.in.rxAt);
        }
        if (f.own && f.own->shape.size <= 0 && !f.running)
            return turnStep(f.in, *f.own, end);
        Step s = bytesStep(Step::Bytes, f.rx.left(end), 0);
        if (f.running) {
            s.user = isPresent(f.in, f.running->user) ? f.running->user : 0;
            s.kind = s.user ? Step::Bytes : Step::Drop;
        }
        return s;
    }

    // 1. A plug frame of a spoken type.
    Verdict spokenFrame(const Front &f)
    {
        QList<quint64> takers;
        const Reading frame = plugFrame(f.in, true, &takers);
        return Verdict::of(frame, stillComing(f.in), [&](int size) { return frameStep(f.in, size - 1, takers); });
    }

    // 2. A plug frame of a type nobody speaks: nobody's.
    Verdict unspokenFrame(const Front &f)
    {
        QList<quint64> takers;
        const Reading frame = plugFrame(f.in, false, &takers);
        return Verdict::of(frame, stillComing(f.in), [&](int size) { return frameStep(f.in, size - 1, takers); });
    }

    // 3. The reply of a turn-taking user owed one, beyond doubt by its shape: every user's shapes
    // owed, the shortest first (the turn's user's first where two are alike), each answering its
    // user's oldest request of that shape.
    Verdict shapedReplyOwed(const Front &f)
    {
        struct Candidate
        {
            const Request *answer;
            bool holds;
            bool turns;
        };
        QList<Candidate> candidates;
        for (const SerialUserInfo &u : *f.in.users) {
            if (u.kind != Request::Turn)
                continue;
            const QList<const Request *> owed = owedOf(f.in, u.id);
            for (const Request *r : byShape(owed)) {
                if (r->shape.size <= 0)
                    continue;
                bool awaited = false;
                for (const Request *q : owed)
                    awaited = awaited || (q->shape == r->shape && f.in.now < q->deadline());
                candidates << Candidate { r, stillComing(f.in) || awaited, f.turn && u.id == f.turn->user };
            }
        }
        std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
            return a.answer->shape.size != b.answer->shape.size ? a.answer->shape.size < b.answer->shape.size
                                                                : a.turns && !b.turns;
        });
        for (const Candidate &c : qAsConst(candidates)) {
            const Verdict v = Verdict::of(
                shapedReply(f.rx, c.answer->shape), c.holds, [&](int size) { return turnStep(f.in, *c.answer, size); });
            if (v.kind != Verdict::RuledOut)
                return v;
        }
        return Verdict::ruledOut();
    }

    // 4. A whole reply told by its shape of a user owed none: its own when it takes its replies
    // unasked, nobody's otherwise (sent twice, or later than the late time).
    Verdict shapedReplyUnasked(const Front &f)
    {
        QList<const SerialUserInfo *> users;
        for (const SerialUserInfo &u : *f.in.users) {
            if (u.kind == Request::Turn && u.shape.size > 0)
                users << &u;
        }
        std::stable_sort(users.begin(), users.end(),
            [](const SerialUserInfo *a, const SerialUserInfo *b) { return a->shape.size < b->shape.size; });
        for (const SerialUserInfo *u : qAsConst(users)) {
            const Verdict v = Verdict::of(shapedReply(f.rx, u->shape), stillComing(f.in), [&](int size) {
                const bool takes = u->present && u->takesUnasked;
                return bytesStep(takes ? Step::Bytes : Step::Drop, f.rx.left(size), takes ? u->id : 0);
            });
            if (v.kind != Verdict::RuledOut)
                return v;
        }
        return Verdict::ruledOut();
    }

    // The turn's reply as read, tried shape by shape of what its user is owed, shortest first.
    template <class Read> Verdict turnReply(const Front &f, Read read, bool hold)
    {
        if (!f.turn)
            return Verdict::ruledOut();
        for (const Request *r : byShape(owedOf(f.in, f.turn->user))) {
            const Verdict v
                = Verdict::of(read(f.rx, r->shape), hold, [&](int size) { return turnStep(f.in, *r, size); });
            if (v.kind != Verdict::RuledOut)
                return v;
        }
        return Verdict::ruledOut();
    }

    // 5. The turn's checked reply of its whole size whose check fails: whole or nothing.
    Verdict damagedTurnReply(const Front &f)
    {
        return turnReply(f, damagedReply, false);
    }

    // 6. The turn's checked reply of another size than its own, while the turn waits for it.
    Verdict otherSizeTurnReply(const Front &f)
    {
        const bool waits = f.own && (stillComing(f.in) || f.in.now < f.turn->deadline());
        return turnReply(f, otherSizeReply, waits);
    }

    // The borrower holds the line: page replies are told apart from its answer.
    Step borrowStep(const Input &in, const Request &b)
    {
        const QByteArray &rx = *in.rx;
        const int n = rx.size();
        const bool inMarkedAnswer
            = b.endMarked && (b.answerBegun || quint8(rx.at(0)) != SerialFrame::head) && !b.answerEnded;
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

QList<quint64> apply(QVector<SerialRequest> &requests, const Step &step, qint64 now, quint64 borrower)
{
    QList<quint64> answered;
    for (Request &r : requests) {
        if (r.kind == Request::Borrow || r.kind == Request::Lease)
            continue;
        if (step.answers.contains(r.id)) {
            if (r.state == Request::Sent) {
                r.state = Request::Answered;
                answered << r.id;
            }
            r.endedAt = now;
            // A reply of no known size runs on from here while bytes keep coming.
            if (r.kind == Request::Turn && r.shape.size <= 0)
                r.replyLastAt = now;
        } else if (step.contests.contains(r.id) && r.state == Request::Sent && !r.settled) {
            r.contested = true;
        }
        if (step.settles.contains(r.id))
            r.settled = true;
    }
    if (step.answers.isEmpty() && step.user && step.user != borrower) {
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
    if (in.rx->isEmpty())
        return Step();
    if (const Request *b = borrowing(in))
        return borrowStep(in, *b);
    const Front front(in);
    if (quint8(in.rx->at(0)) != SerialFrame::head)
        return loose(front);
    using Reader = Verdict (*)(const Front &);
    static const Reader readings[]
        = { spokenFrame, unspokenFrame, shapedReplyOwed, shapedReplyUnasked, damagedTurnReply, otherSizeTurnReply };
    for (Reader read : readings) {
        const Verdict v = read(front);
        if (v.kind == Verdict::Takes)
            return v.step;
        if (v.kind == Verdict::Holds)
            return Step();
    }
    // With every reading ruled out, the head is loose; a reply of no known size begins here.
    return loose(front);
}

} // namespace SerialMatch

void SerialRequest::readKey(NamedBytes namedBytes)
{
    keyed = bytes.size() >= 4 && quint8(bytes.at(1)) == SerialFrame::head;
    if (!keyed)
        return;
    type = quint8(bytes.at(2));
    command = quint8(bytes.at(3));
    named = bytes.mid(8, namedBytes ? namedBytes(command) : 1);
}

bool SerialRequest::namedBy(const QByteArray &frame) const
{
    return keyed && frame.size() >= 7 && quint8(frame.at(1)) == type && quint8(frame.at(2)) == command
        && frame.mid(7, named.size()) == named;
}
