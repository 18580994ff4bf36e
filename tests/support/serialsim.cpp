/*
 * Lets SerialLine run in virtual time. SimLine gives a line a SimPort and a SimClock. SimScheduler
 * runs queued events and the clock's wake in time order, moving the clock forward to each one, and
 * SimPort passes arrived bytes to the line's listener.
 */
#include "serialsim.h"

#include "serialline.h"

void SimClock::fire()
{
    // The wake is cleared before it runs, so the wake may set a new one.
    if (m_wakeAt < 0 || m_wakeAt > m_now)
        return;
    m_wakeAt = -1;
    if (m_wake)
        m_wake();
}

bool SimPort::open(const QString &portName, QString *problem, QString *reason)
{
    // Opening fails unless the device is present and the name matches.
    if (!present || portName != name) {
        *reason = QStringLiteral("No such file or directory");
        *problem = SerialLine::portProblem(portName, QSerialPort::DeviceNotFoundError, *reason);
        return false;
    }
    m_open = true;
    ++m_opens;
    m_in.clear();
    return true;
}

void SimPort::close()
{
    m_open = false;
    m_in.clear();
}

bool SimPort::write(const QByteArray &bytes, QString *problem)
{
    if (!m_open || !present) {
        *problem = SerialLine::portProblem(name, QSerialPort::ResourceError, QStringLiteral("Input/output error"));
        return false;
    }
    if (onWrite)
        onWrite(bytes);
    return true;
}

QByteArray SimPort::read()
{
    QByteArray bytes;
    bytes.swap(m_in);
    return bytes;
}

void SimPort::arrive(const QByteArray &bytes)
{
    // Bytes arriving while closed or unplugged are lost.
    if (!m_open || !present || bytes.isEmpty())
        return;
    m_in.append(bytes);
    if (m_listener)
        m_listener->ioReadable();
}

void SimPort::unplug()
{
    present = false;
    m_in.clear();
    // Only an open port reports the failure.
    if (m_open && m_listener)
        m_listener->ioFailed(SerialLine::portProblem(
            name, QSerialPort::DeviceNotFoundError, QStringLiteral("No such file or directory")));
}

void SimScheduler::at(qint64 time, std::function<void()> event)
{
    // A time in the past runs now, and the counter keeps events of the same time in the order
    // added.
    m_events.emplace(std::make_pair(qMax(time, m_clock->now()), ++m_order), std::move(event));
}

void SimScheduler::runUntil(qint64 until)
{
    for (;;) {
        const qint64 wake = m_clock->wake();
        const qint64 next = m_events.empty() ? -1 : m_events.begin()->first.first;
        // The line's wake goes before events of the same moment: what was due is decided first.
        if (wake >= 0 && wake <= until && (next < 0 || wake <= next)) {
            m_clock->setNow(qMax(m_clock->now(), wake));
            m_clock->fire();
            continue;
        }
        if (next < 0 || next > until)
            break;
        auto it = m_events.begin();
        std::function<void()> event = std::move(it->second);
        m_events.erase(it);
        m_clock->setNow(qMax(m_clock->now(), next));
        event();
    }
    // The clock ends at until even if nothing ran.
    m_clock->setNow(qMax(m_clock->now(), until));
}

SimLine::SimLine(const QString &name)
{
    auto io = std::make_unique<SimPort>();
    io->name = name;
    port = io.get();
    line = std::make_unique<SerialLine>(name, std::move(io), &clock);
}

SimLine::~SimLine()
{
    line.reset();
}
