#ifndef UPLOADREPLYCUTTER_H
#define UPLOADREPLYCUTTER_H

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QString>
#include <QVector>

// Judges what a module sends in answer to a configuration block upload, from the bytes alone: a
// network joins and cuts the module's writes anywhere, so where a read ends tells nothing.
//
// What a module sends:
// - the "SIZE" reply: it holds "SIZE" and the total in its bytes 4 to 7 (big-endian), ends at its
//   first "end" from byte 8 on, then a run of CR, LF, zero or space bytes; 256 bytes at most;
// - data replies, each at least one data byte and then the trailer: 4 bytes holding "end", the
//   same on every reply; their data adds up to the total;
// - perhaps one reply beyond the total: 1 to total data bytes and the trailer. A module that sends
//   one holds its trailer nowhere but at its reply ends.
// A reading cuts the bytes received so far by these rules; it is whole when nothing of it is
// missing, and open when more may follow.
//
// The rule: the block is taken as soon as every reading gives it and none is short of the total,
// since nothing still to come can change it then. Otherwise, once the stream has ended (a reply
// wait of silence, or the link closed), the block every whole reading gives is taken; the upload
// fails when the bytes admit two blocks, none, or no total. Bytes no reading fits fail at once,
// and so do bytes that would take more than a bounded amount of work to judge.
class UploadReplyCutter
{
public:
    enum State { Waiting, Taken, Failed };

    explicit UploadReplyCutter(qint64 maxSize);

    // Adds bytes and judges everything received so far.
    State feed(const QByteArray &bytes);
    // Nothing more comes: judges the bytes as the whole stream.
    State finish();

    State state() const { return m_state; }
    QByteArray block() const { return m_state == Taken ? m_block : QByteArray(); }
    // The total the "SIZE" reply announces; -1 before it is known or when it holds none.
    qint64 total() const { return m_total; }
    const QByteArray &received() const { return m_s; }
    // Why the upload failed, or what it still waits for.
    QString why() const { return m_why; }

private:
    struct Blocks;
    // A 4-byte window holding "end" after the "SIZE" reply, and where each copy of it ends.
    struct Trailer
    {
        QByteArray bytes;
        QVector<int> ends;
    };

    void evaluate(bool complete);
    bool readSize();
    bool shortReadingFits(const QVector<Trailer> &trailers);
    void collect(bool complete, const QVector<Trailer> &trailers, Blocks &found);
    void collectCut(const Trailer &t, bool complete, Blocks &found);
    void collectBeyond(const Trailer &t, bool complete, Blocks &found);
    // The windows holding "end" after the "SIZE" reply, each with where its copies end.
    QVector<Trailer> trailers();
    int lastStart() const;
    void fail(const QString &why);

    qint64 m_maxSize;
    QByteArray m_s;
    State m_state = Waiting;
    QString m_why;
    QByteArray m_block;
    int m_sizeEnd = -1;
    qint64 m_total = -1;
    int m_runEnd = -1;
    // Where "end" stands after the "SIZE" reply, and how far the bytes were searched for it.
    QVector<int> m_markers;
    int m_markerScan = 0;
    QVector<Trailer> m_trailers;
    QHash<quint32, int> m_trailerIndex;
    int m_windowScan = 0;
    qint64 m_budget = 0;
};

// The wait of an upload around the cutter: reads, polls and the clock go in, a result comes out.
// Times are milliseconds since the request went out. The same code serves the network and the
// tests. Bytes are judged at each poll; a reply wait without bytes, or the link closing, ends the
// stream; no upload outlasts a reply wait per data byte (two more for the "SIZE" reply and the
// silence), nor 15 s.
class UploadWait
{
public:
    // Silence that ends the stream: the command channel's reply wait.
    static constexpr int replyWaitMs = 1220;
    static constexpr int longestMs = 15000;

    explicit UploadWait(qint64 maxSize);

    void read(const QByteArray &bytes, qint64 nowMs);
    // A poll; true once the result is known.
    bool tick(qint64 nowMs);
    // The module closed the link: nothing more comes.
    void closed(qint64 nowMs);

    bool settled() const { return m_settledAt >= 0; }
    qint64 settledAt() const { return m_settledAt; }
    // 1 with the block taken, -1 otherwise; meaningful once settled.
    int result() const { return settled() && !m_timedOut && m_cutter.state() == UploadReplyCutter::Taken ? 1 : -1; }
    QByteArray block() const { return result() == 1 ? m_cutter.block() : QByteArray(); }
    const UploadReplyCutter &cutter() const { return m_cutter; }
    QString why() const;
    qint64 limitMs() const;
    bool timedOut() const { return m_timedOut; }

private:
    void judge();

    UploadReplyCutter m_cutter;
    QByteArrayList m_pending;
    int m_pendingSize = 0;
    qint64 m_lastRead = 0;
    qint64 m_settledAt = -1;
    bool m_timedOut = false;
};

#endif
