#ifndef SERIALLINE_H
#define SERIALLINE_H

#include "serialio.h"
#include "serialmatch.h"
#include "serialrequest.h"

#include <QByteArray>
#include <QHash>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QString>
#include <QVector>
#include <memory>

// What a line writes and reads, and what a borrower's reply wait ends with, for tracing a fault on
// the wire (off unless asked for).
Q_DECLARE_LOGGING_CATEGORY(serialWire)

class SerialBorrow;
class SerialLink;

// The one serial port of a coupler reached over a COM port (115200 baud, 8N1, no flow control),
// shared by every page, monitor and dialog of that coupler through SerialLink handles, and lent
// to a scan or a download.
//
// Every write is a request (SerialRequest) in one list, and one pump moves them all: it runs
// after every event (a write, bytes read, a wait that ends, the port failing or coming back, a
// lease given back, a user letting go) and is the only place that sends, matches replies
// (SerialMatch), expires and fails requests. What it decides is told to the users afterwards.
//
// When a request may go is one rule (mayGo). Nothing of the pages goes while a lease is waiting
// or active. A framed or streaming request goes as its user writes it: its page keeps its own
// pace, and a plug frame says whose it is; only a framed request whose reply could not be told
// from that of another request of its key still awaited waits for it (its page asks wouldWait
// first and keeps it meanwhile). A turn-taking request goes in the order asked, once
// the turn-taking requests that went before let it (SerialRequest::letsGo): a reply that names
// nothing is only ever its own user's. The lease goes once no page reply can still come; while it
// is active only the borrower's writes go. A turn-taking user's newer request stands in for its
// older one still waiting. Nothing is withdrawn for waiting. When the port fails or cannot be
// opened every pending request fails at once with the reason; the next request opens it again.
//
// A plug frame names no slot: a coupler cannot address two sub-modules of one frame type apart,
// so only one of them is served on a line at a time and the other is refused with a word.
//
// Lives in the GUI thread; made and kept by SerialPortRegistry, one per device.
class SerialLine : public QObject, private SerialIo::Listener
{
    Q_OBJECT
public:
    static constexpr int maxFrameBytes = SerialMatch::maxFrameBytes;
    // Requests kept past their end for their late replies, at most.
    static constexpr int maxKept = 512;

    // A line on the system's serial port name.
    explicit SerialLine(const QString &portName, QObject *parent = nullptr);
    // The same line on another port and clock (a simulated coupler); clock is not owned.
    SerialLine(const QString &portName, std::unique_ptr<SerialIo> io, SerialClock *clock, QObject *parent = nullptr);
    ~SerialLine() override;

    QString portName() const { return m_portName; }
    // The name the port is opened by; only while no user holds the line.
    void setPortName(const QString &name) { m_portName = name; }

    // Opens the port unless it is open or lent out. False when it cannot be had: problem names
    // the port and why (missing, in use, no permission), reason is the system's own words.
    bool open(QString *problem = nullptr, QString *reason = nullptr);
    bool isOpen() const;
    bool isLentOut() const { return m_lent > 0; }

    // False, with problem naming the sub-module that holds the line, when link speaks for
    // another sub-module of a frame type that one speaks.
    bool attach(SerialLink *link, QString *problem = nullptr);
    // Whether attach would refuse link now.
    bool refuses(const SerialLink *link, QString *problem = nullptr) const;
    // Its requests waiting are withdrawn, those sent abandoned. The last user gone, the port is
    // closed and given back to the system.
    void detach(SerialLink *link);
    int userCount() const;

    // Takes one request of link, awaited waitMs, and runs the pump: the request's id, or 0 with
    // problem when it failed at once (the port gone or refused).
    quint64 enqueue(SerialLink *link, const QByteArray &bytes, int waitMs, QString *problem = nullptr);
    // What link says of its replies has changed.
    void updateUser(SerialLink *link);
    // Whether a request of link waits or is awaited.
    bool hasPending(const SerialLink *link) const;
    // Whether a plug frame request of link in bytes would wait now: another of its key but other
    // bytes is awaited (their replies could not be told apart), or one of its key waits.
    bool wouldWait(const SerialLink *link, const QByteArray &bytes) const;

    // Counted: the port comes back when every lender has taken it back. While it is lent the
    // pages' requests wait, and the borrower's go through borrowChannel().
    void lendOut();
    void takeBack();
    std::shared_ptr<SerialBorrow> borrowChannel() const { return m_borrow; }

    // Moves every request as things stand now.
    void pump();
    // Runs the line for up to ms while a borrower blocks its thread.
    void serve(int ms);

    // The requests and users the line keeps, for the checks of a simulation.
    const QVector<SerialRequest> &requests() const { return m_requests; }
    const QVector<SerialUserInfo> &users() const { return m_users; }
    qint64 now() const;
    // When the line asked to be woken next (-1: it waits for nothing).
    qint64 nextWake() const { return m_nextWake; }

    // The text a user sees when port cannot be had or fails: the port and what is wrong with it.
    static QString portProblem(const QString &port, QSerialPort::SerialPortError error, const QString &reason);

signals:
    void lentOutChanged(bool lent);
    // A user joined or let go.
    void usersChanged();

private:
    struct Note;

    void ioReadable() override;
    void ioFailed(const QString &message) override;

    SerialUserInfo *infoOf(quint64 user);
    const SerialUserInfo *infoOf(quint64 user) const;
    SerialLink *linkOf(quint64 user) const;
    int indexOf(quint64 id) const;
    int pendingLease() const;
    void reap(qint64 now);
    void readPort(qint64 now);
    // When the first of the bytes not yet taken came.
    qint64 frontArrivedAt() const;
    void route(qint64 now, QList<Note> &notes);
    void apply(const SerialMatch::Step &step, qint64 now, QList<Note> &notes);
    void expire(qint64 now, QList<Note> &notes);
    void takeBorrowed(qint64 now);
    // The one rule of when a waiting request may go.
    bool mayGo(int index, qint64 now) const;
    // A plug frame request r (at index, -1: not yet handed over) is held back by another.
    bool framedHeld(const SerialRequest &r, int index, qint64 now) const;
    void sendQueued(qint64 now, QList<Note> &notes);
    bool transmit(int index, qint64 now, QList<Note> &notes);
    void endUnsent(int index, SerialRequest::State state, qint64 now, QList<Note> &notes);
    bool ensureOpen(QList<Note> &notes);
    // The port has been opened: on another device than before, nothing asked before is answered.
    void opened();
    void failAll(const QString &message, QList<Note> &notes);
    void closePort();
    // What was received and not yet taken is dropped (the port closed, failed or opened anew).
    void dropReceived();
    void scheduleWake(qint64 now);
    void deliver(const QList<Note> &notes);

    QString m_portName;
    std::unique_ptr<SerialIo> m_io;
    std::unique_ptr<SerialClock> m_ownClock;
    SerialClock *m_clock = nullptr;
    QVector<SerialUserInfo> m_users;
    QHash<quint64, QPointer<SerialLink>> m_links;
    QVector<SerialRequest> m_requests;
    QByteArray m_rx;
    // How many bytes were received before the first of m_rx.
    qint64 m_rxAt = 0;
    // When the received bytes came: each read's end (counted as m_rxAt) and its time.
    struct Arrival
    {
        qint64 end;
        qint64 at;
    };
    QVector<Arrival> m_arrivals;
    qint64 m_lastByteAt = -1000000;
    quint64 m_nextId = 0;
    quint64 m_sentOrder = 0;
    int m_lent = 0;
    std::shared_ptr<SerialBorrow> m_borrow;
    quint64 m_borrower = 0;
    QHash<quint64, quint64> m_tickets;
    QString m_failure;
    // The device the port was last opened on.
    QByteArray m_device;
    qint64 m_nextWake = -1;
    bool m_pumping = false;
    bool m_again = false;
};

#endif
