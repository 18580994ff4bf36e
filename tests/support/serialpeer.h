#ifndef SERIALPEER_H
#define SERIALPEER_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "fakeservice.h"

// The device end of a pseudo-terminal pair: the code under test opens portName() like a COM
// port, the peer answers like a module. It runs on a thread of its own, so it answers while
// the serial worker blocks the test's thread.
//
// Requests are matched against the bytes received and not yet consumed: the first rule (in the
// order added) whose request starts those bytes consumes them and answers. While the bytes are
// still the beginning of some rule's request the peer waits for more; bytes no rule can match
// are dropped one at a time, unanswered. Everything received is recorded either way.
//
// A stateful device on the line (an IO-Link master, a weighing module) is a Device: after the
// rules, each device in the order added is shown the unconsumed bytes and takes what it
// understands, so adding a serial device is adding a class, not editing a switch.
class SerialPeer
{
public:
    struct Reply
    {
        QList<QByteArray> parts; // written one after the other; none: stay silent
        int delayMs = 0; // before the first part (answer late)
        int gapMs = 0; // between parts (split replies)
        int repeatMs = 0; // > 0: keep sending the last part at this period (keep talking)
        // A device's later answers do not wait for this one: a module that answers one request
        // late and the others meanwhile.
        bool apart = false;
    };

    class Device
    {
    public:
        static constexpr int notMine = -1;
        static constexpr int needMore = 0;

        virtual ~Device() = default;
        // Runs in the peer's thread with the peer locked: keep it short and do not call the peer.
        // Returns how many leading bytes of pending it took (> 0) and appends its answers to
        // replies; needMore while pending begins a request it understands; notMine otherwise.
        virtual int consume(const QByteArray &pending, QList<Reply> &replies) = 0;
        // > 0: tick() runs at this period, for a device that talks unasked.
        virtual int tickMs() const { return 0; }
        virtual void tick(QList<Reply> &) { }

        // Applied to every answer on its way out: silent, late (delayMs), split (splitAt,
        // gapMs), dropped (dropEvery), back to back (all parts and answers in one write).
        void setMisbehaviour(const FakeMisbehaviour &m)
        {
            std::lock_guard<std::mutex> lock(m_deviceMutex);
            m_misbehaviour = m;
            m_random.seed(m.seed);
            m_answersSinceSet = 0;
            m_setAtMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        }
        FakeMisbehaviour misbehaviour() const
        {
            std::lock_guard<std::mutex> lock(m_deviceMutex);
            return m_misbehaviour;
        }

    private:
        friend class SerialPeer;
        mutable std::mutex m_deviceMutex;
        FakeMisbehaviour m_misbehaviour;
        int m_answers = 0;
        int m_answersSinceSet = 0;
        qint64 m_setAtMs = 0;
        std::minstd_rand m_random;
        qint64 m_nextTickMs = 0;
        qint64 m_busyUntilMs = 0;
    };
    static Reply now(const QByteArray &bytes);
    static Reply late(const QByteArray &bytes, int delayMs);
    static Reply split(const QList<QByteArray> &parts, int gapMs);
    static Reply silent();
    static Reply talking(const QByteArray &chunk, int periodMs);

    SerialPeer();
    ~SerialPeer();
    SerialPeer(const SerialPeer &) = delete;
    SerialPeer &operator=(const SerialPeer &) = delete;

    // False when no pseudo-terminal could be made.
    bool isOpen() const { return m_master >= 0; }
    // The device path the code under test opens.
    QString portName() const { return m_slaveName; }

    // times < 0: the rule answers every time; otherwise it is used that often, then dropped.
    void addReply(const QByteArray &request, const Reply &reply, int times = -1);
    void addReply(const QByteArray &request, const QByteArray &reply, int times = -1);
    void addSilence(const QByteArray &request, int times = -1);
    void clearReplies();
    // Adds a stateful device (see Device); it answers from the next bytes on.
    void addDevice(std::shared_ptr<Device> device);

    // On: the devices answer one request after the other, as a coupler that serves its modules
    // in turn: an answer leaves no sooner than the one before it, whichever device gave either
    // (a late answer holds back the answers after it). Off (the default): each device keeps
    // only its own answers in order.
    void setAnswersInOrder(bool inOrder);
    // On: the line carries one answer at a time, a cut answer's pieces with nothing of another
    // between them; each device keeps its own answers in order, and a device's prompt answer is
    // not held behind another's late one (it waits only for one already going out).
    void setWholeMessages(bool whole);

    // Sends bytes at once, unasked.
    void send(const QByteArray &bytes);
    // Sends a reply unasked: its parts after its delay, spaced by its gap.
    void send(const Reply &reply);
    // While paused the peer reads nothing, so the port's output backs up like a stalled link.
    void setReadingPaused(bool paused);
    // Serial devices: the hold (FakeMisbehaviour::holdMs) is over now, and every answer waiting to
    // go out goes at once, in order.
    void endHold();
    // Waits until bytes sent to the port wait there to be read (useful before the port opens).
    bool waitForPortInput(int timeoutMs = 5000) const;
    // Ends every repeating reply and drops answers not yet sent.
    void stopTalking();

    // Told on the peer's thread, the peer locked (keep it short, do not call the peer), of every
    // read (received) and write as it happens: when the device side read a request and when its
    // answer left, for a test to tell afterwards whether a late answer was the device's doing.
    using WireNote = std::function<void(bool received, const QByteArray &bytes)>;
    void setWireNote(WireNote note);

    // Every byte received so far.
    QByteArray received() const;
    void clearReceived();
    // The requests that rules and devices consumed, in order.
    QList<QByteArray> requests() const;
    // Waits until at least count bytes have been received.
    bool waitForReceived(int count, int timeoutMs = 5000) const;

private:
    struct Rule
    {
        QByteArray request;
        Reply reply;
        int times;
    };
    struct Outgoing
    {
        qint64 dueMs;
        QByteArray bytes;
        int repeatMs;
    };

    void run();
    void wake();
    void matchLocked();
    // An answer (inOrder applies) or bytes sent unasked.
    void scheduleLocked(const Reply &reply, bool answer);
    // Where an answer of span ms from its first piece to its last starts, due or later.
    qint64 placeLocked(qint64 due, qint64 span);
    void scheduleDeviceLocked(Device &device, const QList<Reply> &replies);
    bool deviceStepLocked(bool &waiting);
    int tickDevicesLocked(qint64 now);
    static qint64 nowMs();

    int m_master = -1;
    int m_slave = -1; // kept open so the master never sees a hang-up between opens
    int m_wake[2] = { -1, -1 };
    QString m_slaveName;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_receivedCond;
    QByteArray m_received;
    QByteArray m_pending;
    QList<QByteArray> m_requests;
    QList<Rule> m_rules;
    QList<std::shared_ptr<Device>> m_devices;
    QList<Outgoing> m_outgoing;
    QByteArray m_writeBuffer;
    bool m_stop = false;
    bool m_paused = false;
    bool m_inOrder = false;
    qint64 m_busyUntilMs = 0;
    bool m_wholeMessages = false;
    // When the answers placed so far go out: from their first piece to their last.
    QList<QPair<qint64, qint64>> m_placed;
    WireNote m_wireNote;
    std::thread m_thread;
};

// A USB serial adapter as the program sees it: a name of its own (a link, as the system makes
// for an adapter) that leads to a serial peer's terminal. Unplugged, the terminal and the name go
// away together; plugged in again, the same name leads to a new terminal with the same devices
// on it, as a cable pulled and put back.
class SerialAdapter
{
public:
    SerialAdapter();
    ~SerialAdapter();
    SerialAdapter(const SerialAdapter &) = delete;
    SerialAdapter &operator=(const SerialAdapter &) = delete;

    // The name the program opens; the same whether plugged in or not.
    QString portName() const { return m_name; }
    bool isPlugged() const { return m_peer != nullptr; }
    // The terminal's far end while plugged in, else null.
    SerialPeer *peer() const { return m_peer.get(); }
    // A device on the line, now and after every plug-in.
    void addDevice(std::shared_ptr<SerialPeer::Device> device);
    void setAnswersInOrder(bool inOrder);

    void unplug();
    // False when no terminal could be made or named.
    bool plugIn();

private:
    QTemporaryDir m_dir;
    QString m_name;
    std::unique_ptr<SerialPeer> m_peer;
    QList<std::shared_ptr<SerialPeer::Device>> m_devices;
    bool m_inOrder = false;
};

#endif
