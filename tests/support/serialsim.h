#ifndef SERIALSIM_H
#define SERIALSIM_H

#include "serialio.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class SerialLine;

// A virtual clock for a serial line: time moves only when the simulation moves it, and the line's
// wake is an event of the simulation like any other.
class SimClock : public SerialClock
{
public:
    qint64 now() const override { return m_now; }
    void wakeAt(qint64 at) override { m_wakeAt = at; }
    // When the line asked to be woken (-1: not at all).
    qint64 wake() const { return m_wakeAt; }
    void setNow(qint64 now) { m_now = now; }
    // Runs the line's wake if it is due.
    void fire();

private:
    qint64 m_now = 1000;
    qint64 m_wakeAt = -1;
};

// The port under a simulated line: what the line writes goes to onWrite, bytes given to arrive()
// wait to be read. It opens only while present, under the name it has now.
class SimPort : public SerialIo
{
public:
    std::function<void(const QByteArray &bytes)> onWrite;
    // The device is plugged in, and the name it answers to.
    bool present = true;
    QString name;

    bool open(const QString &portName, QString *problem, QString *reason) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    bool write(const QByteArray &bytes, QString *problem) override;
    QByteArray read() override;

    // Bytes come in from the device.
    void arrive(const QByteArray &bytes);
    // The device is pulled out: the port fails as a real one does.
    void unplug();
    int opens() const { return m_opens; }

private:
    bool m_open = false;
    int m_opens = 0;
    QByteArray m_in;
};

// Events in virtual time, run in order with the line's wakes between them.
class SimScheduler
{
public:
    explicit SimScheduler(SimClock *clock)
        : m_clock(clock)
    {
    }
    void at(qint64 time, std::function<void()> event);
    void after(qint64 delay, std::function<void()> event) { at(m_clock->now() + delay, std::move(event)); }
    // Runs every event and wake up to until (inclusive); the clock ends at until.
    void runUntil(qint64 until);
    qint64 now() const { return m_clock->now(); }
    bool idle() const { return m_events.empty(); }

private:
    SimClock *m_clock;
    std::multimap<std::pair<qint64, quint64>, std::function<void()>> m_events;
    quint64 m_order = 0;
};

// A line on a simulated port and clock, as the program's own line logic runs it.
struct SimLine
{
    SimClock clock;
    SimPort *port = nullptr;
    std::unique_ptr<SerialLine> line;
    SimScheduler scheduler { &clock };

    explicit SimLine(const QString &name = QStringLiteral("SIM1"));
    ~SimLine();
};

#endif
