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
    // Framed: the plug frame type it speaks, the frames it takes, and what its replies name of
    // its requests (null: the first payload byte).
    quint8 frameType = 0;
    FrameClaim claim = nullptr;
    NamedBytes namedBytes = nullptr;
    // Framed: the sub-module it speaks for, and its name as the user sees it. A plug frame names
    // no slot, so a coupler cannot address two sub-modules of one type apart.
    quint64 subModule = 0;
    QString subModuleName;
    // Turn-taking: what its replies look like, and whether a whole one reaches it unasked (a
    // window that listens for what its module sends by itself).
    SerialReplyShape shape;
    bool takesUnasked = false;

    int namedBytesOf(int command) const { return namedBytes ? namedBytes(command) : 1; }
};

// Where the bytes at the front of what a coupler's serial line received go. A pure function of
// the bytes, the users, a snapshot of the requests and the time: the line calls it until it says
// to wait, and applies each step to its requests.
//
// Terms. A head is the byte 0xA5, an end byte 0x5A. A plug frame type is spoken while a joined
// user speaks it, or while a request asked in it is still owed a reply (its page may have let go
// with the reply on its way). A request is owed a reply from when it went out until a reply
// settles it or its late time (lateMs) is over, and a reply answers only a request that went out
// before the reply's first byte came: what had come before is none of its answer. The turn is the
// latest turn-taking request that holds the line (SerialRequest::holdsTurn).
//
// The readings. At the front, bytes that are not a head are loose up to the next head. At a head
// these readings are tried in order. A reading is whole, still coming, or ruled out by the bytes
// in or by time (Holding, below); the first that is not ruled out decides: whole, it takes its
// bytes; still coming, the bytes wait. A later reading is tried only once every earlier one is
// ruled out, which the readings rely on: reading 6 would take the first part of a whole reply of
// the turn's own size were reading 3 not tried first and held while that reply may still come.
//  1. A plug frame of a spoken type: its size as its type's joined users claim it (by its length
//     field where none does), its end byte there and its check right. It goes to every joined
//     user of its type that claims it, whether or not a request in its words is owed. Claimed by
//     nobody, or answering a request of a sub-module that let go (the line now serving another of
//     its kind), it is dropped.
//  2. A plug frame of a type nobody speaks, by its length field: dropped. Its type byte and its
//     length field agree with its size, as a process image's first bytes (its size) do not.
//  3. The reply of a turn-taking user owed one, beyond doubt by its shape: a whole reply of its
//     size whose check holds (or, not checked, that begins with its head bytes). The shortest
//     shape of all owed is tried first, so a whole reply is never held for a longer one still
//     coming (the turn's user's first where two are alike).
//  4. A whole reply, told by its shape, of a turn-taking user owed none: it goes to that user when
//     it takes its replies unasked, and is dropped otherwise (a reply sent twice or later than the
//     late time). It never goes to a user of another shape.
//  5. The turn's checked reply of its whole size whose check fails (its page refuses it).
//  6. The turn's checked reply of another size than its own, up to the first end byte whose check
//     holds, at most maxPageReply bytes: a module that sends less than its page's image, or more
//     (its sub-modules are not those the page lists). A whole reply of the turn's shape or a
//     whole plug frame at a later head within it rules it out: a stray head holds back nothing
//     that is whole behind it.
// With every reading ruled out the head is a loose byte. Loose bytes are the turn's when its
// reply is of no known size: it begins with the first bytes after its request went out and runs
// on while its bytes keep coming within quietMs. Otherwise they go to the streaming users who
// listen, or with none are a sign of life (no reply) to the framed users and to the user whose
// turn it is. A turn-taking user only ever gets its own reply.
//
// What a reply answers. A plug frame names its type, its command and the first payload bytes its
// request carried (NamedBytes). Of the requests owed a reply that it names and that went out
// before it began, it is counted as the oldest one's own (a module answers in order, so one reply
// is owed per request) and answers every one of exactly the oldest one's bytes to the same
// sub-module: replies to identical requests are interchangeable. A request it names of other
// bytes that is still within its wait is contested: the reply may have been its own. A turn-taking user's whole reply
// is counted as its oldest request's of that shape owed one (a module answers in order; a later shape: the image was
// resized, the replies before it lost), and its older requests can no longer be answered; it answers as well every
// other request of its user of exactly those bytes and that shape owed one that went out before it began, whose own
// replies may still come (replies to identical requests are interchangeable). Two requests whose replies cannot be
// told apart are never in flight together (SerialRequest::holdsBack, SerialRequest::letsGo).
//
// Holding. Only these rules of time rule out a reading still coming:
//  - a plug frame (1, 2), a lone head and an unasked reply (4) hold the bytes from their head on
//    for holdMs after the head came;
//  - a turn-taking user's reply of its shape (3) holds them as long, or while a request of its
//    user and shape is within its wait;
//  - the turn's reply of another size (6) holds them as long, or while the turn is within its
//    wait;
//  - a reply of no known size runs on while its bytes keep coming within quietMs;
//  - while a scan or a download holds the line, a page's reply in front of its answer holds it
//    while bytes keep coming within borrowHoldMs.
// Past them a reading is ruled out: a stray head holds back what follows it only as long as that.
// While a scan or a download holds the line, a whole frame (told by SerialFrame) at the front
// before its answer has begun, after an answer marked by "end" has ended, or anywhere in an
// answer without such a mark, is a page's; every other byte is the borrower's answer.
//
// The property: at one instant (the same now, and the last bytes arriving then), the hand-outs
// are the same however the bytes were cut into reads: the same bytes go to the same users and
// the same requests are answered. A step is taken only when no byte still to come could change
// it: every reading it passes over is ruled out by the bytes already in, and the reading it takes
// is whole. Only time rules out a reading still coming (a wait ending between two reads), and
// then the rules above say which.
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
    // The requests these bytes answer, those none of whose own replies can come any more (the
    // one they are counted to, a turn's older ones), and those whose fate they make unknown (What
    // a reply answers, above).
    QList<quint64> answers;
    QList<quint64> settles;
    QList<quint64> contests;
    // Borrower: its answer begins or ends with these bytes.
    bool answerBegins = false;
    bool answerEnds = false;
};

Step next(const Input &in);

// What a step does to the requests: those it answers within their wait are answered, those it
// settles settled, those it contests marked; a reply of no known size
// runs on while its bytes keep coming; a borrower's answer grows. The ids of the requests within
// their wait it answered.
QList<quint64> apply(QVector<SerialRequest> &requests, const Step &step, qint64 now, quint64 borrower);

// The turn-taking request that holds the line (null: none).
const SerialRequest *turnOf(const QVector<SerialRequest> &requests, qint64 now);

// A borrower's answer in what it read on a port it had to itself: the rule above, the read being
// over (a frame's first bytes wait for nothing more); the page replies in it go to nobody.
QByteArray borrowerAnswer(const QByteArray &read, bool endMarked);

} // namespace SerialMatch

#endif
