#ifndef SERIALMATCH_H
#define SERIALMATCH_H

#include "serialrequest.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

// Tells from the first bytes of a plug frame (from its head 0xA5 on) whether the frame is one its
// user takes: the whole frame's size from head to check sum, 0 while too few bytes are in to
// tell, -1 when it is none of the user's. A codec's pure function: the line calls it with bytes
// alone.
using FrameClaim = int (*)(const QByteArray &frameSoFar);

// What the line knows of one of its users when it decides where bytes go: values only.
struct SerialUserInfo
{
    quint64 id = 0;
    SerialRequest::Kind kind = SerialRequest::Turn;
    // Still joined; requests of a user that let go are kept only to know their late replies.
    bool present = true;
    // Framed: the plug frame type it speaks, the frames it takes, and whether a reply echoes its
    // request's first payload byte (a channel or a port) where the frame's first payload byte is.
    quint8 frameType = 0;
    FrameClaim claim = nullptr;
    bool selectorEchoed = true;
    // Framed: the sub-module it speaks for, and its name as the user sees it. A plug frame names
    // no slot, so a coupler cannot address two sub-modules of one type apart.
    quint64 subModule = 0;
    QString subModuleName;
    // Turn-taking: what its replies look like, and whether a whole one reaches it unasked (a
    // window that listens for what its module sends by itself).
    SerialReplyShape shape;
    bool takesUnasked = false;
};

// Where the bytes at the front of what a coupler's serial line received go. A pure function of
// the bytes, the users, a snapshot of the requests and the time: the line calls it until it says
// to wait, and applies each step to its requests.
//
// The rule. At the front, bytes that are not a head 0xA5 are loose up to the next head. At a
// head these readings are tried in order; the first that is not ruled out decides, once it is
// whole (or, still coming, holds the bytes while it may):
//  1. A plug frame of a type a joined user speaks, or that a request still owed a reply asked
//     in: its size as its type's users claim it (by its length field where none does), its end
//     byte there and its check right. It goes to every user of its type that claims it, whether
//     or not a request in its words is owed, and answers the oldest request owed in its words (a
//     module answers in order); where that request is another sub-module's (one that let go,
//     the line now serving another of its kind), the frame is that one's answer and is dropped.
//     Claimed by nobody, it is dropped.
//  2. A plug frame of a type nobody on the line speaks, by its length field: dropped. Its type
//     byte and its length field agree with its size, as a process image's first bytes (its
//     size) do not.
//  3. The reply of a turn-taking user owed one, beyond doubt by its shape: from a head that came
//     after the request it answers went out, a whole reply of its size whose check holds (or,
//     not checked, that begins with its head bytes). The shortest shape of all owed is tried
//     first, so a whole reply is never held for a longer one still coming (the turn's user's
//     first where two are alike). It answers its user's oldest request of that shape still owed
//     one: a module answers in order (a later shape: the image was resized, the replies before
//     it lost).
//  4. A whole reply, told by its shape, of a turn-taking user owed none: it goes to a user that
//     takes its replies unasked, and is dropped otherwise (a reply sent twice or later than the
//     late time).
//  5. The turn's checked reply of its whole size whose check fails (its page refuses it); the
//     turn: the latest turn-taking request that holds the line (see holdsTurn).
//  6. The turn's checked reply shorter than its size, up to the first end byte whose check
//     holds (a module that sends less than its whole image).
// With every reading ruled out the head is a loose byte. Loose bytes are the turn's when its
// reply is of no known size: it begins with the first bytes after its request went out and runs
// on while its bytes keep coming within quietMs. Otherwise they go to the streaming users who
// listen, or with none are a sign of life (no reply) to the framed users and to the user whose
// turn it is. A turn-taking user only ever gets its own reply.
// While a scan or a download holds the line, a whole frame (told by SerialFrame) at the front
// before its answer has begun, after an answer marked by "end" has ended, or anywhere in an
// answer without such a mark, is a page's; every other byte is the borrower's answer.
//
// Holding: a reading still coming holds the bytes from its head on for holdMs after the head
// came; a plug frame also while a request of its type is within its wait, and a turn-taking
// user's reply while its request is; a page reply in front of a borrower's answer while bytes keep
// coming within borrowHoldMs. Past that it is ruled out: a stray head holds back what follows it
// only as long as that.
//
// The property: at one instant (the same now, and the last bytes arriving then), the hand-outs
// are the same however the bytes were cut into reads: the same bytes go to the same users and
// the same requests are answered. A step is taken only when no byte still to come could change
// it: every reading it passes over is ruled out by the bytes already in, and the reading it takes
// is whole. Only time rules out a reading still coming (a wait ending between two reads), and
// then the rule above says which.
namespace SerialMatch {

// How long the first bytes of a reading wait for the rest once nothing more comes, and while a
// scan or a download waits for its answer behind them.
constexpr int holdMs = 500;
constexpr int borrowHoldMs = 100;
constexpr int quietMs = SerialRequest::quietMs;
constexpr int lateMs = SerialRequest::lateMs;
// The shortest checked reply: head, two size bytes, check, end.
constexpr int shortestCheckedReply = 6;
// Plug frames longer than this are nobody's.
constexpr int maxFrameBytes = 1024;
// The longest page reply looked for in a borrower's answer.
constexpr int maxPageReply = 4096;

struct Input
{
    const QByteArray *rx = nullptr;
    // Where rx begins among all the bytes the line received.
    qint64 rxAt = 0;
    qint64 now = 0;
    // When the last of rx came, and when its first byte came (-1: with the last).
    qint64 lastBytesAt = 0;
    qint64 frontAt = -1;
    const QVector<SerialUserInfo> *users = nullptr;
    const QVector<SerialRequest> *requests = nullptr;
};

struct Step
{
    enum Kind {
        // Nothing can be told yet.
        Wait,
        // A whole frame (without its end byte) for the users in takers.
        Frame,
        // Bytes for user: a turn's reply, a borrower's answer; user 0: loose bytes.
        Bytes,
        // Taken and given to nobody.
        Drop,
    };
    Kind kind = Wait;
    // Bytes taken off the front (a frame's end byte too).
    int take = 0;
    QByteArray bytes;
    quint64 user = 0;
    QList<quint64> takers;
    // The request these bytes answer (0: none).
    quint64 answers = 0;
    // Borrower: its answer begins or ends with these bytes.
    bool answerBegins = false;
    bool answerEnds = false;
};

Step next(const Input &in);

// What a step does to the requests: the request it answers is settled, and so is what its module
// can no longer answer (a module answers in order); a reply of no known size runs on while its
// bytes keep coming; a borrower's answer grows. The id of an awaited request it answered, or 0.
quint64 apply(QVector<SerialRequest> &requests, const Step &step, qint64 now, quint64 borrower);

// The turn-taking request that holds the line (null: none).
const SerialRequest *turnOf(const QVector<SerialRequest> &requests, qint64 now);

// A borrower's answer in what it read on a port it had to itself: the rule above, the read being
// over (a frame's first bytes wait for nothing more); the page replies in it go to nobody.
QByteArray borrowerAnswer(const QByteArray &read, bool endMarked);

} // namespace SerialMatch

#endif
