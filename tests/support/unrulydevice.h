#ifndef UNRULYDEVICE_H
#define UNRULYDEVICE_H

#include "serialpeer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <random>

// What a serial device on a coupler did, with the time it did it, for a test to tell afterwards
// why an exchange went wrong. Every member may be called from any thread.
class DeviceTimeline
{
public:
    // Milliseconds on a clock shared by every timeline.
    static qint64 now();
    void add(qint64 at, const QString &what);
    void add(const QString &what) { add(now(), what); }
    // The events from from to to, oldest first, each with its time.
    QStringList between(qint64 from, qint64 to) const;
    // The same, each with its time as it was added.
    QList<QPair<qint64, QString>> events(qint64 from, qint64 to) const;

private:
    mutable std::mutex m_mutex;
    QList<QPair<qint64, QString>> m_events;
};

// A device of a coupler whose answers come now and then late, lost, doubled or cut into pieces
// (drawn from a seed), the way a coupler that is busy or noisy passes them on; the device behind
// it answers as always. With every fault off it only makes each answer up to jitterMs late.
// Every answer and how it goes out is written into the timeline, if there is one.
class UnrulyDevice : public SerialPeer::Device
{
public:
    struct Faults
    {
        int lostPercent = 0;
        int latePercent = 0;
        // A late answer comes this much later, and up to lateSpreadMs more.
        int lateMs = 300;
        int lateSpreadMs = 600;
        int doubledPercent = 0;
        // A repeat comes up to this much after the answer.
        int doubleGapMs = 400;
        // Cut into two or three pieces, 20 to 150 ms apart.
        int trickledPercent = 0;
        // Every answer up to this much late.
        int jitterMs = 0;
    };

    UnrulyDevice(std::shared_ptr<SerialPeer::Device> inner, const QString &name, const Faults &faults, unsigned seed,
        std::shared_ptr<DeviceTimeline> timeline = nullptr);

    int consume(const QByteArray &pending, QList<SerialPeer::Reply> &replies) override;
    int tickMs() const override { return m_inner->tickMs(); }
    void tick(QList<SerialPeer::Reply> &replies) override { m_inner->tick(replies); }

    // How many answers were lost, late, doubled and cut so far.
    int lost() const;
    int late() const;
    int doubled() const;
    int trickled() const;

private:
    bool draw(int percent);

    std::shared_ptr<SerialPeer::Device> m_inner;
    QString m_name;
    Faults m_faults;
    std::shared_ptr<DeviceTimeline> m_timeline;
    mutable std::mutex m_mutex;
    std::minstd_rand m_random;
    int m_lost = 0;
    int m_late = 0;
    int m_doubled = 0;
    int m_trickled = 0;
};

#endif
