#ifndef MATCHRUN_H
#define MATCHRUN_H

#include "serialmatch.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>
#include <random>

// The serial line's matcher run on its own, as the line runs it: bytes come in reads at given
// instants, after each read the matcher is asked until it waits, every step is applied to the
// requests, and requests whose wait is over expire. Requests go out, and users join and let go,
// as the line does it; the line's wakes come when it would schedule them. What each user was
// handed is recorded, and every step with its instant and where its bytes began.
class MatchRun
{
public:
    struct Handout
    {
        SerialMatch::Step step;
        qint64 at = 0;
        // Where the step's bytes began among all the bytes the line received.
        qint64 from = 0;
        // The requests it answered within their wait.
        QList<quint64> answered;
    };

    struct Outcome
    {
        // Bytes by user, loose bytes under 0, joined in the order they were handed out.
        QMap<quint64, QByteArray> bytes;
        QMap<quint64, QList<QByteArray>> frames;
        // The replies of users that know their size, each as it was handed out: a page that
        // reads such a reply takes each piece as one reply.
        QMap<quint64, QList<QByteArray>> replies;
        QByteArray dropped;
        // The requests answered, in order.
        QList<quint64> answered;
        // What is still held.
        QByteArray held;

        bool operator==(const Outcome &o) const
        {
            return bytes == o.bytes && frames == o.frames && replies == o.replies && dropped == o.dropped
                && answered == o.answered && held == o.held;
        }
        bool operator!=(const Outcome &o) const { return !(*this == o); }
        QString describe() const;
    };

    // rxAt: how many bytes the line had received before these.
    MatchRun(const QVector<SerialUserInfo> &users, const QVector<SerialRequest> &requests, qint64 rxAt = 1000);

    // A read of bytes at instant at; the matcher runs until it waits.
    void feed(const QByteArray &bytes, qint64 at);
    // Time passes to at with nothing read (the line's wake).
    void wake(qint64 at);
    // A request goes out at at, once the line has routed what it read: its reply may begin with
    // the next byte read.
    void send(SerialRequest request, qint64 at);
    // A user joins, or lets go (its requests gone out are then abandoned), at at.
    void join(quint64 user, qint64 at);
    void letGo(quint64 user, qint64 at);
    // Every wake the line would schedule before until, in turn.
    void advance(qint64 until);
    // When the line would wake next (-1: not at all).
    qint64 nextWake() const;

    const QList<Handout> &handouts() const { return m_handouts; }
    const QVector<SerialUserInfo> &users() const { return m_users; }
    const QVector<SerialRequest> &requests() const { return m_requests; }

    const Outcome &outcome() const { return m_outcome; }
    // A step broke the matcher's own terms (took nothing, took more than there was, handed bytes
    // other than those it took, a frame not whole and checked or of another size than its takers
    // claim): what, or empty.
    QString fault() const { return m_fault; }

private:
    void run(qint64 now);
    SerialUserInfo *userInfo(quint64 id);
    // What is wrong with a step that took taken, or empty.
    QString brokenStep(const SerialMatch::Step &step, const QByteArray &taken) const;

    QVector<SerialUserInfo> m_users;
    QVector<SerialRequest> m_requests;
    quint64 m_borrower = 0;
    QByteArray m_rx;
    qint64 m_rxAt;
    qint64 m_lastBytesAt = -1000000;
    qint64 m_now = -1000000;
    quint64 m_sentOrder = 0;
    // Each read's end (counted as m_rxAt) and its instant.
    QList<QPair<qint64, qint64>> m_arrivals;
    Outcome m_outcome;
    QList<Handout> m_handouts;
    QString m_fault;
};

// A random case of what a coupler's line may hold at one instant: the users and requests of the
// line, and bytes built from what its modules send (whole replies, replies cut short, a byte
// changed, lone heads, noise), each part tagged with what it is.
struct MatchCase
{
    QVector<SerialUserInfo> users;
    QVector<SerialRequest> requests;
    QByteArray bytes;
    QStringList parts;
    qint64 now = 10000;
    QString describe() const;
};

MatchCase randomMatchCase(std::minstd_rand &random);

// The same case from a few bytes of context (what a fuzzer mutates) and the bytes themselves.
MatchCase matchCaseFrom(const QByteArray &context, const QByteArray &bytes);

// The bytes cut into reads at the given sizes (the last read takes the rest), all at one instant.
QList<QByteArray> cutInto(const QByteArray &bytes, const QList<int> &sizes);

// Runs the case whole and cut as given, at its instant: empty when the hand-outs are the same,
// else what differs.
QString compareCuts(const MatchCase &c, const QList<int> &sizes);

#endif
