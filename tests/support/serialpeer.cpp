/*
 * Plays the device end of a pseudo-terminal on a thread of its own. The constructor makes the
 * terminal, opens its far end raw and starts run(); every public call changes the rules, devices
 * or outgoing queue under m_mutex and then wakes the thread through a pipe so its poll returns and
 * reconsiders. The thread reads the master into m_received and m_pending, matchLocked() hands the
 * pending bytes to the rules and then to the devices, and scheduleLocked() or
 * scheduleDeviceLocked() turn answers into timed Outgoing entries, with placeLocked() keeping
 * whole messages apart. Each pass, run() moves due entries into m_writeBuffer and writes as much
 * as the master takes. SerialAdapter sets up and tears down a peer behind a fixed link name.
 */
#include "serialpeer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Bytes queued for a reader that does not read; repeating replies stop growing past it.
constexpr int maxBacklog = 64 * 1024;

// The lock file the serial port takes for a device, where the serial port looks for it.
QString portLockPath(const QString &device)
{
    // Strips the /dev/ prefix and flattens the remaining slashes, so "/dev/pts/3" gives
    // "/LCK..pts_3".
    QString file = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    file.replace(QLatin1Char('/'), QLatin1Char('_'));
    file.prepend(QLatin1String("/LCK.."));
    // The first directory that is readable and either already holds the file or is writable wins;
    // an empty path means there is no lock to respect.
    for (const char *dir : { "/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp", "/var/tmp",
             "/var/lock/lockdev", "/run/lock" }) {
        const QFileInfo info(QString::fromLatin1(dir));
        if (info.isReadable() && (QFile::exists(info.filePath() + file) || info.isWritable()))
            return info.filePath() + file;
    }
    return QString();
}

// Terminal numbers are shared by every program on the machine: a program whose terminal of this
// number vanished keeps its lock until it notices, and would refuse the code under test.
bool lockedByAnother(const QString &device)
{
    const QString path = portLockPath(device);
    if (path.isEmpty())
        return false;
    QLockFile lock(path);
    // Only a live holder counts, however old its lock.
    lock.setStaleLockTime(0);
    // With a zero timeout, this fails at once when another live process holds the file.
    if (!lock.tryLock(0))
        return true;
    // The lock was taken only as a test, so it is released at once and the device stays free for
    // the code under test.
    lock.unlock();
    return false;
}

} // namespace

SerialPeer::Reply SerialPeer::now(const QByteArray &bytes)
{
    Reply r;
    r.parts << bytes;
    return r;
}

SerialPeer::Reply SerialPeer::late(const QByteArray &bytes, int delayMs)
{
    Reply r = now(bytes);
    r.delayMs = delayMs;
    return r;
}

SerialPeer::Reply SerialPeer::split(const QList<QByteArray> &parts, int gapMs)
{
    Reply r;
    r.parts = parts;
    r.gapMs = gapMs;
    return r;
}

SerialPeer::Reply SerialPeer::silent()
{
    return Reply();
}

SerialPeer::Reply SerialPeer::talking(const QByteArray &chunk, int periodMs)
{
    Reply r = now(chunk);
    // A period of zero or less still repeats, every millisecond: talking("x", 0) gives repeatMs 1.
    r.repeatMs = std::max(1, periodMs);
    return r;
}

SerialPeer::SerialPeer()
{
    char name[128];
    // Terminals whose number another program still has locked are kept until one is free, so
    // that the next one made has another number.
    std::vector<int> skipped;
    // A terminal whose number is locked stays open in skipped, so the next posix_openpt() cannot
    // hand back the same number. If all 64 tries are locked, m_master ends at -1 and isOpen() is
    // false.
    for (int tries = 0; tries < 64; ++tries) {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0)
            break;
        if (grantpt(m_master) != 0 || unlockpt(m_master) != 0 || ptsname_r(m_master, name, sizeof name) != 0) {
            ::close(m_master);
            m_master = -1;
            break;
        }
        if (!lockedByAnother(QString::fromLocal8Bit(name)))
            break;
        skipped.push_back(m_master);
        m_master = -1;
    }
    for (int fd : skipped)
        ::close(fd);
    if (m_master < 0)
        return;
    // Without the wake pipe the thread could not be roused, so the peer counts as not open.
    if (pipe(m_wake) != 0) {
        ::close(m_master);
        m_master = -1;
        return;
    }
    m_slaveName = QString::fromLocal8Bit(name);
    // If this open fails, the peer still runs, but waitForPortInput() reports false.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_slave >= 0) {
        // Raw from the start: no echo and no line-end translation before the port is opened.
        termios t {};
        if (tcgetattr(m_slave, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(m_slave, TCSANOW, &t);
        }
    }
    // Non-blocking, so run()'s read and write never stall while the mutex is held. The wake pipe's
    // read end is non-blocking as well, so the drain loop in run() ends once the pipe is empty.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    fcntl(m_wake[0], F_SETFL, fcntl(m_wake[0], F_GETFL) | O_NONBLOCK);
    // The thread starts last, once every descriptor it uses is set.
    m_thread = std::thread([this] { run(); });
}

SerialPeer::~SerialPeer()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the lock and followed by a wake, so the thread sees it at the top of its
            // next pass. The join comes before the descriptors close, so the thread never touches
            // a closed one.
            m_stop = true;
        }
        wake();
        m_thread.join();
    }
    for (int fd : { m_slave, m_master, m_wake[0], m_wake[1] }) {
        if (fd >= 0)
            ::close(fd);
    }
}

void SerialPeer::addReply(const QByteArray &request, const Reply &reply, int times)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rules.append(Rule { request, reply, times });
        // Bytes already pending that were waiting for this rule are answered at once, without
        // needing more input.
        matchLocked();
    }
    wake();
}

void SerialPeer::addReply(const QByteArray &request, const QByteArray &reply, int times)
{
    addReply(request, now(reply), times);
}

void SerialPeer::addSilence(const QByteArray &request, int times)
{
    addReply(request, silent(), times);
}

void SerialPeer::addDevice(std::shared_ptr<Device> device)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A ticking device first ticks one period after it is added.
        if (device->tickMs() > 0)
            device->m_nextTickMs = nowMs() + device->tickMs();
        m_devices.append(std::move(device));
        matchLocked();
    }
    wake();
}

void SerialPeer::clearReplies()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Answers already scheduled from removed rules still go out.
    m_rules.clear();
}

void SerialPeer::setAnswersInOrder(bool inOrder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inOrder = inOrder;
}

void SerialPeer::setWholeMessages(bool whole)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wholeMessages = whole;
}

qint64 SerialPeer::placeLocked(qint64 due, qint64 span)
{
    // Off: the answer keeps its time, and nothing is recorded.
    if (!m_wholeMessages)
        return due;
    const qint64 now = nowMs();
    // Spans that ended before now can no longer collide, so they are dropped.
    m_placed.erase(std::remove_if(m_placed.begin(), m_placed.end(),
                       [now](const QPair<qint64, qint64> &p) { return p.second < now; }),
        m_placed.end());
    // The earliest start from due on whose span meets no answer placed before.
    for (bool moved = true; moved;) {
        moved = false;
        for (const QPair<qint64, qint64> &p : qAsConst(m_placed)) {
            // Any overlap pushes the start just past that span, and the scan restarts because the
            // new start may hit another span. Example: with [100,140] placed, due 120 and span 30
            // overlap it, so the answer moves to 141 and [141,171] is recorded.
            if (due <= p.second && due + span >= p.first) {
                due = p.second + 1;
                moved = true;
            }
        }
    }
    m_placed.append({ due, due + span });
    return due;
}

void SerialPeer::send(const QByteArray &bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Unasked bytes skip placeLocked() and in-order answering, and do not repeat.
        m_outgoing.append(Outgoing { nowMs(), bytes, 0 });
    }
    wake();
}

void SerialPeer::send(const Reply &reply)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        scheduleLocked(reply, false);
    }
    wake();
}

void SerialPeer::setReadingPaused(bool paused)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_paused = paused;
    }
    wake();
}

void SerialPeer::endHold()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const qint64 now = nowMs();
        for (const std::shared_ptr<Device> &device : qAsConst(m_devices)) {
            std::lock_guard<std::mutex> deviceLock(device->m_deviceMutex);
            device->m_misbehaviour.holdMs = 0;
            // Busy times and due times are only lowered to now, never raised, so everything
            // waiting becomes due on the thread's next pass.
            device->m_busyUntilMs = std::min(device->m_busyUntilMs, now);
        }
        m_busyUntilMs = std::min(m_busyUntilMs, now);
        for (Outgoing &o : m_outgoing)
            o.dueMs = std::min(o.dueMs, now);
    }
    wake();
}

bool SerialPeer::waitForPortInput(int timeoutMs) const
{
    if (m_slave < 0)
        return false;
    // The peer keeps the slave open itself, so bytes it wrote show up here until the code under
    // test reads them.
    pollfd fd = { m_slave, POLLIN, 0 };
    return ::poll(&fd, 1, timeoutMs) > 0 && (fd.revents & POLLIN);
}

void SerialPeer::stopTalking()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Repeating replies live only in m_outgoing, so clearing it ends them. Bytes already moved
        // to m_writeBuffer still go out.
        m_outgoing.clear();
    }
    wake();
}

void SerialPeer::setWireNote(WireNote note)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wireNote = std::move(note);
}

QByteArray SerialPeer::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

void SerialPeer::clearReceived()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.clear();
    m_requests.clear();
}

QList<QByteArray> SerialPeer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

bool SerialPeer::waitForReceived(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is checked under the lock, and run() notifies after each read.
    return m_receivedCond.wait_for(
        lock, std::chrono::milliseconds(timeoutMs), [&] { return m_received.size() >= count; });
}

void SerialPeer::wake()
{
    if (m_wake[1] >= 0) {
        const char c = 0;
        // Any byte makes the read end readable and ends the thread's poll.
        [[maybe_unused]] ssize_t n = ::write(m_wake[1], &c, 1);
    }
}

qint64 SerialPeer::nowMs()
{
    using namespace std::chrono;
    // A steady clock, so changes to the wall clock do not move due times.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SerialPeer::scheduleLocked(const Reply &reply, bool answer)
{
    // A silent answer has no parts and does not move m_busyUntilMs.
    const bool inOrder = answer && m_inOrder && !reply.parts.isEmpty();
    qint64 due = nowMs() + reply.delayMs;
    if (inOrder)
        due = std::max(due, m_busyUntilMs);
    // The span runs from the first part to the last. Example: with three parts, gap 10 and due
    // 1000, the span is 20, the parts go at 1000, 1010 and 1020, and in-order answering ends busy
    // at 1020. Only the last part repeats.
    due = placeLocked(due, qint64(reply.gapMs) * std::max(0, int(reply.parts.size()) - 1));
    for (int i = 0; i < reply.parts.size(); ++i) {
        const bool last = i == reply.parts.size() - 1;
        m_outgoing.append(Outgoing { due, reply.parts.at(i), last ? reply.repeatMs : 0 });
        if (inOrder)
            m_busyUntilMs = due;
        due += reply.gapMs;
    }
}

void SerialPeer::scheduleDeviceLocked(Device &device, const QList<Reply> &replies)
{
    // The misbehaviour is copied once, under the device's own lock.
    const FakeMisbehaviour m = device.misbehaviour();
    QList<Reply> out;
    for (Reply reply : replies) {
        // Silent and empty answers are not counted, so they do not shift dropEvery or dropAnswers.
        if (m.silent || reply.parts.isEmpty())
            continue;
        ++device.m_answers;
        ++device.m_answersSinceSet;
        // The count runs over the device's whole life: dropEvery 3 drops its 3rd, 6th and later
        // multiples. dropAnswers counts from 1 after the last setMisbehaviour().
        if (m.dropEvery > 0 && device.m_answers % m.dropEvery == 0)
            continue;
        if (m.dropAnswers.contains(device.m_answersSinceSet))
            continue;
        const QByteArray whole = reply.parts.join();
        if (m.backToBack) {
            reply.parts = { whole };
            reply.gapMs = 0;
        } else if (m.splitAt > 0 && m.splitAt < whole.size()) {
            reply.parts = { whole.left(m.splitAt), whole.mid(m.splitAt) };
            reply.gapMs = m.gapMs;
        }
        reply.delayMs += m.delayMs;
        if (m.holdMs > 0) {
            // This is the time left until setAtMs + holdMs. The delay is raised to it, so every
            // answer waits out the hold.
            const qint64 heldUntil = device.m_setAtMs + m.holdMs - nowMs();
            reply.delayMs = int(std::max<qint64>(reply.delayMs, heldUntil));
        }
        // Back to back, consecutive answers that are not apart are joined into the previous one's
        // single part, and so go out in one write.
        if (m.backToBack && !out.isEmpty() && !reply.apart && !out.last().apart) {
            out.last().parts.first() += reply.parts.first();
            out.last().repeatMs = reply.repeatMs;
            continue;
        }
        out << reply;
    }
    // A device on a line sends one answer after the other: a later one never starts in the gap
    // of an earlier one.
    const qint64 now = nowMs();
    for (const Reply &reply : qAsConst(out)) {
        if (m.jitterMs > 0 && reply.parts.size() == 1) {
            // A single-part answer with jitter gets a random 0..jitterMs extra from the device's
            // seeded generator, and skips the busy ordering.
            const qint64 late = qint64(device.m_random() % unsigned(m.jitterMs + 1));
            m_outgoing.append(
                Outgoing { placeLocked(now + reply.delayMs + late, 0), reply.parts.first(), reply.repeatMs });
            continue;
        }
        qint64 apartUntil = 0;
        // An apart answer uses a throwaway time, so it holds nothing back. Otherwise the answer
        // follows the peer-wide time when answers are in order, and the device's own time when
        // they are not.
        qint64 &busyUntil = reply.apart ? apartUntil : m_inOrder ? m_busyUntilMs : device.m_busyUntilMs;
        qint64 due = placeLocked(
            std::max(now + reply.delayMs, busyUntil), qint64(reply.gapMs) * std::max(0, int(reply.parts.size()) - 1));
        for (int i = 0; i < reply.parts.size(); ++i) {
            const bool last = i == reply.parts.size() - 1;
            m_outgoing.append(Outgoing { due, reply.parts.at(i), last ? reply.repeatMs : 0 });
            if (!last)
                due += reply.gapMs;
        }
        busyUntil = due;
    }
}

bool SerialPeer::deviceStepLocked(bool &waiting)
{
    for (const std::shared_ptr<Device> &device : qAsConst(m_devices)) {
        QList<Reply> replies;
        // The first device that takes bytes wins the step. A take larger than the pending bytes is
        // clamped.
        const int taken = device->consume(m_pending, replies);
        if (taken > 0) {
            m_requests.append(m_pending.left(taken));
            m_pending.remove(0, std::min(taken, int(m_pending.size())));
            scheduleDeviceLocked(*device, replies);
            return true;
        }
        // needMore from any device keeps matchLocked() waiting for more bytes; notMine counts for
        // nothing.
        if (taken == Device::needMore)
            waiting = true;
    }
    return false;
}

int SerialPeer::tickDevicesLocked(qint64 now)
{
    // The result is the milliseconds until the earliest next tick, or -1 when no device ticks.
    int timeout = -1;
    for (const std::shared_ptr<Device> &device : qAsConst(m_devices)) {
        const int period = device->tickMs();
        if (period <= 0)
            continue;
        if (device->m_nextTickMs <= now) {
            QList<Reply> replies;
            device->tick(replies);
            scheduleDeviceLocked(*device, replies);
            // A late tick does not catch up: the next one is a full period after now.
            device->m_nextTickMs = now + period;
        }
        const int left = int(device->m_nextTickMs - now);
        timeout = timeout < 0 ? left : std::min(timeout, left);
    }
    return timeout;
}

void SerialPeer::matchLocked()
{
    while (!m_pending.isEmpty()) {
        bool consumed = false;
        bool waiting = false;
        for (int i = 0; i < m_rules.size(); ++i) {
            Rule &rule = m_rules[i];
            // Rules with an empty request never match, and the earliest added matching rule wins.
            if (!rule.request.isEmpty() && m_pending.startsWith(rule.request)) {
                m_requests.append(rule.request);
                m_pending.remove(0, rule.request.size());
                scheduleLocked(rule.reply, true);
                // A positive count is used up and then removed; a negative count answers for ever.
                if (rule.times > 0 && --rule.times == 0)
                    m_rules.removeAt(i);
                consumed = true;
                break;
            }
            // The pending bytes are the start of this request, so more may complete it.
            if (rule.request.startsWith(m_pending))
                waiting = true;
        }
        if (consumed || deviceStepLocked(waiting))
            continue;
        if (waiting)
            return;
        // Nothing matches and nothing waits, so one byte goes and the rest is tried again. With a
        // rule for "AB", pending "XAB" loses the X and then answers "AB".
        m_pending.remove(0, 1);
    }
}

void SerialPeer::run()
{
    for (;;) {
        int timeout = -1;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                return;
            const qint64 now = nowMs();
            timeout = tickDevicesLocked(now);
            // Due answers move to the write buffer in time order; repeating ones come back.
            std::stable_sort(m_outgoing.begin(), m_outgoing.end(),
                [](const Outgoing &a, const Outgoing &b) { return a.dueMs < b.dueMs; });
            while (!m_outgoing.isEmpty() && m_outgoing.first().dueMs <= now) {
                Outgoing out = m_outgoing.takeFirst();
                // While the write buffer holds 64 KiB or more, repeating chunks are skipped but
                // still rescheduled, so a reader that does not read never makes the buffer grow
                // past that.
                if (out.repeatMs <= 0 || m_writeBuffer.size() < maxBacklog)
                    m_writeBuffer.append(out.bytes);
                if (out.repeatMs > 0) {
                    out.dueMs += out.repeatMs;
                    m_outgoing.append(out);
                    std::stable_sort(m_outgoing.begin(), m_outgoing.end(),
                        [](const Outgoing &a, const Outgoing &b) { return a.dueMs < b.dueMs; });
                }
            }
            if (!m_outgoing.isEmpty()) {
                // The wait until the next entry is clamped to 0..INT_MAX, so an overdue entry
                // means no wait.
                const int due = int(std::min<qint64>(INT_MAX, std::max<qint64>(0, m_outgoing.first().dueMs - now)));
                timeout = timeout < 0 ? due : std::min(timeout, due);
            }
            while (!m_writeBuffer.isEmpty()) {
                const ssize_t n = ::write(m_master, m_writeBuffer.constData(), size_t(m_writeBuffer.size()));
                // A full terminal or an error stops the loop; the unwritten rest stays for the
                // next pass.
                if (n <= 0)
                    break;
                if (m_wireNote)
                    m_wireNote(false, m_writeBuffer.left(int(n)));
                m_writeBuffer.remove(0, int(n));
            }
        }

        pollfd fds[2] = { { m_master, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        {
            // Bytes the port has no room for yet: try again shortly (a pty reports room too early
            // for POLLOUT to be of use).
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_writeBuffer.isEmpty() && (timeout < 0 || timeout > 20))
                timeout = 20;
            // While paused, the master is not watched for input, so the port's output backs up.
            if (m_paused)
                fds[0].events = 0;
        }
        const int ready = ::poll(fds, 2, timeout);
        // Any poll failure other than an interrupt ends the thread.
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN) {
            char sink[64];
            while (::read(m_wake[0], sink, sizeof sink) > 0) { }
        }
        if (fds[0].revents & POLLIN) {
            char buf[4096];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n > 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received.append(buf, int(n));
                // The bytes go to received (the whole record) and to pending (for matching), and
                // any waitForReceived() caller is then notified.
                m_pending.append(buf, int(n));
                if (m_wireNote)
                    m_wireNote(true, QByteArray(buf, int(n)));
                matchLocked();
                m_receivedCond.notify_all();
            }
        }
    }
}

SerialAdapter::SerialAdapter()
    : m_name(QDir(m_dir.path()).filePath(QStringLiteral("ttyUSB-adapter")))
{
    plugIn();
}

SerialAdapter::~SerialAdapter()
{
    unplug();
}

void SerialAdapter::addDevice(std::shared_ptr<SerialPeer::Device> device)
{
    // The device is kept for later plug-ins, and the current terminal also gets it now. Being
    // shared, its counters and misbehaviour carry across plug-ins.
    m_devices.append(device);
    if (m_peer)
        m_peer->addDevice(device);
}

void SerialAdapter::setAnswersInOrder(bool inOrder)
{
    m_inOrder = inOrder;
    if (m_peer)
        m_peer->setAnswersInOrder(inOrder);
}

void SerialAdapter::unplug()
{
    // The terminal goes first, its name with it: the dead terminal's number may soon be another's.
    m_peer.reset();
    // The peer is reset first, which joins its thread and closes the terminal, before its link is
    // removed.
    QFile::remove(m_name);
}

bool SerialAdapter::plugIn()
{
    // Unplugging first leaves at most one terminal behind the name.
    unplug();
    if (!m_dir.isValid())
        return false;
    auto peer = std::make_unique<SerialPeer>();
    // On failure, the new peer is destroyed here and m_peer stays null, so isPlugged() is false.
    if (!peer->isOpen() || !QFile::link(peer->portName(), m_name))
        return false;
    peer->setAnswersInOrder(m_inOrder);
    for (const std::shared_ptr<SerialPeer::Device> &device : qAsConst(m_devices))
        peer->addDevice(device);
    m_peer = std::move(peer);
    return true;
}
