#ifndef SERIALLINE_H
#define SERIALLINE_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QString>

#include "seriallink.h"

class QTimer;

// The one serial port of a coupler reached over a COM port (115200 baud, 8N1, no flow control),
// shared by every page, monitor and dialog of that coupler through SerialLink handles.
//
// Who gets received bytes is decided by what they say, never by when they come:
// - a plug frame (head 0xA5, a type its user knows, the size its user's claim gives, then 0x5A
//   and a right check sum) goes to the user that claims it and asked for it (its command, and
//   its channel where several asked); a request is awaited for its user's reply wait and, should
//   its reply come late, for settleMs more. Two users never await a reply that would read the
//   same: the second one's request waits until the first's is answered or no longer awaited, so
//   a reply is never the other's. One nobody asked for goes to its one claimant; when several
//   claim it, or when it could answer requests of two users, it reaches nobody and they are told.
//   A whole plug frame of a known type that nobody claims is dropped;
// - every other byte belongs to the one request of a user without a claim that holds the line:
//   from its write until its reply is whole by that user's rule or its wait ends. Bytes after
//   that go to the same user (a late reply, or a stream it asked for), until another such user's
//   request holds the line; that request goes out only once the line has been quiet settleMs
//   after a wait ended unanswered, so a late reply does not become the next user's;
// - with no such user, those bytes are a sign of life for the framed users (bytesHeard).
// Bytes that may still become a frame a user awaits wait for the rest; nothing else is held
// back, and nothing inside a reply whose size its user knows (a process image may hold any bytes).
//
// A blocking worker (a scan, a download) borrows the port while it is lent out: the line closes
// it, keeps what was queued and tells its users, who pause; the queue goes out when the port is
// back. Lives in the GUI thread; made and kept by SerialPortRegistry, one per device.
class SerialLine : public QObject
{
    Q_OBJECT
public:
    // Quiet after a reply that did not come in time, before another user's request goes out: a
    // reply later than its wait and this cannot be told from the next user's.
    static constexpr int settleMs = 1000;
    // Plug frames longer than this are nobody's.
    static constexpr int maxFrameBytes = 1024;

    explicit SerialLine(const QString &portName, QObject *parent = nullptr);
    ~SerialLine() override;

    QString portName() const { return m_portName; }
    // The name the port is opened by; only while no user holds the line.
    void setPortName(const QString &name) { m_portName = name; }

    // Opens the port unless it is open or lent out. False when it cannot be had: problem names
    // the port and why (missing, in use, no permission), reason is the system's own words.
    bool open(QString *problem = nullptr, QString *reason = nullptr);
    bool isOpen() const;
    bool isLentOut() const { return m_lent > 0; }

    void attach(SerialLink *link);
    // The last user gone, the port is closed and given back to the system.
    void detach(SerialLink *link);
    int userCount() const { return m_users.size(); }

    // Takes one request of link (SerialLink::write). False, with problem, when the port is gone
    // or refused.
    bool enqueue(SerialLink *link, const QByteArray &bytes, QString *problem = nullptr);
    // Whether a request of link waits in the queue or holds the line.
    bool hasPending(const SerialLink *link) const;

    // Counted: the port comes back when every lender has taken it back.
    void lendOut();
    void takeBack();
    // Replies to this line's users that a scan or a download read while it had the port: they
    // go where they would have gone had the line read them.
    void takeBorrowedReplies(const QByteArray &bytes);

    // The text a user sees when port cannot be had or fails: the port and what is wrong with it.
    static QString portProblem(const QString &port, QSerialPort::SerialPortError error, const QString &reason);

    // What the front of the received bytes is, by what it says.
    struct Piece
    {
        enum Kind {
            // Nothing can be told yet: the bytes may still become a claimed frame.
            None,
            // Bytes no frame holds.
            Bytes,
            // A whole plug frame (its 0x5A taken away too) that claims take: their indexes.
            Frame,
            // A whole plug frame of a type the program speaks that no claim takes.
            Unclaimed,
            // Bytes of the turn's reply whose size is known.
            Reply,
        };
        Kind kind = None;
        QByteArray bytes;
        QList<int> claimants;
        // Reply: its bytes still to come after these.
        int replyLeft = 0;
    };
    // The user whose reply the bytes that no frame holds are.
    struct Turn
    {
        // The size of its whole reply from the head 0xA5 on; 0: not known.
        int replySize = 0;
        // Bytes still to come of its reply that has begun.
        int replyLeft = 0;
    };
    // Takes the next piece off the front of rx: a frame is one of claims' size, followed by 0x5A,
    // with a right check sum; when several claims take it, all are named. Bytes are held back
    // only where a claim waits for the rest of a frame; a reply of known size, from a head that
    // starts no frame, is the turn's without a look at what it holds.
    static Piece takePiece(QByteArray &rx, const QList<FrameClaim> &claims, const Turn &turn);
    static Piece takePiece(QByteArray &rx, const QList<FrameClaim> &claims);

signals:
    void lentOutChanged(bool lent);

private:
    // A plug frame request whose reply is awaited, as the reply reads it back.
    struct Asked
    {
        // Null once its user has gone: the reply is nobody's.
        QPointer<SerialLink> link;
        quint8 type = 0;
        quint8 command = 0;
        int selector = -1; // the first payload byte (a channel or port), -1 without
        quint64 sequence = 0;
        // Past this a reply is no longer taken for this request's.
        qint64 untilMs = 0;
    };
    struct Exchange
    {
        QPointer<SerialLink> link;
        QByteArray bytes;
        // Its user has gone: it still goes out, and its reply to nobody.
        bool orphan = false;
    };
    // Closes the port; the requests awaited stay so (a port lent out comes back).
    void closePort();
    void forgetAsked();
    bool writeOut(SerialLink *link, const QByteArray &bytes, QString *problem);
    bool startTurn(SerialLink *link, const QByteArray &bytes, bool orphan, QString *problem);
    void queue(SerialLink *link, const QByteArray &bytes);
    // Milliseconds the line must stay quiet before link's request may go out; 0: now.
    int settleLeft(const SerialLink *link) const;
    void scheduleServe(int delayMs = 0);
    void serveNext();
    void endTurn(bool timedOut);
    void onReadyRead();
    void onPortError();
    void route();
    // The user a whole frame goes to, its request no longer awaited; null: nobody's.
    SerialLink *takeOwner(const QByteArray &frame, const QList<SerialLink *> &claimants);
    void tellUndecided(const QList<SerialLink *> &users);
    void giveUnclaimed(const QByteArray &bytes);
    QList<SerialLink *> framedUsers() const;
    // The user the bytes that no frame holds are given to.
    SerialLink *replyTarget() const;
    // user's claim, where user awaits such a frame; else only a whole frame's size.
    int heldClaim(SerialLink *user, const QByteArray &frameSoFar) const;
    // Whether a request of user awaits a frame of the type frameSoFar begins with.
    bool awaits(const SerialLink *user, const QByteArray &frameSoFar) const;
    // Whether link's request must wait: its own requests queued before it (the first before of
    // the queue) go first, and a reply that would read the same is awaited, or queued, for
    // another user.
    bool mustWait(const SerialLink *link, const QByteArray &bytes, int before) const;
    void noteAsked(SerialLink *link, const QByteArray &bytes);
    void forget();
    void scheduleForget();
    void drain();

    QString m_portName;
    QSerialPort *m_port = nullptr;
    QTimer *m_turnTimer = nullptr;
    QTimer *m_serveTimer = nullptr;
    QTimer *m_forgetTimer = nullptr;
    QList<Asked> m_asked;
    // The user whose reply of known size is arriving, and its bytes still to come.
    QPointer<SerialLink> m_replyUser;
    int m_replyLeft = 0;
    QList<Exchange> m_queue;
    QList<SerialLink *> m_users;
    QByteArray m_rx;
    // The request whose reply is awaited: a user's, or one whose user has gone.
    QPointer<SerialLink> m_holder;
    bool m_orphanTurn = false;
    // Who gets the bytes once the last turn ended.
    QPointer<SerialLink> m_last;
    // The last turn ended unanswered: others wait for quiet.
    bool m_unsettled = false;
    QElapsedTimer m_quiet;
    quint64 m_sequence = 0;
    bool m_routing = false;
    int m_lent = 0;
};

#endif
