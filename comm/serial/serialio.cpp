#include "serialio.h"

#include "serialfault.h"
#include "serialline.h"
#include "serialportregistry.h"

#include <QDebug>
#include <QFileInfo>
#include <QSerialPort>
#include <QTimer>

QtSerialIo::QtSerialIo(SerialLine *line)
    : m_line(line)
{
}

QtSerialIo::~QtSerialIo()
{
    close();
}

bool QtSerialIo::open(const QString &name, QString *problem, QString *reason)
{
    close();
    // A pseudo-terminal that vanished under the users is not opened again as the next program's.
    QString gone;
    if (!SerialPortRegistry::instance().isStillItsDevice(name, m_line, &gone)) {
        *problem = SerialLine::portProblem(name, QSerialPort::DeviceNotFoundError, gone);
        *reason = gone;
        return false;
    }
    // A blocking worker that opened the port without lending it first holds it.
    if (!SerialPortRegistry::instance().acquire(name, m_line)) {
        *reason = SerialLine::tr("扫描或下载正在使用");
        *problem = SerialLine::tr("串口%1被占用：%2").arg(name, *reason);
        return false;
    }
    // No parent: the line may close the port inside the port's own signal.
    m_port = new QSerialPort;
    m_port->setPortName(name);
    m_port->setBaudRate(QSerialPort::Baud115200);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    m_name = name;
    if (!m_port->open(QIODevice::ReadWrite)) {
        *problem = SerialLine::portProblem(name, m_port->error(), m_port->errorString());
        *reason = m_port->errorString();
        close();
        return false;
    }
    m_port->clear();
    m_device = QFileInfo(name).canonicalFilePath();
    m_identity = SerialPortRegistry::deviceIdentity(name);
    SerialPortRegistry::instance().noteDevice(name, m_line);
    connect(m_port, &QSerialPort::readyRead, this, [this] {
        if (!m_polling && m_listener)
            m_listener->ioReadable();
    });
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
            return;
        // Closing inside the port's own signal would pull it from under its feet.
        QMetaObject::invokeMethod(this, &QtSerialIo::onError, Qt::QueuedConnection);
    });
    return true;
}

void QtSerialIo::onError()
{
    if (!m_port || m_port->error() == QSerialPort::NoError)
        return;
    // A read that found nothing (another program on the device took the bytes) is no failure.
    QString reason;
    const QSerialPort::SerialPortError error = SerialFault::judge(m_port, m_name, &reason);
    if (error == QSerialPort::NoError)
        return;
    const QString message = SerialLine::portProblem(m_name, error, reason);
    qDebug().noquote() << "serial line" << m_name << "failed:" << message;
    if (m_listener)
        m_listener->ioFailed(message);
}

void QtSerialIo::close()
{
    if (!m_port)
        return;
    m_port->disconnect(this);
    // Bytes written just before closing (a last request) still go out, without a wait.
    if (m_port->isOpen() && m_port->bytesToWrite() > 0)
        m_port->flush();
    if (m_port->isOpen())
        m_port->close();
    m_port->deleteLater();
    m_port = nullptr;
    m_device.clear();
    SerialPortRegistry::instance().release(m_name, m_line);
}

bool QtSerialIo::isOpen() const
{
    return m_port && m_port->isOpen();
}

bool QtSerialIo::write(const QByteArray &bytes, QString *problem)
{
    if (!isOpen()) {
        *problem = SerialLine::tr("串口%1未打开").arg(m_name);
        return false;
    }
    if (m_port->write(bytes) != bytes.size()) {
        *problem = SerialLine::portProblem(m_name, m_port->error(), m_port->errorString());
        return false;
    }
    // The port only queues the bytes until its thread runs its event loop again, yet the line
    // counts a request as sent (and its reply's wait as running) from now: they go to the device
    // now, as far as it takes them without a wait; the rest follows as the device takes more.
    // A plain flush would take a full device for a lost one.
    const bool polling = m_polling;
    m_polling = true;
    for (int chunk = 0; chunk < 16 && m_port->bytesToWrite() > 0; ++chunk) {
        if (!m_port->waitForBytesWritten(0))
            break;
    }
    m_polling = polling;
    // The wait also reads what has come: it waits in the port's buffer, and no signal tells of it.
    if (m_port->bytesAvailable() > 0 && m_listener)
        m_listener->ioReadable();
    return true;
}

QByteArray QtSerialIo::read()
{
    if (!isOpen())
        return QByteArray();
    // A reply that came in time but was not read yet must not be taken for a late one: what
    // waits at the port is read before the clock decides.
    m_polling = true;
    m_port->waitForReadyRead(0);
    m_polling = false;
    return m_port ? m_port->readAll() : QByteArray();
}

bool QtSerialIo::leadsElsewhere(const QString &name) const
{
    if (!isOpen() || m_device.isEmpty())
        return false;
    const QString device = QFileInfo(name).canonicalFilePath();
    return !device.isEmpty() && device != m_device;
}

bool QtSerialIo::waitForReadable(int ms)
{
    if (!isOpen())
        return false;
    m_polling = true;
    const bool ready = m_port->waitForReadyRead(ms);
    m_polling = false;
    return ready;
}

namespace {
qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}
} // namespace

SystemClock::SystemClock()
    : m_timer(new QTimer)
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer, &QTimer::timeout, [this] {
        if (m_wake)
            m_wake();
    });
}

SystemClock::~SystemClock()
{
    delete m_timer;
}

qint64 SystemClock::now() const
{
    return monotonicMs();
}

void SystemClock::wakeAt(qint64 at)
{
    if (at < 0) {
        m_timer->stop();
        return;
    }
    m_timer->start(int(qBound<qint64>(0, at - now(), 24 * 3600 * 1000)));
}
