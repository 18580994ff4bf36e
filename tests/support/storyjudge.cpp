#include "linestory.h"

#include "matchrun.h"
#include "serialframe.h"

#include <QMap>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <limits>

namespace {

QString hex(const QByteArray &bytes, int most = 40)
{
    QString shown = QString(bytes.left(most).toHex(' '));
    if (bytes.size() > most)
        shown += QStringLiteral(" ... (%1 bytes)").arg(bytes.size());
    return shown;
}

// The matcher's hand-outs judged against what each piece is.
class Judge
{
public:
    explicit Judge(const LineStory &story);
    StoryVerdict verdict();

private:
    struct Fate
    {
        qint64 firstAt = 0;
        qint64 lastAt = 0;
        // By when the time rules let nothing hold it any longer.
        qint64 dueBy = 0;
        qint64 consumedAt = -1;
        qint64 handedAt = -1;
        // Some of its bytes went in a reply its page refuses that began in bytes before it.
        bool blobbed = false;
    };
    struct Sent
    {
        SerialRequest request;
        qint64 at = 0;
        // Where the next byte read after it went out is.
        qint64 offset = 0;
        int order = 0;
    };

    void settleDues();
    void judgeNew();
    void judge(const MatchRun::Handout &h);
    void fail(const QString &what);
    int pieceAt(qint64 offset) const;
    const SerialUserInfo *storyUser(quint64 id) const;
    // A turn-taking user whose replies have a known shape.
    bool shaped(quint64 user) const;
    bool presentAt(quint64 user, qint64 t) const;
    bool steady(quint64 user, qint64 from, qint64 to) const;
    quint64 subModuleOf(quint64 user) const;
    // The pages of p's sub-module and type that claim it, joined now (t < 0) or at t.
    QList<quint64> claimers(const StoryPiece &p, qint64 t = -1) const;
    bool names(const StoryPiece &p, const Sent &q) const;
    QByteArray standsFor(const StoryPiece &p) const;
    QSet<quint64> mayAnswer(const StoryPiece &p) const;
    bool refuses(const SerialUserInfo &u, const QByteArray &bytes) const;
    qint64 turnHold(const Fate &f) const;
    bool mustReach(int index) const;
    bool copyMayReach(int index, qint64 at) const;
    void checkAnswers(const MatchRun::Handout &h, const QSet<quint64> &allowed, const std::function<QString()> &what);
    QString describe() const;

    const LineStory &m_story;
    MatchRun m_run;
    QVector<Fate> m_fates;
    QMap<quint64, Sent> m_sent;
    QList<quint64> m_sentOrder;
    struct Change
    {
        qint64 at;
        quint64 user;
        bool present;
    };
    QList<Change> m_changes;
    QMap<quint64, bool> m_present;
    QMap<quint64, qint64> m_answeredAt;
    QMap<quint64, qint64> m_refusedAt;
    int m_judged = 0;
    int m_frames = 0;
    QStringList m_faults;
};

Judge::Judge(const LineStory &story)
    : m_story(story)
    , m_run(story.users, QVector<SerialRequest>(), story.rxAt)
{
    for (const SerialUserInfo &u : story.users)
        m_present.insert(u.id, u.present);
    QVector<qint64> readAt;
    qint64 offset = story.rxAt;
    for (const StoryEvent &e : story.events) {
        switch (e.kind) {
        case StoryEvent::Read:
            for (int i = 0; i < e.bytes.size(); ++i)
                readAt << e.at;
            offset += e.bytes.size();
            break;
        case StoryEvent::Send: {
            Sent s;
            s.request = e.request;
            s.at = e.at;
            s.offset = offset;
            s.order = m_sentOrder.size();
            m_sent.insert(e.request.id, s);
            m_sentOrder << e.request.id;
            break;
        }
        case StoryEvent::Join:
        case StoryEvent::LetGo:
            m_changes << Change { e.at, e.user, e.kind == StoryEvent::Join };
            break;
        }
    }
    m_fates.resize(story.pieces.size());
    for (int i = 0; i < story.pieces.size(); ++i) {
        const StoryPiece &p = story.pieces.at(i);
        m_fates[i].firstAt = readAt.value(int(p.offset - story.rxAt));
        m_fates[i].lastAt = readAt.value(int(p.offset - story.rxAt + p.bytes.size() - 1));
    }
}

// By when the time rules let nothing hold each piece any longer, in the order they came: what
// follows a piece waits for it. A piece whose first bytes went in a reply its page refused is
// read like bytes that are no whole reply from there on.
void Judge::settleDues()
{
    qint64 before = std::numeric_limits<qint64>::min();
    for (int i = 0; i < m_story.pieces.size(); ++i) {
        const StoryPiece &p = m_story.pieces.at(i);
        Fate &f = m_fates[i];
        qint64 due = qMax(before, f.lastAt);
        const bool head = p.bytes.contains(char(SerialFrame::head));
        // Bytes that are no whole reply: a head among them holds what follows it for its hold,
        // and while a turn-taking reply it may begin is within its wait.
        if ((p.role == StoryPiece::Junk || p.stalled || f.blobbed) && head) {
            due = qMax(due, qMax(f.lastAt + SerialMatch::holdMs, turnHold(f)));
            // And as the turn's reply of another size: while the turn is within its wait (the
            // user's latest poll, gone out since), as long as a poll of that user gone out before
            // these bytes came is owed its reply.
            qint64 owedUntil = 0;
            for (const Sent &s : qAsConst(m_sent)) {
                if (shaped(s.request.user) && s.at <= f.lastAt)
                    owedUntil = qMax(owedUntil, s.at + SerialRequest::lateMs);
            }
            for (bool longer = true; longer;) {
                longer = false;
                for (const Sent &s : qAsConst(m_sent)) {
                    const qint64 deadline = s.at + s.request.waitMs;
                    if (shaped(s.request.user) && s.at <= due && due < deadline && due < owedUntil) {
                        due = deadline;
                        longer = true;
                    }
                }
            }
        }
        // A whole reply sent unasked: while a reply of an owed shape may still come behind its
        // head, it waits.
        if (p.role == StoryPiece::Reply && !p.request)
            due = qMax(due, turnHold(f));
        f.dueBy = due;
        before = f.dueBy;
    }
}

qint64 Judge::turnHold(const Fate &f) const
{
    qint64 until = 0;
    for (const Sent &s : m_sent) {
        if (!shaped(s.request.user) || s.at > f.lastAt || s.at + SerialRequest::lateMs <= f.firstAt)
            continue;
        until = qMax(until, qMax(s.at + s.request.waitMs, f.firstAt + SerialMatch::holdMs));
    }
    return until;
}

const SerialUserInfo *Judge::storyUser(quint64 id) const
{
    for (const SerialUserInfo &u : m_story.users) {
        if (u.id == id)
            return &u;
    }
    return nullptr;
}

bool Judge::shaped(quint64 user) const
{
    const SerialUserInfo *u = storyUser(user);
    return u && u->kind == SerialRequest::Turn && u->shape.size > 0;
}

bool Judge::presentAt(quint64 user, qint64 t) const
{
    const SerialUserInfo *u = storyUser(user);
    bool present = u && u->present;
    for (const Change &c : m_changes) {
        if (c.user == user && c.at <= t)
            present = c.present;
    }
    return present;
}

// Present, and neither joined nor let go, from from to to.
bool Judge::steady(quint64 user, qint64 from, qint64 to) const
{
    for (const Change &c : m_changes) {
        if (c.user == user && c.at >= from && c.at <= to)
            return false;
    }
    return presentAt(user, to);
}

quint64 Judge::subModuleOf(quint64 user) const
{
    const SerialUserInfo *u = storyUser(user);
    return u ? u->subModule : 0;
}

int Judge::pieceAt(qint64 offset) const
{
    int low = 0;
    int high = m_story.pieces.size() - 1;
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (m_story.pieces.at(mid).offset <= offset)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

// The pages a plug frame belongs to: those of its sub-module and type joined at t that claim it.
QList<quint64> Judge::claimers(const StoryPiece &p, qint64 t) const
{
    QList<quint64> ids;
    const QByteArray frame = p.bytes.left(p.bytes.size() - 1);
    for (const SerialUserInfo &u : m_story.users) {
        if (u.kind == SerialRequest::Framed && u.frameType == p.type && u.subModule == p.subModule && u.claim
            && (t < 0 ? m_present.value(u.id) : presentAt(u.id, t)) && u.claim(frame) == frame.size())
            ids << u.id;
    }
    return ids;
}

// The request's reply would name what p names: its type, command and the bytes its page's
// replies carry back.
bool Judge::names(const StoryPiece &p, const Sent &q) const
{
    const QByteArray &r = q.request.bytes;
    const SerialUserInfo *u = storyUser(q.request.user);
    if (!u || u->kind != SerialRequest::Framed || r.size() < 9 || p.bytes.size() < 9)
        return false;
    const int named = u->namedBytesOf(quint8(r.at(3)));
    return r.mid(2, 2) == p.bytes.mid(1, 2) && r.mid(8, named) == p.bytes.mid(7, named);
}

QByteArray Judge::standsFor(const StoryPiece &p) const
{
    return p.request ? m_sent.value(p.request).request.bytes : p.readsLike;
}

// The requests a piece may answer: for a plug frame, those of exactly the bytes it is the reply
// to (or, unasked, reads like) to its sub-module, gone out before its first byte came; for a
// turn-taking reply, the request it answers, an older one of its user (a module answers in
// order) or one of its user in exactly its request's bytes (replies to identical requests are
// interchangeable), gone out before it began.
QSet<quint64> Judge::mayAnswer(const StoryPiece &p) const
{
    QSet<quint64> ids;
    if (p.role == StoryPiece::Frame) {
        const QByteArray bytes = standsFor(p);
        if (bytes.isEmpty())
            return ids;
        for (const Sent &s : m_sent) {
            if (s.request.bytes == bytes && subModuleOf(s.request.user) == p.subModule && s.offset <= p.offset)
                ids.insert(s.request.id);
        }
    } else if (p.role == StoryPiece::Reply && p.request) {
        // Once a reply its page refused was counted as one of its user's, the count is off by
        // one: the user saw that.
        const Sent own = m_sent.value(p.request);
        const bool shifted = m_refusedAt.contains(own.request.user);
        for (const Sent &s : m_sent) {
            if (s.request.user == own.request.user
                && (s.order <= own.order || shifted || s.request.bytes == own.request.bytes) && s.offset <= p.offset)
                ids.insert(s.request.id);
        }
    }
    return ids;
}

// What a turn-taking user's page refuses: bytes of another size or head, or whose check fails.
bool Judge::refuses(const SerialUserInfo &u, const QByteArray &bytes) const
{
    const int size = u.shape.size;
    return bytes.size() != size || !bytes.startsWith(u.shape.head) || quint8(bytes.at(size - 1)) != SerialFrame::end
        || (u.shape.checked && !SerialFrame::checks(bytes.constData(), size - 1));
}

void Judge::fail(const QString &what)
{
    if (m_faults.size() < 6)
        m_faults << what;
}

// A request answered within its wait is what its page is told: only a piece that may be its
// reply may answer it. (One whose wait is over is told nothing more; that a late reply settled it
// shows in where later replies go.)
void Judge::checkAnswers(const MatchRun::Handout &h, const QSet<quint64> &allowed, const std::function<QString()> &what)
{
    for (quint64 id : h.answered) {
        if (!allowed.contains(id))
            fail(QStringLiteral("at %1 request %2 answered by %3, which cannot be its reply")
                     .arg(h.at - m_story.start)
                     .arg(id)
                     .arg(what()));
    }
    for (quint64 id : h.answered)
        m_answeredAt.insert(id, h.at);
}

void Judge::judge(const MatchRun::Handout &h)
{
    using Step = SerialMatch::Step;
    const Step &step = h.step;
    const qint64 to = h.from + step.take;
    const int first = pieceAt(h.from);
    const int last = pieceAt(to - 1);
    for (int i = first; i <= last; ++i) {
        const StoryPiece &p = m_story.pieces.at(i);
        if (p.offset + p.bytes.size() <= to && m_fates[i].consumedAt < 0)
            m_fates[i].consumedAt = h.at;
    }
    const StoryPiece &p = m_story.pieces.at(first);
    const bool exact = first == last && h.from == p.offset && step.take == p.bytes.size();
    const auto bytes
        = [&h, &step] { return QStringLiteral("the bytes at %1 (%2)").arg(h.from).arg(hex(step.bytes, 16)); };
    const auto piece = [first, &p] { return QStringLiteral("piece %1 (%2)").arg(first).arg(p.what); };
    switch (step.kind) {
    case Step::Frame: {
        if (!exact || p.role != StoryPiece::Frame) {
            fail(QStringLiteral("at %1 %2 handed out as a frame to %3, but no module sent them as one")
                     .arg(h.at - m_story.start)
                     .arg(bytes())
                     .arg(step.takers.value(0)));
            return;
        }
        QList<quint64> takers = step.takers;
        QList<quint64> owners = claimers(p);
        std::sort(takers.begin(), takers.end());
        std::sort(owners.begin(), owners.end());
        if (takers != owners) {
            QStringList t;
            QStringList o;
            for (quint64 id : qAsConst(takers))
                t << QString::number(id);
            for (quint64 id : qAsConst(owners))
                o << QString::number(id);
            fail(QStringLiteral("at %1 %2 handed to users {%3}, its pages are {%4}")
                     .arg(h.at - m_story.start)
                     .arg(piece(), t.join(','), o.join(',')));
        }
        m_fates[first].handedAt = h.at;
        ++m_frames;
        checkAnswers(h, mayAnswer(p), piece);
        return;
    }
    case Step::Bytes: {
        if (step.user == 0) {
            if (!step.answers.isEmpty())
                checkAnswers(h, QSet<quint64>(), bytes);
            return;
        }
        const SerialUserInfo *u = storyUser(step.user);
        if (u && u->kind == SerialRequest::Turn && u->shape.size > 0) {
            if (exact && p.role == StoryPiece::Reply && p.user == u->id) {
                if (p.copy && !copyMayReach(first, h.at))
                    fail(QStringLiteral("at %1 %2 handed to user %3, which awaits no more replies")
                             .arg(h.at - m_story.start)
                             .arg(piece())
                             .arg(u->id));
                m_fates[first].handedAt = h.at;
                checkAnswers(h, mayAnswer(p), piece);
                return;
            }
            // A reply its page refuses, begun in bytes that are no whole reply: the user sees it.
            const bool whole
                = h.from == p.offset && (p.role == StoryPiece::Frame || p.role == StoryPiece::Reply) && !p.stalled;
            if (!whole && refuses(*u, step.bytes)) {
                for (int i = first + 1; i <= last; ++i)
                    m_fates[i].blobbed = true;
                if (!m_refusedAt.contains(u->id))
                    m_refusedAt.insert(u->id, h.at);
                QSet<quint64> own;
                for (const Sent &s : m_sent) {
                    if (s.request.user == u->id && s.offset <= h.from)
                        own.insert(s.request.id);
                }
                checkAnswers(h, own, bytes);
                return;
            }
        }
        fail(QStringLiteral("at %1 %2 handed to user %3, none of its replies (they begin in %4)")
                 .arg(h.at - m_story.start)
                 .arg(bytes())
                 .arg(step.user)
                 .arg(piece()));
        return;
    }
    case Step::Drop: {
        if (exact && (p.role == StoryPiece::Frame || p.role == StoryPiece::Reply)) {
            checkAnswers(h, mayAnswer(p), piece);
            return;
        }
        // Bytes that begin as no whole reply and run into one: only a reply of a turn-taking
        // user's size whose check fails (its user let go), as a page of that user would refuse it.
        bool intoReplies = false;
        for (int i = first + 1; i <= last; ++i)
            intoReplies = intoReplies || m_story.pieces.at(i).role != StoryPiece::Junk;
        if (intoReplies) {
            bool refused = false;
            for (const SerialUserInfo &u : m_story.users)
                refused = refused
                    || (u.kind == SerialRequest::Turn && u.shape.size > 0 && u.shape.checked && !m_present.value(u.id)
                        && step.bytes.size() == u.shape.size && refuses(u, step.bytes)
                        && step.bytes.startsWith(u.shape.head) && quint8(step.bytes.back()) == SerialFrame::end);
            const bool whole
                = h.from == p.offset && (p.role == StoryPiece::Frame || p.role == StoryPiece::Reply) && !p.stalled;
            if (!refused || whole) {
                fail(QStringLiteral("at %1 %2 dropped, with what comes after %3")
                         .arg(h.at - m_story.start)
                         .arg(bytes(), piece()));
                return;
            }
            for (int i = first + 1; i <= last; ++i)
                m_fates[i].blobbed = true;
        }
        // Bytes no page takes may close the requests of users that let go.
        QSet<quint64> gone;
        for (const Sent &s : m_sent) {
            if (!m_present.value(s.request.user) && s.offset <= h.from)
                gone.insert(s.request.id);
        }
        checkAnswers(h, gone, bytes);
        return;
    }
    case Step::Wait:
        return;
    }
}

void Judge::judgeNew()
{
    const QList<MatchRun::Handout> &all = m_run.handouts();
    for (; m_judged < all.size(); ++m_judged)
        judge(all.at(m_judged));
}

// The piece must reach its users, whole and as soon as the time rules let it: a whole frame its
// sub-module's pages claim, a reply of a user's shape to a request of that user or unasked to a
// user that takes it. Unless bytes before it could not be told from a reply its page then
// refused, its users came or went meanwhile, or an older request its reply names differs from
// the one it answers (its fate is then unknown, or it was a sub-module's that let go).
bool Judge::mustReach(int index) const
{
    const StoryPiece &p = m_story.pieces.at(index);
    const Fate &f = m_fates.at(index);
    if (p.stalled || f.blobbed || (p.role == StoryPiece::Reply && p.copy))
        return false;
    if (p.role == StoryPiece::Frame) {
        for (const SerialUserInfo &u : m_story.users) {
            for (const Change &c : m_changes) {
                if (c.user == u.id && u.kind == SerialRequest::Framed && u.frameType == p.type && c.at >= f.firstAt
                    && c.at <= f.dueBy)
                    return false;
            }
        }
        if (claimers(p, f.dueBy).isEmpty())
            return false;
        const QByteArray bytes = standsFor(p);
        for (const Sent &s : m_sent) {
            if (s.offset <= p.offset && names(p, s)
                && (s.request.bytes != bytes || subModuleOf(s.request.user) != p.subModule))
                return false;
        }
        return true;
    }
    if (p.role == StoryPiece::Reply) {
        if (!steady(p.user, f.firstAt, f.dueBy))
            return false;
        // A reply its page refused came first: it may have been counted as this one's.
        if (p.request && m_refusedAt.contains(p.user) && m_refusedAt.value(p.user) <= f.dueBy)
            return false;
        return true;
    }
    return false;
}

// A reply sent again reads as the reply to a request of its user only while one gone out before it
// began still has no whole reply of its own, or once a reply its page refused was counted as one.
bool Judge::copyMayReach(int index, qint64 at) const
{
    const StoryPiece &c = m_story.pieces.at(index);
    if (m_refusedAt.contains(c.user) && m_refusedAt.value(c.user) <= at)
        return true;
    for (const Sent &s : m_sent) {
        if (s.request.user != c.user || s.offset > c.offset)
            continue;
        bool came = false;
        for (int j = 0; j < index && !came; ++j) {
            const StoryPiece &q = m_story.pieces.at(j);
            came = q.request == s.request.id && q.role == StoryPiece::Reply && !q.copy && !q.stalled
                && !m_fates.at(j).blobbed;
        }
        if (!came)
            return true;
    }
    return false;
}

StoryVerdict Judge::verdict()
{
    for (const StoryEvent &e : m_story.events) {
        m_run.advance(e.at);
        judgeNew();
        switch (e.kind) {
        case StoryEvent::Read:
            m_run.feed(e.bytes, e.at);
            break;
        case StoryEvent::Send:
            m_run.send(e.request, e.at);
            break;
        case StoryEvent::Join:
            m_present.insert(e.user, true);
            m_run.join(e.user, e.at);
            break;
        case StoryEvent::LetGo:
            m_present.insert(e.user, false);
            m_run.letGo(e.user, e.at);
            break;
        }
        judgeNew();
    }
    m_run.advance(m_story.end);
    m_run.wake(m_story.end);
    judgeNew();
    if (!m_run.fault().isEmpty())
        fail(m_run.fault());
    if (!m_run.outcome().held.isEmpty())
        fail(QStringLiteral("still held once every wait is over: %1").arg(hex(m_run.outcome().held)));
    settleDues();

    for (int i = 0; i < m_story.pieces.size(); ++i) {
        const StoryPiece &p = m_story.pieces.at(i);
        const Fate &f = m_fates.at(i);
        if (f.consumedAt > f.dueBy)
            fail(QStringLiteral("piece %1 (%2) held until %3, past %4 when the time rules let it go")
                     .arg(i)
                     .arg(p.what)
                     .arg(f.consumedAt - m_story.start)
                     .arg(f.dueBy - m_story.start));
        if (mustReach(i) && (f.handedAt < 0 || f.handedAt > f.dueBy))
            fail(QStringLiteral("piece %1 (%2) %3 its users by %4")
                     .arg(i)
                     .arg(p.what)
                     .arg(f.handedAt < 0 ? QStringLiteral("never reached")
                                         : QStringLiteral("reached at %1, late for").arg(f.handedAt - m_story.start))
                     .arg(f.dueBy - m_story.start));
    }

    // Every request its reply answers, as that reply reaches its page within the request's wait.
    for (int i = 0; i < m_story.pieces.size(); ++i) {
        const StoryPiece &p = m_story.pieces.at(i);
        if (!p.request || p.copy || !m_sent.contains(p.request) || !mustReach(i))
            continue;
        const Sent &own = m_sent[p.request];
        const Fate &f = m_fates.at(i);
        if (own.offset > p.offset || f.dueBy >= own.at + own.request.waitMs
            || !steady(own.request.user, own.at, f.dueBy))
            continue;
        bool unsure = false;
        if (p.role == StoryPiece::Reply) {
            // After a reply of the user that never came whole, each reply may be counted as the
            // one asked before it.
            for (const Sent &s : m_sent) {
                if (s.request.user != p.user || s.order >= own.order)
                    continue;
                bool came = false;
                for (int j = 0; j < i; ++j) {
                    const StoryPiece &q = m_story.pieces.at(j);
                    came = came
                        || (q.request == s.request.id && q.role == StoryPiece::Reply && !q.copy && !q.stalled
                            && !m_fates.at(j).blobbed);
                }
                unsure = unsure || !came;
            }
        }
        if (unsure)
            continue;
        if (!m_answeredAt.contains(p.request) || m_answeredAt.value(p.request) > f.dueBy)
            fail(QStringLiteral("request %1 not answered by %2, its reply (piece %3, %4)")
                     .arg(p.request)
                     .arg(f.dueBy - m_story.start)
                     .arg(i)
                     .arg(p.what));
    }

    StoryVerdict v;
    v.frames = m_frames;
    if (!m_faults.isEmpty())
        v.fault = m_faults.join('\n') + QStringLiteral("\n") + describe();
    return v;
}

QString Judge::describe() const
{
    QStringList lines;
    lines << m_story.describe();
    lines << QStringLiteral("when each piece was due, taken, handed to its users:");
    for (int i = 0; i < m_fates.size(); ++i) {
        const Fate &f = m_fates.at(i);
        lines << QStringLiteral("  piece %1: came %2..%3 due %4 taken %5 handed %6%7")
                     .arg(i)
                     .arg(f.firstAt - m_story.start)
                     .arg(f.lastAt - m_story.start)
                     .arg(f.dueBy - m_story.start)
                     .arg(f.consumedAt < 0 ? -1 : f.consumedAt - m_story.start)
                     .arg(f.handedAt < 0 ? -1 : f.handedAt - m_story.start)
                     .arg(f.blobbed ? QStringLiteral(" (in a refused reply)") : QString());
    }
    lines << QStringLiteral("steps:");
    for (const MatchRun::Handout &h : m_run.handouts()) {
        QStringList takers;
        for (quint64 id : h.step.takers)
            takers << QString::number(id);
        QStringList answers;
        for (quint64 id : h.step.answers)
            answers << QString::number(id);
        static const char *const kinds[] = { "wait", "frame", "bytes", "drop" };
        lines << QStringLiteral("  at %1 from %2 %3 of %4 to %5 answers {%6}: %7")
                     .arg(h.at - m_story.start)
                     .arg(h.from)
                     .arg(QLatin1String(kinds[h.step.kind]))
                     .arg(h.step.take)
                     .arg(h.step.kind == SerialMatch::Step::Frame ? takers.join(',') : QString::number(h.step.user))
                     .arg(answers.join(','))
                     .arg(hex(h.step.bytes, 24));
    }
    return lines.join('\n');
}

} // namespace

StoryVerdict judgeStory(const LineStory &story)
{
    Judge judge(story);
    return judge.verdict();
}
