#ifndef LINESTORY_H
#define LINESTORY_H

#include "serialmatch.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

// A seeded story of a coupler's serial line: the pages on it, the requests they send and when,
// and what the coupler's modules send, byte by byte with the instant each came, read by the line
// in reads cut anywhere. The modules answer from what they were asked alone, as a real coupler
// does, each in the order it was asked: some answers lost, late, sent twice, cut short, stalled
// in the middle or with a byte changed; weights and curve samples sent unasked; the line adds lone
// heads, tails of frames and noise. The story knows what every piece of the stream is: a reply of
// which module to which request, sent unasked, or nobody's. It never holds bytes that could be
// read as a reply nobody sent: no stray head begins a frame whose check holds, nor a whole reply
// of an unchecked shape.
struct StoryPiece
{
    enum Role {
        // A whole plug frame: the reply to request, or sent unasked (weights, a frame that names
        // nothing asked).
        Frame,
        // A whole reply of a turn-taking user's shape (user): the reply to request, or sent
        // unasked (curve samples, the copy of a reply).
        Reply,
        // A module's log text: loose bytes.
        Text,
        // No whole reply anybody knows: lone heads, cut frames, tails, noise, a reply cut short,
        // with a byte changed, or of a size its page does not know.
        Junk,
    };
    Role role = Junk;
    QByteArray bytes;
    // Where its first byte is among all the bytes the line received.
    qint64 offset = 0;
    QString what;
    // A frame: its type and the sub-module that sent it.
    quint8 type = 0;
    quint64 subModule = 0;
    // A reply: the user whose shape it has.
    quint64 user = 0;
    // The request it is the reply to (0: none); a copy is that reply sent again.
    quint64 request = 0;
    bool copy = false;
    // Weights sent unasked: they read as the reply to a poll of these bytes.
    QByteArray readsLike;
    // Its bytes stopped in the middle for longer than a frame is waited for.
    bool stalled = false;
};

struct StoryEvent
{
    enum Kind { Read, Send, Join, LetGo };
    Kind kind = Read;
    qint64 at = 0;
    // Read: the bytes.
    QByteArray bytes;
    // Send: the request as its user handed it (id, user, bytes, wait).
    SerialRequest request;
    // Join, LetGo: the user.
    quint64 user = 0;
};

struct LineStory
{
    unsigned seed = 0;
    // The users as the story begins (present: joined then).
    QVector<SerialUserInfo> users;
    // In order: what happened at the same instant happened in this order.
    QVector<StoryEvent> events;
    // The stream, piece by piece.
    QList<StoryPiece> pieces;
    qint64 rxAt = 1000;
    // When it begins (times are shown after it), and when every wait and late time is over.
    qint64 start = 0;
    qint64 end = 0;
    QString describe() const;
};

LineStory lineStory(unsigned seed);

// The story run through the matcher as the line runs it (MatchRun), judged against what each piece
// is, never against the matcher.
struct StoryVerdict
{
    // Empty when every piece reached exactly its users (a frame its sub-module's pages that claim
    // it, a reply the user of its shape) as soon as the time rules let it, nobody's went to
    // nobody, and every request answered was answered by a piece that may answer it. Where bytes
    // could not be told apart the only other outcome allowed is one a user sees: a reply its page
    // refuses, a request said unanswered or of unknown fate.
    QString fault;
    // Plug frames handed to their pages.
    int frames = 0;
};

StoryVerdict judgeStory(const LineStory &story);

#endif
