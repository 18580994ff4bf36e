#include "iolink_module.h"
#include "iomonitorcodec.h"
#include "plugframe.h"
#include "serialborrow.h"
#include "serialframe.h"
#include "serialline.h"
#include "seriallink.h"
#include "serialsim.h"
#include "simcoupler.h"
#include "testsupport.h"
#include "weighcommand.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <algorithm>
#include <functional>
#include <memory>
#include <random>

// The coupler's serial line as the program runs it (SerialLine, SerialLink, the matcher), on a
// simulated port with a virtual clock: thousands of seeded schedules of pages linking and
// closing, a coupler that answers late, twice, out of order, a byte at a time or not at all,
// scans and downloads borrowing the port, the port failing and coming back. After every schedule
// the line's promises are checked. A failing seed is printed; RIVUDO_SIM_SEED replays it alone,
// RIVUDO_SIM_SCHEDULES sets how many run.

namespace {

using Module = SimCoupler::Module;

enum PageKind { Weighing, Factory, IoLinkPage, IoMonitor, CommMonitor, Kinds };

const char *const kindNames[Kinds] = { "weighing", "factory", "IO-Link", "I/O monitor", "communication monitor" };

class Schedule;

// A page of the coupler as the simulation runs it: its pace and its loss rule, as the program's
// pages have them, on a real SerialLink.
class SimPage : public QObject
{
public:
    SimPage(Schedule *schedule, PageKind kind, Module module, int channel);

    void link();
    void unlink();
    bool isLinked() const { return m_linked; }
    bool isDown() const { return m_down; }

    const PageKind kind;
    const Module module;
    const int channel;
    SerialLink serial;
    // When values were shown, when the page went down and why, when it was last linked.
    QList<qint64> values;
    qint64 downAt = -1;
    QString downReason;
    qint64 linkedAt = -1;
    qint64 unlinkedAt = -1;
    // Failures said (IO-Link frames say why a request did not go out).
    QList<qint64> said;
    // Frames and bytes delivered, for the lease check.
    QList<QByteArray> received;
    int undecided = 0;

private:
    void ticked(quint64 generation, int period);
    void tick();
    void miss();
    void goDown(const QString &why);
    void heard();
    void frame(const QByteArray &bytes);
    QByteArray poll();

    Schedule *m_schedule;
    bool m_linked = false;
    bool m_down = false;
    bool m_opening = false;
    int m_count = 0;
    QString m_problem;
    quint64 m_generation = 0;
};

class Schedule
{
public:
    explicit Schedule(unsigned seed);
    ~Schedule();
    // Runs the schedule; false with what went wrong.
    bool run(QString *failure);

    void trace(const QString &text) const
    {
        if (tracing)
            qInfo().noquote() << sim.clock.now() - start << text;
    }
    const bool tracing = qEnvironmentVariableIsSet("RIVUDO_SIM_TRACE");

    void violation(const QString &text)
    {
        if (m_failure.isEmpty())
            m_failure = QStringLiteral("at %1 ms: %2").arg(sim.clock.now() - start).arg(text);
    }
    bool paused() const { return sim.line->isLentOut(); }

    SimLine sim;
    SimCoupler coupler;
    std::minstd_rand random;
    QList<SimPage *> pages;
    const qint64 start;
    qint64 length = 4000;
    // What happened when, for the checks.
    qint64 unplugAt = -1;
    qint64 replugAt = -1;
    bool replugElsewhere = false;
    qint64 silentAt[SimCoupler::Modules];
    qint64 leaseFrom = -1;
    qint64 leaseTo = -1;
    int leasedMs = 0;
    // The coupler answers every request in time, and nothing else gets in the way.
    bool clean = false;

private:
    void lease(bool download);
    void borrowStep();
    void checkRequests();
    void checkLosses(const QList<SimCoupler::Sent> &sent);
    void checkLease(const QList<SimCoupler::Sent> &sent);
    void checkPace();
    // Another page asks in page's words and has requests gone unanswered for long (its module
    // fell silent, or it was closed while asking): nothing of page's that reads the same goes
    // out until their late answers can no longer come, so page's loss and recovery wait on it.
    bool heldByAlike(const SimPage *page) const;

    QString m_failure;
    std::shared_ptr<SerialBorrow> m_borrow;
    // The borrower's exchanges: what it asks and what it must read.
    struct Exchange
    {
        QByteArray request;
        bool endMarked;
        QByteArray expected;
    };
    QList<Exchange> m_exchanges;
    quint64 m_ticket = 0;
    QByteArray m_answer;
    qint64 m_lastByte = -1;
    qint64 m_askedAt = -1;
};

SimPage::SimPage(Schedule *schedule, PageKind kind, Module module, int channel)
    : kind(kind)
    , module(module)
    , channel(channel)
    , m_schedule(schedule)
{
    switch (kind) {
    case Weighing:
        serial.setClaim(PlugFrame::typeWeigh, &WeighCodec::panelReplySize);
        serial.setReplyWait(300);
        break;
    case Factory:
        serial.setClaim(PlugFrame::typeWeigh, &WeighCodec::factoryReplySize);
        serial.setSelectorEchoed(false);
        serial.setReplyWait(300);
        break;
    case IoLinkPage:
        serial.setClaim(PlugFrame::typeIoLink, &IoLink_Module::claimReply);
        break;
    case IoMonitor:
        serial.setCutter([](QByteArray &buffer) { return cutIoReplies(buffer, SimCoupler::imageBytes, true); });
        serial.setReplySize(SimCoupler::ioReplySize());
        serial.setReplyWait(200);
        break;
    case CommMonitor:
    case Kinds:
        serial.setStreaming(true);
        serial.setCutter([](QByteArray &buffer) {
            QList<QByteArray> messages;
            int end;
            while ((end = buffer.indexOf('#')) >= 0) {
                messages << buffer.left(end);
                buffer.remove(0, end + 1);
            }
            return messages;
        });
        break;
    }
    connect(&serial, &SerialLink::frameReceived, this, &SimPage::frame);
    connect(&serial, &SerialLink::bytesHeard, this, [this] { heard(); });
    connect(&serial, &SerialLink::requestLeft, this, [this](quint64 id) {
        m_schedule->trace(QStringLiteral("%1 page of %2 sent %3")
                              .arg(QLatin1String(kindNames[this->kind]))
                              .arg(this->module)
                              .arg(id));
        if (!m_opening)
            miss();
    });
    // Two weighing modules are asked in the same words: the coupler learns whose it is.
    connect(&serial, &SerialLink::requestEnded, this,
        [this](quint64 id, SerialLink::Outcome outcome, bool sent, const QString &reason) {
            m_schedule->trace(QStringLiteral("%1 page of %2: request %3 ended %4 %5")
                                  .arg(QLatin1String(kindNames[this->kind]))
                                  .arg(this->module)
                                  .arg(id)
                                  .arg(int(outcome))
                                  .arg(sent));
            if (outcome == SerialLink::Answered
                && (this->kind == Weighing || this->kind == Factory || this->kind == IoMonitor))
                m_count = 0;
            if (outcome == SerialLink::Failed) {
                m_problem = reason;
                said << m_schedule->sim.clock.now();
            }
            if (!sent && !m_opening && (outcome == SerialLink::Failed || outcome == SerialLink::Expired))
                miss();
        });
    connect(&serial, &SerialLink::linkError, this, [this](const QString &message) {
        m_problem = message;
        said << m_schedule->sim.clock.now();
    });
    connect(&serial, &SerialLink::pausedChanged, this, [this] { m_count = 0; });
    connect(&serial, &SerialLink::replyUndecided, this, [this] { ++undecided; });
}

QByteArray SimPage::poll()
{
    switch (kind) {
    case Weighing:
        return WeighCodec::onWire(WeighCodec::request(WEIGH_READ, QByteArray(1, char(channel))));
    case Factory:
        return WeighCodec::onWire(WeighCodec::request(WEIGH_FACTORY_READ, QByteArray(1, '\0')));
    case IoLinkPage: {
        const int port = int(m_schedule->random() % 4);
        const int command = m_schedule->random() % 8 == 0 ? IOLINK_GET_DEVICEINFO : IOLINK_GET_PORT;
        return char(PlugFrame::requestPrefix)
            + PlugFrame::build(PlugFrame::typeIoLink, command, QByteArray(1, char(port)));
    }
    case IoMonitor:
        return frameSerialIoPoll(buildIoPoll(QByteArray()));
    default:
        return QByteArrayLiteral("M\r\n");
    }
}

void SimPage::link()
{
    if (m_linked)
        return;
    m_schedule->trace(QStringLiteral("%1 page of %2 links as user %3")
                          .arg(QLatin1String(kindNames[kind]))
                          .arg(module)
                          .arg(serial.id()));
    m_linked = true;
    m_down = false;
    m_count = 0;
    m_problem.clear();
    linkedAt = m_schedule->sim.clock.now();
    serial.join(m_schedule->sim.line.get());
    const quint64 generation = ++m_generation;
    const int period = kind == IoMonitor ? 200 : kind == CommMonitor ? 400 : 100;
    // The weighing page writes its first poll at once, uncounted; the I/O monitor its first,
    // counted; the others wait for their first tick.
    if (kind == Weighing || kind == IoMonitor) {
        m_opening = kind == Weighing;
        serial.write(poll());
        m_opening = false;
    }
    m_schedule->sim.scheduler.after(period, [this, generation, period] { ticked(generation, period); });
}

void SimPage::ticked(quint64 generation, int period)
{
    if (generation != m_generation || !m_linked)
        return;
    tick();
    if (generation == m_generation && m_linked)
        m_schedule->sim.scheduler.after(period, [this, generation, period] { ticked(generation, period); });
}

void SimPage::unlink()
{
    if (!m_linked)
        return;
    m_schedule->trace(QStringLiteral("%1 page of %2 closes").arg(QLatin1String(kindNames[kind])).arg(module));
    m_linked = false;
    ++m_generation;
    unlinkedAt = m_schedule->sim.clock.now();
    serial.close();
}

void SimPage::goDown(const QString &why)
{
    m_down = true;
    downAt = m_schedule->sim.clock.now();
    downReason = why;
    unlink();
}

void SimPage::miss()
{
    if (!m_linked)
        return;
    ++m_count;
    // The I/O monitor loses its link right after the poll that went over its limit.
    if (kind == IoMonitor && m_count > 9)
        goDown(m_problem.isEmpty() ? QStringLiteral("silent") : m_problem);
}

void SimPage::tick()
{
    const bool weighs = kind == Weighing || kind == Factory;
    if (weighs && m_count > 5) {
        goDown(m_problem.isEmpty() ? QStringLiteral("silent") : m_problem);
        return;
    }
    if (m_schedule->paused())
        return;
    serial.write(poll());
}

void SimPage::heard()
{
    if (kind == Weighing || kind == Factory || kind == IoMonitor)
        m_count = 0;
    m_problem.clear();
}

void SimPage::frame(const QByteArray &bytes)
{
    if (!m_linked)
        return;
    m_schedule->trace(QStringLiteral("%1 page of %2 got %3")
                          .arg(QLatin1String(kindNames[kind]))
                          .arg(module)
                          .arg(QString(bytes.toHex(' '))));
    received << bytes;
    const qint64 now = m_schedule->sim.clock.now();
    if (kind == IoMonitor) {
        heard();
        QVector<IoSlot> layout(SimCoupler::imageBytes);
        const IoReplyValues decoded = decodeIoReply(bytes, layout, true);
        if (!decoded.valid)
            return;
        if (SimCoupler::moduleOf(bytes) != module)
            m_schedule->violation(QStringLiteral("the I/O monitor showed %1").arg(QString(bytes.toHex(' '))));
        values << now;
        return;
    }
    if (kind == CommMonitor) {
        if (bytes.startsWith("Rx"))
            values << now;
        return;
    }
    heard();
    const int from = SimCoupler::moduleOf(bytes);
    if (from >= 0 && from != module)
        m_schedule->violation(QStringLiteral("the %1 page of module %2 showed module %3's %4")
                                  .arg(QLatin1String(kindNames[kind]))
                                  .arg(module)
                                  .arg(from)
                                  .arg(QString(bytes.toHex(' '))));
    values << now;
}

Schedule::Schedule(unsigned seed)
    : coupler(&sim, seed)
    , random(seed * 7919u + 17u)
    , start(sim.clock.now())
{
    for (qint64 &at : silentAt)
        at = -1;
}

Schedule::~Schedule()
{
    qDeleteAll(pages);
    sim.line.reset();
}

void Schedule::lease(bool download)
{
    // The worker side of a scan or a download, not blocking: it asks, waits for its request to
    // go out, and reads its answer until the line has been quiet 300 ms, as uartthread does.
    sim.line->lendOut();
    leaseFrom = sim.clock.now();
    m_borrow = sim.line->borrowChannel();
    QString reason;
    // With no page on the line the worker has the port to itself: nothing of the line to see.
    if (!m_borrow || m_borrow->open(&reason, nullptr) != SerialBorrow::Through) {
        sim.line->takeBack();
        leaseTo = sim.clock.now();
        m_borrow.reset();
        return;
    }
    m_exchanges.clear();
    m_exchanges << Exchange { "R\r\n", true, coupler.infoReply() };
    if (download) {
        QByteArray data;
        for (int i = 0; i < 100; ++i)
            data += char(i * 7);
        m_exchanges << Exchange { QByteArray("P\x00\x00\x00\x64\r\n", 7), false, "OK\r\n" };
        for (int at = 0; at < data.size(); at += 48)
            m_exchanges << Exchange { data.mid(at, 48), false, "OK\r\n" };
    } else {
        m_exchanges << Exchange { "G\r\n", true, coupler.paramReply() };
    }
    m_ticket = 0;
    sim.scheduler.after(1, [this] { borrowStep(); });
}

void Schedule::borrowStep()
{
    if (!m_borrow)
        return;
    const qint64 now = sim.clock.now();
    if (!m_ticket) {
        if (m_exchanges.isEmpty()) {
            m_borrow.reset();
            sim.line->takeBack();
            leaseTo = now;
            return;
        }
        m_ticket = m_borrow->post(m_exchanges.first().request, m_exchanges.first().endMarked);
        m_askedAt = -1;
        m_answer.clear();
        m_lastByte = -1;
    }
    if (m_borrow->hasFailed(m_ticket)) {
        // The port went while the scan had it: the scan ends without its answer.
        m_exchanges.clear();
        m_ticket = 0;
        sim.scheduler.after(1, [this] { borrowStep(); });
        return;
    }
    if (m_askedAt < 0) {
        if (m_borrow->hasSent(m_ticket))
            m_askedAt = now;
        else if (now - leaseFrom > SerialBorrow::maxSendWaitMs)
            violation(QStringLiteral("the borrower's request never went out"));
        sim.scheduler.after(5, [this] { borrowStep(); });
        return;
    }
    const QByteArray more = m_borrow->readAll();
    if (!more.isEmpty()) {
        m_answer += more;
        m_lastByte = now;
    }
    const qint64 quietSince = m_lastByte < 0 ? m_askedAt : m_lastByte;
    if (now - quietSince < 300) {
        sim.scheduler.after(5, [this] { borrowStep(); });
        return;
    }
    const Exchange done = m_exchanges.takeFirst();
    if (qEnvironmentVariableIsSet("RIVUDO_SIM_TRACE"))
        qInfo().noquote() << now - start << "borrower asked" << done.request.toHex(' ') << "at" << m_askedAt - start
                          << "read" << m_answer.toHex(' ');
    if (m_answer != done.expected)
        violation(QStringLiteral("the borrower read %1 for %2 instead of %3")
                      .arg(QString(m_answer.toHex(' ')), QString(done.request.toHex(' ')),
                          QString(done.expected.toHex(' '))));
    m_ticket = 0;
    sim.scheduler.after(1, [this] { borrowStep(); });
}

void Schedule::checkRequests()
{
    // No request waits for the line past the line's limit for it without going out or ending,
    // the port lent aside.
    if (paused())
        return;
    const qint64 now = sim.clock.now();
    for (const SerialRequest &r : sim.line->requests()) {
        if (r.state == SerialRequest::Queued && r.kind != SerialRequest::Borrow
            && now - r.queuedAt > r.waitMs + SerialRequest::lateMs)
            violation(QStringLiteral("request %1 of user %2 queued %3 ms, its wait %4 ms")
                          .arg(r.id)
                          .arg(r.user)
                          .arg(now - r.queuedAt)
                          .arg(r.waitMs));
        if (r.state == SerialRequest::Sent && r.kind != SerialRequest::Borrow && now > r.deadline())
            violation(QStringLiteral("request %1 sent %2 ms ago, its wait %3 ms")
                          .arg(r.id)
                          .arg(now - r.sentAt)
                          .arg(r.waitMs));
    }
}

bool Schedule::heldByAlike(const SimPage *page) const
{
    for (const SimPage *other : qAsConst(pages)) {
        if (other == page || other->kind != page->kind || other->linkedAt < 0
            || (page->kind == Weighing && other->channel != page->channel))
            continue;
        if (silentAt[other->module] >= 0 || other->unlinkedAt >= 0)
            return true;
    }
    return false;
}

void Schedule::checkLosses(const QList<SimCoupler::Sent> &sent)
{
    for (SimPage *page : qAsConst(pages)) {
        // Pages with a loss rule: weighing and factory (over five unanswered), the I/O monitor
        // (over nine). Their loss time, with the wait of the request ahead of theirs and the time
        // the port was lent meanwhile.
        if ((page->kind != Weighing && page->kind != Factory && page->kind != IoMonitor) || heldByAlike(page))
            continue;
        // Beside a page that asks in the same words the two take turns, and after a request of
        // the other went unanswered its late answer may come for a late time: nothing that
        // reads the same goes out meanwhile, as the two answers could not be told apart.
        bool alike = false;
        for (SimPage *other : qAsConst(pages))
            alike = alike || (other != page && other->kind == page->kind && other->linkedAt >= 0);
        const qint64 loss = page->kind == IoMonitor ? 2600 : alike ? 6 * 300 + SerialMatch::lateMs + 200 : 1400;
        qint64 since = silentAt[page->module];
        if (unplugAt >= 0 && (since < 0 || unplugAt < since))
            since = unplugAt;
        if (since < 0)
            continue;
        // It must have said so, unless it was closed or linked again meanwhile; a lease starts its
        // count afresh.
        qint64 from = qMax(since, page->linkedAt);
        if (leaseTo >= from)
            from = leaseTo;
        // Answers the module sent before it fell silent may still come, late.
        if (!page->values.isEmpty() && page->values.last() > from)
            from = page->values.last();
        if (page->linkedAt < 0 || (page->unlinkedAt > from && !page->isDown()))
            continue;
        if (replugAt >= 0 && replugAt < from + loss && !replugElsewhere && since == unplugAt
            && silentAt[page->module] < 0)
            continue;
        if (sim.clock.now() < from + loss)
            continue;
        // Their rule takes any byte for an answer: noise on the line keeps them linked.
        bool noise = false;
        for (const SimCoupler::Sent &s : sent)
            noise = noise || (s.module == SimCoupler::Noise && s.at >= from - 100 && s.at <= from + loss);
        if (noise)
            continue;
        if (!page->isDown() && page->isLinked())
            violation(QStringLiteral("the %1 page of a silent or vanished module still linked %2 ms on")
                          .arg(QLatin1String(kindNames[page->kind]))
                          .arg(sim.clock.now() - from));
        else if (page->isDown() && page->downAt > from + loss)
            violation(QStringLiteral("the %1 page said its module was lost %2 ms on, its loss time %3 ms")
                          .arg(QLatin1String(kindNames[page->kind]))
                          .arg(page->downAt - from)
                          .arg(loss));
        else if (page->isDown() && page->downReason.isEmpty())
            violation(
                QStringLiteral("the %1 page went down without a reason").arg(QLatin1String(kindNames[page->kind])));
    }
}

void Schedule::checkLease(const QList<SimCoupler::Sent> &sent)
{
    if (leaseFrom < 0 || leaseTo < 0 || unplugAt >= 0)
        return;
    for (const SimCoupler::Sent &s : sent) {
        if (s.at < leaseFrom || s.at > leaseTo || s.module == SimCoupler::Coupler)
            continue;
        // The page of that module, linked throughout, with no other page asking in its words.
        SimPage *owner = nullptr;
        int alike = 0;
        for (SimPage *page : qAsConst(pages)) {
            if (page->module != s.module || page->kind == CommMonitor)
                continue;
            const bool framed = page->kind == Weighing || page->kind == Factory;
            if ((framed && (s.bytes.size() < 2 || quint8(s.bytes.at(1)) != PlugFrame::typeWeigh))
                || (page->kind == Factory) != (s.bytes.size() > 2 && quint8(s.bytes.at(2)) >= WEIGH_FACTORY_READ))
                continue;
            owner = page;
        }
        for (SimPage *page : qAsConst(pages)) {
            if (owner && page != owner && page->kind == owner->kind
                && (page->kind == Weighing || page->kind == Factory))
                ++alike;
        }
        if (!owner || alike > 0 || owner->unlinkedAt >= 0 || owner->linkedAt < 0 || owner->isDown())
            continue;
        const QByteArray frame = s.module == SimCoupler::Io ? s.bytes : s.bytes.left(s.bytes.size() - 1);
        bool delivered = false;
        for (const QByteArray &got : qAsConst(owner->received))
            delivered = delivered || got == frame;
        if (!delivered && owner->kind != IoMonitor)
            violation(QStringLiteral("a reply of the %1 page's module read during the lease was lost: %2")
                          .arg(QLatin1String(kindNames[owner->kind]))
                          .arg(QString(frame.toHex(' '))));
    }
}

void Schedule::checkPace()
{
    // A module that answers in time shows its values at no less than half the pace it would alone
    // (a value a tick), beside every other page, unless another page asks it in the same words:
    // those two take turns.
    if (unplugAt >= 0)
        return;
    for (SimPage *page : qAsConst(pages)) {
        if (page->kind == CommMonitor || silentAt[page->module] >= 0 || page->linkedAt < 0)
            continue;
        bool alike = false;
        for (SimPage *other : qAsConst(pages)) {
            alike = alike
                || (other != page && other->kind == page->kind && other->linkedAt >= 0
                    && (page->kind != Weighing || other->channel == page->channel));
        }
        if (alike)
            continue;
        // From half a second after it linked until it was closed or the schedule ended, the time
        // the port was lent aside.
        const qint64 from = page->linkedAt + 500;
        const qint64 to = page->unlinkedAt > page->linkedAt ? page->unlinkedAt : start + length;
        qint64 lent = 0;
        if (leaseFrom >= 0)
            lent = qMax<qint64>(0, qMin(to, leaseTo + 500) - qMax(from, leaseFrom));
        const qint64 window = to - from - lent;
        if (window < 1000)
            continue;
        int shown = 0;
        for (qint64 at : qAsConst(page->values))
            shown += at >= from && at <= to ? 1 : 0;
        const int period = page->kind == IoMonitor ? 200 : 100;
        const double alone = double(window) / period;
        if (shown < 0.5 * alone - 1)
            violation(QStringLiteral("the %1 page showed %2 values in %3 ms, alone it shows %4")
                          .arg(QLatin1String(kindNames[page->kind]))
                          .arg(shown)
                          .arg(window)
                          .arg(int(alone)));
    }
}

bool Schedule::run(QString *failure)
{
    // The coupler's modules: some answer cleanly, some misbehave, one may stop.
    SimCoupler::Faults faults;
    clean = random() % 4 == 0;
    if (!clean) {
        faults.lostPercent = int(random() % 15);
        faults.latePercent = int(random() % 20);
        faults.maxLateMs = 2500;
        faults.doubledPercent = int(random() % 10);
        faults.reorderPercent = int(random() % 20);
        faults.bytewisePercent = int(random() % 30);
        faults.noisePercent = int(random() % 10);
    }
    coupler.setFaults(faults);

    // The pages: one weighing page or two (two weighing modules asked in the same words, or on
    // other channels), a factory page, the IO-Link link, the I/O monitor, the communication
    // monitor, each present or not.
    const auto add
        = [this](PageKind kind, Module module, int channel) { pages << new SimPage(this, kind, module, channel); };
    if (random() % 4 != 0)
        add(Weighing, SimCoupler::WeighA, 0);
    if (random() % 3 == 0)
        add(Weighing, SimCoupler::WeighB, int(random() % 2));
    if (random() % 3 == 0)
        add(Factory, SimCoupler::WeighA, 0);
    if (random() % 3 == 0)
        add(Factory, SimCoupler::WeighB, 0);
    if (random() % 2 == 0)
        add(IoLinkPage, SimCoupler::IoLink, 0);
    if (random() % 2 == 0)
        add(IoMonitor, SimCoupler::Io, 0);
    if (random() % 3 == 0)
        add(CommMonitor, SimCoupler::Monitor, 0);
    if (pages.isEmpty())
        add(Weighing, SimCoupler::WeighA, 0);

    for (SimPage *page : qAsConst(pages)) {
        sim.scheduler.at(start + qint64(random() % 400), [page] { page->link(); });
        // Now and then closed at a random moment, and linked again later.
        if (random() % 4 == 0) {
            const qint64 off = start + 300 + qint64(random() % 2500);
            sim.scheduler.at(off, [page] { page->unlink(); });
            if (random() % 2 == 0)
                sim.scheduler.at(off + qint64(random() % 600), [page] { page->link(); });
        }
    }
    // A module that stops answering.
    if (random() % 5 == 0) {
        const Module m = Module(random() % SimCoupler::Monitor);
        const qint64 at = start + 500 + qint64(random() % 1500);
        sim.scheduler.at(at, [this, m, at] {
            coupler.setSilent(m, true);
            silentAt[m] = at;
        });
    }
    // A scan or a download borrowing the port.
    if (random() % 3 == 0) {
        const bool download = random() % 2 == 0;
        sim.scheduler.at(start + 400 + qint64(random() % 2000), [this, download] { lease(download); });
    }
    // The port failing, and coming back under its name or another.
    if (random() % 5 == 0) {
        unplugAt = start + 500 + qint64(random() % 2000);
        replugAt = unplugAt + 100 + qint64(random() % 1500);
        replugElsewhere = random() % 3 == 0;
        sim.scheduler.at(unplugAt, [this] { sim.port->unplug(); });
        sim.scheduler.at(replugAt, [this] {
            if (replugElsewhere)
                sim.port->name = QStringLiteral("SIM2");
            sim.port->present = true;
        });
    }

    // Run, looking at the line every 50 ms.
    const qint64 end = start + length;
    for (qint64 t = start; t < end + 3000 && m_failure.isEmpty(); t += 50) {
        sim.scheduler.runUntil(t);
        checkRequests();
        if (leaseFrom >= 0 && leaseTo < 0)
            leasedMs += 50;
        // No more faults after the schedule's end: what is left to see is how it settles.
        if (t >= end)
            coupler.setFaults(SimCoupler::Faults());
    }
    const QList<SimCoupler::Sent> sent = coupler.takeSent();
    if (qEnvironmentVariableIsSet("RIVUDO_SIM_TRACE")) {
        for (const SimCoupler::Sent &s : sent)
            qInfo().noquote() << s.at - start << "coupler" << int(s.module) << s.bytes.toHex(' ');
        for (const SerialRequest &r : sim.line->requests())
            qInfo() << "kept" << r.id << r.user << int(r.state) << r.sentAt - start;
        qInfo() << "lease" << leaseFrom - start << leaseTo - start << "unplug" << unplugAt - start << replugAt - start;
    }
    if (m_failure.isEmpty())
        checkLosses(sent);
    if (m_failure.isEmpty())
        checkLease(sent);
    // After the port is back every linked page gets values again, or says why it cannot.
    if (m_failure.isEmpty() && replugAt >= 0) {
        for (SimPage *page : qAsConst(pages)) {
            if (!page->isLinked() || page->linkedAt < 0 || coupler.isSilent(page->module) || page->kind == CommMonitor
                || heldByAlike(page))
                continue;
            bool valued = false;
            for (qint64 at : qAsConst(page->values))
                valued = valued || at > replugAt;
            bool told = false;
            for (qint64 at : qAsConst(page->said))
                told = told || at > unplugAt;
            if (!valued && !(replugElsewhere && told))
                violation(QStringLiteral("the %1 page neither shows values nor says why after the port came back")
                              .arg(QLatin1String(kindNames[page->kind])));
        }
    }
    if (m_failure.isEmpty() && leaseFrom >= 0 && leaseTo < 0)
        violation(QStringLiteral("the lease never ended"));
    if (m_failure.isEmpty() && clean)
        checkPace();
    *failure = m_failure;
    return m_failure.isEmpty();
}

// Bytes a page reply's content often holds: heads, ends, the plug types, "end".
QByteArray randomBytes(std::minstd_rand &random, int size, bool without5A = false)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i) {
        char c = char(random() % 256);
        switch (random() % 8) {
        case 0:
            c = char(0xA5);
            break;
        case 1:
            c = char(0x5A);
            break;
        case 2:
            c = char(random() % 2 ? 0x14 : 0x15);
            break;
        case 3:
            c = "end"[random() % 3];
            break;
        default:
            break;
        }
        if (without5A && c == char(0x5A))
            c = char(0x5B);
        bytes.append(c);
    }
    return bytes;
}

// The I/O monitor's serial reply for image.
QByteArray ioReply(const QByteArray &image)
{
    QByteArray reply
        = QByteArray(1, char(SerialFrame::head)) + char(image.size() >> 8) + char(image.size() & 0xFF) + image;
    const quint16 check = SerialFrame::checkOf(reply.constData(), reply.size());
    return reply.append(char(check >> 8)).append(char(check & 0xFF)).append(char(SerialFrame::end));
}

} // namespace

class TestSerialSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The line's notes on what it dropped would be thousands of lines.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    }

    // What a scan or a download lent the port reads is its own answer, with the pages' late
    // replies before and after it, cut into reads anywhere: the answer comes out exact, each page
    // reply reaches its page (or nobody, when no page asked for it), and none is glued to the
    // answer. Seeded rounds.
    void borrowerAnswerAmongPageReplies_data()
    {
        QTest::addColumn<unsigned>("seed");
        for (unsigned seed = 1; seed <= 40; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void borrowerAnswerAmongPageReplies()
    {
        QFETCH(unsigned, seed);
        std::minstd_rand random(seed);
        for (int round = 0; round < 50; ++round) {
            SimLine sim;
            const int imageBytes = int(random() % 20);
            // Before the links: a link that lets go may still hand the others what it read.
            QList<QByteArray> got[3];
            SerialLink weighing;
            SerialLink ioLink;
            SerialLink monitor;
            weighing.setClaim(PlugFrame::typeWeigh, &WeighCodec::panelReplySize);
            ioLink.setClaim(PlugFrame::typeIoLink, &IoLink_Module::claimReply);
            monitor.setReplySize(3 + imageBytes + 3);
            monitor.setReplyWait(200);
            int u = 0;
            for (SerialLink *user : { &weighing, &ioLink, &monitor }) {
                user->join(sim.line.get());
                connect(user, &SerialLink::frameReceived, this, [&got, u](const QByteArray &f) { got[u] << f; });
                ++u;
            }
            // Each page asked before the port was lent; their answers come late, around the
            // borrower's.
            QVERIFY(weighing.write(WeighCodec::onWire(WeighCodec::request(WEIGH_READ, QByteArray(1, '\0')))));
            QVERIFY(ioLink.write(char(PlugFrame::requestPrefix)
                + PlugFrame::build(PlugFrame::typeIoLink, IOLINK_GET_PORT, QByteArray(1, '\1'))));
            QVERIFY(monitor.write(frameSerialIoPoll(buildIoPoll(QByteArray()))));
            QList<QByteArray> replies[3];
            QList<QByteArray> nobodys;
            const auto pageReply = [&](int kind) {
                switch (kind) {
                case 0: {
                    QByteArray payload = QByteArray(1, '\0') + randomBytes(random, 12);
                    const QByteArray frame = PlugFrame::build(PlugFrame::typeWeigh, WEIGH_READ, payload);
                    replies[0] << frame;
                    return frame + char(SerialFrame::end);
                }
                case 1: {
                    QByteArray payload
                        = QByteArray(1, '\1') + randomBytes(random, ioLinkReplyPayloadSize(IOLINK_GET_PORT) - 1);
                    const QByteArray frame = PlugFrame::build(PlugFrame::typeIoLink, IOLINK_GET_PORT, payload);
                    replies[1] << frame;
                    return frame + char(SerialFrame::end);
                }
                case 2: {
                    const QByteArray reply = ioReply(randomBytes(random, imageBytes, true));
                    replies[2] << reply;
                    return reply;
                }
                default: {
                    // A frame of a command nobody asked.
                    const QByteArray frame = PlugFrame::build(PlugFrame::typeWeigh, 0x77, randomBytes(random, 3));
                    nobodys << frame;
                    return frame + char(SerialFrame::end);
                }
                }
            };
            QByteArray answer;
            bool endMarked = true;
            switch (random() % 3) {
            case 0:
                answer = "moduletype:RVE-C100#MAC:02:00:00:00:00:0e#SUBNUM:" + QByteArray::number(int(random() % 4))
                    + "#end";
                break;
            case 1:
                // Parameter bytes may hold anything, "end" and page-like bytes included.
                answer = "PRM:" + randomBytes(random, int(random() % 120)) + "#end";
                break;
            default:
                answer = "ACK\r\n";
                endMarked = false;
                break;
            }
            QByteArray before;
            QByteArray after;
            QList<int> kinds { 0, 1, 2, 3 };
            std::shuffle(kinds.begin(), kinds.end(), random);
            const int split = endMarked ? int(random() % 5) : 4;
            for (int i = 0; i < kinds.size(); ++i)
                (i < split ? before : after) += pageReply(kinds.at(i));

            sim.line->lendOut();
            const std::shared_ptr<SerialBorrow> borrow = sim.line->borrowChannel();
            QString reason;
            QCOMPARE(int(borrow->open(&reason, nullptr)), int(SerialBorrow::Through));
            const quint64 ticket = borrow->post("R\r\n", endMarked);
            // It goes out once the pages' requests are over.
            sim.scheduler.runUntil(sim.clock.now() + 2500);
            QVERIFY(borrow->hasSent(ticket));
            // The reads, cut anywhere, a millisecond apart.
            const QByteArray read = before + answer + after;
            qint64 at = sim.clock.now();
            for (int from = 0; from < read.size();) {
                const int size = 1 + int(random() % 12);
                const QByteArray piece = read.mid(from, size);
                sim.scheduler.at(++at, [&sim, piece] { sim.port->arrive(piece); });
                from += size;
            }
            sim.scheduler.runUntil(at + 1000);
            const QByteArray borrowed = borrow->readAll();
            if (borrowed != answer)
                qInfo().noquote() << "read" << read.toHex(' ') << "image" << imageBytes;
            QCOMPARE(borrowed.toHex(' '), answer.toHex(' '));
            for (int k = 0; k < 3; ++k)
                QCOMPARE(got[k], replies[k]);
            sim.line->takeBack();
        }
    }

    // Thousands of seeded schedules, in parts of a thousand so that each part ends well inside a
    // test's time on a loaded machine; every one must keep the line's promises.
    void schedules_data()
    {
        QTest::addColumn<unsigned>("first");
        QTest::addColumn<unsigned>("last");
        const unsigned count = qEnvironmentVariableIsSet("RIVUDO_SIM_SCHEDULES")
            ? unsigned(qEnvironmentVariableIntValue("RIVUDO_SIM_SCHEDULES"))
            : 10000u;
        for (unsigned first = 1; first <= count; first += 1000) {
            const unsigned last = qMin(count, first + 999);
            QTest::newRow(qPrintable(QStringLiteral("seeds %1-%2").arg(first).arg(last))) << first << last;
        }
    }
    void schedules()
    {
        QFETCH(unsigned, first);
        QFETCH(unsigned, last);
        const QByteArray only = qgetenv("RIVUDO_SIM_SEED");
        QElapsedTimer clock;
        clock.start();
        int ran = 0;
        for (unsigned seed = first; seed <= last; ++seed) {
            if (!only.isEmpty() && seed != only.toUInt())
                continue;
            Schedule schedule(seed);
            QString failure;
            if (!schedule.run(&failure) && qEnvironmentVariableIsSet("RIVUDO_SIM_COUNT")) {
                qInfo().noquote() << "seed" << seed << failure;
                continue;
            }
            if (!failure.isEmpty())
                QFAIL(
                    qPrintable(QStringLiteral("seed %1 (replay with RIVUDO_SIM_SEED=%1): %2").arg(seed).arg(failure)));
            ++ran;
        }
        qInfo().noquote() << ran << "schedules in" << clock.elapsed() << "ms";
    }
};

RIVUDO_TEST_MAIN(TestSerialSim)
#include "tst_serialsim.moc"
