#ifndef SERIALREQUEST_H
#define SERIALREQUEST_H

#include <QByteArray>
#include <QString>

// How many leading payload bytes of a request of command its replies carry back (a channel, a
// port, a port and a row): what a reply names of the request it answers.
using NamedBytes = int (*)(int command);

// What a reply of a user whose replies name nothing looks like: its size from its head 0xA5
// through its end byte 0x5A (0: not known), whether a 16-bit check sits before the end byte,
// and the bytes every reply begins with.
struct SerialReplyShape
{
    int size = 0;
    // Checked replies (an I/O image): one of the whole size whose check fails is still its
    // module's (its page refuses it), and one of another size ending at an end byte whose check
    // holds is a module whose image is not the one its page lists.
    bool checked = true;
    QByteArray head = QByteArray(1, char(0xA5));

    bool operator==(const SerialReplyShape &o) const
    {
        return size == o.size && checked == o.checked && head == o.head;
    }
    bool operator!=(const SerialReplyShape &o) const { return !(*this == o); }
};

// One write of a page, a monitor, a scan or a download on a coupler's serial line, from the
// moment it is handed to the line until its fate is known:
//   queued -> sent -> answered | expired
//   queued -> withdrawn (its user let go before it went out, or a newer one stands in for it)
//   sent   -> abandoned (its user let go after it went out: its late reply is known and dropped)
//   queued or sent -> failed (the port gone, taken or closed)
// An expired request may have been contested: a reply came within its wait that may have been
// an earlier request's, so its fate is unknown. A request that went out stays owed its reply for
// lateMs, until a reply settles it (see SerialMatch).
//
// The lease of a scan or a download is a request too: it goes once no page reply can still
// come, and nothing of the pages goes while it is queued or active. The borrower's own writes
// go only while it is active.
struct SerialRequest
{
    enum State { Queued, Sent, Answered, Expired, Withdrawn, Abandoned, Failed };
    // What its user is: framed (plug frames that say what they answer), turn-taking (replies
    // that name nothing), streaming (no reply awaited), a borrower's write, or the lease itself.
    enum Kind { Framed, Turn, Stream, Borrow, Lease };

    // How long after it went out a reply is still known for its own.
    static constexpr int lateMs = 3000;
    // How long a reply of no known size runs on after its last bytes.
    static constexpr int quietMs = 100;

    quint64 id = 0;
    quint64 user = 0;
    Kind kind = Turn;
    QByteArray bytes;
    State state = Queued;
    int waitMs = 0;
    qint64 queuedAt = 0;
    qint64 sentAt = -1;
    // Its place among the requests that went out on the line.
    quint64 sentOrder = 0;
    // Where its reply may begin among all the bytes the line received: what had come before it
    // went out is none of it.
    qint64 replyFrom = 0;
    // When it was answered, or its fate otherwise known.
    qint64 endedAt = -1;
    // A reply was counted as its own, or was taken for a later request of its user: none of its
    // own can come. A plug frame answers every identical request before it but is counted as the
    // oldest one's own only: the replies to the others may still come, and are theirs.
    bool settled = false;
    // Turn-taking, reply of no known size: when its reply last got bytes (-1: not begun).
    qint64 replyLastAt = -1;

    // What the reply to a plug frame request names of it: its type, its command and the first
    // payload bytes the reply carries back from it (a channel, a port, a port and a row).
    bool keyed = false;
    quint8 type = 0;
    quint8 command = 0;
    QByteArray named;
    // A reply came within its wait that may have been an earlier request's of its key but other
    // bytes: should no reply of its own follow, its fate is unknown.
    bool contested = false;

    // Turn-taking: what its reply looks like, as its user said when it asked.
    SerialReplyShape shape;
    // Borrower: its answer so far, bounded; whether it ends with "end", has begun, has ended.
    QByteArray reply;
    bool endMarked = false;
    bool answerBegun = false;
    bool answerEnded = false;

    // Withdrawn or failed: why.
    QString reason;

    qint64 deadline() const { return sentAt + waitMs; }
    bool isPending() const { return state == Queued || state == Sent; }
    bool isPage() const { return kind == Framed || kind == Turn || kind == Stream; }

    // Awaited: gone out and unanswered within its wait (its user may have let go meanwhile).
    bool inFlight(qint64 now) const { return (state == Sent || state == Abandoned) && now < deadline(); }
    // A reply of its own may still come.
    bool owed(qint64 now) const
    {
        return (kind == Framed || kind == Turn) && sentAt >= 0 && !settled && state != Withdrawn && state != Failed
            && now < sentAt + lateMs;
    }
    // Its reply of no known size has begun and its bytes keep coming.
    bool runsOn(qint64 now) const { return replyLastAt >= 0 && now - replyLastAt < quietMs; }
    // A turn-taking request holds the line from when it went out until its reply is taken (one of
    // no known size until it has been quiet a while) or the late time is over.
    bool holdsTurn(qint64 now) const
    {
        return kind == Turn && sentAt >= 0 && state != Failed && (runsOn(now) || owed(now));
    }
    // Whether it lets the turn-taking request o go out now: a reply is only ever its own user's.
    // Its own user asks again once it is answered or its wait is over (its module answers its
    // requests in order). Another user's goes at once when their replies are told apart by their
    // shapes; else it waits for its reply (one of no known size until it has run out) or the
    // late time.
    bool letsGo(const SerialRequest &o, qint64 now) const
    {
        if (!holdsTurn(now))
            return true;
        if (user == o.user)
            return settled || now >= deadline();
        return !runsOn(now) && shape.size > 0 && shape != o.shape;
    }
    // Their replies read alike: the same plug frame key.
    bool sameKey(const SerialRequest &o) const
    {
        return kind == Framed && o.kind == Framed && keyed && o.keyed && type == o.type && command == o.command
            && named == o.named;
    }
    // Whether a plug frame (head first, without its end byte) names this request as what it
    // answers.
    bool namedBy(const QByteArray &frame) const;
    // A framed request of the same key but other bytes is still awaited: the two replies could
    // not be told apart, so o waits until this one is settled or its wait is over.
    bool holdsBack(const SerialRequest &o, qint64 now) const
    {
        return sameKey(o) && bytes != o.bytes && !settled && inFlight(now);
    }
    // A reply of its own may still come: a scan or a download waits for it.
    bool keepsTheLine(qint64 now) const { return owed(now) || inFlight(now) || holdsTurn(now); }

    // Reads the key from a request as it goes on the wire (behind its prefix byte); null
    // namedBytes: its replies carry back its first payload byte.
    void readKey(NamedBytes namedBytes);
};

#endif
