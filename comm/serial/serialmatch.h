#ifndef SERIALMATCH_H
#define SERIALMATCH_H

#include "serialrequest.h"

#include <QByteArray>
#include <QList>
#include <QVector>
#include <functional>

// Tells from the first bytes of a plug frame (from its head 0xA5 on) whether the frame is one its
// user takes: the whole frame's size from head to check sum, 0 while too few bytes are in to
// tell, -1 when it is none of the user's.
using FrameClaim = std::function<int(const QByteArray &frameSoFar)>;

// What the line knows of one of its users when it decides where bytes go.
struct SerialUserInfo
{
    quint64 id = 0;
    SerialRequest::Kind kind = SerialRequest::Turn;
    // Still joined; requests of a user that let go are kept only to know their late replies.
    bool present = true;
    // Framed: the plug frames it takes; whether a reply echoes its request's first payload byte
    // (a channel or port) where the frame's first payload byte is.
    FrameClaim claim;
    bool selectorEchoed = true;
    // Turn-taking: the size of a whole reply from its head 0xA5 on (0: not known), and whether
    // the reply so far is whole.
    std::function<int()> replySize;
    std::function<bool(const QByteArray &replySoFar)> replyEnd;
    // The size its replies had when it let go: its late replies are still known for what they are.
    int lastReplySize = 0;
};

// Where the bytes at the front of what a coupler's serial line received go. A pure function of
// the bytes, the requests and the time: the line calls it until it says to wait, and applies
// each step to its requests.
//
// The rule:
// - A whole plug frame (head, a type a user takes, the size its claim gives, a right check, the
//   end byte) is compared with the requests that read it back (type, command, and the channel or
//   port where its user's replies echo it), awaited or within lateMs of going out:
//   * none: the one user that takes such frames gets it; several: nobody does, and they are told;
//   * all of one user: that user gets it, as the answer of its oldest awaited request, or else as
//     the late answer of its oldest expired one (nobody gets it when that user has let go);
//   * of several users: nobody gets it, the oldest expired request among them is used up by it
//     (a module answers in order: a late answer comes before the answers to what was asked
//     after it, so each expiry costs at most that one value), and the joined users among them
//     are told when they are two or more.
//   A frame the same as a reply taken within doubleGapMs (a repeat) goes where that reply went.
// - A frame a user takes, or of a type the program speaks, may still be coming: its bytes wait
//   while more bytes keep coming within holdMs (borrowHoldMs while a borrower waits behind them),
//   or while a user that takes it has a request of that type within its wait and settleMs.
// - A frame of a type the program speaks that nobody takes is dropped.
// - The reply of a turn-taking user whose size is known (an I/O monitor reply) is its user's
//   from its head on, whatever it holds; its bytes are never taken for a frame. Whole (by its
//   size and check) it is known for its user's also past that user's turn, and dropped when that
//   user has let go.
// - While a scan or a download holds the line, a whole frame (told by SerialFrame) at the front
//   before its answer has begun, after an answer marked by "end" has ended, or anywhere in an
//   answer without such a mark, is a page's; every other byte is the borrower's answer.
// - Other bytes are the turn's whose request holds the line, else of the last turn's user,
//   else everybody's who listens (and a sign of life to the framed users).
namespace SerialMatch {

// How long the first bytes of a frame wait for the rest when nothing of that type is awaited,
// and while a scan or a download waits for its answer behind them.
constexpr int holdMs = 500;
constexpr int borrowHoldMs = 100;
// Quiet after a reply that did not come in time, before another turn-taking user's request goes
// out; and how long past its wait a request is still owed its reply, so that another user's
// request that reads the same waits.
constexpr int settleMs = 1000;
// How long after a request went out a reply is still taken for its late answer.
constexpr int lateMs = 3000;
// How long after an answer a repeat of it may come.
constexpr int doubleGapMs = 100;
// Plug frames longer than this are nobody's.
constexpr int maxFrameBytes = 1024;
// The longest page reply looked for in a borrower's answer.
constexpr int maxPageReply = 4096;

struct Input
{
    const QByteArray *rx = nullptr;
    qint64 now = 0;
    // When the last of rx came: bytes that may become a frame wait while more keep coming.
    qint64 lastBytesAt = 0;
    const QVector<SerialUserInfo> *users = nullptr;
    const QVector<SerialRequest> *requests = nullptr;
    // Whose turn was last: bytes after it go on to its user.
    quint64 lastTurnUser = 0;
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
        // A frame that could be several users' replies: given to nobody, the users in told told.
        Undecided,
    };
    Kind kind = Wait;
    // Bytes taken off the front (a frame's end byte too).
    int take = 0;
    QByteArray bytes;
    quint64 user = 0;
    // The request these bytes answer (0: none), and the expired or abandoned one whose late
    // answer they are.
    quint64 answers = 0;
    quint64 uses = 0;
    // Bytes of a reply of known size: bytes of it still to come after these (-1: no such reply).
    int replyLeft = -1;
    // Borrower: its answer begins or ends with these bytes.
    bool answerBegins = false;
    bool answerEnds = false;
    QList<quint64> told;
};

Step next(const Input &in);

// A borrower's answer in what it read on a port it had to itself: the rule above, the read being
// over (a frame's first bytes wait for nothing more); the page replies in it go to nobody.
QByteArray borrowerAnswer(const QByteArray &read, bool endMarked);

// What a reply to the request read back by a plug frame says: type, command, first payload byte.
bool frameKey(const QByteArray &frame, quint8 *type, quint8 *command, int *selector);

} // namespace SerialMatch

#endif
