#ifndef UARTTHREAD_H
#define UARTTHREAD_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class QSerialPort;
class SerialBorrow;

// The serial link to one module (115200 baud, 8N1, no flow control). Every operation blocks its
// thread until its exchange is over, so the dialogs run it on a worker thread (DeviceRequest).
// A port its dialog lent out first (SerialLease), which pauses the pages sharing it, is used
// through the coupler's line (SerialBorrow): each request goes out once the pages' requests in
// flight are answered or expired, and the pages' late replies never reach the worker. Otherwise
// the port is borrowed from SerialPortRegistry while it is open; a port another user holds is
// treated like one that cannot be opened.
class uartthread : public QObject
{
    Q_OBJECT
public:
    // Silence that ends a reply, and the longest a reply may take in all, so a device that
    // never stops sending cannot hold the caller forever.
    static constexpr int replySilenceMs = 300;
    static constexpr int replyTimeLimitMs = 5000;
    // Longest a download block may take to leave the port.
    static constexpr int blockLeaveMs = 2000;
    // Longest a wait through a coupler's line waits for the line to read the port before it
    // takes a quiet answer for silence (the line's thread may be held up meanwhile).
    static constexpr int lineLookMs = 5000;

    explicit uartthread(QString portName, QObject *parent = nullptr);
    ~uartthread() override;

    // Makes the port object for portName; the port stays closed.
    void initPort(QString portName);

    // Reads one reply, ended by replySilenceMs without data, and judges it by the reply state
    // type: 0, 2, 6, 7 need "end" past the first byte, 1, 4, 5 any data, 8 the firmware
    // confirmation. A reply still running at replyTimeLimitMs counts as no reply.
    bool waitread(int type);

    // 0x43 and data.
    void write(QByteArray data);
    // 0x44, data and the 16-bit check sum.
    void sendIOdata(QByteArray data);
    // 0x4D CR LF: starts the module's communication-monitor stream.
    void Monitor();
    void closePort();
    void closeCom();

    // The I/O data frame for data.
    static QByteArray ioDataFrame(const QByteArray &data);
    // Why the port could not be opened the last time it was tried; empty when it opened.
    QString openError() const { return m_openError; }

    QSerialPort *serialPort = nullptr;
    QByteArray reply;
    QString portName;
    int blockSize = 48;
    // Set by the owner of a device request: waits end early, unanswered, once it reads true.
    const std::atomic<bool> *cancel = nullptr;

public slots:
    // Sends the parameter bytes; emits SendCurstate once, then finished.
    void DownParamter(QByteArray data);
    // Asks the module on the port for its information and parameters.
    void Scanmodulestart();

signals:
    void Sendmodule(QByteArray modulueinfo);
    void SendmodulePrm(QByteArray modulueinfo);
    void finished();
    void SendCurstate(QString modulueinfo);
    void Sendmonitor(QByteArray modulueinfo);

private:
    bool openIfClosed();
    // Opens the closed port, through its line when it is lent out, else borrowed from the
    // registry; false when it is held elsewhere or cannot be opened.
    bool openPort();
    bool isPortOpen() const;
    bool download(const QByteArray &data);
    // Writes bytes and waits (bounded) until they have all left the port; answerType is the
    // reply state the answer is read with (waitread).
    bool sendAll(const QByteArray &bytes, int msec, int answerType);
    bool waitForBytes(int msec);
    // Whether bytes came that a wait has not seen yet, once whoever reads the port has read it.
    bool heardOnLook();
    QByteArray readAvailable();
    bool stopRequested() const { return cancel && cancel->load(); }

    QString m_openError;
    std::shared_ptr<SerialBorrow> m_borrow;
};

#endif
