#ifndef SERIALREQUEST_H
#define SERIALREQUEST_H

#include <QByteArray>
#include <QString>

// One write of a page, a monitor, a scan or a download on a coupler's serial line, from the
// moment it is handed to the line until its fate is known:
//   queued -> sent -> answered | expired
//   queued -> withdrawn (its user let go before it went out, a newer one stands in for it, or
//             it could not go out within its wait and the late time after it)
//   sent   -> abandoned (its user let go after it went out: its late reply is known and dropped)
//   queued or sent -> failed (the port gone, taken or closed)
// A request that went out stays owed its reply for lateMs, until a reply is taken for it or for
// a later request that reads the same.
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
    // A reply was taken for it, or for a later request that reads the same: none of its own can
    // come.
    bool settled = false;
    // A reply that reads like its own was taken for an older request after it went out: its own
    // may have been that one (the older one's lost), so it no longer keeps its words from going
    // out again.
    bool passed = false;
    // A turn-taking reply of no known size has begun and the line has not been quiet since: the
    // rest of it may still be coming.
    bool replyRunsOn = false;

    // What the reply to a plug frame request reads back: its type, command and first payload
    // byte (a channel or port, where its user's replies echo it).
    bool keyed = false;
    bool echoed = true;
    quint8 type = 0;
    quint8 command = 0;
    int selector = -1;

    // Turn-taking and borrower requests: the reply so far, bounded. Turn-taking: the size of its
    // whole reply when its user knows it (0: not known).
    QByteArray reply;
    int replySize = 0;
    // Borrower: its answer ends with "end", has begun, has ended.
    bool endMarked = false;
    bool answerBegun = false;
    bool answerEnded = false;

    // Withdrawn or failed: why.
    QString reason;

    qint64 deadline() const { return sentAt + waitMs; }
    bool isPending() const { return state == Queued || state == Sent; }
    bool isPage() const { return kind == Framed || kind == Turn || kind == Stream; }

    // Gone out within the late time: a reply of its words may still be its own.
    bool recent(qint64 now) const { return sentAt >= 0 && now < sentAt + lateMs; }
    // Awaited: gone out and unanswered within its wait (its user may have let go meanwhile).
    bool inFlight(qint64 now) const { return (state == Sent || state == Abandoned) && now < deadline(); }
    // A reply of its own may still come.
    bool owed(qint64 now) const
    {
        return (kind == Framed || kind == Turn) && sentAt >= 0 && !settled && state != Answered
            && state != Withdrawn && now < sentAt + lateMs;
    }
    // Their replies read alike: the same plug frame key, or both turn-taking (their replies name
    // nothing).
    bool sameKey(const SerialRequest &o) const
    {
        if (kind == Turn || o.kind == Turn)
            return kind == o.kind;
        return kind == Framed && o.kind == Framed && keyed && o.keyed && type == o.type && command == o.command
            && (!echoed || !o.echoed || selector == o.selector);
    }
    // Its late reply can be told from any other by its size and check alone.
    bool lateReplyTold() const { return kind == Turn && replySize > 0; }
    // It keeps o from going out: a request whose reply reads like o's is awaited, or another
    // user's is still owed one that could not be told from o's (neither is told by size and
    // check), or its reply is still coming.
    bool holdsKeyOf(const SerialRequest &o, qint64 now) const
    {
        const bool untold = owed(now) && !lateReplyTold() && !o.lateReplyTold();
        return id != o.id && sameKey(o) && ((inFlight(now) && !passed) || (user != o.user && (untold || replyRunsOn)));
    }
    // A reply of its own may still come: a scan or a download waits for it. A module's answer to
    // a later request says nothing of this one's: modules may answer out of order.
    bool keepsTheLine(qint64 now) const { return owed(now) || inFlight(now); }
    // A page's request that waited for the line past its wait and the late time after it.
    bool waitedTooLong(qint64 now) const
    {
        return isPage() && state == Queued && now - queuedAt >= waitMs + lateMs;
    }

    // Reads the key from a request as it goes on the wire (behind its prefix byte).
    void readKey();
};

#endif
