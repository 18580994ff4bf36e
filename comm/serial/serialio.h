#ifndef SERIALIO_H
#define SERIALIO_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>

class QSerialPort;
class QTimer;
class SerialLine;

// The port under a coupler's serial line. The line's logic runs the same on the system's serial
// port and on a simulated one.
class SerialIo
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // Bytes wait to be read.
        virtual void ioReadable() = 0;
        // The port failed or vanished: message names the port and the reason.
        virtual void ioFailed(const QString &message) = 0;
    };

    virtual ~SerialIo() = default;
    void setListener(Listener *listener) { m_listener = listener; }

    // Opens name. False with problem (the port and what is wrong with it) and reason (the
    // system's own words) when it cannot be had.
    virtual bool open(const QString &name, QString *problem, QString *reason) = 0;
    // Bytes written just before still go out.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Puts the bytes on the device now, as far as it takes them without a wait (the rest follows
    // as it takes more): the line counts a request as sent from here. False with problem when
    // the bytes could not be handed to the port.
    virtual bool write(const QByteArray &bytes, QString *problem) = 0;
    // What has come, without waiting.
    virtual QByteArray read() = 0;
    // The name now leads to another device than the one open (an adapter plugged in again).
    virtual bool leadsElsewhere(const QString &name) const
    {
        Q_UNUSED(name)
        return false;
    }
    // What device the open port is (empty: not known); another device under the same name reads
    // otherwise.
    virtual QByteArray device() const { return QByteArray(); }
    // Waits up to ms for bytes (a borrower that blocks the line's own thread).
    virtual bool waitForReadable(int ms)
    {
        Q_UNUSED(ms)
        return false;
    }

protected:
    Listener *m_listener = nullptr;
};

// The line's time: milliseconds, and a single wake the line asks for.
class SerialClock
{
public:
    virtual ~SerialClock() = default;
    virtual qint64 now() const = 0;
    // wake runs once at, or soon after, at; a later call replaces the earlier; -1 cancels.
    virtual void wakeAt(qint64 at) = 0;
    void setWake(std::function<void()> wake) { m_wake = std::move(wake); }

protected:
    std::function<void()> m_wake;
};

// The system's serial port, borrowed from SerialPortRegistry while it is open, its failures
// judged by SerialFault.
class QtSerialIo : public QObject, public SerialIo
{
    Q_OBJECT
public:
    explicit QtSerialIo(SerialLine *line);
    ~QtSerialIo() override;

    bool open(const QString &name, QString *problem, QString *reason) override;
    void close() override;
    bool isOpen() const override;
    bool write(const QByteArray &bytes, QString *problem) override;
    QByteArray read() override;
    bool leadsElsewhere(const QString &name) const override;
    QByteArray device() const override { return m_identity; }
    bool waitForReadable(int ms) override;

private:
    void onError();

    SerialLine *m_line;
    QSerialPort *m_port = nullptr;
    QString m_name;
    // The device it opened, as its path resolved then.
    QString m_device;
    QByteArray m_identity;
    bool m_polling = false;
};

// The system's monotonic clock, waking through a timer in the owner's thread.
class SystemClock : public SerialClock
{
public:
    SystemClock();
    ~SystemClock() override;
    qint64 now() const override;
    void wakeAt(qint64 at) override;

private:
    QTimer *m_timer;
};

#endif
