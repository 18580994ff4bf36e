#ifndef SERIALPORTREGISTRY_H
#define SERIALPORTREGISTRY_H

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <memory>

class SerialBorrow;
class SerialLine;

// The one owner of every serial device. The pages, monitors and dialogs of a coupler share the
// device's one SerialLine, made here on first use. A device has one line whatever it is called:
// "ttyUSB0" as the port list gives it, "/dev/ttyUSB0" as typed, or a symbolic link to it. A
// blocking worker (a scan, a download) borrows a port exclusively: its dialog first lends the
// port out (SerialLease), which pauses the pages on the line, and the worker then talks through
// the line's borrow channel, whose requests the line sends once the pages' requests in flight are
// over. A worker without a lease acquires the device before opening the port and releases it
// after closing it; the line itself holds the device while its port is open. A holder that is destroyed gives its ports
// back. acquire/release and the write times are thread-safe (workers borrow from their own threads); lines and lending
// belong to the GUI thread, the borrow channels are found from any.
//
// A line is known by its device only while it has that device (open, or lent to a worker): once
// it moves to another device or closes, the old device and the other names it was asked by lead
// to it no more, since a device number is given to the next adapter plugged in.
//
// The registry lives from its first use until shutdown(), which the application's destructor
// runs too: the lines close before the application goes, never at the program's exit.
class SerialPortRegistry : public QObject
{
    Q_OBJECT
public:
    static SerialPortRegistry &instance();
    // Closes and deletes every line, and the registry with them (GUI thread, the application
    // still there). A later instance() starts a new one.
    static void shutdown();

    // The shared line of name, made on first use (GUI thread).
    SerialLine *line(const QString &name);
    // The line of name if there is one with its port open.
    bool hasOpenLine(const QString &name) const;
    // Pauses the pages on the line of name until every lender has taken it back, and opens its
    // borrow channel (GUI thread).
    void lendOut(const QString &name);
    void takeBack(const QString &name);
    bool isLentOut(const QString &name) const;
    // A line opened name's port: its device is known by the names it was opened under from now on.
    void noteDevice(const QString &name, SerialLine *line);
    // False, with the system's words in reason, when line's users had a pseudo-terminal that
    // has gone and name now leads to another one: terminal numbers are shared by every program
    // on the machine, and a new terminal under the old number is somebody else's. A name that is
    // a link made anew since is followed (a simulator restarted behind its link).
    bool isStillItsDevice(const QString &name, const SerialLine *line, QString *reason = nullptr) const;

    // True when name was free (or already held by holder) and is now held by holder.
    bool acquire(const QString &name, QObject *holder);
    void release(const QString &name, QObject *holder);
    // Gives back every port holder has.
    void releaseAll(QObject *holder);
    bool isHeld(const QString &name) const;
    // What holds name, or null.
    QObject *holderOf(const QString &name) const;

    // The channel through which a worker talks on name while name's line has lent it out, or
    // null (thread-safe: workers ask from their own threads).
    std::shared_ptr<SerialBorrow> borrowChannel(const QString &name) const;

    // What the device name leads to is now (empty: not known): another device under the same
    // name (a terminal made anew) reads otherwise.
    static QByteArray deviceIdentity(const QString &name);

    // The name as the system resolves it: a name not written from the root or from the working
    // folder ("./", "../") is under /dev, as the serial port opens it (Unix); a path is
    // followed through its links; COM names are compared without case.
    static QString key(const QString &name);

private:
    SerialPortRegistry();
    ~SerialPortRegistry() override;

    // What a file is, so that another one under the same name is told apart.
    struct Identity
    {
        bool valid = false;
        quint64 fs = 0;
        quint64 node = 0;
        quint64 device = 0;
        qint64 changedNs = 0;
        // Where a link points.
        QString target;
        bool operator==(const Identity &o) const
        {
            return valid == o.valid && fs == o.fs && node == o.node && device == o.device && changedNs == o.changedNs
                && target == o.target;
        }
    };
    static Identity identify(const QString &path, bool followLinks);
    static bool isPseudoTerminal(const Identity &device);
    // What a line's users had: the device it opened, and the link it was named by.
    struct Opened
    {
        Identity device;
        Identity link;
    };

    struct Hold
    {
        QObject *holder = nullptr;
        // The device's key and the name as given when it was taken: the device may be gone
        // (and its key another) by the time it is given back.
        QString name;
    };

    // Lexical form of a name, before any link is followed.
    static QString spelled(const QString &name);
    SerialLine *findLine(const QString &name) const;
    static bool isIdle(const SerialLine *line);
    // line has the device of key from now on.
    void bind(SerialLine *line, const QString &key);
    // line has no device: its device key and the names others asked it by are dropped.
    void unbind(SerialLine *line);
    // A line gave its port back: lent, lost under its users, or left by them.
    void lineClosed(SerialLine *line);

    mutable QMutex m_mutex;
    QHash<QString, Hold> m_holds;
    // Holders whose destruction we already watch.
    QSet<QObject *> m_watched;
    // The channels of lent lines, by the names they were lent by and their devices.
    QHash<QString, std::weak_ptr<SerialBorrow>> m_borrows;
    // By the names lines were asked for, and by the devices they opened.
    QHash<QString, SerialLine *> m_byName;
    QHash<QString, SerialLine *> m_byDevice;
    // The device key each line has.
    QHash<const SerialLine *, QString> m_deviceOf;
    QHash<const SerialLine *, Opened> m_opened;
    QList<SerialLine *> m_lines;
};

// Lends a port out for as long as it lives (a scan or a download on a worker thread).
class SerialLease
{
public:
    explicit SerialLease(const QString &name);
    ~SerialLease();
    SerialLease(const SerialLease &) = delete;
    SerialLease &operator=(const SerialLease &) = delete;

private:
    QString m_name;
};

#endif
