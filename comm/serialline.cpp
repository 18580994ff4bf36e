#include "serialline.h"

#include "plugframe.h"
#include "serialfault.h"
#include "seriallink.h"
#include "serialportregistry.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>

namespace {
// Requests whose replies are awaited, per line; a module that never answers must not make the
// list grow.
constexpr int maxAsked = 256;

qint64 nowMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

struct ReplyKey
{
    quint8 type = 0;
    quint8 command = 0;
    int selector = -1;
    bool operator==(const ReplyKey &o) const
    {
        return type == o.type && command == o.command && selector == o.selector;
    }
};

// What the reply to a plug frame request (behind its prefix byte) reads back: false for a
// request that is no plug frame.
bool replyKey(const QByteArray &onWire, ReplyKey *key)
{
    if (onWire.size() < 4 || quint8(onWire.at(1)) != PlugFrame::head)
        return false;
    key->type = quint8(onWire.at(2));
    key->command = quint8(onWire.at(3));
    key->selector = onWire.size() > 8 ? quint8(onWire.at(8)) : -1;
    return true;
}
} // namespace

SerialLine::SerialLine(const QString &portName, QObject *parent)
    : QObject(parent)
    , m_portName(portName)
{
    m_turnTimer = new QTimer(this);
    m_turnTimer->setSingleShot(true);
    connect(m_turnTimer, &QTimer::timeout, this, [this] { endTurn(true); });
    m_serveTimer = new QTimer(this);
    m_serveTimer->setSingleShot(true);
    connect(m_serveTimer, &QTimer::timeout, this, &SerialLine::serveNext);
    m_forgetTimer = new QTimer(this);
    m_forgetTimer->setSingleShot(true);
    connect(m_forgetTimer, &QTimer::timeout, this, &SerialLine::forget);
    m_quiet.start();
}

SerialLine::~SerialLine()
{
    closePort();
}

QString SerialLine::portProblem(const QString &port, QSerialPort::SerialPortError error, const QString &reason)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return tr("串口%1不存在：%2").arg(port, reason);
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError:
        return tr("串口%1被占用或无权访问：%2").arg(port, reason);
    case QSerialPort::ResourceError:
        return tr("串口%1已断开：%2").arg(port, reason);
    default:
        return tr("串口%1出错：%2").arg(port, reason);
    }
}

bool SerialLine::isOpen() const
{
    return m_port && m_port->isOpen();
}

bool SerialLine::open(QString *problem, QString *reason)
{
    if (isOpen() || isLentOut())
        return true;
    closePort();
    // A pseudo-terminal that vanished under the users is not reopened as the next program's.
    QString gone;
    if (!SerialPortRegistry::instance().isStillItsDevice(m_portName, this, &gone)) {
        if (problem)
            *problem = portProblem(m_portName, QSerialPort::DeviceNotFoundError, gone);
        if (reason)
            *reason = gone;
        return false;
    }
    // A blocking worker that opened the port without lending it first holds it.
    if (!SerialPortRegistry::instance().acquire(m_portName, this)) {
        const QString why = tr("扫描或下载正在使用");
        if (problem)
            *problem = tr("串口%1被占用：%2").arg(m_portName, why);
        if (reason)
            *reason = why;
        return false;
    }
    // No parent: a user may detach (and the line close the port) inside the port's own signal.
    m_port = new QSerialPort;
    m_port->setPortName(m_portName);
    m_port->setBaudRate(QSerialPort::Baud115200);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadWrite)) {
        if (problem)
            *problem = portProblem(m_portName, m_port->error(), m_port->errorString());
        if (reason)
            *reason = m_port->errorString();
        closePort();
        return false;
    }
    m_port->clear();
    m_rx.clear();
    SerialPortRegistry::instance().noteDevice(m_portName, this);
    connect(m_port, &QSerialPort::readyRead, this, &SerialLine::onReadyRead);
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
            return;
        // Closing inside the port's own signal would pull it from under its feet.
        QMetaObject::invokeMethod(this, &SerialLine::onPortError, Qt::QueuedConnection);
    });
    return true;
}

void SerialLine::closePort()
{
    m_turnTimer->stop();
    if (m_holder)
        m_last = m_holder;
    m_holder = nullptr;
    m_orphanTurn = false;
    m_rx.clear();
    m_replyUser = nullptr;
    m_replyLeft = 0;
    if (m_port) {
        m_port->disconnect(this);
        // Bytes written just before closing (a last poll) still go out, without a wait.
        if (m_port->isOpen() && m_port->bytesToWrite() > 0)
            m_port->flush();
        if (m_port->isOpen())
            m_port->close();
        m_port->deleteLater();
        m_port = nullptr;
    }
    SerialPortRegistry::instance().release(m_portName, this);
}

void SerialLine::onPortError()
{
    if (!m_port || m_port->error() == QSerialPort::NoError)
        return;
    // A read that found nothing (another program on the device took the bytes) is no failure.
    QString reason;
    const QSerialPort::SerialPortError error = SerialFault::judge(m_port, m_portName, &reason);
    if (error == QSerialPort::NoError)
        return;
    const QString message = portProblem(m_portName, error, reason);
    // A port that vanished (a cable pulled, a simulator restarted): the next request opens it again.
    qDebug().noquote() << "serial line" << m_portName << "failed:" << message;
    closePort();
    forgetAsked();
    const QList<SerialLink *> users = m_users;
    // A receiver may let its link go, and others with it: only links still here are told.
    for (SerialLink *user : users) {
        if (m_users.contains(user))
            emit user->linkError(message);
    }
}

void SerialLine::attach(SerialLink *link)
{
    if (!m_users.contains(link))
        m_users.append(link);
}

void SerialLine::detach(SerialLink *link)
{
    m_users.removeAll(link);
    // Requests already handed over still go out (a last poll before a link is given up); their
    // replies reach nobody.
    QByteArray last;
    for (Exchange &e : m_queue) {
        if (e.link == link || (!e.link && !e.orphan)) {
            e.link = nullptr;
            e.orphan = true;
            last += e.bytes;
        }
    }
    if (m_last == link)
        m_last = nullptr;
    // Its replies still on their way reach nobody, and no other user's.
    for (Asked &a : m_asked) {
        if (a.link == link)
            a.link = nullptr;
    }
    if (m_holder == link) {
        m_holder = nullptr;
        m_orphanTurn = true;
    }
    if (m_users.isEmpty()) {
        if (m_port && m_port->isOpen() && !last.isEmpty())
            m_port->write(last);
        m_queue.clear();
        m_serveTimer->stop();
        m_unsettled = false;
        closePort();
        forgetAsked();
    }
}

void SerialLine::forgetAsked()
{
    // Nothing asked before can be answered on a port that failed or that nobody uses.
    m_asked.clear();
    m_forgetTimer->stop();
}

QList<SerialLink *> SerialLine::framedUsers() const
{
    QList<SerialLink *> framed;
    for (SerialLink *user : m_users) {
        if (user->isFramed())
            framed << user;
    }
    return framed;
}

bool SerialLine::enqueue(SerialLink *link, const QByteArray &bytes, QString *problem)
{
    if (!link || !m_users.contains(link)) {
        if (problem)
            *problem = tr("串口%1未打开").arg(m_portName);
        return false;
    }
    // Kept for when the port is back from a scan or a download.
    if (isLentOut()) {
        queue(link, bytes);
        return true;
    }
    if (!isOpen() && !open(problem))
        return false;
    // A plug frame says what it answers: it need not wait for a turn, only for another user's
    // reply that would read the same.
    if (link->isFramed()) {
        QPointer<SerialLine> self(this);
        QPointer<SerialLink> user(link);
        drain();
        // A receiver of what was waiting let the link or the line go.
        if (!self || !user || !m_users.contains(link))
            return false;
        if (!mustWait(link, bytes, m_queue.size()))
            return writeOut(link, bytes, problem);
        queue(link, bytes);
        return true;
    }
    bool othersQueued = false;
    for (const Exchange &e : qAsConst(m_queue)) {
        if (e.orphan || (e.link && e.link != link && !e.link->isFramed()))
            othersQueued = true;
    }
    const bool lineFree = (m_holder == link || (!m_holder && !m_orphanTurn)) && !othersQueued;
    if (lineFree && settleLeft(link) == 0)
        return startTurn(link, bytes, false, problem);
    queue(link, bytes);
    scheduleServe(settleLeft(link));
    return true;
}

void SerialLine::queue(SerialLink *link, const QByteArray &bytes)
{
    // A turn-taking user's newer request stands in for its older one still waiting: a poll that
    // could not go out is not worth sending late. A framed user's request already waiting is
    // not asked twice.
    for (Exchange &e : m_queue) {
        if (e.link != link || e.orphan)
            continue;
        if (!link->isFramed()) {
            e.bytes = bytes;
            return;
        }
        if (e.bytes == bytes)
            return;
    }
    m_queue.append({ link, bytes, false });
}

bool SerialLine::mustWait(const SerialLink *link, const QByteArray &bytes, int before) const
{
    ReplyKey key;
    const bool keyed = replyKey(bytes, &key);
    for (int i = 0; i < before && i < m_queue.size(); ++i) {
        const Exchange &e = m_queue.at(i);
        if (e.orphan || !e.link || !e.link->isFramed())
            continue;
        if (e.link == link)
            return true;
        ReplyKey queued;
        if (keyed && replyKey(e.bytes, &queued) && queued == key)
            return true;
    }
    if (!keyed)
        return false;
    const qint64 now = nowMs();
    for (const Asked &a : m_asked) {
        if (a.link != link && a.untilMs > now && ReplyKey { a.type, a.command, a.selector } == key)
            return true;
    }
    return false;
}

void SerialLine::noteAsked(SerialLink *link, const QByteArray &bytes)
{
    ReplyKey key;
    if (!link->isFramed() || !replyKey(bytes, &key))
        return;
    Asked a;
    a.link = link;
    a.type = key.type;
    a.command = key.command;
    a.selector = key.selector;
    a.sequence = m_sequence;
    a.untilMs = nowMs() + link->replyWait() + settleMs;
    m_asked.append(a);
    if (m_asked.size() > maxAsked)
        m_asked.removeFirst();
    scheduleForget();
}

void SerialLine::drain()
{
    // A reply that came in time but is not read yet must not be taken for a late one: what
    // waits at the port is read before the clock decides.
    if (!m_routing && m_port && m_port->isOpen())
        m_port->waitForReadyRead(0);
}

void SerialLine::forget()
{
    drain();
    const qint64 now = nowMs();
    bool changed = false;
    for (int i = 0; i < m_asked.size();) {
        if (m_asked.at(i).untilMs <= now) {
            m_asked.removeAt(i);
            changed = true;
        } else {
            ++i;
        }
    }
    scheduleForget();
    if (!changed)
        return;
    // Requests that waited for these may go, and bytes held for them are decided.
    if (!m_queue.isEmpty())
        scheduleServe();
    if (!m_routing && !m_rx.isEmpty())
        route();
}

void SerialLine::scheduleForget()
{
    if (m_asked.isEmpty()) {
        m_forgetTimer->stop();
        return;
    }
    qint64 next = m_asked.first().untilMs;
    for (const Asked &a : qAsConst(m_asked))
        next = qMin(next, a.untilMs);
    m_forgetTimer->start(int(qBound<qint64>(0, next - nowMs(), settleMs * 10)));
}

bool SerialLine::hasPending(const SerialLink *link) const
{
    if (m_holder == link)
        return true;
    for (const Exchange &e : m_queue) {
        if (e.link == link)
            return true;
    }
    return false;
}

bool SerialLine::writeOut(SerialLink *link, const QByteArray &bytes, QString *problem)
{
    if (!m_port || !m_port->isOpen()) {
        if (problem)
            *problem = tr("串口%1未打开").arg(m_portName);
        return false;
    }
    if (link) {
        QPointer<SerialLine> self(this);
        QPointer<SerialLink> user(link);
        emit link->requestSent(bytes);
        // A receiver let the link or the line go: the request has nobody to answer.
        if (!self || !user)
            return false;
        if (!m_port || !m_port->isOpen()) {
            if (problem)
                *problem = tr("串口%1未打开").arg(m_portName);
            return false;
        }
    }
    if (m_port->write(bytes) != bytes.size()) {
        if (problem)
            *problem = portProblem(m_portName, m_port->error(), m_port->errorString());
        return false;
    }
    ++m_sequence;
    if (link)
        noteAsked(link, bytes);
    SerialPortRegistry::instance().noteWrite(m_portName);
    return true;
}

bool SerialLine::startTurn(SerialLink *link, const QByteArray &bytes, bool orphan, QString *problem)
{
    if (!writeOut(orphan ? nullptr : link, bytes, problem))
        return false;
    m_unsettled = false;
    m_holder = orphan ? nullptr : link;
    m_orphanTurn = orphan;
    m_replyUser = nullptr;
    m_replyLeft = 0;
    if (m_holder)
        m_holder->beginTurn();
    m_turnTimer->start(m_holder ? m_holder->replyWait() : SerialLink::defaultReplyWaitMs);
    return true;
}

int SerialLine::settleLeft(const SerialLink *link) const
{
    if (!m_unsettled || (link && link == m_last))
        return 0;
    return int(qMax<qint64>(0, settleMs - m_quiet.elapsed()));
}

void SerialLine::scheduleServe(int delayMs)
{
    // Never from inside a user's signal: the next request goes out from the event loop.
    if (m_serveTimer->isActive() && m_serveTimer->remainingTime() <= delayMs)
        return;
    m_serveTimer->start(qMax(0, delayMs));
}

void SerialLine::serveNext()
{
    if (isLentOut() || m_queue.isEmpty())
        return;
    // A port that vanished waits for the users' next writes, which say so.
    if (!isOpen() && !open())
        return;
    // Plug frames kept while the port was lent, or while another user's reply that would read the
    // same was awaited, go out in their order.
    QPointer<SerialLine> self(this);
    drain();
    if (!self || m_queue.isEmpty())
        return;
    for (int i = 0; i < m_queue.size();) {
        const Exchange &e = m_queue.at(i);
        if (!e.orphan && (!e.link || !m_users.contains(e.link))) {
            m_queue.removeAt(i);
        } else if (!e.orphan && e.link->isFramed()) {
            if (mustWait(e.link, e.bytes, i)) {
                ++i;
                continue;
            }
            const Exchange x = m_queue.takeAt(i);
            writeOut(x.link, x.bytes, nullptr);
            if (!self)
                return;
        } else {
            ++i;
        }
    }
    while (!m_holder && !m_orphanTurn) {
        int next = -1;
        for (int i = 0; i < m_queue.size() && next < 0; ++i) {
            const Exchange &e = m_queue.at(i);
            if (e.orphan || (e.link && !e.link->isFramed()))
                next = i;
        }
        if (next < 0)
            return;
        const int wait = settleLeft(m_queue.at(next).link);
        if (wait > 0) {
            scheduleServe(wait);
            return;
        }
        const Exchange x = m_queue.takeAt(next);
        startTurn(x.link, x.bytes, x.orphan, nullptr);
    }
}

void SerialLine::endTurn(bool timedOut)
{
    m_turnTimer->stop();
    if (m_holder)
        m_last = m_holder;
    else if (m_orphanTurn)
        m_last = nullptr;
    if (timedOut) {
        m_unsettled = true;
        m_quiet.restart();
    } else {
        m_replyLeft = 0;
    }
    m_holder = nullptr;
    m_orphanTurn = false;
    scheduleServe();
}

void SerialLine::onReadyRead()
{
    if (!m_port)
        return;
    const QByteArray data = m_port->readAll();
    if (data.isEmpty())
        return;
    m_rx.append(data);
    // A receiver that waits in a nested event loop leaves the new bytes to the loop below.
    if (!m_routing)
        route();
}

SerialLink *SerialLine::replyTarget() const
{
    if (m_holder)
        return m_holder;
    return m_orphanTurn ? nullptr : m_last.data();
}

bool SerialLine::awaits(const SerialLink *user, const QByteArray &frameSoFar) const
{
    // By type: what else of its kind may come (a master's answer to another command) is its
    // claim's to tell.
    const qint64 now = nowMs();
    for (const Asked &a : m_asked) {
        if (a.link == user && a.untilMs > now && (frameSoFar.size() < 2 || quint8(frameSoFar.at(1)) == a.type))
            return true;
    }
    return false;
}

int SerialLine::heldClaim(SerialLink *user, const QByteArray &frameSoFar) const
{
    const int size = user->claimSize(frameSoFar);
    if (size < 0 || awaits(user, frameSoFar))
        return size;
    // Nothing of this user's awaits such a frame: a whole one is still its, but no byte is held
    // back for one that may be coming.
    if (size >= 9 && size < frameSoFar.size() && quint8(frameSoFar.at(size)) == PlugFrame::split
        && PlugFrame::checkSum(frameSoFar.left(size)))
        return size;
    return -1;
}

void SerialLine::route()
{
    m_routing = true;
    QPointer<SerialLine> self(this);
    for (;;) {
        const QList<SerialLink *> framed = framedUsers();
        QList<FrameClaim> claims;
        for (SerialLink *user : framed)
            claims << [this, user](const QByteArray &frameSoFar) { return heldClaim(user, frameSoFar); };
        SerialLink *target = replyTarget();
        Turn turn;
        if (target && !target->isFramed() && target->m_replySize) {
            turn.replySize = qMax(0, target->m_replySize());
            if (m_replyUser == target)
                turn.replyLeft = m_replyLeft;
        }
        const Piece piece = takePiece(m_rx, claims, turn);
        if (piece.kind == Piece::None)
            break;
        if (piece.kind == Piece::Reply) {
            m_replyUser = target;
            m_replyLeft = piece.replyLeft;
            giveUnclaimed(piece.bytes);
        } else if (piece.kind == Piece::Bytes) {
            giveUnclaimed(piece.bytes);
        } else if (piece.kind == Piece::Unclaimed) {
            qDebug().noquote() << "serial line" << m_portName
                               << "dropped a frame nobody claims:" << piece.bytes.left(12).toHex(' ');
        } else {
            QList<SerialLink *> claimants;
            for (int i : piece.claimants)
                claimants << framed.at(i);
            if (SerialLink *owner = takeOwner(piece.bytes, claimants))
                owner->takeFrame(piece.bytes);
        }
        if (!self)
            return;
    }
    m_routing = false;
}

SerialLine::Piece SerialLine::takePiece(QByteArray &rx, const QList<FrameClaim> &claims)
{
    return takePiece(rx, claims, Turn());
}

SerialLine::Piece SerialLine::takePiece(QByteArray &rx, const QList<FrameClaim> &claims, const Turn &turn)
{
    Piece piece;
    const char *data = rx.constData();
    const int n = rx.size();
    if (n == 0)
        return piece;
    // A reply of known size, until its end or a 0x5A that may end it early: whatever it holds.
    const auto takeReply = [&piece, &rx, n](int left) {
        int take = qMin(left, n);
        const int split = rx.indexOf(char(PlugFrame::split));
        if (split >= 0 && split < take)
            take = split + 1;
        piece.kind = Piece::Reply;
        piece.bytes = rx.left(take);
        piece.replyLeft = left - take;
        rx.remove(0, take);
        return piece;
    };
    if (turn.replyLeft > 0)
        return takeReply(turn.replyLeft);
    const auto whole = [data, n](int head, qint64 size) {
        return size >= 9 && size <= maxFrameBytes && head + size < n && quint8(data[head + size]) == PlugFrame::split
            && PlugFrame::checkSum(QByteArray::fromRawData(data + head, int(size)));
    };
    const auto coming
        = [n](int head, qint64 size) { return size == 0 || (size >= 9 && size <= maxFrameBytes && head + size >= n); };
    int undecided = -1;
    for (int h = rx.indexOf(char(PlugFrame::head)); h >= 0; h = rx.indexOf(char(PlugFrame::head), h + 1)) {
        const QByteArray view = QByteArray::fromRawData(data + h, n - h);
        bool waiting = false;
        int size = 0;
        for (int i = 0; i < claims.size(); ++i) {
            const int s = claims.at(i)(view);
            if (coming(h, s)) {
                waiting = true;
            } else if (whole(h, s) && (piece.claimants.isEmpty() || s == size)) {
                size = s;
                piece.claimants << i;
            }
        }
        // A whole frame of a type the program speaks, that none of the claims takes; nothing is
        // held back for one.
        if (piece.claimants.isEmpty()) {
            const qint64 known = PlugFrame::sizeFromLength(view);
            if (whole(h, known))
                size = int(known);
        }
        if (size > 0) {
            // The bytes before the frame first; the frame on the next call.
            if (h > 0) {
                piece.kind = Piece::Bytes;
                piece.claimants.clear();
                piece.bytes = rx.left(h);
                rx.remove(0, h);
                return piece;
            }
            piece.kind = piece.claimants.isEmpty() ? Piece::Unclaimed : Piece::Frame;
            piece.bytes = rx.left(size);
            rx.remove(0, size + 1);
            return piece;
        }
        if (waiting) {
            if (undecided < 0)
                undecided = h;
            continue;
        }
        // The turn's reply begins here: what it holds is never looked at for frames.
        if (undecided < 0 && turn.replySize > 0) {
            if (h > 0) {
                piece.kind = Piece::Bytes;
                piece.bytes = rx.left(h);
                rx.remove(0, h);
                return piece;
            }
            return takeReply(turn.replySize);
        }
    }
    // Bytes that can no longer begin a frame a user awaits are decided now; a frame still coming
    // keeps the bytes from its head on.
    int decided = undecided < 0 ? n : undecided;
    if (decided == 0 && n > 4 * maxFrameBytes)
        decided = 1;
    if (decided > 0) {
        piece.kind = Piece::Bytes;
        piece.bytes = rx.left(decided);
        rx.remove(0, decided);
    }
    return piece;
}

SerialLink *SerialLine::takeOwner(const QByteArray &frame, const QList<SerialLink *> &claimants)
{
    const quint8 type = quint8(frame.at(1));
    const quint8 command = quint8(frame.at(2));
    const int selector = frame.size() > 7 ? quint8(frame.at(7)) : -1;
    const qint64 now = nowMs();
    const auto score = [&](const Asked &a) {
        if (a.type != type || a.command != command || a.untilMs <= now || (a.link && !claimants.contains(a.link)))
            return 0;
        return a.selector == selector ? 2 : 1;
    };
    // The oldest request that fits best: a module answers in order, and an older request whose
    // reply did not come before a newer one's never gets one.
    int best = 0;
    int oldest = -1;
    for (int i = 0; i < m_asked.size(); ++i) {
        const int s = score(m_asked.at(i));
        if (s > best) {
            best = s;
            oldest = i;
        }
    }
    if (oldest < 0) {
        // Nobody asked: the one user that speaks it, or nobody.
        if (claimants.size() == 1)
            return claimants.first();
        tellUndecided(claimants);
        return nullptr;
    }
    const Asked answered = m_asked.takeAt(oldest);
    scheduleForget();
    if (!m_queue.isEmpty())
        scheduleServe();
    QList<SerialLink *> others;
    for (const Asked &a : qAsConst(m_asked)) {
        if (score(a) == best && a.link != answered.link && a.link && !others.contains(a.link))
            others << a.link;
    }
    if (others.isEmpty())
        return answered.link;
    if (answered.link)
        others.prepend(answered.link);
    tellUndecided(others);
    return nullptr;
}

void SerialLine::tellUndecided(const QList<SerialLink *> &users)
{
    qDebug().noquote() << "serial line" << m_portName << "dropped a reply that could be either of" << users.size()
                       << "users'";
    const QString text
        = tr("串口%1上的一个应答无法分辨属于哪个模块（多个页面发出了相同的请求），未显示").arg(m_portName);
    QPointer<SerialLine> self(this);
    QList<QPointer<SerialLink>> told;
    for (SerialLink *user : users)
        told << user;
    for (const QPointer<SerialLink> &user : qAsConst(told)) {
        if (!self)
            return;
        if (user && m_users.contains(user))
            emit user->replyUndecided(text);
    }
}

void SerialLine::giveUnclaimed(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (m_holder) {
        SerialLink *holder = m_holder;
        const bool whole = holder->takeBytes(bytes);
        if (whole && m_holder == holder)
            endTurn(false);
        return;
    }
    m_quiet.restart();
    // The reply to a request whose user has gone.
    if (m_orphanTurn)
        return;
    if (m_last) {
        m_last->takeBytes(bytes);
        return;
    }
    if (m_unsettled)
        return;
    // Nobody asked: a sign of life to the framed users, and what a listener hears.
    QPointer<SerialLine> self(this);
    const QList<SerialLink *> users = m_users;
    for (SerialLink *user : users) {
        if (!self)
            return;
        if (!m_users.contains(user))
            continue;
        if (user->isFramed())
            emit user->bytesHeard(bytes.size());
        else
            user->takeBytes(bytes);
    }
}

void SerialLine::lendOut()
{
    if (m_lent++ > 0)
        return;
    // A turn whose reply is still on its way ends unanswered: the reply may come once the port is
    // back, and another user's request then waits for quiet, as after any wait that ran out.
    if (m_holder || m_orphanTurn) {
        m_unsettled = true;
        m_quiet.restart();
    }
    // What was asked before stays awaited: its reply, read by the borrower or once the port is
    // back, is still its asker's, and a request that would read the same still waits for it.
    closePort();
    emit lentOutChanged(true);
}

void SerialLine::takeBorrowedReplies(const QByteArray &bytes)
{
    // Once the port is back its own reads may hold part of a frame: these would cut into it.
    if (!isLentOut() || bytes.isEmpty())
        return;
    m_rx.append(bytes);
    if (!m_routing)
        route();
}

void SerialLine::takeBack()
{
    if (m_lent <= 0 || --m_lent > 0)
        return;
    emit lentOutChanged(false);
    if (!m_queue.isEmpty())
        scheduleServe();
}
