#ifndef SERIALFAULT_H
#define SERIALFAULT_H

#include <QSerialPort>
#include <QString>

// What a failure a serial port reported really is. QSerialPort takes a read that finds nothing
// for a failure and names it by whatever error the thread last had ("Invalid argument",
// "Resource temporarily unavailable", even "No such file or directory"): that happens whenever
// another program reading the same device took the bytes first. Only the device itself tells a
// port that is gone from one that is still there.
class SerialFault
{
public:
    // The error port really has, and the system's words for it (reason). NoError when the device
    // is still there and the report was such a read: the port is then cleared and reads on.
    // name is the name the port was opened by, which says whether the device is missing.
    static QSerialPort::SerialPortError judge(QSerialPort *port, const QString &name, QString *reason);
    // True when the device behind the open port has hung up (unplugged, its terminal closed).
    static bool hungUp(const QSerialPort *port);
};

#endif
