#include "serialportregistry.h"

#include "serialline.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif
#endif

namespace {
// Plain values: nothing here is destroyed at the program's exit.
QBasicMutex registryMutex;
SerialPortRegistry *registryInstance = nullptr;

bool isComName(const QString &name)
{
    if (name.size() < 4 || !name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return false;
    for (int i = 3; i < name.size(); ++i) {
        if (!name.at(i).isDigit())
            return false;
    }
    return true;
}
}

SerialPortRegistry &SerialPortRegistry::instance()
{
    QMutexLocker lock(&registryMutex);
    if (!registryInstance) {
        registryInstance = new SerialPortRegistry;
        if (QCoreApplication *app = QCoreApplication::instance()) {
            // Lines belong to the GUI thread, even when a worker asked first.
            registryInstance->moveToThread(app->thread());
            qAddPostRoutine(&SerialPortRegistry::shutdown);
        }
    }
    return *registryInstance;
}

void SerialPortRegistry::shutdown()
{
    SerialPortRegistry *registry = nullptr;
    {
        QMutexLocker lock(&registryMutex);
        registry = registryInstance;
    }
    if (!registry)
        return;
    // The lines give their ports back through the registry as they close: it is still the one.
    const QList<SerialLine *> lines = registry->m_lines;
    registry->m_lines.clear();
    qDeleteAll(lines);
    {
        QMutexLocker lock(&registryMutex);
        registryInstance = nullptr;
    }
    delete registry;
    // The closed ports are deleted later, and no event loop runs any more to do it.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

SerialPortRegistry::SerialPortRegistry() = default;

SerialPortRegistry::~SerialPortRegistry()
{
    const QList<SerialLine *> lines = m_lines;
    m_lines.clear();
    qDeleteAll(lines);
}

QString SerialPortRegistry::spelled(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || isComName(trimmed))
        return trimmed.toUpper();
#ifdef Q_OS_UNIX
    // As the serial port opens a name: from the root, from the working folder, else under /dev
    // (the port list's "ttyUSB0", a typed "pts/0" or "serial/by-id/...").
    if (trimmed.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(trimmed);
    if (trimmed.startsWith(QLatin1String("./")) || trimmed.startsWith(QLatin1String("../")))
        return QDir::cleanPath(QDir::current().absoluteFilePath(trimmed));
    return QDir::cleanPath(QStringLiteral("/dev/") + trimmed);
#else
    return trimmed.toUpper();
#endif
}

QString SerialPortRegistry::key(const QString &name)
{
    const QString s = spelled(name);
    if (!s.startsWith(QLatin1Char('/')))
        return s;
    // Device paths keep their case; a link names the device it points to.
    const QString device = QFileInfo(s).canonicalFilePath();
    return device.isEmpty() ? s : device;
}

SerialPortRegistry::Identity SerialPortRegistry::identify(const QString &path, bool followLinks)
{
    Identity id;
#ifdef Q_OS_UNIX
    if (!path.startsWith(QLatin1Char('/')))
        return id;
    const QByteArray local = QFile::encodeName(path);
    struct stat st = {};
    if ((followLinks ? ::stat(local.constData(), &st) : ::lstat(local.constData(), &st)) != 0)
        return id;
    if (!followLinks && !S_ISLNK(st.st_mode))
        return id;
    id.valid = true;
    id.fs = quint64(st.st_dev);
    id.node = quint64(st.st_ino);
    id.device = quint64(st.st_rdev);
    // A terminal's number and node come back with the next terminal; the time it was made does not.
    id.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    if (!followLinks)
        id.target = QFile::symLinkTarget(path);
#else
    Q_UNUSED(path)
    Q_UNUSED(followLinks)
#endif
    return id;
}

QByteArray SerialPortRegistry::deviceIdentity(const QString &name)
{
    const Identity id = identify(spelled(name), true);
    if (!id.valid)
        return QByteArray();
    return QByteArray::number(id.fs) + ':' + QByteArray::number(id.node) + ':' + QByteArray::number(id.device) + ':'
        + QByteArray::number(id.changedNs);
}

bool SerialPortRegistry::isPseudoTerminal(const Identity &device)
{
#ifdef Q_OS_LINUX
    // The kernel's pseudo-terminal devices take eight majors from 136 on.
    const unsigned int m = major(dev_t(device.device));
    return device.valid && m >= 136 && m < 144;
#else
    Q_UNUSED(device)
    return false;
#endif
}

bool SerialPortRegistry::acquire(const QString &name, QObject *holder)
{
    if (!holder || name.trimmed().isEmpty())
        return false;
    const QString k = key(name);
    bool watch = false;
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_holds.constFind(k);
        if (it != m_holds.constEnd() && it->holder != holder)
            return false;
        if (it == m_holds.constEnd())
            m_holds.insert(k, { holder, spelled(name) });
        if (!m_watched.contains(holder)) {
            m_watched.insert(holder);
            watch = true;
        }
    }
    // The holder may live in another thread; destroyed is emitted there and handled directly.
    if (watch)
        connect(
            holder, &QObject::destroyed, this,
            [this](QObject *gone) {
                releaseAll(gone);
                QMutexLocker lock(&m_mutex);
                m_watched.remove(gone);
            },
            Qt::DirectConnection);
    return true;
}

void SerialPortRegistry::release(const QString &name, QObject *holder)
{
    const QString k = key(name);
    const QString s = spelled(name);
    bool released = false;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_holds.begin(); it != m_holds.end();) {
            if (it->holder == holder && (it.key() == k || it->name == s)) {
                it = m_holds.erase(it);
                released = true;
            } else {
                ++it;
            }
        }
    }
    // A line gives its device back as its port closes (GUI thread; workers are no lines).
    if (released) {
        if (auto *line = qobject_cast<SerialLine *>(holder))
            lineClosed(line);
    }
}

void SerialPortRegistry::releaseAll(QObject *holder)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_holds.begin(); it != m_holds.end();) {
        if (it->holder == holder)
            it = m_holds.erase(it);
        else
            ++it;
    }
}

bool SerialPortRegistry::isHeld(const QString &name) const
{
    const QString k = key(name);
    QMutexLocker lock(&m_mutex);
    return m_holds.contains(k);
}

QObject *SerialPortRegistry::holderOf(const QString &name) const
{
    const QString k = key(name);
    QMutexLocker lock(&m_mutex);
    return m_holds.value(k).holder;
}

std::shared_ptr<SerialBorrow> SerialPortRegistry::borrowChannel(const QString &name) const
{
    const QString s = spelled(name);
    const QString k = key(name);
    QMutexLocker lock(&m_mutex);
    if (std::shared_ptr<SerialBorrow> found = m_borrows.value(s).lock())
        return found;
    return m_borrows.value(k).lock();
}

bool SerialPortRegistry::isIdle(const SerialLine *line)
{
    return line->userCount() == 0 && !line->isOpen() && !line->isLentOut();
}

SerialLine *SerialPortRegistry::findLine(const QString &name) const
{
    // The line that has the device the name points to now, while somebody uses it; else the
    // name's own.
    SerialLine *device = m_byDevice.value(key(name));
    if (device && !isIdle(device))
        return device;
    if (SerialLine *named = m_byName.value(spelled(name)))
        return named;
    return device;
}

SerialLine *SerialPortRegistry::line(const QString &name)
{
    SerialLine *found = findLine(name);
    if (found && found->userCount() == 0) {
        // Nobody uses it: whoever opens it now chooses afresh what the name is.
        m_opened.remove(found);
    } else if (found && !found->isOpen() && !found->isLentOut() && !isStillItsDevice(name, found)) {
        // Its users' terminal has gone and the name is another's now: that one gets a line of its own.
        found = nullptr;
    }
    if (!found) {
        found = new SerialLine(name.trimmed());
        m_lines.append(found);
    } else if (isIdle(found)) {
        // An idle line opens the device by the name it is asked for now: a link may point
        // elsewhere than when the line was last used.
        found->setPortName(name.trimmed());
    }
    m_byName.insert(spelled(name), found);
    // A line in use keeps its device until it opens another.
    if (isIdle(found))
        bind(found, key(name));
    return found;
}

void SerialPortRegistry::bind(SerialLine *line, const QString &key)
{
    if (m_deviceOf.value(line) != key) {
        unbind(line);
        m_deviceOf.insert(line, key);
    }
    m_byDevice.insert(key, line);
}

void SerialPortRegistry::unbind(SerialLine *line)
{
    m_deviceOf.remove(line);
    for (auto it = m_byDevice.begin(); it != m_byDevice.end();) {
        if (it.value() == line)
            it = m_byDevice.erase(it);
        else
            ++it;
    }
    // The name it opens by stays its own; the others named its old device.
    const QString own = spelled(line->portName());
    for (auto it = m_byName.begin(); it != m_byName.end();) {
        if (it.value() == line && it.key() != own)
            it = m_byName.erase(it);
        else
            ++it;
    }
}

void SerialPortRegistry::lineClosed(SerialLine *line)
{
    // Lent to a worker: still this device's line.
    if (line->isLentOut())
        return;
    unbind(line);
    // Left by its users: whoever opens it next chooses afresh what the name is.
    if (line->userCount() == 0)
        m_opened.remove(line);
}

void SerialPortRegistry::noteDevice(const QString &name, SerialLine *line)
{
    const QString s = spelled(name);
    bind(line, key(name));
    m_opened.insert(line, { identify(s, true), identify(s, false) });
}

bool SerialPortRegistry::isStillItsDevice(const QString &name, const SerialLine *line, QString *reason) const
{
    const auto it = m_opened.constFind(line);
    // An adapter plugged in again comes back under its name, and so does its line.
    if (it == m_opened.constEnd() || !isPseudoTerminal(it->device))
        return true;
    const QString s = spelled(name);
    const Identity link = identify(s, false);
    if (link.valid && !(link == it->link))
        return true;
    const Identity device = identify(s, true);
    // Missing: the port says so in its own words.
    if (!device.valid || device == it->device)
        return true;
    if (reason) {
#ifdef Q_OS_UNIX
        *reason = qt_error_string(ENOENT);
#endif
    }
    return false;
}

bool SerialPortRegistry::hasOpenLine(const QString &name) const
{
    const SerialLine *found = findLine(name);
    return found && found->isOpen();
}

void SerialPortRegistry::lendOut(const QString &name)
{
    SerialLine *lent = line(name);
    lent->lendOut();
    const std::weak_ptr<SerialBorrow> channel = lent->borrowChannel();
    QMutexLocker lock(&m_mutex);
    m_borrows.insert(spelled(name), channel);
    m_borrows.insert(key(name), channel);
}

void SerialPortRegistry::takeBack(const QString &name)
{
    SerialLine *found = findLine(name);
    if (found)
        found->takeBack();
    const bool over = !found || !found->isLentOut();
    QMutexLocker lock(&m_mutex);
    if (over) {
        m_borrows.remove(spelled(name));
        m_borrows.remove(key(name));
    }
    for (auto it = m_borrows.begin(); it != m_borrows.end();) {
        if (it.value().expired())
            it = m_borrows.erase(it);
        else
            ++it;
    }
}

bool SerialPortRegistry::isLentOut(const QString &name) const
{
    const SerialLine *found = findLine(name);
    return found && found->isLentOut();
}

SerialLease::SerialLease(const QString &name)
    : m_name(name)
{
    SerialPortRegistry::instance().lendOut(m_name);
}

SerialLease::~SerialLease()
{
    SerialPortRegistry::instance().takeBack(m_name);
}
