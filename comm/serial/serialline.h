#ifndef SERIALLINE_H
#define SERIALLINE_H

#include "serialio.h"
#include "serialmatch.h"
#include "serialrequest.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QString>
#include <QVector>
#include <memory>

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
// When a request goes out:
// - a framed user's (plug frames say what they answer) at once, unless another user's request
//   that reads the same is awaited, went unanswered within SerialMatch::lateMs, was answered
//   within SerialMatch::doubleGapMs, or waits before it: no two users' replies that read the
//   same are ever in flight together; a user asks again only when no other user waits to;
// - a turn-taking user's when no other such user's request holds the line, none waits before
//   it, and the line has been quiet settleMs since another user's turn ended unanswered;
// - a streaming user's at once: nothing is awaited, the stream is what nobody else takes;
// - a borrower's once every request of the pages still in flight has been answered or expired,
//   and the line has been quiet borrowQuietMs; the pages' requests wait while the port is lent.
// A request kept back by its own user's unanswered request longer than its wait ends expired;
// one kept back longer than queueLimit (another user's late reply awaited for its late time and
// the quiet after it) is withdrawn; a newer request of a user stands in for its older
// one still waiting (a turn-taking user's any, a framed user's the same bytes), which is withdrawn.
// When the port fails or cannot be opened every pending request fails at once with the reason;
// the next request opens it again.
//
// Lives in the GUI thread; made and kept by SerialPortRegistry, one per device.
class SerialLine : public QObject, private SerialIo::Listener
{
    Q_OBJECT
public:
    static constexpr int settleMs = SerialMatch::settleMs;
    static constexpr int maxFrameBytes = SerialMatch::maxFrameBytes;
    // Requests kept past their end for their late replies, at most.
    static constexpr int maxKept = 512;
    // How long a request may wait for the line before it is withdrawn: its own wait, and as
    // long as another user's late reply may be awaited and the quiet after it.
    static int queueLimit(const SerialRequest &r) { return r.waitMs + SerialMatch::lateMs + settleMs; }
    // Quiet before a borrower's request goes out: the bytes of a reply follow each other closer.
    static constexpr int borrowQuietMs = 50;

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

    void attach(SerialLink *link);
    // Its requests waiting are withdrawn, those sent abandoned. The last user gone, the port is
    // closed and given back to the system.
    void detach(SerialLink *link);
    int userCount() const;

    // Takes one request of link and runs the pump: the request's id, or 0 with problem when it
    // failed at once (the port gone or refused).
    quint64 enqueue(SerialLink *link, const QByteArray &bytes, QString *problem = nullptr);
    // Whether a request of link waits or is awaited.
    bool hasPending(const SerialLink *link) const;

    // Counted: the port comes back when every lender has taken it back. While it is lent the
    // pages' requests wait, and the borrower's go through borrowChannel().
    void lendOut();
    void takeBack();
    std::shared_ptr<SerialBorrow> borrowChannel() const { return m_borrow; }

    // Moves every request as things stand now.
    void pump();
    // Runs the line for up to ms while a borrower blocks its thread.
    void serve(int ms);

    // The requests the line keeps, for the checks of a simulation, and the one whose bytes are
    // being written now (0: none), for a simulated coupler to know whose they are.
    const QVector<SerialRequest> &requests() const { return m_requests; }
    quint64 writing() const { return m_writing; }
    qint64 now() const;

    // The text a user sees when port cannot be had or fails: the port and what is wrong with it.
    static QString portProblem(const QString &port, QSerialPort::SerialPortError error, const QString &reason);

signals:
    void lentOutChanged(bool lent);

private:
    struct Note;
    // What keeps a request from going out now, and the user whose unanswered request is to
    // blame (0: nobody's, as while the port is lent).
    struct Blocker
    {
        bool blocked = false;
        quint64 blame = 0;
    };

    void ioReadable() override;
    void ioFailed(const QString &message) override;

    SerialUserInfo *infoOf(quint64 user);
    const SerialUserInfo *infoOf(quint64 user) const;
    SerialLink *linkOf(quint64 user) const;
    int indexOf(quint64 id) const;
    quint64 lastTurnUser() const;
    void reap(qint64 now);
    void readPort(qint64 now);
    void route(qint64 now, QList<Note> &notes);
    void apply(const SerialMatch::Step &step, qint64 now, QList<Note> &notes);
    void answer(int index, qint64 now, QList<Note> &notes);
    void expire(qint64 now, QList<Note> &notes);
    void takeBorrowed(qint64 now);
    void sendQueued(qint64 now, QList<Note> &notes);
    Blocker blockerOf(int index, qint64 now, int depth = 0) const;
    // A reply to q may still come: it is awaited, gone unanswered within its late time, or was
    // answered just now and may come again.
    static bool replyMayCome(const SerialRequest &q, qint64 now);
    bool transmit(int index, qint64 now, QList<Note> &notes);
    void endUnsent(int index, SerialRequest::State state, qint64 now, QList<Note> &notes);
    bool ensureOpen(QList<Note> &notes);
    // The port has been opened: on another device than before, nothing asked before is answered.
    void opened();
    void failAll(const QString &message, QList<Note> &notes);
    void closePort();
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
    // The last turn ended unanswered: other turn-taking users wait for quiet since quietSince.
    bool m_unsettled = false;
    qint64 m_quietSince = 0;
    qint64 m_lastByteAt = -1000000;
    quint64 m_nextId = 0;
    int m_lent = 0;
    std::shared_ptr<SerialBorrow> m_borrow;
    quint64 m_borrower = 0;
    QHash<quint64, quint64> m_tickets;
    // When a reply to each user's requests was last taken.
    QHash<quint64, qint64> m_heardAt;
    QString m_failure;
    // The device the port was last opened on.
    QByteArray m_device;
    quint64 m_writing = 0;
    bool m_pumping = false;
    bool m_again = false;
};

#endif
