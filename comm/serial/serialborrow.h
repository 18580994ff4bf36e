#ifndef SERIALBORROW_H
#define SERIALBORROW_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>

class QThread;
class SerialLine;

// What a scan or a download that was lent a coupler's port writes and reads, through the line
// that keeps the port: its requests join the line's requests and go out once the pages' requests
// in flight are answered or expired; what the line reads that is no page's reply is its answer.
// The worker blocks on it from its own thread (or from the line's, where the line is served
// meanwhile); the line fills it from the GUI thread. Made by the line when the port is lent,
// closed when it is taken back. When no page uses the port as it is lent, the worker opens the
// port itself, as without a lease (and the line leaves it closed until the lease is over).
class SerialBorrow
{
public:
    // How long a request may wait for the pages' requests in flight before it goes out.
    static constexpr int maxSendWaitMs = 10000;

    // How the worker has the port: through the line (pages share it), on its own (no page uses
    // the port: the worker opens it as without a lease), or not at all.
    enum Opening { Through, Direct, Refused };

    // through: the line keeps the port for its pages, and the worker talks through the line.
    SerialBorrow(SerialLine *line, bool through);
    ~SerialBorrow();
    SerialBorrow(const SerialBorrow &) = delete;
    SerialBorrow &operator=(const SerialBorrow &) = delete;

    // Worker side, any thread. stop (may be null) ends a wait early.
    // Has the line open its port, where the worker talks through it; reason says why not.
    Opening open(QString *reason, const std::atomic<bool> *stop);
    bool isOpen() const;
    // Hands bytes to the line and waits until they have gone out; endMarked: their answer ends
    // with "end" (after it, page replies may follow).
    bool write(const QByteArray &bytes, bool endMarked, const std::atomic<bool> *stop);
    // Hands bytes to the line without waiting: the ticket to ask about (0: nothing goes out).
    quint64 post(const QByteArray &bytes, bool endMarked);
    bool hasSent(quint64 ticket) const;
    bool hasFailed(quint64 ticket) const;
    // Waits up to ms for answer bytes that came since the last look; true when there are some.
    bool waitForBytes(int ms, const std::atomic<bool> *stop);
    // Has the line read its port once more and waits up to ms until it has, or until answer
    // bytes come: true when answer bytes came since the last look. The line fills the answer
    // from its own thread, which may be held up: a quiet answer is only silence once the line
    // has looked at the port after the quiet was seen.
    bool waitForLineLook(int ms, const std::atomic<bool> *stop);
    QByteArray readAll();
    void clear();

    // Line side, the line's thread.
    struct Outgoing
    {
        quint64 ticket = 0;
        QByteArray bytes;
        bool endMarked = false;
    };
    QList<Outgoing> takeOutgoing();
    bool wantsOpen();
    void opened(bool ok, const QString &reason);
    void sent(quint64 ticket);
    void failed(quint64 ticket, const QString &reason);
    void deliver(const QByteArray &bytes);
    // The line has read its port and handed on what it read.
    void linePumped();
    // The lease is over or the line is gone: every wait ends, nothing more goes out.
    void close();

private:
    // Runs the line once (its own thread) or asks it to run (another thread).
    void poke();
    bool sameThread() const;
    template <class Ready> bool waitFor(Ready ready, int ms, const std::atomic<bool> *stop);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    SerialLine *m_line;
    QThread *m_lineThread;
    const bool m_through;
    QString m_portName;
    bool m_closed = false;
    bool m_open = false;
    bool m_openAsked = false;
    bool m_openAnswered = false;
    QString m_openReason;
    quint64 m_nextTicket = 0;
    QList<Outgoing> m_outgoing;
    quint64 m_sentUpTo = 0;
    quint64 m_failedTicket = 0;
    QString m_failure;
    QByteArray m_inbox;
    // Bytes of the inbox a wait has already seen.
    int m_seen = 0;
    // Pumps of the line that have ended.
    quint64 m_pumps = 0;
};

#endif
