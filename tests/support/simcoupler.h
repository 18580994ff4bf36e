#ifndef SIMCOUPLER_H
#define SIMCOUPLER_H

#include "serialsim.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <functional>
#include <random>

// A coupler behind a simulated line: two weighing modules (each with its factory commands), an
// IO-Link master, its own process image for the I/O monitor, its communication log for the
// monitor, and the information, parameters and download answers of a scan or a download. Every
// value it sends names the module that sent it (SimCoupler::moduleOf), so a page showing another
// module's value is seen.
//
// Two weighing modules are asked in the same words: which one a request reaches is the coupler's
// own business, so the simulation tells it (identify) as each request leaves the line.
//
// Its misbehaviour is seeded: answers lost, late (up to maxLateMs), doubled, out of order, written
// a byte at a time, noise between them; a module may stop answering. A module answers in the
// order it was asked (a late answer holds up the ones after it), and the two weighing modules,
// which the coupler cannot tell apart by what is asked, are relayed in one queue; the answers of
// different modules come in any order.
class SimCoupler
{
public:
    enum Module { WeighA, WeighB, IoLink, Io, Monitor, Coupler, Noise, Modules };

    struct Faults
    {
        int lostPercent = 0;
        int latePercent = 0;
        int maxLateMs = 2500;
        int doubledPercent = 0;
        int reorderPercent = 0;
        int bytewisePercent = 0;
        int noisePercent = 0;
    };

    // What went out from the coupler: which module sent it, and when it was written.
    struct Sent
    {
        Module module;
        QByteArray bytes;
        qint64 at;
    };

    SimCoupler(SimLine *sim, unsigned seed);

    void setFaults(const Faults &faults) { m_faults = faults; }
    void setSilent(Module module, bool silent) { m_silent[module] = silent; }
    bool isSilent(Module module) const { return m_silent[module]; }
    // The I/O image size (bytes) of its process image.
    static constexpr int imageBytes = 12;
    static int ioReplySize() { return 3 + imageBytes + 2 + 1; }


    // The scan answers and the download's expected data.
    QByteArray infoReply() const;
    QByteArray paramReply() const;
    QByteArray downloaded() const { return m_downloaded; }
    int downloads() const { return m_downloads; }

    // The module whose value a reply frame (or I/O reply, or message) carries; -1 for none.
    static int moduleOf(const QByteArray &frame);
    // Whose every byte the coupler wrote since the last call, with the time (for checks).
    QList<Sent> takeSent();

private:
    void receive(const QByteArray &bytes);
    // A weighing request reaches the coupler's weighing module, whoever asked.
    void answerWeighing(const QByteArray &request);
    bool takeRequest();
    void answer(Module module, const QByteArray &bytes, bool plain = false);
    void emitBytes(Module module, const QByteArray &bytes, qint64 at);
    void place(Module module, const QByteArray &bytes, bool bytewise, qint64 at);
    void drain();

    struct Due
    {
        Module module;
        QByteArray bytes;
        bool bytewise;
    };
    // Answers due and not yet on the wire, in the order they became due.
    QList<Due> m_wire;

    SimLine *m_sim;
    std::minstd_rand m_random;
    Faults m_faults;
    bool m_silent[Modules] = {};
    QByteArray m_pending;
    quint32 m_counter[Modules] = {};
    QByteArray m_downloaded;
    int m_downloadLeft = -1;
    int m_downloads = 0;
    qint64 m_lastAt = 0;
    // When each module's last answer is due: the next one comes after it.
    qint64 m_relayed[Modules] = {};
    QList<Sent> m_sent;
};

#endif
