#ifndef SIMCOUPLER_H
#define SIMCOUPLER_H

#include "serialsim.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <random>

// A coupler behind a simulated line. It answers from the bytes it receives alone, as a real one
// does: a plug frame of type 0x14 reaches its one weighing module, of type 0x15 its IO-Link master,
// an I/O poll its own process image, a temperature-curve request its curve module, "M\r\n" keeps
// its communication stream going, and the scan and download commands get its own answers. It never
// learns which page asked.
//
// Every value it sends names the module that sent it, the channel or port of the request it
// answers and a running count of that module (SimCoupler::tag), and every value is logged with the
// request it answered, so a check can tell from the bytes a page shows whose value it is and whether
// it is older than one shown before.
//
// Its misbehaviour is seeded: answers lost, late (up to maxLateMs), doubled (the copy up to
// maxDoubleGapMs later), reordered between modules, written a byte at a time, noise between them;
// a module may fall silent, lose chosen answers, or hold every answer a while and then send them
// all at once. A module answers in the order it was asked: a late answer, and the copy of a
// doubled one, hold up the ones after it. Its own answers to a scan or a download come within
// 30 ms of the request, in their turn on the wire.
class SimCoupler
{
public:
    enum Module { Weigh, IoLink, Io, Curve, Monitor, Coupler, Noise, Modules };

    struct Faults
    {
        int lostPercent = 0;
        int latePercent = 0;
        int maxLateMs = 2500;
        int doubledPercent = 0;
        int maxDoubleGapMs = 400;
        int reorderPercent = 0;
        int bytewisePercent = 0;
        int noisePercent = 0;
    };

    // One answer as it went on the wire: its module, its bytes, when its first and last byte came,
    // when the request it answers came (-1: none), and whether it is the copy of a doubled one.
    struct Sent
    {
        Module module;
        QByteArray bytes;
        qint64 firstAt;
        qint64 lastAt;
        qint64 askedAt;
        bool copy;
        // Every byte reached the line's port (it was open): none was lost on a closed port; and
        // whether some did (the port opened or closed in its middle).
        bool heard = true;
        bool partlyHeard = false;
        // Sent by the module by itself, answering nothing.
        bool unasked = false;
        // The request it answers, as the coupler read it off the wire.
        QByteArray request;
    };

    // A value the coupler sent: the module, the request it answered (type and command of a plug
    // frame, its channel or port), the whole reply as a page would get it, and when it was asked.
    struct Value
    {
        Module module = Noise;
        quint8 type = 0;
        quint8 command = 0;
        int selector = 0;
        quint32 count = 0;
        QByteArray reply;
        qint64 askedAt = -1;
    };

    SimCoupler(SimLine *sim, unsigned seed);

    void setFaults(const Faults &faults) { m_faults = faults; }
    void setSilent(Module module, bool silent) { m_silent[module] = silent; }
    bool isSilent(Module module) const { return m_silent[module]; }
    // The answers of module counted from 1 from now on that are lost.
    void dropAnswers(Module module, const QList<int> &counts)
    {
        m_drops[module] = counts;
        m_answersSince[module] = 0;
    }
    // The module sends nothing for ms from now, then every answer it held meanwhile at once, in
    // order.
    void holdAnswers(Module module, int ms) { m_heldUntil[module] = m_sim->clock.now() + ms; }
    // Noise and the communication stream are held back while set: a borrower's answer could not
    // be told from them (the stream runs only while kept alive, and no keep-alive goes then).
    void setStreamsHeld(bool held) { m_streamsHeld = held; }
    // The weighing module sends the weights of channel unasked, as a module may: in its turn on
    // the wire, after what it was asked before.
    void pushWeights(int channel);
    // The adapter was pulled out: the coupler sees its line break, and a download it was reading
    // ends.
    void lineBroken()
    {
        m_pending.clear();
        m_downloadLeft = -1;
    }

    // The process image (4 bytes at least, for its tag) and the I/O monitor's reply size. The
    // image may change size (its points edited and downloaded): a poll is answered with the image
    // it meets.
    int imageBytes() const { return m_imageBytes; }
    void setImageBytes(int bytes) { m_imageBytes = qMax(4, bytes); }
    int ioReplySize() const { return ioReplySize(m_imageBytes); }
    static int ioReplySize(int imageBytes) { return 3 + imageBytes + 2 + 1; }

    // The scan answers, and what the last download wrote.
    QByteArray infoReply() const;
    QByteArray paramReply() const;
    static QByteArray downloadAnswer() { return QByteArrayLiteral("OK\r\n"); }
    QByteArray downloaded() const { return m_downloaded; }
    int downloads() const { return m_downloads; }

    // The number a value carries: its module, the channel or port it answers, the module's count.
    static quint32 tag(Module module, int selector, quint32 count);
    // The value a tag names (null: the coupler never sent it).
    const Value *value(quint32 tag) const;
    // The tag in a plug frame reply as a page gets it (without its 0x5A); false when there is none.
    static bool tagOfFrame(const QByteArray &frame, quint32 *tag);
    // The tag in the I/O monitor's reply.
    static bool tagOfIoReply(const QByteArray &reply, quint32 *tag);
    static constexpr int defaultImageBytes = 12;
    // The tag in a communication monitor message (without its '#').
    static bool tagOfMessage(const QByteArray &message, quint32 *tag);

    // Every answer written so far.
    const QList<Sent> &sent() const { return m_sent; }
    // The requests it has read, in order: when each came.
    int requestsRead() const { return m_requestsRead; }

private:
    void receive(const QByteArray &bytes);
    bool takeRequest();
    void answerWeighing(const QByteArray &frame);
    void answerIoLink(const QByteArray &frame);
    void answerCurve(const QByteArray &curves);
    void answerIo();
    void answerMonitor();
    void note(Module module, quint8 type, quint8 command, int selector, quint32 count, const QByteArray &reply);
    quint32 next(Module module) { return ++m_counter[module]; }
    void answer(Module module, const QByteArray &wire);
    void place(
        Module module, const QByteArray &bytes, bool bytewise, qint64 at, bool copy = false, bool unasked = false);
    void drain();
    // What is sent now reaches the line (its port is open).
    bool reaches() const;

    struct Due
    {
        Module module;
        QByteArray bytes;
        bool bytewise;
        qint64 askedAt;
        bool copy;
        bool unasked;
        QByteArray request;
    };
    // Answers due and not yet on the wire, in the order they became due.
    QList<Due> m_wire;

    SimLine *m_sim;
    std::minstd_rand m_random;
    Faults m_faults;
    bool m_silent[Modules] = {};
    bool m_streamsHeld = false;
    int m_imageBytes = defaultImageBytes;
    QByteArray m_pending;
    // The request being answered.
    QByteArray m_request;
    QList<int> m_drops[Modules];
    int m_answersSince[Modules] = {};
    qint64 m_heldUntil[Modules] = {};
    quint32 m_counter[Modules] = {};
    QHash<quint32, Value> m_values;
    QByteArray m_downloaded;
    int m_downloadLeft = -1;
    int m_downloads = 0;
    int m_requestsRead = 0;
    // The wire is busy until then.
    qint64 m_busyUntil = 0;
    // When each module's last answer is due: the next one comes after it.
    qint64 m_relayed[Modules] = {};
    QList<Sent> m_sent;
};

#endif
