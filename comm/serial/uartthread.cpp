#include "uartthread.h"

#include "serialborrow.h"
#include "serialline.h"
#include "serialportregistry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QtEndian>

#include "serialframe.h"
#include "serialmatch.h"

namespace {
// Longest stretch a wait runs before it looks at the stop request again.
constexpr int stopPollMs = 20;
}

uartthread::uartthread(QString portName, QObject *parent)
    : QObject(parent)
{
    blockSize = 48;
    initPort(portName);
}

uartthread::~uartthread()
{
    closeCom();
    delete serialPort;
    serialPort = nullptr;
}

void uartthread::initPort(QString portName)
{
    closeCom();
    delete serialPort;
    this->portName = portName;
    serialPort = new QSerialPort(this);
    // A device path (a pty on Linux) is taken as it is, a plain name like COM3 as the system's.
    serialPort->setPortName(portName);
    serialPort->setBaudRate(QSerialPort::Baud115200);
    serialPort->setDataBits(QSerialPort::Data8);
    serialPort->setParity(QSerialPort::NoParity);
    serialPort->setStopBits(QSerialPort::OneStop);
    serialPort->setFlowControl(QSerialPort::NoFlowControl);
}

bool uartthread::openIfClosed()
{
    return isPortOpen() || openPort();
}

bool uartthread::isPortOpen() const
{
    return m_borrow ? m_borrow->isOpen() : serialPort->isOpen();
}

bool uartthread::openPort()
{
    m_openError.clear();
    if (isPortOpen()) {
        m_openError = tr("串口已被占用");
        return false;
    }
    // Lent out by its line: the pages' requests and replies go on beside ours there.
    if (std::shared_ptr<SerialBorrow> borrow = SerialPortRegistry::instance().borrowChannel(portName)) {
        QString reason;
        switch (borrow->open(&reason, cancel)) {
        case SerialBorrow::Through:
            m_borrow = borrow;
            return true;
        case SerialBorrow::Refused:
            m_openError = reason.isEmpty() ? tr("串口已被占用") : reason;
            return false;
        case SerialBorrow::Direct:
            break;
        }
    }
    if (!SerialPortRegistry::instance().acquire(portName, this)) {
        m_openError = tr("串口已被占用");
        return false;
    }
    if (serialPort->open(QIODevice::ReadWrite))
        return true;
    m_openError = serialPort->errorString();
    SerialPortRegistry::instance().release(portName, this);
    return false;
}

bool uartthread::sendAll(const QByteArray &bytes, int msec, int answerType)
{
    if (m_borrow) {
        const bool endMarked = answerType == 0 || answerType == 2 || answerType == 6 || answerType == 7;
        return m_borrow->write(bytes, endMarked, cancel);
    }
    if (serialPort->write(bytes) != bytes.size())
        return false;
    const QDeadlineTimer deadline(msec);
    while (serialPort->bytesToWrite() > 0) {
        if (deadline.hasExpired() || stopRequested() || !serialPort->isOpen())
            return false;
        serialPort->waitForBytesWritten(int(qBound<qint64>(1, deadline.remainingTime(), stopPollMs)));
    }
    return true;
}

bool uartthread::waitForBytes(int msec)
{
    return m_borrow ? m_borrow->waitForBytes(msec, cancel) : serialPort->waitForReadyRead(msec);
}

bool uartthread::heardOnLook()
{
    // Through the line, bytes at the port reach the answer only when the line's thread reads
    // them: the quiet counts once it has, whenever it gets to it.
    return m_borrow ? m_borrow->waitForLineLook(lineLookMs, cancel) : serialPort->waitForReadyRead(0);
}

QByteArray uartthread::readAvailable()
{
    return m_borrow ? m_borrow->readAll() : serialPort->readAll();
}

bool uartthread::waitread(int type)
{
    // The reply ends at replySilenceMs without new data; the wait looks at the stop request
    // at least every stopPollMs meanwhile.
    QElapsedTimer total;
    total.start();
    QElapsedTimer silence;
    silence.start();
    bool cut = false;
    for (;;) {
        if (stopRequested())
            return false;
        const qint64 quiet = silence.elapsed();
        if (quiet >= replySilenceMs) {
            // A thread held up past the silence has not looked at the port meanwhile: only
            // bytes found there now can tell a quiet line from a late look.
            const bool heard = heardOnLook();
            if (stopRequested())
                return false;
            if (heard) {
                silence.restart();
                continue;
            }
            break;
        }
        const qint64 left = replyTimeLimitMs - total.elapsed();
        if (left <= 0) {
            cut = true;
            break;
        }
        const int step = int(qMin<qint64>(qMin<qint64>(replySilenceMs - quiet, left), stopPollMs));
        if (waitForBytes(qMax(1, step)))
            silence.restart();
    }
    // On a port of its own a late reply to a page that was on the line may still come: it is
    // none of the answer. Through the line, the line has kept them apart.
    const bool endMarked = type == 0 || type == 2 || type == 6 || type == 7;
    const QByteArray data = m_borrow ? readAvailable() : SerialMatch::borrowerAnswer(readAvailable(), endMarked);
    qCDebug(serialWire).noquote() << "serial line" << portName << "reply wait ended after" << total.elapsed() << "ms"
                                  << (cut ? "cut" : "quiet") << "with" << data.size() << "bytes";
    if (cut || data.isEmpty() || type < 0 || type > 8)
        return false;

    switch (type) {
    case 0:
    case 2:
    case 6:
    case 7:
        if (data.indexOf("end") > 0) {
            reply = data;
            return true;
        }
        return false;
    case 1:
    case 4:
    case 5:
        return true;
    case 8:
        if (data.indexOf("RESET your system, to start new firmware") > 0) {
            reply = data;
            return true;
        }
        return false;
    default:
        return false;
    }
}

void uartthread::write(QByteArray data)
{
    const QByteArray frame = QByteArray(1, '\x43') + data;
    if (!openIfClosed())
        return;
    if (m_borrow) {
        m_borrow->write(frame, false, cancel);
        return;
    }
    qint64 sent = 0;
    while (sent < frame.size()) {
        const qint64 written = serialPort->write(frame.constData() + sent, frame.size() - sent);
        // A stalled link is closed, so the next write starts on a fresh port.
        if (written <= 0 || !serialPort->waitForBytesWritten(100)) {
            closeCom();
            return;
        }
        sent += written;
    }
}

QByteArray uartthread::ioDataFrame(const QByteArray &data)
{
    QByteArray frame = QByteArray(1, '\x44') + data;
    const quint16 checksum = SerialFrame::checkOf(frame.constData(), frame.size());
    frame.append(char(checksum >> 8));
    frame.append(char(checksum & 0xFF));
    return frame;
}

void uartthread::sendIOdata(QByteArray data)
{
    if (!openIfClosed())
        return;
    if (m_borrow) {
        m_borrow->write(ioDataFrame(data), false, cancel);
        return;
    }
    serialPort->write(ioDataFrame(data));
    serialPort->waitForBytesWritten(10);
}

void uartthread::Monitor()
{
    if (!openIfClosed())
        return;
    if (m_borrow) {
        m_borrow->write(QByteArrayLiteral("\x4D\r\n"), false, cancel);
        return;
    }
    serialPort->write("\x4D\r\n", 3);
    serialPort->flush();
}

void uartthread::closePort()
{
    closeCom();
}

void uartthread::closeCom()
{
    // A port lent by its line goes back with the lease.
    m_borrow.reset();
    if (serialPort && serialPort->isOpen())
        serialPort->close();
    SerialPortRegistry::instance().release(portName, this);
}

bool uartthread::download(const QByteArray &data)
{
    // A port someone already holds open is not ours to use for a download.
    if (!openPort())
        return false;

    if (!sendAll(QByteArrayLiteral("\x52\r\n"), blockLeaveMs, 0) || !waitread(0))
        return false;

    QByteArray header(1, '\x50');
    char length[4];
    qToBigEndian<quint32>(quint32(data.size()), length);
    header.append(length, 4);
    header.append("\r\n", 2);
    if (!sendAll(header, blockLeaveMs, 4) || !waitread(4))
        return false;

    // Each block must have left the port before its answer counts: bytes still queued when the
    // answer wait ends were never delivered, the last block's included.
    const int block = qMax(1, blockSize);
    for (int sent = 0; sent < data.size(); sent += block) {
        if (!sendAll(data.mid(sent, block), blockLeaveMs, 5) || !waitread(5))
            return false;
    }
    return m_borrow || serialPort->bytesToWrite() == 0;
}

void uartthread::DownParamter(QByteArray data)
{
    const bool ok = download(data);
    emit SendCurstate(portName + (ok ? tr("#下载成功") : tr("#下载出错")));
    closePort();
    emit finished();
}

void uartthread::Scanmodulestart()
{
    if (!openPort()) {
        closePort();
        return;
    }
    if (m_borrow) {
        m_borrow->clear();
    } else {
        serialPort->clear();
    }
    const auto ask = [this](const QByteArray &bytes, int answerType) {
        if (m_borrow)
            return sendAll(bytes, 0, answerType);
        serialPort->write(bytes);
        serialPort->waitForBytesWritten(10);
        return true;
    };
    if (ask(QByteArrayLiteral("\x52\r\n"), 0) && waitread(0)) {
        emit Sendmodule(reply);
        if (ask(QByteArrayLiteral("\x47\r\n"), 7) && waitread(7))
            emit SendmodulePrm(reply);
    }
    closePort();
}
