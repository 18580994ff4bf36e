#include "serialfault.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#endif

bool SerialFault::hungUp(const QSerialPort *port)
{
#ifdef Q_OS_UNIX
    if (!port || !port->isOpen())
        return true;
    pollfd p { int(port->handle()), POLLIN | POLLOUT, 0 };
    if (::poll(&p, 1, 0) < 0)
        return false;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    Q_UNUSED(port);
    return false;
#endif
}

QSerialPort::SerialPortError SerialFault::judge(QSerialPort *port, const QString &name, QString *reason)
{
    const QSerialPort::SerialPortError error = port ? port->error() : QSerialPort::NotOpenError;
    if (reason)
        *reason = port ? port->errorString() : QString();
    if (!port || error == QSerialPort::NoError || !port->isOpen())
        return error;
#ifdef Q_OS_UNIX
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError:
    case QSerialPort::NotOpenError:
        return error;
    default:
        break;
    }
    if (hungUp(port)) {
        // The error number Qt shows may be any left over: say what happened to the device.
        const bool missing = !QFileInfo::exists(name);
        if (reason)
            *reason = qt_error_string(missing ? ENOENT : EIO);
        return missing ? QSerialPort::DeviceNotFoundError : QSerialPort::ResourceError;
    }
    // Qt names every read that found nothing one of the first two; a look at the port that
    // found nothing since (a wait of 0 ms) leaves a timeout over the error that was reported.
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError && error != QSerialPort::TimeoutError)
        return error;
    port->clearError();
    // A resource error stopped the port's reading, also one a timeout covers: setting the buffer
    // size starts it again.
    port->setReadBufferSize(port->readBufferSize());
    return QSerialPort::NoError;
#else
    return error;
#endif
}
