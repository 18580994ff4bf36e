#ifndef SERIALREQUEST_H
#define SERIALREQUEST_H

#include <QByteArray>
#include <QString>

// One write of a page, a monitor, a scan or a download on a coupler's serial line, from the
// moment it is handed to the line until its fate is known:
//   queued -> sent -> answered | expired
//   queued -> withdrawn (its user let go before it went out, or a newer one stands in for it)
//   sent   -> abandoned (its user let go after it went out: its reply is still told and dropped)
//   queued or sent -> failed (the port gone, taken or closed)
// A queued request that could not go out within its wait ends expired too, when its own user's
// unanswered request kept it back, and withdrawn when another user's kept it back past the
// line's queue limit. Expired and abandoned
// requests are kept for lateMs after they went out, so that their late replies are known for
// what they are.
struct SerialRequest
{
    enum State { Queued, Sent, Answered, Expired, Withdrawn, Abandoned, Failed };
    // What its user is: framed (plug frames that say what they answer), turn-taking (replies
    // that name nothing hold the line), streaming (no reply awaited), or the borrower (a scan or
    // a download lent the port).
    enum Kind { Framed, Turn, Stream, Borrow };

    quint64 id = 0;
    quint64 user = 0;
    Kind kind = Turn;
    QByteArray bytes;
    State state = Queued;
    int waitMs = 0;
    qint64 queuedAt = 0;
    qint64 sentAt = -1;
    // When its answer came, or its late answer was taken.
    qint64 endedAt = -1;
    // A late answer to it was taken (an expired or abandoned request is used once).
    bool used = false;
    // Framed: the reply that answered it or was taken for its late answer, and the user it went
    // to (0: nobody), so a repeat of that reply goes the same way.
    quint64 repeatTo = 0;

    // What a plug frame request's reply reads back: type, command and the first payload byte.
    bool keyed = false;
    quint8 type = 0;
    quint8 command = 0;
    int selector = -1;

    // Turn-taking and borrower requests: the reply so far, bounded; a reply of known size still
    // to come (0: none begun). Framed requests: the reply taken for theirs.
    QByteArray reply;
    int replyLeft = 0;
    // Borrower: its answer ends with "end", has begun, has ended.
    bool endMarked = false;
    bool answerBegun = false;
    bool answerEnded = false;

    // Failed: the port and why.
    QString reason;

    qint64 deadline() const { return sentAt + waitMs; }
    bool isPending() const { return state == Queued || state == Sent; }
    // Reads the key from a request as it goes on the wire (behind its prefix byte).
    void readKey();
};

#endif
