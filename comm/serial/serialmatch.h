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
    // Turn-taking: the size of a whole reply from its head 0xA5 on (0: not known; then its first
    // bytes answer it).
    int replySize = 0;
};

// Where the bytes at the front of what a coupler's serial line received go. A pure function of
// the bytes, the users, a snapshot of the requests and the time: the line calls it until it says
// to wait, and applies each step to its requests.
//
// The rule:
// - A whole plug frame (head, a type a user takes, the size its claim gives, a right check, the
//   end byte) answers the oldest request still owed a reply that reads like it (type, command,
//   and the channel or port where its user's replies echo it): a module answers in order. It
//   goes to that request's user, or to nobody when that user has let go. With no such request
//   owed it goes to the one user that takes such frames (a reply the module sent unasked, or
//   later than any wait), unless another sub-module asked in frames of its type within the late
//   time; two that take it, or such a sub-module: nobody, and they are told.
// - The first bytes of such a frame wait for the rest while more keep coming within holdMs, or
//   while a request of their type is owed.
// - A frame of a type the program speaks that nobody takes is dropped.
// - The reply of a turn-taking user whose size is known (an I/O monitor reply) is its user's
//   whole: its size from a head to its end byte, or less up to an end byte whose check holds,
//   whatever it holds (it is never looked at for frames). Its first bytes wait for the rest
//   while its request is awaited or more keep coming within holdMs; a head where no such reply
//   is whole begins none.
// - While a scan or a download holds the line, a whole frame (told by SerialFrame) at the front
//   before its answer has begun, after an answer marked by "end" has ended, or anywhere in an
//   answer without such a mark, is a page's; every other byte is the borrower's answer.
// - Other bytes are the turn's whose request went out last while a reply to it is owed, when its
//   replies have no known size, from a frame head on; else everybody's who listens (with none, a
//   sign of life to the framed users and to a user awaiting a reply of a known size).
namespace SerialMatch {

// How long the first bytes of a frame wait for the rest while nothing of its type is owed, and
// while a scan or a download waits for its answer behind them.
constexpr int holdMs = 500;
constexpr int borrowHoldMs = 100;
// How long the line is quiet before a reply of no known size is taken to be over.
constexpr int quietMs = 100;
constexpr int lateMs = SerialRequest::lateMs;
// The shortest reply of a known size: head, two size bytes, check, end.
constexpr int shortestSizedReply = 6;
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
    // When the last of rx came: bytes that may become a frame wait while more keep coming.
    qint64 lastBytesAt = 0;
    const QVector<SerialUserInfo> *users = nullptr;
    const QVector<SerialRequest> *requests = nullptr;
};

struct Step
{
    enum Kind {
        // Nothing can be told yet.
        Wait,
        // A whole frame (without its end byte) for user.
        Frame,
        // Bytes for user: a turn's reply, a borrower's answer; user 0: nobody asked for them.
        Bytes,
        // Taken and given to nobody.
        Drop,
        // A frame two users take: given to nobody, the users in told told.
        Undecided,
    };
    Kind kind = Wait;
    // Bytes taken off the front (a frame's end byte too).
    int take = 0;
    QByteArray bytes;
    quint64 user = 0;
    // The request these bytes answer (0: none).
    quint64 answers = 0;
    // Borrower: its answer begins or ends with these bytes.
    bool answerBegins = false;
    bool answerEnds = false;
    QList<quint64> told;
};

Step next(const Input &in);

// A borrower's answer in what it read on a port it had to itself: the rule above, the read being
// over (a frame's first bytes wait for nothing more); the page replies in it go to nobody.
QByteArray borrowerAnswer(const QByteArray &read, bool endMarked);

} // namespace SerialMatch

#endif
