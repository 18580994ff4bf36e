#include "serialline.h"

#include "serialborrow.h"
#include "serialframe.h"
#include "seriallink.h"

#include <QDebug>
#include <QThread>

Q_LOGGING_CATEGORY(serialWire, "rivudo.serial.wire", QtWarningMsg)

struct SerialLine::Note
{
    enum Kind { Left, Ended, Frame, Bytes, Heard, LinkError };
    Kind kind;
    quint64 user = 0;
    quint64 id = 0;
    QByteArray bytes;
    SerialLink::Outcome outcome = SerialLink::Answered;
    bool sent = false;
    QString text;
};

namespace {
SerialLink::Outcome outcomeOf(SerialRequest::State state)
{
    switch (state) {
    case SerialRequest::Expired:
        return SerialLink::Expired;
    case SerialRequest::Withdrawn:
        return SerialLink::Withdrawn;
    case SerialRequest::Abandoned:
        return SerialLink::Abandoned;
    case SerialRequest::Failed:
        return SerialLink::Failed;
    default:
        return SerialLink::Answered;
    }
}
} // namespace

SerialLine::SerialLine(const QString &portName, QObject *parent)
    : SerialLine(portName, nullptr, nullptr, parent)
{
}

SerialLine::SerialLine(const QString &portName, std::unique_ptr<SerialIo> io, SerialClock *clock, QObject *parent)
    : QObject(parent)
    , m_portName(portName)
    , m_io(std::move(io))
    , m_clock(clock)
{
    if (!m_io)
        m_io.reset(new QtSerialIo(this));
    if (!m_clock) {
        m_ownClock.reset(new SystemClock);
        m_clock = m_ownClock.get();
    }
    m_io->setListener(this);
    m_clock->setWake([this] { pump(); });
}

SerialLine::~SerialLine()
{
    m_clock->setWake(nullptr);
    m_clock->wakeAt(-1);
    if (m_borrow)
        m_borrow->close();
    m_io->setListener(nullptr);
    m_io->close();
}

qint64 SerialLine::now() const
{
    return m_clock->now();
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
    return m_io->isOpen();
}

bool SerialLine::open(QString *problem, QString *reason)
{
    if (isOpen() || isLentOut())
        return true;
    QString p;
    QString r;
    if (m_io->open(m_portName, &p, &r)) {
        dropReceived();
        m_failure.clear();
        opened();
        return true;
    }
    if (problem)
        *problem = p;
    if (reason)
        *reason = r;
    return false;
}

SerialUserInfo *SerialLine::infoOf(quint64 user)
{
    for (SerialUserInfo &u : m_users) {
        if (u.id == user)
            return &u;
    }
    return nullptr;
}

const SerialUserInfo *SerialLine::infoOf(quint64 user) const
{
    for (const SerialUserInfo &u : m_users) {
        if (u.id == user)
            return &u;
    }
    return nullptr;
}

SerialLink *SerialLine::linkOf(quint64 user) const
{
    const SerialUserInfo *u = infoOf(user);
    return u && u->present ? m_links.value(user).data() : nullptr;
}

int SerialLine::indexOf(quint64 id) const
{
    for (int i = 0; i < m_requests.size(); ++i) {
        if (m_requests.at(i).id == id)
            return i;
    }
    return -1;
}

int SerialLine::pendingLease() const
{
    for (int i = 0; i < m_requests.size(); ++i) {
        if (m_requests.at(i).kind == SerialRequest::Lease && m_requests.at(i).isPending())
            return i;
    }
    return -1;
}

int SerialLine::userCount() const
{
    int count = 0;
    for (const SerialUserInfo &u : m_users) {
        if (u.present && u.kind != SerialRequest::Borrow)
            ++count;
    }
    return count;
}

bool SerialLine::refuses(const SerialLink *link, QString *problem) const
{
    const SerialUserInfo info = link->info();
    if (info.kind != SerialRequest::Framed)
        return false;
    for (const SerialUserInfo &u : m_users) {
        if (u.present && u.id != info.id && u.kind == SerialRequest::Framed && u.frameType == info.frameType
            && u.subModule != info.subModule) {
            if (problem)
                *problem = tr("%1正在使用串口%2：耦合器无法区分同一类的两个子模块，请先断开%1的页面")
                               .arg(u.subModuleName, m_portName);
            return true;
        }
    }
    return false;
}

bool SerialLine::attach(SerialLink *link, QString *problem)
{
    if (refuses(link, problem))
        return false;
    const SerialUserInfo info = link->info();
    if (SerialUserInfo *u = infoOf(info.id))
        *u = info;
    else
        m_users.append(info);
    m_links.insert(info.id, link);
    emit usersChanged();
    return true;
}

void SerialLine::detach(SerialLink *link)
{
    SerialUserInfo *u = infoOf(link->id());
    if (!u || !u->present)
        return;
    u->present = false;
    m_links.remove(link->id());
    for (SerialRequest &r : m_requests) {
        if (r.user != link->id())
            continue;
        if (r.state == SerialRequest::Queued)
            r.state = SerialRequest::Withdrawn;
        else if (r.state == SerialRequest::Sent)
            r.state = SerialRequest::Abandoned;
    }
    if (userCount() == 0 && !isLentOut()) {
        // The port goes back to the system. What was asked stays known until its late replies
        // can no longer come: the coupler answers on when the port is opened again.
        closePort();
        dropReceived();
    }
    QPointer<SerialLine> self(this);
    pump();
    if (self)
        emit usersChanged();
}

quint64 SerialLine::enqueue(SerialLink *link, const QByteArray &bytes, int waitMs, QString *problem)
{
    SerialUserInfo *u = infoOf(link->id());
    if (!u || !u->present) {
        if (problem)
            *problem = tr("串口%1未打开").arg(m_portName);
        return 0;
    }
    const qint64 now = m_clock->now();
    SerialRequest r;
    r.id = ++m_nextId;
    r.user = link->id();
    r.kind = u->kind;
    r.bytes = bytes;
    r.waitMs = waitMs;
    r.queuedAt = now;
    if (r.kind == SerialRequest::Turn)
        r.shape = u->shape;
    if (r.kind == SerialRequest::Framed)
        r.readKey(u->namedBytes);
    // A turn-taking user's newer request stands in for its older one still waiting: a poll that
    // could not go out is not worth sending late.
    int at = -1;
    for (int i = 0; i < m_requests.size() && r.kind == SerialRequest::Turn; ++i) {
        const SerialRequest &q = m_requests.at(i);
        if (q.user == r.user && q.state == SerialRequest::Queued) {
            at = i;
            break;
        }
    }
    QList<Note> notes;
    if (at >= 0) {
        // Kept back by its own user's request still awaited, it counts as unanswered; kept back
        // by another user's, it is only replaced.
        bool ownHeld = false;
        for (const SerialRequest &q : qAsConst(m_requests))
            ownHeld = ownHeld || (q.user == r.user && q.id != m_requests.at(at).id && !q.letsGo(r, now));
        endUnsent(at, ownHeld ? SerialRequest::Expired : SerialRequest::Withdrawn, now, notes);
        if (!ownHeld)
            notes.last().outcome = SerialLink::Replaced;
        m_requests.insert(at + 1, r);
    } else {
        m_requests.append(r);
    }
    deliver(notes);
    QPointer<SerialLine> self(this);
    pump();
    if (!self)
        return 0;
    const int index = indexOf(r.id);
    if (index >= 0 && m_requests.at(index).state == SerialRequest::Failed) {
        if (problem)
            *problem = m_requests.at(index).reason;
        return 0;
    }
    return r.id;
}

void SerialLine::updateUser(SerialLink *link)
{
    SerialUserInfo *u = infoOf(link->id());
    if (!u || !u->present)
        return;
    const SerialUserInfo info = link->info();
    u->shape = info.shape;
    u->takesUnasked = info.takesUnasked;
}

bool SerialLine::hasPending(const SerialLink *link) const
{
    for (const SerialRequest &r : m_requests) {
        if (r.user == link->id() && r.isPending())
            return true;
    }
    return false;
}

void SerialLine::ioReadable()
{
    pump();
}

void SerialLine::ioFailed(const QString &message)
{
    m_failure = message;
    pump();
}

void SerialLine::pump()
{
    if (m_pumping) {
        m_again = true;
        return;
    }
    QList<Note> notes;
    m_pumping = true;
    qint64 now = 0;
    for (int round = 0; round < 64; ++round) {
        m_again = false;
        now = m_clock->now();
        reap(now);
        if (!m_failure.isEmpty()) {
            const QString message = m_failure;
            m_failure.clear();
            failAll(message, notes);
        }
        takeBorrowed(now);
        readPort(now);
        route(now, notes);
        expire(now, notes);
        sendQueued(now, notes);
        if (!m_again)
            break;
    }
    scheduleWake(now);
    m_pumping = false;
    // A borrower judging silence learns the line has looked at the port since it asked.
    if (m_borrow)
        m_borrow->linePumped();
    deliver(notes);
}

void SerialLine::serve(int ms)
{
    pump();
    if (ms > 0 && !m_io->waitForReadable(ms) && !m_io->isOpen())
        QThread::msleep(quint64(ms));
    pump();
}

void SerialLine::reap(qint64 now)
{
    int kept = 0;
    for (int i = m_requests.size() - 1; i >= 0; --i) {
        const SerialRequest &r = m_requests.at(i);
        // Plug frame requests are kept for their late time even once answered: which sub-module
        // asked in a type lately decides where a frame of that type may go.
        bool keep = r.isPending() || r.keepsTheLine(now) || (r.sentAt >= 0 && now < r.sentAt + SerialRequest::lateMs);
        if (keep && !r.isPending() && ++kept > maxKept)
            keep = false;
        if (!keep)
            m_requests.removeAt(i);
    }
    // Users that let go are forgotten once nothing of theirs is kept.
    for (int i = m_users.size() - 1; i >= 0; --i) {
        if (m_users.at(i).present)
            continue;
        bool any = false;
        for (const SerialRequest &r : qAsConst(m_requests))
            any = any || r.user == m_users.at(i).id;
        if (!any)
            m_users.removeAt(i);
    }
}

void SerialLine::readPort(qint64 now)
{
    if (!m_io->isOpen())
        return;
    const QByteArray data = m_io->read();
    if (data.isEmpty())
        return;
    qCDebug(serialWire).noquote() << "serial line" << m_portName << "read" << data.size()
                                  << "bytes:" << data.left(24).toHex(' ');
    m_rx.append(data);
    m_lastByteAt = now;
    m_arrivals.append({ m_rxAt + m_rx.size(), now });
}

qint64 SerialLine::frontArrivedAt() const
{
    for (const Arrival &a : m_arrivals) {
        if (a.end > m_rxAt)
            return a.at;
    }
    return m_lastByteAt;
}

void SerialLine::route(qint64 now, QList<Note> &notes)
{
    for (int guard = 0; guard < 100000 && !m_rx.isEmpty(); ++guard) {
        SerialMatch::Input in;
        in.rx = &m_rx;
        in.rxAt = m_rxAt;
        in.now = now;
        in.lastBytesAt = m_lastByteAt;
        in.frontAt = frontArrivedAt();
        in.users = &m_users;
        in.requests = &m_requests;
        const SerialMatch::Step step = SerialMatch::next(in);
        if (step.kind == SerialMatch::Step::Wait || step.take <= 0)
            return;
        m_rx.remove(0, step.take);
        m_rxAt += step.take;
        while (!m_arrivals.isEmpty() && m_arrivals.first().end <= m_rxAt)
            m_arrivals.removeFirst();
        apply(step, now, notes);
    }
}

void SerialLine::apply(const SerialMatch::Step &step, qint64 now, QList<Note> &notes)
{
    using Step = SerialMatch::Step;
    for (quint64 answered : SerialMatch::apply(m_requests, step, now, m_borrower)) {
        const SerialRequest &r = m_requests.at(indexOf(answered));
        notes << Note { Note::Ended, r.user, answered, QByteArray(), SerialLink::Answered, true, QString() };
    }
    if (step.kind == Step::Drop) {
        if (step.bytes.size() > 8 && quint8(step.bytes.at(0)) == SerialFrame::head)
            qDebug().noquote() << "serial line" << m_portName
                               << "dropped a reply nobody takes:" << step.bytes.left(12).toHex(' ');
        return;
    }
    if (step.kind == Step::Frame) {
        for (quint64 user : step.takers)
            notes << Note { Note::Frame, user, 0, step.bytes, SerialLink::Answered, false, QString() };
        return;
    }
    if (step.user && step.user == m_borrower) {
        if (m_borrow)
            m_borrow->deliver(step.bytes);
        return;
    }
    if (step.user) {
        notes << Note { Note::Bytes, step.user, 0, step.bytes, SerialLink::Answered, false, QString() };
        return;
    }
    // Loose bytes: what the streaming users hear; with none, a sign of life to the framed users
    // and to the user whose turn it is (its page counts any byte as an answer), never its reply.
    bool listened = false;
    for (const SerialUserInfo &u : qAsConst(m_users)) {
        if (u.present && u.kind == SerialRequest::Stream) {
            notes << Note { Note::Bytes, u.id, 0, step.bytes, SerialLink::Answered, false, QString() };
            listened = true;
        }
    }
    if (listened)
        return;
    const SerialRequest *turn = SerialMatch::turnOf(m_requests, now);
    for (const SerialUserInfo &u : qAsConst(m_users)) {
        if (u.present && (u.kind == SerialRequest::Framed || (turn && turn->user == u.id)))
            notes << Note { Note::Heard, u.id, quint64(step.bytes.size()), QByteArray(), SerialLink::Answered, false,
                QString() };
    }
}

void SerialLine::expire(qint64 now, QList<Note> &notes)
{
    for (SerialRequest &r : m_requests) {
        if (r.state != SerialRequest::Sent || !r.isPage() || now < r.deadline())
            continue;
        r.state = SerialRequest::Expired;
        r.endedAt = now;
        // A reply that may have been its own came within its wait: its fate is unknown.
        notes << Note { Note::Ended, r.user, r.id, QByteArray(),
            r.contested ? SerialLink::Unconfirmed : SerialLink::Expired, true, QString() };
    }
}

void SerialLine::takeBorrowed(qint64 now)
{
    if (!m_borrow || !m_borrower)
        return;
    if (m_borrow->wantsOpen()) {
        QString problem;
        QString reason;
        bool ok = m_io->isOpen();
        if (!ok && m_io->open(m_portName, &problem, &reason)) {
            ok = true;
            m_failure.clear();
            opened();
            // What comes first may be the rest of a reply sent before the port was open.
            m_lastByteAt = now;
        }
        m_borrow->opened(ok, reason.isEmpty() ? problem : reason);
    }
    const QList<SerialBorrow::Outgoing> out = m_borrow->takeOutgoing();
    for (const SerialBorrow::Outgoing &o : out) {
        SerialRequest r;
        r.id = ++m_nextId;
        r.user = m_borrower;
        r.kind = SerialRequest::Borrow;
        r.bytes = o.bytes;
        r.endMarked = o.endMarked;
        r.queuedAt = now;
        r.waitMs = SerialBorrow::maxSendWaitMs;
        m_tickets.insert(r.id, o.ticket);
        m_requests.append(r);
    }
}

bool SerialLine::mayGo(int index, qint64 now) const
{
    const SerialRequest &r = m_requests.at(index);
    const int lease = pendingLease();
    switch (r.kind) {
    case SerialRequest::Lease:
        // No page reply can still come, nor the rest of one be on its way: the line has been
        // quiet a while (a reply of a size nobody knows ends unseen).
        for (const SerialRequest &q : m_requests) {
            if (q.keepsTheLine(now))
                return false;
        }
        return m_rx.isEmpty() && now - m_lastByteAt >= SerialMatch::quietMs;
    case SerialRequest::Borrow:
        if (lease < 0 || m_requests.at(lease).state != SerialRequest::Sent)
            return false;
        for (int j = 0; j < index; ++j) {
            if (m_requests.at(j).kind == SerialRequest::Borrow && m_requests.at(j).state == SerialRequest::Queued)
                return false;
        }
        // What is still coming (the rest of a reply the port opened in the middle of) is none of
        // its answer: it asks once the line is quiet.
        return m_rx.isEmpty() && now - m_lastByteAt >= SerialMatch::quietMs;
    case SerialRequest::Turn:
        // In the order they were asked, each once the turns before it let it go: a reply that names
        // nothing is only ever its own user's.
        if (lease >= 0)
            return false;
        for (int j = 0; j < m_requests.size(); ++j) {
            const SerialRequest &q = m_requests.at(j);
            if (q.kind == SerialRequest::Turn
                && ((j < index && q.state == SerialRequest::Queued) || (j != index && !q.letsGo(r, now))))
                return false;
        }
        return true;
    case SerialRequest::Framed:
        // Its page's pace: it goes as written, unless its reply could not be told from that of
        // another request of its key still awaited, or one of its key waits before it.
        return lease < 0 && !framedHeld(r, index, now);
    default:
        // Streaming requests await nothing.
        return lease < 0;
    }
}

bool SerialLine::framedHeld(const SerialRequest &r, int index, qint64 now) const
{
    for (int j = 0; j < m_requests.size(); ++j) {
        const SerialRequest &q = m_requests.at(j);
        if (j != index && (q.holdsBack(r, now) || (j < index && q.state == SerialRequest::Queued && q.sameKey(r))))
            return true;
    }
    return false;
}

bool SerialLine::wouldWait(const SerialLink *link, const QByteArray &bytes) const
{
    const SerialUserInfo *u = infoOf(link->id());
    if (!u || !u->present || u->kind != SerialRequest::Framed)
        return false;
    SerialRequest r;
    r.kind = SerialRequest::Framed;
    r.bytes = bytes;
    r.readKey(u->namedBytes);
    return framedHeld(r, -1, m_clock->now());
}

void SerialLine::sendQueued(qint64 now, QList<Note> &notes)
{
    for (int i = 0; i < m_requests.size(); ++i) {
        const SerialRequest &r = m_requests.at(i);
        if (r.state != SerialRequest::Queued)
            continue;
        if (mayGo(i, now)) {
            if (r.kind == SerialRequest::Lease) {
                m_requests[i].state = SerialRequest::Sent;
                m_requests[i].sentAt = now;
                continue;
            }
            if (!ensureOpen(notes) || !transmit(i, now, notes))
                return;
        }
    }
}

void SerialLine::endUnsent(int index, SerialRequest::State state, qint64 now, QList<Note> &notes)
{
    SerialRequest &r = m_requests[index];
    r.state = state;
    r.endedAt = now;
    notes << Note { Note::Ended, r.user, r.id, QByteArray(), outcomeOf(state), false, r.reason };
}

bool SerialLine::ensureOpen(QList<Note> &notes)
{
    if (m_io->isOpen())
        return true;
    QString problem;
    QString reason;
    if (m_io->open(m_portName, &problem, &reason)) {
        dropReceived();
        opened();
        return true;
    }
    failAll(problem, notes);
    return false;
}

void SerialLine::opened()
{
    const QByteArray device = m_io->device();
    if (device != m_device) {
        // Another device: nothing asked of the one before is answered here.
        for (SerialRequest &r : m_requests) {
            if (!r.isPending())
                r.settled = true;
        }
    }
    m_device = device;
}

bool SerialLine::transmit(int index, qint64 now, QList<Note> &notes)
{
    const SerialRequest &r = m_requests.at(index);
    QString problem;
    if (!m_io->write(r.bytes, &problem)) {
        failAll(problem, notes);
        return false;
    }
    qCDebug(serialWire).noquote() << "serial line" << m_portName << "wrote" << r.bytes.left(24).toHex(' ') << "for user"
                                  << r.user;
    const quint64 user = r.user;
    const SerialRequest::Kind kind = r.kind;
    // A borrower's newer exchange ends the one before it.
    if (kind == SerialRequest::Borrow) {
        for (int j = 0; j < m_requests.size(); ++j) {
            SerialRequest &q = m_requests[j];
            if (j != index && q.kind == SerialRequest::Borrow && q.state == SerialRequest::Sent) {
                q.state = SerialRequest::Answered;
                q.endedAt = now;
            }
        }
    }
    // Its module answers with what it has as it reads the request: the reply has the shape its
    // user knows of as it goes, not as it was queued.
    if (kind == SerialRequest::Turn) {
        if (const SerialUserInfo *u = infoOf(user))
            m_requests[index].shape = u->shape;
    }
    SerialRequest &s = m_requests[index];
    s.state = SerialRequest::Sent;
    s.sentAt = now;
    s.sentOrder = ++m_sentOrder;
    s.replyFrom = m_rxAt + m_rx.size();
    if (kind == SerialRequest::Borrow) {
        if (m_borrow)
            m_borrow->sent(m_tickets.take(s.id));
        return true;
    }
    notes << Note { Note::Left, user, s.id, s.bytes, SerialLink::Answered, true, QString() };
    // A stream awaits nothing.
    if (kind == SerialRequest::Stream) {
        s.state = SerialRequest::Answered;
        s.endedAt = now;
        notes << Note { Note::Ended, user, s.id, QByteArray(), SerialLink::Answered, true, QString() };
    }
    return true;
}

void SerialLine::failAll(const QString &message, QList<Note> &notes)
{
    closePort();
    dropReceived();
    for (int i = 0; i < m_requests.size(); ++i) {
        SerialRequest &r = m_requests[i];
        // The port read nothing more: no reply to what went out on it can come, nor run on.
        if (r.sentAt >= 0)
            r.settled = true;
        r.replyLastAt = -1;
        if (!r.isPending() || r.kind == SerialRequest::Lease)
            continue;
        const bool sent = r.state == SerialRequest::Sent;
        r.state = SerialRequest::Failed;
        r.reason = message;
        r.endedAt = m_clock->now();
        if (r.kind == SerialRequest::Borrow) {
            if (m_borrow)
                m_borrow->failed(m_tickets.take(r.id), message);
            continue;
        }
        notes << Note { Note::Ended, r.user, r.id, QByteArray(), SerialLink::Failed, sent, message };
    }
    for (const SerialUserInfo &u : qAsConst(m_users)) {
        if (u.present && u.kind != SerialRequest::Borrow)
            notes << Note { Note::LinkError, u.id, 0, QByteArray(), SerialLink::Failed, false, message };
    }
    if (m_borrow)
        m_borrow->failed(0, message);
}

void SerialLine::dropReceived()
{
    m_rxAt += m_rx.size();
    m_rx.clear();
    m_arrivals.clear();
}

void SerialLine::closePort()
{
    m_io->close();
}

void SerialLine::scheduleWake(qint64 now)
{
    qint64 next = -1;
    const auto at = [&next, now](qint64 t) {
        if (t > now && (next < 0 || t < next))
            next = t;
    };
    for (const SerialRequest &r : qAsConst(m_requests)) {
        if (r.inFlight(now) || (r.holdsTurn(now) && now < r.deadline()))
            at(r.deadline());
        if (r.owed(now))
            at(r.sentAt + SerialRequest::lateMs);
        if (r.replyLastAt >= 0)
            at(r.replyLastAt + SerialRequest::quietMs);
    }
    if (!m_rx.isEmpty()) {
        at(m_lastByteAt + SerialMatch::borrowHoldMs);
        at(frontArrivedAt() + SerialMatch::holdMs);
    }
    const int lease = pendingLease();
    bool quietAwaited = lease >= 0 && m_requests.at(lease).state == SerialRequest::Queued;
    for (const SerialRequest &r : qAsConst(m_requests))
        quietAwaited = quietAwaited || (r.kind == SerialRequest::Borrow && r.state == SerialRequest::Queued);
    if (quietAwaited)
        at(m_lastByteAt + SerialMatch::quietMs);
    // Something may go out at once (a borrower's request handed over meanwhile).
    if (m_again)
        next = now;
    m_nextWake = next;
    m_clock->wakeAt(next);
}

void SerialLine::deliver(const QList<Note> &notes)
{
    if (notes.isEmpty())
        return;
    QPointer<SerialLine> self(this);
    for (const Note &n : notes) {
        if (!self)
            return;
        QPointer<SerialLink> link = linkOf(n.user);
        if (!link)
            continue;
        switch (n.kind) {
        case Note::Left:
            emit link->requestLeft(n.id);
            if (link)
                emit link->requestSent(n.bytes);
            break;
        case Note::Ended:
            emit link->requestEnded(n.id, n.outcome, n.sent, n.text);
            break;
        case Note::Frame:
            emit link->frameReceived(n.bytes);
            break;
        case Note::Bytes:
            link->takeBytes(n.bytes);
            break;
        case Note::Heard:
            emit link->bytesHeard(int(n.id));
            break;
        case Note::LinkError:
            emit link->linkError(n.text);
            break;
        }
    }
}

void SerialLine::lendOut()
{
    if (m_lent++ > 0)
        return;
    SerialUserInfo borrower;
    borrower.id = ++m_nextId | (quint64(1) << 62);
    borrower.kind = SerialRequest::Borrow;
    m_users.append(borrower);
    m_borrower = borrower.id;
    SerialRequest lease;
    lease.id = ++m_nextId;
    lease.user = m_borrower;
    lease.kind = SerialRequest::Lease;
    lease.queuedAt = m_clock->now();
    m_requests.append(lease);
    // Pages share the port: the borrower talks through the line. Otherwise it has the port to
    // itself, as without a lease, and the line leaves it closed meanwhile.
    m_borrow = std::make_shared<SerialBorrow>(this, userCount() > 0 || m_io->isOpen());
    emit lentOutChanged(true);
    pump();
}

void SerialLine::takeBack()
{
    if (m_lent <= 0 || --m_lent > 0)
        return;
    QPointer<SerialLine> self(this);
    const qint64 now = m_clock->now();
    if (m_borrow)
        m_borrow->close();
    m_borrow.reset();
    for (SerialRequest &r : m_requests) {
        if (r.user == m_borrower && r.isPending()) {
            r.state = r.state == SerialRequest::Sent ? SerialRequest::Answered : SerialRequest::Withdrawn;
            r.endedAt = now;
        } else if (r.state == SerialRequest::Queued) {
            // The wait of what was kept for the port starts now.
            r.queuedAt = now;
        }
    }
    if (SerialUserInfo *u = infoOf(m_borrower))
        u->present = false;
    m_borrower = 0;
    m_tickets.clear();
    // The name may lead to another device now (an adapter plugged in again meanwhile): what
    // was asked of the old one gets no answer, and the next request opens the new one.
    if (m_io->isOpen() && m_io->leadsElsewhere(m_portName)) {
        closePort();
        dropReceived();
        for (SerialRequest &r : m_requests) {
            if (r.state == SerialRequest::Sent)
                r.waitMs = int(qMax<qint64>(0, now - r.sentAt));
            r.settled = true;
        }
    }
    if (userCount() == 0) {
        closePort();
        dropReceived();
    }
    emit lentOutChanged(false);
    if (self)
        pump();
}
