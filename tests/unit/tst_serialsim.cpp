#include "iolink_module.h"
#include "iomonitorcodec.h"
#include "modbusmonitorcodec.h"
#include "plugframe.h"
#include "serialborrow.h"
#include "serialframe.h"
#include "serialline.h"
#include "seriallink.h"
#include "serialsim.h"
#include "simcoupler.h"
#include "tempcurvecodec.h"
#include "testsupport.h"
#include "weighcommand.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <algorithm>
#include <climits>
#include <memory>
#include <random>

// The coupler's serial line as the program runs it (SerialLine, SerialLink, the matcher), on a
// simulated port with a virtual clock: thousands of seeded schedules of pages linking and
// closing, users giving commands, a second weighing module's page trying to link, a coupler that
// answers from the bytes alone and answers late, twice, out of order, a byte at a time or not at
// all, scans and downloads borrowing the port, the port failing and coming back. After every
// schedule the line's promises are checked. A failing seed is printed; RIVUDO_SIM_SEED replays it
// alone, RIVUDO_SIM_SCHEDULES sets how many run, RIVUDO_SIM_TRACE tells what happened.

namespace {

using Module = SimCoupler::Module;

enum PageKind { Weighing, Factory, IoLinkPage, IoMonitor, CurvePage, CommMonitor, Kinds };

const char *const kindNames[Kinds]
    = { "weighing", "factory", "IO-Link", "I/O monitor", "temperature curve", "communication monitor" };

Module moduleOf(PageKind kind)
{
    switch (kind) {
    case Weighing:
    case Factory:
        return SimCoupler::Weigh;
    case IoLinkPage:
        return SimCoupler::IoLink;
    case IoMonitor:
        return SimCoupler::Io;
    case CurvePage:
        return SimCoupler::Curve;
    default:
        return SimCoupler::Monitor;
    }
}

// The pages' paces and rules, as the program has them.
constexpr int weighTickMs = 100;
constexpr int weighPollWaitMs = 300;
constexpr int weighCommandWaitMs = 2000;
constexpr int weighMissLimit = 5;
constexpr int ioLinkTickMs = 100;
constexpr int curvePeriodMs = 1000;
constexpr int ioMonitorWaitMs = 200;
const QList<quint16> curveNumbers { 0, 3 };

// How long a page whose module fell silent may take to say so (its loss time, with the wait of
// its requests in flight and the tick that sees the count).
int lossMs(PageKind kind)
{
    switch (kind) {
    case Weighing:
    case Factory:
        return (weighMissLimit + 1) * weighPollWaitMs + 2 * weighTickMs;
    case IoMonitor:
        return 10 * ioMonitorWaitMs + 200;
    case CurvePage:
        return 3 * curvePeriodMs + 400;
    default:
        return -1;
    }
}

class Schedule;

// A command a user gave on a page, and the word it ended with.
struct Command
{
    QByteArray frame;
    quint8 command = 0;
    qint64 at = -1;
    quint64 id = 0;
    bool ended = false;
    qint64 endedAt = -1;
    SerialLink::Outcome outcome = SerialLink::Answered;
    // Answered: its reply has still to be shown.
    bool replyDue = false;
    bool worded = false;
    // Ended with its page closed (or let go before it ended): nobody is there to be told.
    bool pageGone = false;
};

// One stretch a page was linked.
struct Session
{
    qint64 from = -1;
    qint64 to = -1;
    bool lost = false;
};

// A page of the coupler as the simulation runs it, on a real SerialLink: its pace and its loss
// rule as the program's pages have them. The weighing pages follow the weighing link (a 100 ms
// tick, a poll awaited 300 ms, commands 2000 ms, down after more than five unanswered), the
// IO-Link page the IO-Link link (one queued frame a 100 ms tick, no loss rule), the others the
// poll link over the serial line (the I/O monitor, the temperature curves, the communication
// monitor's stream).
class SimPage : public QObject
{
public:
    SimPage(Schedule *schedule, PageKind kind, int subModule);
    ~SimPage() override;

    // The user links the page, or closes it.
    void link();
    void unlink();
    bool isLinked() const { return m_linked; }
    quint64 linkId() const { return m_link ? m_link->id() : 0; }
    bool weighs() const { return kind == Weighing || kind == Factory; }
    // The user gives a command (tare, a factory point, an IO-Link write); channel (or port), row
    // or which command -1: any.
    void command(int channel = -1, int row = -1, int which = -1);
    // The user gives several at once: an IO-Link port's rows saved one after another, a tare or a
    // factory point on both channels. Their first frame, and how many.
    QByteArray burst(int *count);
    // The user looks at the other channel of the weighing page.
    void switchChannel() { m_channel = 1 - m_channel; }
    // The I/O monitor's image changed size: its next poll awaits a reply of the new size.
    void imageResized();
    QString name() const;

    const PageKind kind;
    const Module module;
    // The weighing sub-module it belongs to (1 or 2), 0 for the others.
    const int subModule;

    QList<Session> sessions;
    QString downReason;
    // When it showed values, said a failure, heard anything of its module.
    QList<qint64> shown;
    QList<qint64> said;
    qint64 heardAt = -1;
    // When a request of it last went out.
    qint64 askedAt = -1;
    QList<Command> commands;
    // Every link id it has had: a request of any of them on the wire is this page's.
    QSet<quint64> linkIds;
    // The values it showed, and when each request of it went out.
    QSet<quint32> shownTags;
    QList<qint64> sentTimes;

private:
    void makeLink();
    void wire(SerialLink *link);
    void ticked(quint64 generation);
    void tick();
    void weighTick();
    void ioLinkTick();
    // A command of the user's went to the line as request id (0: it failed at once).
    void handed(const QByteArray &frame, quint64 id);
    void poll(bool counted);
    QByteArray pollFrame();
    quint64 send(const QByteArray &bytes, int waitMs);
    void miss();
    void lose();
    void heard();
    void noteProblem(const QString &text);
    void left(quint64 id);
    void ended(quint64 id, SerialLink::Outcome outcome, bool sent, const QString &reason);
    void received(const QByteArray &bytes);
    void showFrame(const QByteArray &frame);
    // answer: the key of the request the value answers (0: it came unasked).
    void showValue(quint32 tag, const QByteArray &shownBytes, quint32 answer = 0);
    // A reply whose user's replies name nothing answers the request the line says it answered.
    void checkAnswered(const SimCoupler::Value &v, const QString &bytes);
    void asked(const QByteArray &bytes);
    quint32 keyOf(const QByteArray &wire) const;
    int periodMs() const;
    qint64 now() const;

    Schedule *m_schedule;
    std::unique_ptr<SerialLink> m_link;
    // Links let go of (the IO-Link link makes a new one each time).
    std::vector<std::unique_ptr<SerialLink>> m_oldLinks;
    bool m_linked = false;
    quint64 m_generation = 0;
    int m_count = 0;
    bool m_opening = false;
    bool m_uncounted = false;
    QString m_problem;
    QByteArray m_buffer;
    QList<QByteArray> m_sendQueue;
    QHash<quint64, int> m_commandOf;
    int m_channel = 0;
    // What its requests that went out asked, by id; the one the next frame answers.
    QHash<quint64, QByteArray> m_sentBytes;
    quint64 m_leftId = 0;
    quint32 m_answerKey = 0;
    bool m_anyShown = false;
    QSet<quint64> m_attributed;
    quint32 m_lastCount = 0;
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
    bool failed() const { return !m_failure.isEmpty(); }
    // A reply to a request asked before the port failed came after it, by to: the line took what
    // went out before the failure for lost, and such a reply reads like the answer to a new one.
    bool answeredAcrossFailure(Module module, qint64 to) const
    {
        if (unplugAt < 0)
            return false;
        for (const SimCoupler::Sent &s : coupler.sent()) {
            if (s.module == module && s.askedAt >= 0 && s.askedAt < unplugAt && s.lastAt >= unplugAt && s.firstAt <= to)
                return true;
        }
        return false;
    }
    // Every request of a page that went on the wire, and when the line first had it settled
    // (a reply counted as its own, or its fate otherwise known; -1: never).
    struct Asked
    {
        quint64 id = 0;
        SimPage *page = nullptr;
        QByteArray bytes;
        qint64 sentAt = -1;
        int waitMs = 0;
        qint64 settledAt = -1;
        // The I/O monitor's: the size of the reply the coupler gives it, by the image it meets.
        int replySize = 0;
    };
    QList<Asked> asked;
    QHash<quint64, int> askedIndex;
    const Asked *askedOf(quint64 id) const
    {
        const int at = askedIndex.value(id, -1);
        return at < 0 ? nullptr : &asked.at(at);
    }
    // The request a reply of the coupler answers (null: unasked, a scan's or a download's).
    const Asked *requestOf(const SimCoupler::Sent &s) const;
    // Notes the requests the line has settled since last looked.
    void noteSettled();
    // The request s answers was settled before s came (by a copy, by a reply later than its
    // late time, or by such a reply's successors): from then on the line, which cannot tell, is
    // one ahead of the module and takes s for a newer request's.
    // unshown: s never reached its page though it was there, as a reply that settled its own
    // request would have: it was settled by another even if at the moment s came.
    bool displaced(const SimCoupler::Sent &s, bool unshown = false) const
    {
        const Asked *a = requestOf(s);
        return a && a->settledAt >= 0 && (a->settledAt < s.firstAt || (unshown && a->settledAt <= s.lastAt));
    }
    // s names a request of the other weighing sub-module's page still owed a reply: the line
    // counts it as that one's, whose page let go, and drops it.
    bool answersOtherSubModule(const SimPage *page, const SimCoupler::Sent &s) const;
    // s answers a: a reply to a request of exactly its bytes, of the size a's reply has, or a
    // frame its module sent unasked that reads as such a reply.
    bool answers(const SimCoupler::Sent &s, const Asked &a) const;
    // When s came, a request older than a of its key but other bytes was owed a reply: the line
    // counts s as that one's.
    bool rivalOwed(const SimCoupler::Sent &s, const Asked &a) const;
    // s came after its own request was settled, or after its late time: the line cannot know
    // whose it is.
    bool outsideModel(const SimCoupler::Sent &s) const;
    // What a framed page's request is to the line: its key.
    static SerialRequest keyOf(const Asked &a);
    // The word a page was told of one of its requests.
    struct Word
    {
        quint64 id;
        SerialLink::Outcome outcome;
        qint64 at;
    };
    QList<Word> words;
    // How often a check let a case pass that the line cannot know: a value of a weighing page
    // that may answer the other weighing sub-module's request, a reply displaced after a copy or
    // a reply later than its late time.
    struct Exempt
    {
        int weighFrames = 0;
        int displacedReplies = 0;
    } exempt;
    // The words checked: answered, expired, unconfirmed.
    int wordsChecked[3] = {};
    bool paused() const { return sim.line->isLentOut(); }
    // The weighing page of the other sub-module that holds the line, if any.
    SimPage *otherWeighingHolder(const SimPage *page) const;
    // A page whose requests another user's owed request holds let go within the late time
    // before at: the other weighing sub-module's page, or (for the I/O monitor) the curves.
    bool heldByOneGone(const SimPage *page, qint64 at) const;

    SimLine sim;
    SimCoupler coupler;
    std::minstd_rand random;
    QList<SimPage *> pages;
    const qint64 start;
    const qint64 length = 4000;
    qint64 end() const { return start + length; }
    // User actions stop here; faults at end().
    bool acting = true;
    qint64 unplugAt = -1;
    qint64 replugAt = -1;
    bool replugElsewhere = false;
    qint64 silentAt[SimCoupler::Modules];
    // The coupler answers every request in time but the one answer of a burst it may lose, and
    // nothing else gets in the way.
    bool clean = false;
    bool curveLinked = false;
    bool ioMonitorLinked = false;

    // A scan or a download and how it went.
    struct Lease
    {
        bool download = false;
        qint64 from = -1;
        qint64 to = -1;
        // An exchange went wrong: when its request went out, and why.
        bool failed = false;
        qint64 failedSentAt = -1;
        QString why;
        // When its first request went out: the port was the borrower's from then on.
        qint64 activeAt = -1;
        // The rest of a reply of a size nobody knows came during the exchange that failed.
        bool untellable = false;
    };
    QList<Lease> leases;
    bool leaseActive() const { return !leases.isEmpty() && leases.last().to < 0; }
    // The time the port was lent within [from, to].
    qint64 lentWithin(qint64 from, qint64 to) const;

private:
    void observeWrite(const QByteArray &bytes);
    void startLease(bool download);
    void leaseStep();
    void endLease(const QString &why);
    void checkRequests();
    void checkValuesAndCommands();
    void checkLosses();
    void checkRecovery();
    void checkLeases();
    void checkPace();
    void checkShownInTime();
    void checkIdle();
    void checkWords();
    // Chosen answers lost, or held a while and then sent at once, now and then; on a clean coupler
    // only one answer of a burst.
    void planLosses();

    QString m_failure;
    // A burst of commands whose first frame is this: the coupler loses its answer m_burstLost
    // counted from there, or (0) holds its answers m_burstHoldMs and then sends them at once.
    SimPage *m_burstPage = nullptr;
    QByteArray m_burstFirst;
    int m_burstLost = 0;
    int m_burstHoldMs = 0;
    std::shared_ptr<SerialBorrow> m_borrow;
    // The borrower's exchanges: what it asks, the answer state it judges the reply by (as the
    // scan and download worker does), what the coupler answers.
    struct Exchange
    {
        QByteArray request;
        int answerType;
        QByteArray expected;
    };
    QList<Exchange> m_exchanges;
    quint64 m_ticket = 0;
    qint64 m_postedAt = -1;
    qint64 m_sentAt = -1;
    qint64 m_lastByte = -1;
    QByteArray m_answer;
    QByteArray m_download;
};

SimPage::SimPage(Schedule *schedule, PageKind kind, int subModule)
    : kind(kind)
    , module(moduleOf(kind))
    , subModule(subModule)
    , m_schedule(schedule)
{
    if (kind != IoLinkPage)
        makeLink();
}

SimPage::~SimPage()
{
    // A link that lets go may still hand the other links what it read: not to this page.
    if (m_link)
        m_link->disconnect(this);
    for (const std::unique_ptr<SerialLink> &link : m_oldLinks)
        link->disconnect(this);
}

void SimPage::imageResized()
{
    if (kind == IoMonitor && m_link)
        m_link->setReplySize(m_schedule->coupler.ioReplySize());
}

qint64 SimPage::now() const
{
    return m_schedule->sim.clock.now();
}

QString SimPage::name() const
{
    QString text = QLatin1String(kindNames[kind]);
    if (subModule)
        text += QStringLiteral(" page of weighing module %1").arg(subModule);
    else
        text += QStringLiteral(" page");
    return text;
}

int SimPage::periodMs() const
{
    switch (kind) {
    case IoMonitor:
        return 200;
    case CurvePage:
        return curvePeriodMs;
    case CommMonitor:
        return 400;
    case IoLinkPage:
        return ioLinkTickMs;
    default:
        return weighTickMs;
    }
}

void SimPage::makeLink()
{
    if (m_link)
        m_oldLinks.push_back(std::move(m_link));
    m_link = std::make_unique<SerialLink>();
    SerialLink *link = m_link.get();
    linkIds.insert(link->id());
    switch (kind) {
    case Weighing:
    case Factory:
        link->setClaim(
            WeighCodec::frameType, kind == Weighing ? &WeighCodec::panelReplySize : &WeighCodec::factoryReplySize);
        link->setSubModule(quint64(subModule), QStringLiteral("WEIGH-%1").arg(subModule));
        if (kind == Factory)
            link->setNamedBytes([](int) { return 0; });
        link->setReplyWait(weighPollWaitMs);
        break;
    case IoLinkPage:
        link->setClaim(PlugFrame::typeIoLink, &IoLink_Module::claimReply);
        link->setNamedBytes(&IoLink_Module::namedReplyBytes);
        break;
    case IoMonitor:
        link->setReplyWait(ioMonitorWaitMs);
        link->setReplySize(m_schedule->coupler.ioReplySize());
        break;
    case CurvePage: {
        // As the curves window tells its replies: A5, the count, five bytes a curve, 5A.
        link->setReplyWait(curvePeriodMs);
        SerialReplyShape shape;
        shape.size = 2 + 5 * curveNumbers.size() + 1;
        shape.checked = false;
        shape.head.append(char(curveNumbers.size()));
        link->setReplyShape(shape);
        link->setTakesUnasked(true);
        break;
    }
    case CommMonitor:
    case Kinds:
        link->setReplyWait(400);
        link->setStreaming(true);
        break;
    }
    wire(link);
}

void SimPage::wire(SerialLink *link)
{
    connect(link, &SerialLink::frameReceived, this, &SimPage::received);
    connect(link, &SerialLink::bytesHeard, this, [this] {
        if (weighs())
            heard();
    });
    connect(link, &SerialLink::requestSent, this, &SimPage::asked);
    connect(link, &SerialLink::requestLeft, this, &SimPage::left);
    connect(link, &SerialLink::requestEnded, this, &SimPage::ended);
    connect(link, &SerialLink::linkError, this, &SimPage::noteProblem);
    connect(link, &SerialLink::pausedChanged, this, [this] {
        if (m_linked)
            m_count = 0;
    });
}

void SimPage::link()
{
    if (m_linked || !m_schedule->acting)
        return;
    if (kind == IoLinkPage)
        makeLink();
    SimPage *holder = m_schedule->otherWeighingHolder(this);
    const bool joined = m_link->join(m_schedule->sim.line.get());
    m_schedule->trace(QStringLiteral("%1 links as user %2: %3").arg(name()).arg(m_link->id()).arg(joined));
    if (!joined) {
        const QString expected = SerialLine::tr("%1正在使用串口%2：耦合器无法区分同一类的两个子模块，请先断开%1的页面")
                                     .arg(holder ? QStringLiteral("WEIGH-%1").arg(holder->subModule) : QString(),
                                         m_schedule->sim.line->portName());
        if (!holder)
            m_schedule->violation(QStringLiteral("the %1 was refused with no other weighing module's page linked: %2")
                                      .arg(name(), m_link->errorString()));
        else if (!m_link->isRefused() || m_link->errorString() != expected)
            m_schedule->violation(QStringLiteral("the %1 was refused with \"%2\" (refused %3), not \"%4\"")
                                      .arg(name(), m_link->errorString())
                                      .arg(m_link->isRefused())
                                      .arg(expected));
        return;
    }
    if (holder)
        m_schedule->violation(QStringLiteral("the %1 linked while the %2 was linked").arg(name(), holder->name()));
    if (kind == CurvePage)
        m_schedule->curveLinked = true;
    if (kind == IoMonitor)
        m_schedule->ioMonitorLinked = true;
    m_linked = true;
    m_count = 0;
    m_problem.clear();
    m_buffer.clear();
    sessions << Session { now(), -1, false };
    const quint64 generation = ++m_generation;
    switch (kind) {
    case Weighing: {
        // The weighing page writes its first poll at once, uncounted.
        m_opening = true;
        send(pollFrame(), 0);
        m_opening = false;
        break;
    }
    case Factory:
        m_sendQueue.clear();
        m_sendQueue << pollFrame();
        break;
    case IoMonitor:
        // Its first poll goes at once and counts.
        poll(true);
        break;
    case CommMonitor:
        // A keep-alive at once, uncounted.
        poll(false);
        break;
    default:
        break;
    }
    if (m_linked && generation == m_generation)
        m_schedule->sim.scheduler.after(periodMs(), [this, generation] { ticked(generation); });
}

void SimPage::unlink()
{
    if (!m_linked)
        return;
    m_schedule->trace(QStringLiteral("%1 closes").arg(name()));
    m_linked = false;
    ++m_generation;
    sessions.last().to = now();
    for (Command &c : commands) {
        if (!c.ended || c.replyDue)
            c.pageGone = true;
    }
    m_link->close();
    m_sendQueue.clear();
    m_buffer.clear();
}

void SimPage::lose()
{
    const QString why = m_problem.isEmpty() ? QStringLiteral("silent") : m_problem;
    m_schedule->trace(QStringLiteral("%1 lost its module: %2").arg(name(), why));
    unlink();
    sessions.last().lost = true;
    downReason = why;
}

void SimPage::ticked(quint64 generation)
{
    if (generation != m_generation || !m_linked)
        return;
    tick();
    if (generation == m_generation && m_linked)
        m_schedule->sim.scheduler.after(periodMs(), [this, generation] { ticked(generation); });
}

void SimPage::tick()
{
    switch (kind) {
    case Weighing:
    case Factory:
        weighTick();
        break;
    case IoLinkPage:
        ioLinkTick();
        break;
    default:
        poll(true);
        break;
    }
}

QByteArray SimPage::pollFrame()
{
    switch (kind) {
    case Weighing:
        return WeighCodec::request(WEIGH_READ, QByteArray(1, char(m_channel)));
    case Factory:
        return WeighCodec::request(WEIGH_FACTORY_READ, QByteArray(1, '\0'));
    case IoLinkPage: {
        const int port = int(m_schedule->random() % 4);
        const int command = m_schedule->random() % 8 == 0 ? IOLINK_GET_DEVICEINFO : IOLINK_GET_PORT;
        return PlugFrame::build(PlugFrame::typeIoLink, command, QByteArray(1, char(port)));
    }
    case IoMonitor:
        return frameSerialIoPoll(buildIoPoll(QByteArray()));
    case CurvePage: {
        QList<TempCurveChoice> curves;
        for (quint16 n : curveNumbers)
            curves << TempCurveChoice { n, quint8(n % 2), 1 };
        return buildTempCurveRequest(curves);
    }
    default:
        return QByteArrayLiteral("M\r\n");
    }
}

quint64 SimPage::send(const QByteArray &bytes, int waitMs)
{
    const QByteArray wire = weighs() || kind == IoLinkPage ? char(PlugFrame::requestPrefix) + bytes : bytes;
    const quint64 id = m_link->send(wire, waitMs);
    if (!id)
        noteProblem(m_link->lastError());
    // A framed page keeps its tick: what it writes goes on the wire as it writes it, unless a
    // scan or a download has the port.
    for (const SerialRequest &r : m_schedule->sim.line->requests()) {
        if (id && r.id == id && r.state == SerialRequest::Queued && !m_schedule->paused()) {
            QStringList kept;
            for (const SerialRequest &q : m_schedule->sim.line->requests())
                kept << QStringLiteral("%1:%2:%3:%4").arg(q.id).arg(q.user).arg(int(q.kind)).arg(int(q.state));
            m_schedule->violation(QStringLiteral("the %1's frame %2 waited for the line (%3)")
                                      .arg(name(), QString(wire.toHex(' ')), kept.join(' ')));
        }
    }
    return id;
}

void SimPage::weighTick()
{
    if (m_count > weighMissLimit) {
        lose();
        return;
    }
    // A scan or a download has the port: nothing goes out, and no silence is the module's.
    if (m_schedule->paused())
        return;
    // As the page does: a command whose reply could not be told from one still awaited waits,
    // and the tick polls meanwhile.
    const bool queued
        = !m_sendQueue.isEmpty() && !m_link->wouldWait(char(PlugFrame::requestPrefix) + m_sendQueue.first());
    const QByteArray frame = queued ? m_sendQueue.first() : pollFrame();
    const bool isCommand = queued && frame != pollFrame();
    const quint64 generation = m_generation;
    const quint64 id = send(frame, isCommand ? weighCommandWaitMs : 0);
    if (generation != m_generation)
        return;
    // As the weighing link counts: every frame a tick writes since the module was last heard.
    ++m_count;
    if (queued)
        m_sendQueue.removeFirst();
    if (isCommand)
        handed(frame, id);
}

void SimPage::ioLinkTick()
{
    if (m_schedule->paused())
        return;
    if (m_sendQueue.isEmpty())
        m_sendQueue << pollFrame();
    if (m_link->wouldWait(char(PlugFrame::requestPrefix) + m_sendQueue.first()))
        return;
    const QByteArray frame = m_sendQueue.takeFirst();
    handed(frame, send(frame, 0));
}

void SimPage::handed(const QByteArray &frame, quint64 id)
{
    // The oldest of the user's commands in these bytes not yet handed over; none handed over
    // failed at once, and its page said why.
    for (int i = 0; i < commands.size(); ++i) {
        Command &c = commands[i];
        if (c.frame != frame || c.id || c.ended || c.pageGone)
            continue;
        c.id = id;
        if (id) {
            m_commandOf.insert(id, i);
        } else {
            c.ended = true;
            c.endedAt = now();
            c.outcome = SerialLink::Failed;
            c.worded = true;
            said << now();
        }
        break;
    }
}

void SimPage::poll(bool counted)
{
    // A scan or a download has the port: nothing goes out, and no silence is the module's.
    if (m_schedule->paused())
        return;
    const quint64 generation = m_generation;
    m_uncounted = !counted;
    const quint64 id = m_link->send(pollFrame());
    if (generation != m_generation)
        return;
    m_uncounted = false;
    if (!id)
        noteProblem(m_link->lastError());
}

void SimPage::command(int channel, int row, int which)
{
    if (!m_linked || kind == IoMonitor || kind == CurvePage || kind == CommMonitor)
        return;
    Command c;
    c.at = now();
    if (channel < 0)
        channel = int(m_schedule->random() % (kind == IoLinkPage ? 4 : 2));
    if (kind == Weighing) {
        static const quint8 panelCommands[]
            = { WEIGH_TARE, WEIGH_ZERO_SET, WEIGH_SAMPLING, WEIGH_ZERO_CALIB, WEIGH_CALIB_POINT, WEIGH_CALIB_END };
        c.command = which >= 0 ? quint8(which) : panelCommands[m_schedule->random() % 6];
        c.frame = WeighCodec::request(c.command, QByteArray(1, char(channel)) + WeighCodec::bigEndian32(1000));
    } else if (kind == Factory) {
        c.command = quint8(which >= 0           ? which
                : m_schedule->random() % 4 == 0 ? int(WEIGH_FACTORY_END)
                                                : int(WEIGH_FACTORY_POINT));
        c.frame = WeighCodec::request(c.command,
            c.command == WEIGH_FACTORY_END ? QByteArray(1, char(channel)) + char(1)
                                           : QByteArray(1, char(channel)) + WeighCodec::bigEndian32(200));
    } else {
        c.command = row >= 0 || m_schedule->random() % 2 ? IOLINK_SAVE_PARAM : IOLINK_WRITE_PARAM;
        // A port and a row, and values that hold heads and end bytes.
        QByteArray payload(ioLinkRequestPayloadSize(c.command), char(0x5A));
        payload[0] = char(channel);
        payload[1] = char(row >= 0 ? row : 0xA5);
        payload[2] = char(0xA5);
        c.frame = PlugFrame::build(PlugFrame::typeIoLink, c.command, payload);
    }
    m_schedule->trace(QStringLiteral("the user gives %1 command %2: %3")
                          .arg(name())
                          .arg(c.command, 0, 16)
                          .arg(QString(c.frame.toHex(' '))));
    commands << c;
    m_sendQueue << c.frame;
}

QByteArray SimPage::burst(int *count)
{
    if (!m_linked || (!weighs() && kind != IoLinkPage))
        return QByteArray();
    const int before = commands.size();
    if (kind == IoLinkPage) {
        // A parameter table saved: its rows one after another, on one port.
        const int port = int(m_schedule->random() % 4);
        const int rows = 3 + int(m_schedule->random() % 6);
        for (int row = 0; row < rows; ++row)
            command(port, row);
    } else {
        // The same command on both channels, as a user clicks one after the other (on the factory
        // page a point, whose replies do not say their channel).
        command(0, -1, kind == Factory ? int(WEIGH_FACTORY_POINT) : -1);
        const int which = commands.last().command;
        m_schedule->sim.scheduler.after(300, [this, which] { command(1, -1, which); });
    }
    *count = kind == IoLinkPage ? commands.size() - before : 2;
    return commands.at(before).frame;
}

quint32 SimPage::keyOf(const QByteArray &wire) const
{
    // Type, command, and the channel or port where the page's replies echo it.
    if (wire.size() < 4 || quint8(wire.at(0)) != PlugFrame::requestPrefix)
        return 0;
    const int selector = wire.size() > 8 && kind != Factory ? quint8(wire.at(8)) : 0;
    return quint32(quint8(wire.at(2))) << 16 | quint32(quint8(wire.at(3))) << 8 | quint32(selector);
}

void SimPage::asked(const QByteArray &bytes)
{
    askedAt = now();
    if (m_leftId)
        m_sentBytes.insert(m_leftId, bytes);
    m_leftId = 0;
}

void SimPage::left(quint64 id)
{
    m_leftId = id;
    sentTimes << now();
    if (!m_linked)
        return;
    if (weighs())
        return;
    if (kind != IoLinkPage && !m_uncounted)
        miss();
}

void SimPage::ended(quint64 id, SerialLink::Outcome outcome, bool sent, const QString &reason)
{
    m_schedule->trace(
        QStringLiteral("%1: request %2 ended %3 %4 %5").arg(name()).arg(id).arg(int(outcome)).arg(sent).arg(reason));
    const QByteArray sentBytes = m_sentBytes.take(id);
    if (!m_linked)
        return;
    if (sent)
        m_schedule->words << Schedule::Word { id, outcome, now() };
    // The frame that answers it comes right after.
    if (outcome == SerialLink::Answered)
        m_answerKey = keyOf(sentBytes);
    const auto it = m_commandOf.find(id);
    if (it != m_commandOf.end()) {
        Command &c = commands[it.value()];
        m_commandOf.erase(it);
        c.ended = true;
        c.endedAt = now();
        c.outcome = outcome;
        switch (outcome) {
        case SerialLink::Answered:
            c.replyDue = true;
            break;
        case SerialLink::Replaced:
            // A newer one of the same bytes stands in for it, and ends in its own word.
            c.worded = true;
            break;
        case SerialLink::Abandoned:
            c.pageGone = true;
            break;
        default:
            c.worded = true;
            said << now();
            break;
        }
    }
    if (outcome == SerialLink::Failed)
        noteProblem(reason);
    // The weighing pages count from what they take, never from what became of a request.
    if (weighs())
        return;
    if (kind == IoLinkPage)
        return;
    if (outcome == SerialLink::Answered)
        m_count = 0;
    if (!m_uncounted && !sent && (outcome == SerialLink::Failed || outcome == SerialLink::Expired))
        miss();
}

void SimPage::miss()
{
    if (!m_linked)
        return;
    ++m_count;
    const int limit = kind == IoMonitor ? 9 : kind == CurvePage ? 2 : INT_MAX / 2;
    if (m_count > limit)
        lose();
}

void SimPage::heard()
{
    heardAt = now();
    m_count = 0;
    m_problem.clear();
}

void SimPage::noteProblem(const QString &text)
{
    if (!m_linked)
        return;
    m_problem = text;
    said << now();
}

void SimPage::received(const QByteArray &bytes)
{
    if (!m_linked)
        return;
    if (weighs() || kind == IoLinkPage) {
        if (weighs())
            heard();
        showFrame(bytes);
        return;
    }
    // The poll link: any byte answers (the I/O monitor and the curves), and its cutter takes the
    // page's replies out of what came.
    if (!bytes.isEmpty()) {
        m_problem.clear();
        heardAt = now();
        if (kind != CommMonitor)
            m_count = 0;
    }
    // The line hands a user whose replies name nothing each reply whole, alone.
    QList<QByteArray> pieces;
    if (kind == IoMonitor) {
        pieces << bytes;
    } else {
        m_buffer += bytes;
        pieces = kind == CurvePage ? cutTempCurveFrames(m_buffer) : cutMonitorMessages(m_buffer);
    }
    for (QByteArray piece : qAsConst(pieces)) {
        quint32 tag = 0;
        if (kind == IoMonitor) {
            QVector<IoSlot> layout(qMax(0, piece.size() - SimCoupler::ioReplySize(0)));
            if (!decodeIoReply(piece, layout, true).valid)
                continue;
            if (!SimCoupler::tagOfIoReply(piece, &tag)) {
                m_schedule->violation(
                    QStringLiteral("the %1 showed %2, no reply of its module").arg(name(), QString(piece.toHex(' '))));
                continue;
            }
        } else if (kind == CurvePage) {
            // It listens to what nobody else takes: a frame is read from its head on.
            const int head = piece.indexOf(char(SerialFrame::head));
            if (head < 0)
                continue;
            piece = piece.mid(head);
            const TempCurveReply reply = parseTempCurveReply(piece, curveNumbers);
            if (!reply.taken || reply.samples.size() != curveNumbers.size())
                continue;
            tag = quint32(qRound(reply.samples.first().value * 10));
        } else if (!SimCoupler::tagOfMessage(piece, &tag)) {
            continue;
        }
        showValue(tag, piece);
        if (!m_linked)
            return;
    }
}

void SimPage::showFrame(const QByteArray &frame)
{
    quint32 tag = 0;
    if (!SimCoupler::tagOfFrame(frame, &tag)) {
        m_schedule->violation(
            QStringLiteral("the %1 got %2, no reply of a module").arg(name(), QString(frame.toHex(' '))));
        return;
    }
    const quint8 command = quint8(frame.at(2));
    const quint32 answer = m_answerKey;
    m_answerKey = 0;
    // The word a command ended with: its reply, which answers every identical one before it.
    for (Command &c : commands) {
        if (c.replyDue && c.command == command) {
            c.replyDue = false;
            c.worded = true;
        }
    }
    showValue(tag, frame, answer);
}

void SimPage::checkAnswered(const SimCoupler::Value &v, const QString &bytes)
{
    // The port opened or closed in the middle of a reply of any module: its rest may read like
    // anything, and nothing tells it from a reply that names nothing.
    for (const SimCoupler::Sent &s : m_schedule->coupler.sent()) {
        if (!s.heard && s.partlyHeard && s.lastAt <= now() && s.lastAt + SerialRequest::lateMs >= now())
            return;
    }
    if (m_schedule->answeredAcrossFailure(module, now()))
        return;
    // The request the line says the reply answered: of those of this page it settled now, the
    // oldest not yet told (replies taken in one pass are handed on in order).
    const SerialRequest *said = nullptr;
    const SerialRequest *own = nullptr;
    for (const SerialRequest &r : m_schedule->sim.line->requests()) {
        if (!linkIds.contains(r.user) || r.kind != SerialRequest::Turn)
            continue;
        if (r.settled && r.endedAt == now() && !m_attributed.contains(r.id) && (!said || r.sentOrder < said->sentOrder))
            said = &r;
        if (r.sentAt == v.askedAt)
            own = &r;
    }
    if (said)
        m_attributed.insert(said->id);
    if (!said) {
        // Asked for nothing: only the curves take what their module sends by itself.
        if (kind == IoMonitor)
            m_schedule->violation(
                QStringLiteral("the %1 showed %2 and no request of it was answered").arg(name(), bytes));
        return;
    }
    if (v.askedAt == said->sentAt)
        return;
    // The request the reply answers had been settled by an earlier reply (a copy of an earlier
    // reply, a reply later than its late time, or a reply so displaced), or is past its late
    // time: the line, which cannot tell, takes it for the answer to its oldest request still owed
    // one, a newer one.
    if (said->sentAt > v.askedAt
        && (!own || (own->settled && (m_attributed.contains(own->id) || own->endedAt < now()))
            || now() >= own->sentAt + SerialRequest::lateMs)) {
        ++m_schedule->exempt.displacedReplies;
        return;
    }
    // Its module answers in order, and may lose a reply: the line takes a reply for the answer to
    // its user's oldest request still owed one, so after a lost reply it says an older request was
    // answered than the one that was (and keeps the newer one owed: nothing else goes early). It
    // never says a newer one was.
    bool lost = false;
    for (qint64 at : qAsConst(sentTimes)) {
        if (at >= v.askedAt)
            continue;
        bool answered = false;
        for (const SimCoupler::Sent &s : m_schedule->coupler.sent())
            answered = answered || (s.module == module && s.askedAt == at && !s.copy && s.heard);
        lost = lost || !answered;
    }
    if (said->sentAt > v.askedAt || !lost)
        m_schedule->violation(
            QStringLiteral("the %1's reply %2 to its request of %3 ms was taken for the answer to its request of %4 ms")
                .arg(name(), bytes)
                .arg(v.askedAt - m_schedule->start)
                .arg(said->sentAt - m_schedule->start));
}

void SimPage::showValue(quint32 tag, const QByteArray &shownBytes, quint32 answer)
{
    const SimCoupler::Value *v = m_schedule->coupler.value(tag);
    const QString bytes = QString(shownBytes.toHex(' '));
    if (!v) {
        m_schedule->violation(QStringLiteral("the %1 showed %2, which no module sent").arg(name(), bytes));
        return;
    }
    if (v->module != module) {
        m_schedule->violation(
            QStringLiteral("the %1 showed module %2's value %3").arg(name()).arg(int(v->module)).arg(bytes));
        return;
    }
    if (v->reply != shownBytes) {
        m_schedule->violation(
            QStringLiteral("the %1 showed %2, its module sent %3").arg(name(), bytes, QString(v->reply.toHex(' '))));
        return;
    }
    // The answer to a request of this page is what the module sent for a request in its words:
    // its command, and its channel or port where its replies echo it. (A frame nobody's request
    // awaits goes to the page that takes such frames, whoever asked.)
    if (answer) {
        const int selector = kind == Factory ? 0 : v->selector;
        const quint32 key = quint32(v->type) << 16 | quint32(v->command) << 8 | quint32(selector);
        if (key != answer)
            m_schedule->violation(
                QStringLiteral("the %1 showed %2, the answer to command %3 for %4, for its request %5")
                    .arg(name(), bytes)
                    .arg(v->command, 0, 16)
                    .arg(v->selector)
                    .arg(answer, 0, 16));
    }
    shownTags.insert(tag);
    if (kind == IoMonitor || kind == CurvePage)
        checkAnswered(*v, bytes);
    if (m_anyShown && v->count < m_lastCount)
        m_schedule->violation(QStringLiteral("the %1 showed value %2 after value %3 of its module: %4")
                                  .arg(name())
                                  .arg(v->count)
                                  .arg(m_lastCount)
                                  .arg(bytes));
    m_anyShown = true;
    m_lastCount = v->count;
    shown << now();
    heardAt = now();
}

Schedule::Schedule(unsigned seed)
    : coupler(&sim, seed)
    , random(seed * 7919u + 17u)
    , start(sim.clock.now())
{
    for (qint64 &at : silentAt)
        at = -1;
    // Who asked what goes on the wire is the simulation's record, never the coupler's.
    const auto toCoupler = sim.port->onWrite;
    sim.port->onWrite = [this, toCoupler](const QByteArray &bytes) {
        observeWrite(bytes);
        toCoupler(bytes);
    };
}

Schedule::~Schedule()
{
    // The line goes first: pages that let go of it then move nothing more on it.
    m_borrow.reset();
    sim.line.reset();
    qDeleteAll(pages);
}

SimPage *Schedule::otherWeighingHolder(const SimPage *page) const
{
    if (!page->weighs())
        return nullptr;
    for (SimPage *other : pages) {
        if (other->weighs() && other->isLinked() && other->subModule != page->subModule)
            return other;
    }
    return nullptr;
}

bool Schedule::heldByOneGone(const SimPage *page, qint64 at) const
{
    for (const SimPage *other : pages) {
        const bool holds = page->weighs() ? other->weighs() && other->subModule != page->subModule
                                          : page->kind == IoMonitor && other->kind == CurvePage;
        if (!holds)
            continue;
        for (const Session &s : other->sessions) {
            if (s.to >= 0 && s.to <= at && at - s.to < SerialRequest::lateMs + weighPollWaitMs)
                return true;
        }
    }
    return false;
}

qint64 Schedule::lentWithin(qint64 from, qint64 to) const
{
    qint64 lent = 0;
    for (const Lease &l : leases) {
        const qint64 until = l.to < 0 ? sim.clock.now() : l.to;
        lent += qMax<qint64>(0, qMin(to, until) - qMax(from, l.from));
    }
    return lent;
}

void Schedule::observeWrite(const QByteArray &bytes)
{
    // The request that goes: the first waiting one of these bytes, as the line sends in order.
    const SerialRequest *going = nullptr;
    for (const SerialRequest &r : sim.line->requests()) {
        if (r.state == SerialRequest::Queued && r.bytes == bytes) {
            going = &r;
            break;
        }
    }
    if (!going) {
        violation(QStringLiteral("%1 went on the wire, no request of the line").arg(QString(bytes.toHex(' '))));
        return;
    }
    if (going->kind == SerialRequest::Borrow) {
        if (!leaseActive())
            violation(QStringLiteral("a borrower's request went out with no scan or download"));
        return;
    }
    if (paused())
        violation(
            QStringLiteral("a page's request went out while the port was lent: %1").arg(QString(bytes.toHex(' '))));
    for (SimPage *page : qAsConst(pages)) {
        if (!page->linkIds.contains(going->user))
            continue;
        if (!page->isLinked() || page->linkId() != going->user)
            violation(QStringLiteral("a request of the closed %1 went on the wire: %2")
                          .arg(page->name(), QString(bytes.toHex(' '))));
        Asked a;
        a.id = going->id;
        a.page = page;
        a.bytes = bytes;
        a.sentAt = sim.clock.now();
        a.waitMs = going->waitMs;
        if (page->kind == IoMonitor)
            a.replySize = coupler.ioReplySize();
        askedIndex.insert(a.id, asked.size());
        asked << a;
        // A burst's answers, counted from its first request on, of which the coupler loses one.
        if (m_burstPage == page && bytes.endsWith(m_burstFirst)) {
            if (m_burstLost > 0)
                coupler.dropAnswers(page->module, { m_burstLost });
            else
                coupler.holdAnswers(page->module, m_burstHoldMs);
            m_burstPage = nullptr;
        }
        return;
    }
    violation(QStringLiteral("a request of nobody's went on the wire: %1").arg(QString(bytes.toHex(' '))));
}

const Schedule::Asked *Schedule::requestOf(const SimCoupler::Sent &s) const
{
    if (s.askedAt < 0 || s.request.isEmpty())
        return nullptr;
    for (int i = asked.size() - 1; i >= 0 && asked.at(i).sentAt >= s.askedAt; --i) {
        if (asked.at(i).sentAt == s.askedAt && asked.at(i).bytes == s.request)
            return &asked.at(i);
    }
    return nullptr;
}

void Schedule::noteSettled()
{
    const qint64 now = sim.clock.now();
    for (const SerialRequest &r : sim.line->requests()) {
        if (!r.settled || !r.isPage())
            continue;
        const int at = askedIndex.value(r.id, -1);
        // Settled by a reply, or by the port failing: when (its end then); otherwise (a newer
        // reply of its user came, its end the end of its wait): now at the latest.
        if (at >= 0 && asked.at(at).settledAt < 0)
            asked[at].settledAt
                = r.endedAt >= 0 && (r.state == SerialRequest::Answered || r.endedAt != r.deadline()) ? r.endedAt : now;
    }
}

SerialRequest Schedule::keyOf(const Asked &a)
{
    SerialRequest r;
    r.kind = SerialRequest::Framed;
    r.bytes = a.bytes;
    if (a.page->weighs() || a.page->kind == IoLinkPage)
        r.readKey(a.page->kind == Factory    ? NamedBytes([](int) { return 0; })
                : a.page->kind == IoLinkPage ? &IoLink_Module::namedReplyBytes
                                             : nullptr);
    return r;
}

bool Schedule::answersOtherSubModule(const SimPage *page, const SimCoupler::Sent &s) const
{
    const QByteArray frame = s.bytes.left(s.bytes.size() - 1);
    for (const Asked &a : asked) {
        if (a.page->weighs() && a.page->subModule != page->subModule && a.sentAt < s.firstAt
            && s.lastAt < a.sentAt + SerialRequest::lateMs && (a.settledAt < 0 || a.settledAt >= s.firstAt)
            && keyOf(a).namedBy(frame))
            return true;
    }
    return false;
}

bool Schedule::answers(const SimCoupler::Sent &s, const Asked &a) const
{
    if (!s.heard || s.module != a.page->module)
        return false;
    // A weight the module sends by itself reads as the answer to a poll of its channel.
    if (s.unasked)
        return keyOf(a).namedBy(s.bytes.left(s.bytes.size() - 1));
    // The coupler has one weighing module, which answers either sub-module's page alike. A
    // process image of another size answers an earlier poll.
    return s.request == a.bytes && (a.replySize == 0 || s.bytes.size() == a.replySize);
}

void Schedule::startLease(bool download)
{
    if (leaseActive() || !acting)
        return;
    trace(QStringLiteral("a %1 borrows the port").arg(download ? "download" : "scan"));
    m_sentAt = -1;
    Lease lease;
    lease.download = download;
    lease.from = sim.clock.now();
    leases << lease;
    sim.line->lendOut();
    coupler.setStreamsHeld(true);
    m_borrow = sim.line->borrowChannel();
    QString reason;
    const SerialBorrow::Opening opening = m_borrow ? m_borrow->open(&reason, nullptr) : SerialBorrow::Refused;
    if (opening == SerialBorrow::Direct) {
        // No page on the line: the worker has the port to itself, as without a lease.
        trace(QStringLiteral("no page on the line: the worker has the port to itself"));
        endLease(QString());
        return;
    }
    if (opening == SerialBorrow::Refused) {
        endLease(QStringLiteral("the port could not be opened: %1").arg(reason));
        return;
    }
    m_exchanges.clear();
    // As the scan and the download worker ask, and judge the answers.
    m_exchanges << Exchange { "R\r\n", 0, coupler.infoReply() };
    if (download) {
        m_download.clear();
        for (int i = 0; i < 100; ++i)
            m_download += char(i * 7 + int(random() % 3));
        m_exchanges << Exchange { QByteArray("P\x00\x00\x00\x64\r\n", 7), 4, SimCoupler::downloadAnswer() };
        for (int at = 0; at < m_download.size(); at += 48)
            m_exchanges << Exchange { m_download.mid(at, 48), 5, SimCoupler::downloadAnswer() };
    } else {
        m_exchanges << Exchange { "G\r\n", 7, coupler.paramReply() };
    }
    m_ticket = 0;
    sim.scheduler.after(1, [this] { leaseStep(); });
}

void Schedule::endLease(const QString &why)
{
    Lease &lease = leases.last();
    if (!why.isEmpty() && !lease.failed) {
        lease.failed = true;
        lease.why = why;
        lease.failedSentAt = m_sentAt;
    }
    trace(QStringLiteral("the lease ends %1").arg(why));
    m_borrow.reset();
    m_exchanges.clear();
    m_ticket = 0;
    sim.line->takeBack();
    coupler.setStreamsHeld(false);
    lease.to = sim.clock.now();
}

void Schedule::leaseStep()
{
    if (!m_borrow)
        return;
    const qint64 now = sim.clock.now();
    if (!m_ticket) {
        if (m_exchanges.isEmpty()) {
            if (leases.last().download && coupler.downloaded() != m_download)
                violation(QStringLiteral("the download wrote %1, not %2")
                              .arg(QString(coupler.downloaded().toHex(' ')), QString(m_download.toHex(' '))));
            endLease(QString());
            return;
        }
        const Exchange &e = m_exchanges.first();
        const bool endMarked = e.answerType == 0 || e.answerType == 2 || e.answerType == 6 || e.answerType == 7;
        m_ticket = m_borrow->post(e.request, endMarked);
        m_postedAt = now;
        m_sentAt = -1;
        m_lastByte = -1;
        m_answer.clear();
        if (!m_ticket) {
            endLease(QStringLiteral("its request was not taken"));
            return;
        }
    }
    if (m_borrow->hasFailed(m_ticket)) {
        endLease(QStringLiteral("its request failed"));
        return;
    }
    if (m_sentAt < 0) {
        if (m_borrow->hasSent(m_ticket)) {
            m_sentAt = now;
            if (leases.last().activeAt < 0)
                leases.last().activeAt = now;
        } else if (now - m_postedAt > SerialBorrow::maxSendWaitMs) {
            endLease(QStringLiteral("its request never went out"));
            return;
        }
        sim.scheduler.after(5, [this] { leaseStep(); });
        return;
    }
    // Its answer ends when the line has been quiet for 300 ms, or at the latest after 5 s.
    const QByteArray more = m_borrow->readAll();
    if (!more.isEmpty()) {
        m_answer += more;
        m_lastByte = now;
    }
    const qint64 quietSince = m_lastByte < 0 ? m_sentAt : m_lastByte;
    const bool cut = now - m_sentAt >= 5000;
    if (now - quietSince < 300 && !cut) {
        sim.scheduler.after(5, [this] { leaseStep(); });
        return;
    }
    const Exchange done = m_exchanges.first();
    trace(QStringLiteral("the borrower asked %1 at %2 and read %3")
              .arg(QString(done.request.toHex(' ')))
              .arg(m_sentAt - start)
              .arg(QString(m_answer.toHex(' '))));
    bool good = !cut && !m_answer.isEmpty();
    if (good && (done.answerType == 0 || done.answerType == 7))
        good = m_answer.indexOf("end") > 0;
    // A reply of a size nobody knows and no check (the curves') that comes during the answer
    // cannot be told from it: the line takes it for the answer.
    bool untellable = false;
    for (const SimCoupler::Sent &s : coupler.sent())
        untellable = untellable || (s.module == SimCoupler::Curve && s.lastAt >= m_sentAt && s.firstAt <= now);
    if (!good) {
        endLease(
            QStringLiteral("it read %1 for %2").arg(QString(m_answer.toHex(' ')), QString(done.request.toHex(' '))));
        leases.last().untellable = untellable;
        return;
    }
    if (untellable && m_answer != done.expected)
        trace(QStringLiteral("a curve reply came in the borrower's answer"));
    // What it takes for its answer is its answer, exactly.
    else if (m_answer != done.expected)
        violation(QStringLiteral("the borrower read %1 for %2 instead of %3")
                      .arg(QString(m_answer.toHex(' ')), QString(done.request.toHex(' ')),
                          QString(done.expected.toHex(' '))));
    m_exchanges.removeFirst();
    m_ticket = 0;
    sim.scheduler.after(1, [this] { leaseStep(); });
}

void Schedule::checkRequests()
{
    // No page's request waits for the line past its wait and the late time after it, nor stays
    // sent past its wait; the port lent aside.
    noteSettled();
    if (paused())
        return;
    const qint64 now = sim.clock.now();
    for (const SerialRequest &r : sim.line->requests()) {
        if (!r.isPage())
            continue;
        if (r.state == SerialRequest::Queued && now - r.queuedAt > r.waitMs + SerialRequest::lateMs)
            violation(QStringLiteral("request %1 of user %2 queued %3 ms, its wait %4 ms")
                          .arg(r.id)
                          .arg(r.user)
                          .arg(now - r.queuedAt)
                          .arg(r.waitMs));
        if (r.state == SerialRequest::Sent && now > r.deadline())
            violation(QStringLiteral("request %1 sent %2 ms ago, its wait %3 ms")
                          .arg(r.id)
                          .arg(now - r.sentAt)
                          .arg(r.waitMs));
    }
}

void Schedule::checkValuesAndCommands()
{
    // Every command a user gave ended in a word (its reply shown, or why it failed), unless its
    // page was closed first; none may still wait past its wait, the late time and the time the
    // port was lent, nor past the waits of the commands it was queued behind (a page sends its
    // commands in order, each once no other whose reply reads alike is awaited).
    const qint64 now = sim.clock.now();
    for (SimPage *page : qAsConst(pages)) {
        for (int i = 0; i < page->commands.size(); ++i) {
            const Command &c = page->commands.at(i);
            int ahead = 0;
            for (int j = 0; j < i; ++j)
                ahead += page->commands.at(j).endedAt < 0 || page->commands.at(j).endedAt > c.at ? 1 : 0;
            if (c.pageGone || c.worded)
                continue;
            if (c.ended && c.outcome == SerialLink::Answered) {
                violation(QStringLiteral("a command %1 of the %2 was answered, but its reply never reached it")
                              .arg(c.command, 0, 16)
                              .arg(page->name()));
                return;
            }
            const qint64 bound = c.at + 600 + (ahead + 1) * weighCommandWaitMs + SerialRequest::lateMs
                + weighCommandWaitMs + lentWithin(c.at, now);
            if (now > bound) {
                violation(QStringLiteral("a command %1 given on the %2 at %3 ms ended in no word")
                              .arg(c.command, 0, 16)
                              .arg(page->name())
                              .arg(c.at - start));
                return;
            }
        }
    }
}

void Schedule::checkLosses()
{
    for (SimPage *page : qAsConst(pages)) {
        int loss = lossMs(page->kind);
        if (loss < 0 || page->sessions.isEmpty())
            continue;
        // A curve page may leave requests owed a reply for the late time, whose replies read like
        // this page's: nothing of it goes meanwhile.
        if (page->kind == IoMonitor && curveLinked)
            loss += SerialRequest::lateMs + curvePeriodMs;
        // Each curve request may wait for the I/O monitor's awaited one (its replies read alike).
        if (page->kind == CurvePage && ioMonitorLinked)
            loss += 3 * ioMonitorWaitMs;
        qint64 since = silentAt[page->module];
        if (unplugAt >= 0 && (since < 0 || unplugAt < since))
            since = unplugAt;
        if (since < 0)
            continue;
        const Session &session = page->sessions.last();
        // It must have said so, unless it was closed first; a lease starts its count afresh, and
        // so does anything it heard of its module.
        qint64 from = qMax(since, session.from);
        from = qMax(from, page->heardAt);
        for (const Lease &l : qAsConst(leases)) {
            if (l.to >= from || l.to < 0)
                from = l.to < 0 ? sim.clock.now() : l.to;
        }
        if (session.to >= 0 && session.to < from + loss && !session.lost)
            continue;
        // The port back under its name before the loss was due: the page may go on.
        if (replugAt >= 0 && replugAt < from + loss && !replugElsewhere && since == unplugAt
            && silentAt[page->module] < 0)
            continue;
        if (sim.clock.now() < from + loss)
            continue;
        if (page->isLinked()) {
            violation(QStringLiteral("the %1 of a silent or vanished module still linked %2 ms on, its loss time %3 ms")
                          .arg(page->name())
                          .arg(sim.clock.now() - from)
                          .arg(loss));
            return;
        }
        if (session.lost && session.to > from + loss) {
            violation(QStringLiteral("the %1 said its module was lost %2 ms on, its loss time %3 ms")
                          .arg(page->name())
                          .arg(session.to - from)
                          .arg(loss));
            return;
        }
        // While the port was gone it says so, not that the module is silent.
        if (session.lost && unplugAt >= 0 && session.to >= unplugAt && (replugAt < 0 || session.to < replugAt)
            && silentAt[page->module] < 0 && page->downReason == QLatin1String("silent")) {
            violation(
                QStringLiteral("the %1 lost its link while the port was gone without saying so").arg(page->name()));
            return;
        }
    }
}

void Schedule::checkRecovery()
{
    // After the port is back every linked page shows values again, or (the port back under
    // another name) says why it cannot.
    if (replugAt < 0)
        return;
    for (SimPage *page : qAsConst(pages)) {
        if (!page->isLinked() || page->kind == CommMonitor || coupler.isSilent(page->module))
            continue;
        const qint64 since = qMax(replugAt, page->sessions.last().from);
        if (sim.clock.now() - since < 3000)
            continue;
        bool valued = false;
        for (qint64 at : qAsConst(page->shown))
            valued = valued || at > since;
        bool told = false;
        for (qint64 at : qAsConst(page->said))
            told = told || at > unplugAt;
        if (!valued && !(replugElsewhere && told)) {
            violation(
                QStringLiteral("the %1 neither shows values nor says why after the port came back").arg(page->name()));
            return;
        }
    }
}

void Schedule::checkLeases()
{
    // The port is lent only when no page reply can still come: no answer of a module whose
    // replies the line can tell (weighing, IO-Link, the process image) to a request it was asked
    // within the late time before comes while the borrower has the port. (The curves' replies
    // name nothing and have no size: any later turn reply or stray bytes stand for them.)
    for (const Lease &l : qAsConst(leases)) {
        if (l.activeAt < 0 || (unplugAt >= 0 && unplugAt <= l.to))
            continue;
        for (const SimCoupler::Sent &s : coupler.sent()) {
            if (s.copy || s.askedAt < 0 || s.askedAt >= l.activeAt || s.firstAt < l.activeAt || s.firstAt > l.to
                || s.firstAt >= s.askedAt + SerialRequest::lateMs)
                continue;
            if (s.module != SimCoupler::Weigh && s.module != SimCoupler::IoLink && s.module != SimCoupler::Io)
                continue;
            // A copy of an earlier reply, or a reply later than its late time, settled its request
            // before it came: the line, which cannot tell, thought no reply owed any more.
            if (displaced(s)) {
                ++exempt.displacedReplies;
                continue;
            }
            violation(
                QStringLiteral("module %1 answered %2 at %3 ms, asked at %4 ms, while the port was lent from %5 ms")
                    .arg(int(s.module))
                    .arg(QString(s.bytes.toHex(' ')))
                    .arg(s.firstAt - start)
                    .arg(s.askedAt - start)
                    .arg(l.activeAt - start));
            return;
        }
    }
    // A scan or a download fails only where the coupler did not answer within the waits (its
    // answer begun within 300 ms of silence after the request, whole within 5 s), or the port
    // failed while it had it.
    for (const Lease &l : qAsConst(leases)) {
        if (!l.failed)
            continue;
        const bool portFailed
            = unplugAt >= 0 && unplugAt <= l.to && (replugAt < 0 || replugAt >= l.from || replugElsewhere);
        if (portFailed || l.untellable)
            continue;
        if (l.failedSentAt >= 0) {
            const SimCoupler::Sent *answer = nullptr;
            for (const SimCoupler::Sent &s : coupler.sent()) {
                if (s.module == SimCoupler::Coupler && s.firstAt >= l.failedSentAt) {
                    answer = &s;
                    break;
                }
            }
            if (!answer || answer->firstAt - l.failedSentAt >= 300 || answer->lastAt - l.failedSentAt >= 5000)
                continue;
        }
        violation(QStringLiteral("the %1 that began at %2 ms failed: %3")
                      .arg(l.download ? "download" : "scan")
                      .arg(l.from - start)
                      .arg(l.why));
        return;
    }
}

void Schedule::checkPace()
{
    // A module that answers in time shows its values at no less than half the pace the page asks
    // for, beside every other page, and no page loses it.
    if (unplugAt >= 0)
        return;
    for (SimPage *page : qAsConst(pages)) {
        if (page->kind == CommMonitor || silentAt[page->module] >= 0)
            continue;
        // A silent curve module's requests hold the I/O monitor's for their late time.
        if (page->kind == IoMonitor && silentAt[SimCoupler::Curve] >= 0)
            continue;
        for (const Session &s : qAsConst(page->sessions)) {
            // Linked soon after another page that asks in its words let go: what that one left
            // unanswered holds this page's requests back for its late time (and a weighing page
            // counts each poll of its own that could not go).
            if (heldByOneGone(page, s.from))
                continue;
            if (s.lost) {
                violation(QStringLiteral("the %1 lost a module that answers in time").arg(page->name()));
                return;
            }
            const qint64 from = s.from + 500;
            const qint64 to = s.to >= 0 ? s.to : end();
            qint64 lent = 0;
            for (const Lease &l : qAsConst(leases)) {
                const qint64 until = (l.to < 0 ? sim.clock.now() : l.to) + 500;
                lent += qMax<qint64>(0, qMin(to, until) - qMax(from, l.from));
            }
            const qint64 window = to - from - lent;
            if (window < 1000)
                continue;
            int values = 0;
            for (qint64 at : qAsConst(page->shown))
                values += at >= from && at <= to ? 1 : 0;
            const int period = page->kind == IoMonitor ? 200 : page->kind == CurvePage ? curvePeriodMs : 100;
            const double alone = double(window) / period;
            if (values < 0.5 * alone - 1) {
                violation(QStringLiteral("the %1 showed %2 values in %3 ms, alone it shows %4")
                              .arg(page->name())
                              .arg(values)
                              .arg(window)
                              .arg(int(alone)));
                return;
            }
        }
    }
}

void Schedule::checkShownInTime()
{
    // Every value a module sent in time for a linked page that takes it is shown: a plug frame of
    // its type and command whenever it comes, a turn-taking page's reply to its request within
    // the late time. Not where the port failed, nor a value the line could hold for a moment only
    // to find the page gone, nor (two weighing modules on the coupler) a frame that may answer the
    // other module's request.
    const qint64 slack = SerialMatch::holdMs + 200;
    for (SimPage *page : qAsConst(pages)) {
        if (page->kind == CommMonitor)
            continue;
        for (const SimCoupler::Sent &s : coupler.sent()) {
            if (s.module != page->module || s.copy || (s.askedAt < 0 && !s.unasked) || !s.heard)
                continue;
            if (unplugAt >= 0 && s.lastAt + slack >= unplugAt
                && (replugAt < 0 || replugElsewhere || s.firstAt <= replugAt + 1000))
                continue;
            bool inSession = false;
            for (const Session &session : qAsConst(page->sessions)) {
                inSession
                    = inSession || (session.from <= s.firstAt && (session.to < 0 || s.lastAt + slack <= session.to));
            }
            bool lent = false;
            for (const Lease &l : qAsConst(leases))
                lent = lent || (s.lastAt + slack >= l.from && (l.to < 0 || s.firstAt <= l.to + slack));
            if (!inSession || lent || answeredAcrossFailure(s.module, s.firstAt))
                continue;
            const QByteArray frame = s.bytes.left(s.bytes.size() - 1);
            quint32 tag = 0;
            bool takes = false;
            switch (page->kind) {
            case Weighing:
                takes = WeighCodec::panelReplySize(frame) == frame.size();
                SimCoupler::tagOfFrame(frame, &tag);
                break;
            case Factory:
                takes = WeighCodec::factoryReplySize(frame) == frame.size();
                SimCoupler::tagOfFrame(frame, &tag);
                break;
            case IoLinkPage:
                takes = IoLink_Module::claimReply(frame) == frame.size();
                SimCoupler::tagOfFrame(frame, &tag);
                break;
            case IoMonitor:
            case CurvePage: {
                takes = page->sentTimes.contains(s.askedAt) && s.lastAt < s.askedAt + SerialRequest::lateMs;
                if (page->kind == IoMonitor) {
                    SimCoupler::tagOfIoReply(s.bytes, &tag);
                } else {
                    const TempCurveReply reply = parseTempCurveReply(frame, curveNumbers);
                    if (!reply.taken || reply.samples.isEmpty())
                        continue;
                    tag = quint32(qRound(reply.samples.first().value * 10));
                }
                break;
            }
            default:
                break;
            }
            if (!takes || page->shownTags.contains(tag))
                continue;
            // The line counts it as the answer to the other weighing sub-module's request, or it
            // came after the request it answers was settled by another reply.
            if (page->weighs() && answersOtherSubModule(page, s)) {
                ++exempt.weighFrames;
                continue;
            }
            if (displaced(s, true)) {
                ++exempt.displacedReplies;
                continue;
            }
            violation(QStringLiteral("the %1 did not show %2, sent by its module at %3 ms for its request of %4 ms")
                          .arg(page->name(), QString(s.bytes.toHex(' ')))
                          .arg(s.firstAt - start)
                          .arg(s.askedAt - start));
            return;
        }
    }
}

bool Schedule::outsideModel(const SimCoupler::Sent &s) const
{
    const Asked *q = requestOf(s);
    return displaced(s) || (q && s.lastAt >= q->sentAt + SerialRequest::lateMs);
}

void Schedule::checkWords()
{
    // A failure said of a request belongs to one that no reply arriving within its wait could
    // have answered. A reply to a request of exactly its bytes answers it (replies to identical
    // requests are interchangeable), unless the line may count that reply as an older request's
    // of its key but other bytes still owed one (a module answers in order): then, as for a reply
    // to other bytes that names it, its fate is unknown. Said expired: neither came within its
    // wait; said unconfirmed: no reply surely its own, and one whose it cannot tell. A success
    // said belongs to a request such a reply answered after it went out. So a lost answer never
    // moves a word onto another row, channel or request. Judged by what the coupler sent and
    // when; not where the port failed or was lent meanwhile.
    for (const Word &w : qAsConst(words)) {
        const Asked *a = askedOf(w.id);
        if (!a || a->page->kind == CommMonitor
            || (w.outcome != SerialLink::Answered && w.outcome != SerialLink::Expired
                && w.outcome != SerialLink::Unconfirmed))
            continue;
        if ((unplugAt >= 0 && unplugAt <= w.at && (replugAt < 0 || replugAt >= a->sentAt - SerialRequest::lateMs))
            || lentWithin(a->sentAt, w.at) > 0)
            continue;
        const bool answered = w.outcome == SerialLink::Answered;
        const bool framed = a->page->weighs() || a->page->kind == IoLinkPage;
        // Whole by the time the line told its word: within its wait, a wake at its end deciding
        // before bytes that come then.
        const qint64 until = answered ? w.at : a->sentAt + a->waitMs - 1;
        const SimCoupler::Sent *sure = nullptr;
        const SimCoupler::Sent *unsure = nullptr;
        bool own = false;
        bool outside = false;
        bool unknowable = false;
        for (const SimCoupler::Sent &s : coupler.sent()) {
            // The port opened or closed in the middle of a reply: a head in its rest holds back
            // what follows for its hold.
            unknowable = unknowable
                || (s.partlyHeard && !s.heard && s.lastAt + SerialMatch::holdMs >= a->sentAt && s.firstAt <= until);
            // Begun after it went out; at the same moment it may have, but only its own reply
            // surely did.
            const bool after = s.firstAt > a->sentAt || (s.firstAt == a->sentAt && (answered || requestOf(s) == a));
            if (!after || s.lastAt > until)
                continue;
            const bool answering = answers(s, *a);
            // A reply that names it, or (of a page whose replies name nothing) one to its bytes of
            // another size: the line may take it for another request's, or for its own.
            const bool naming = s.heard && !s.unasked && s.module == a->page->module
                && (framed ? keyOf(*a).namedBy(s.bytes.left(s.bytes.size() - 1)) : s.request == a->bytes);
            if (!answering && !naming)
                continue;
            own = own || answering;
            outside = outside || outsideModel(s);
            if (!framed && !answering)
                continue;
            if (!answered && a->page->weighs() && answersOtherSubModule(a->page, s)) {
                // The line counts it as the other weighing sub-module's, which it names too.
                ++exempt.weighFrames;
                continue;
            }
            if (answering && !rivalOwed(s, *a))
                sure = sure ? sure : &s;
            else
                unsure = unsure ? unsure : &s;
        }
        if (unknowable)
            continue;
        ++wordsChecked[w.outcome == SerialLink::Answered ? 0 : w.outcome == SerialLink::Expired ? 1 : 2];
        const SimCoupler::Sent *seen = sure ? sure : unsure;
        QString wrong;
        if (answered && !own && !outside)
            wrong = QStringLiteral("answered, and no reply to its bytes came after it went out");
        else if ((w.outcome == SerialLink::Expired && seen) || (w.outcome == SerialLink::Unconfirmed && sure))
            wrong = QStringLiteral("%1, though %2 (asked at %3 ms, %4) came at %5-%6 ms")
                        .arg(w.outcome == SerialLink::Expired ? "expired" : "unconfirmed",
                            QString(seen->bytes.left(12).toHex(' ')))
                        .arg(seen->askedAt - start)
                        .arg(sure ? "surely its answer" : "whose the line cannot tell")
                        .arg(seen->firstAt - start)
                        .arg(seen->lastAt - start);
        else if (w.outcome == SerialLink::Unconfirmed && !unsure)
            wrong = QStringLiteral("unconfirmed, though no reply that may be its own came within its wait");
        if (!wrong.isEmpty()) {
            violation(QStringLiteral("the %1's request %2 of %3 ms (wait %4 ms) was said %5")
                          .arg(a->page->name(), QString(a->bytes.left(12).toHex(' ')))
                          .arg(a->sentAt - start)
                          .arg(a->waitMs)
                          .arg(wrong));
            return;
        }
    }
}

bool Schedule::rivalOwed(const SimCoupler::Sent &s, const Asked &a) const
{
    if (!a.page->weighs() && a.page->kind != IoLinkPage)
        return false;
    const SerialRequest key = keyOf(a);
    for (const Asked &q : asked) {
        if (q.sentAt >= a.sentAt)
            break;
        if (q.bytes != a.bytes && s.lastAt < q.sentAt + SerialRequest::lateMs
            && (q.settledAt < 0 || q.settledAt >= s.lastAt) && (q.page->weighs() || q.page->kind == IoLinkPage)
            && keyOf(q).sameKey(key))
            return true;
    }
    return false;
}

void Schedule::planLosses()
{
    // A burst of commands (an IO-Link table saved row by row, a command on both channels) whose
    // first, middle or last answer is lost, or whose answers all come at once after a silence.
    // The factory page's points, whose replies do not say their channel, most often.
    QList<SimPage *> bursting;
    for (SimPage *page : qAsConst(pages)) {
        for (int n = page->kind == Factory ? 3 : page->weighs() || page->kind == IoLinkPage ? 1 : 0; n > 0; --n)
            bursting << page;
    }
    if (!bursting.isEmpty() && random() % 3 != 0) {
        SimPage *page = bursting.at(int(random() % quint32(bursting.size())));
        const int where = int(random() % (clean ? 3 : 4));
        const int holdMs = 1000 + int(random() % 2500);
        sim.scheduler.at(start + 300 + qint64(random() % (length - 2700)), [this, page, where, holdMs] {
            int count = 0;
            const QByteArray first = page->burst(&count);
            if (first.isEmpty())
                return;
            m_burstPage = page;
            m_burstFirst = first;
            m_burstLost = where == 0 ? 1 : where == 1 ? (count + 1) / 2 : where == 2 ? count : 0;
            m_burstHoldMs = holdMs;
            trace(QStringLiteral("a burst of %1 commands on the %2: its answer %3 lost (0: all held %4 ms)")
                      .arg(count)
                      .arg(page->name())
                      .arg(m_burstLost)
                      .arg(holdMs));
        });
    }
    if (clean)
        return;
    // A module silent a while, then every answer it held at once.
    if (random() % 3 == 0) {
        const Module m = Module(random() % (SimCoupler::Curve + 1));
        const int ms = 300 + int(random() % 3300);
        sim.scheduler.at(start + 300 + qint64(random() % (length - 1000)), [this, m, ms] {
            trace(QStringLiteral("module %1 holds its answers %2 ms").arg(int(m)).arg(ms));
            coupler.holdAnswers(m, ms);
        });
    }
    // A chosen answer or two lost, whatever the module was asked.
    if (random() % 3 == 0) {
        const Module m = Module(random() % (SimCoupler::Curve + 1));
        QList<int> lost { 1 + int(random() % 3) };
        if (random() % 2 == 0)
            lost << lost.first() + 1 + int(random() % 3);
        sim.scheduler.at(start + 300 + qint64(random() % (length - 1000)), [this, m, lost] {
            trace(QStringLiteral("module %1 loses its answers %2 from here").arg(int(m)).arg(lost.first()));
            coupler.dropAnswers(m, lost);
        });
    }
}

void Schedule::checkIdle()
{
    // Every page closed and nothing owed any more: the line waits for nothing, keeps nothing
    // pending and has given its port back.
    const qint64 now = sim.clock.now();
    for (const SerialRequest &r : sim.line->requests()) {
        if (r.isPending() || r.owed(now) || r.inFlight(now)) {
            violation(QStringLiteral("request %1 of user %2 still in state %3 with every page closed")
                          .arg(r.id)
                          .arg(r.user)
                          .arg(int(r.state)));
            return;
        }
    }
    if (sim.line->nextWake() != -1)
        violation(QStringLiteral("the line still wakes at %1 ms with nothing owed").arg(sim.line->nextWake() - start));
    else if (sim.line->isOpen())
        violation(QStringLiteral("the port is still open with every page closed"));
}

bool Schedule::run(QString *failure)
{
    // The coupler's modules: some answer cleanly, some misbehave, one may fall silent.
    SimCoupler::Faults faults;
    clean = random() % 4 == 0;
    if (!clean) {
        faults.lostPercent = int(random() % 15);
        faults.latePercent = int(random() % 20);
        faults.maxLateMs = 2500;
        faults.doubledPercent = int(random() % 10);
        faults.maxDoubleGapMs = 400;
        faults.reorderPercent = int(random() % 20);
        faults.bytewisePercent = int(random() % 30);
        faults.noisePercent = int(random() % 10);
    }
    coupler.setFaults(faults);

    // The pages: the weighing and the factory page of the first weighing module, the other
    // weighing module's page, the IO-Link link, the I/O monitor, the temperature curves and the
    // communication monitor, each there or not.
    const auto add = [this](PageKind kind, int subModule) {
        SimPage *page = new SimPage(this, kind, subModule);
        pages << page;
        return page;
    };
    if (random() % 4 != 0)
        add(Weighing, 1);
    if (random() % 3 == 0)
        add(Factory, 1);
    SimPage *second = random() % 3 == 0 ? add(random() % 2 ? Weighing : Factory, 2) : nullptr;
    if (random() % 2 == 0)
        add(IoLinkPage, 0);
    if (random() % 2 == 0)
        add(IoMonitor, 0);
    if (random() % 3 == 0)
        add(CurvePage, 0);
    if (random() % 3 == 0)
        add(CommMonitor, 0);
    if (pages.isEmpty())
        add(Weighing, 1);

    for (SimPage *page : qAsConst(pages)) {
        if (page != second)
            sim.scheduler.at(start + qint64(random() % 400), [page] { page->link(); });
        // Closed and linked again at random, the user clicking.
        for (int n = int(random() % 4); n > 0; --n) {
            sim.scheduler.at(start + 300 + qint64(random() % (length - 800)), [page] {
                if (page->isLinked())
                    page->unlink();
                else
                    page->link();
            });
        }
        // Commands at random.
        if (page->kind == Weighing || page->kind == Factory || page->kind == IoLinkPage) {
            for (int n = int(random() % 5); n > 0; --n)
                sim.scheduler.at(start + 200 + qint64(random() % (length - 2700)), [page] { page->command(); });
        }
        if (page->kind == Weighing && page->subModule == 1 && random() % 2 == 0)
            sim.scheduler.at(start + qint64(random() % length), [page] { page->switchChannel(); });
    }
    // The other weighing module's page: a user tries it now and then.
    if (second) {
        for (qint64 at = start + qint64(random() % 800); at < end() - 300; at += 200 + qint64(random() % 900))
            sim.scheduler.at(at, [second] { second->link(); });
    }
    // A module that falls silent.
    if (random() % 5 == 0) {
        const Module m = Module(random() % (SimCoupler::Monitor + 1));
        const qint64 at = start + 500 + qint64(random() % 1500);
        sim.scheduler.at(at, [this, m, at] {
            trace(QStringLiteral("module %1 falls silent").arg(int(m)));
            coupler.setSilent(m, true);
            silentAt[m] = at;
        });
    }
    // The weighing module sends weights unasked now and then, of either channel: a page shows
    // them as they come.
    for (int n = int(random() % 3); n > 0; --n) {
        const int channel = int(random() % 2);
        sim.scheduler.at(start + qint64(random() % length), [this, channel] {
            trace(QStringLiteral("the weighing module sends channel %1's weights unasked").arg(channel));
            coupler.pushWeights(channel);
        });
    }
    // The process image changes size (its points edited and downloaded), maybe while a poll is
    // on its way: the page knows the new size from its next poll on.
    if (random() % 4 == 0) {
        const int bytes = 4 + int(random() % 30);
        sim.scheduler.at(start + 300 + qint64(random() % (length - 600)), [this, bytes] {
            trace(QStringLiteral("the process image becomes %1 bytes").arg(bytes));
            coupler.setImageBytes(bytes);
            for (SimPage *page : qAsConst(pages))
                page->imageResized();
        });
    }
    planLosses();
    // Scans and downloads borrowing the port at random moments.
    for (int n = int(random() % 3); n > 0; --n) {
        const bool download = random() % 2 == 0;
        sim.scheduler.at(start + 300 + qint64(random() % (length - 300)), [this, download] { startLease(download); });
    }
    // The port failing, and coming back under its name or another.
    if (random() % 5 == 0) {
        unplugAt = start + 500 + qint64(random() % 2000);
        replugAt = unplugAt + 100 + qint64(random() % 1500);
        replugElsewhere = random() % 3 == 0;
        sim.scheduler.at(unplugAt, [this] {
            trace(QStringLiteral("the port fails"));
            sim.port->unplug();
            coupler.lineBroken();
        });
        sim.scheduler.at(replugAt, [this] {
            trace(QStringLiteral("the port is back"));
            if (replugElsewhere)
                sim.port->name = QStringLiteral("SIM2");
            sim.port->present = true;
        });
    }

    // Run, looking at the line every 50 ms. At the end the faults stop and what is owed settles;
    // then the pages close and the line must fall idle.
    const qint64 settled = end() + 5500;
    for (qint64 t = start; t <= settled && !failed(); t += 50) {
        if (t >= end() && acting) {
            acting = false;
            coupler.setFaults(SimCoupler::Faults());
        }
        sim.scheduler.runUntil(t);
        checkRequests();
    }
    // A scan or download still running ends first.
    for (int guard = 0; guard < 400 && leaseActive() && !failed(); ++guard)
        sim.scheduler.runUntil(sim.clock.now() + 50);
    if (!failed() && leaseActive())
        violation(QStringLiteral("a scan or download never ended"));
    noteSettled();
    if (!failed())
        checkValuesAndCommands();
    if (!failed())
        checkLosses();
    if (!failed())
        checkRecovery();
    if (!failed())
        checkLeases();
    if (!failed() && clean)
        checkPace();
    if (!failed())
        checkShownInTime();
    if (!failed())
        checkWords();
    if (!failed()) {
        for (SimPage *page : qAsConst(pages))
            page->unlink();
        const int before = coupler.requestsRead();
        sim.scheduler.runUntil(sim.clock.now() + SerialRequest::lateMs + 500);
        if (coupler.requestsRead() != before)
            violation(QStringLiteral("requests went out after every page closed"));
        if (!failed())
            checkIdle();
    }
    if (tracing) {
        for (const SimCoupler::Sent &s : coupler.sent())
            qInfo().noquote() << s.firstAt - start << "coupler" << int(s.module) << s.bytes.toHex(' ') << "asked"
                              << s.askedAt - start << (s.copy ? "copy" : "");
        for (const SerialRequest &r : sim.line->requests())
            qInfo() << "kept" << r.id << r.user << int(r.state) << r.sentAt - start;
    }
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

    // What a scan or a download lent the port reads is its own answer, with the pages' replies
    // before and after it, cut into reads anywhere: the answer comes out exact, and no page reply
    // is glued to it. The port is lent once no page reply can still come: the I/O monitor's
    // answered, the weighing and IO-Link pages' past their late time; what those modules send
    // after that reaches the page that takes such frames (or nobody), never the borrower.
    // Seeded rounds.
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
            monitor.setCutter([imageBytes](QByteArray &buffer) { return cutIoReplies(buffer, imageBytes, true); });
            int u = 0;
            for (SerialLink *user : { &weighing, &ioLink, &monitor }) {
                QVERIFY(user->join(sim.line.get()));
                connect(user, &SerialLink::frameReceived, this, [&got, u](const QByteArray &f) { got[u] << f; });
                ++u;
            }
            // Each page asked before the port was lent.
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
                case 2:
                    // The I/O module's answer sent again: no poll awaits it.
                    return ioReply(randomBytes(random, imageBytes, true));
                default: {
                    // A frame of a command nobody asked.
                    const QByteArray frame = PlugFrame::build(PlugFrame::typeWeigh, 0x77, randomBytes(random, 3));
                    nobodys << frame;
                    return frame + char(SerialFrame::end);
                }
                }
            };
            // The I/O module answers its poll at once; the others' answers are late.
            const QByteArray ioAnswer = ioReply(randomBytes(random, imageBytes, true));
            for (int from = 0; from < ioAnswer.size();) {
                const int size = 1 + int(random() % 6);
                const QByteArray piece = ioAnswer.mid(from, size);
                sim.scheduler.after(1 + from, [&sim, piece] { sim.port->arrive(piece); });
                from += size;
            }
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

            sim.scheduler.runUntil(sim.clock.now() + 100);
            QCOMPARE(got[2], QList<QByteArray> { ioAnswer });
            sim.line->lendOut();
            const std::shared_ptr<SerialBorrow> borrow = sim.line->borrowChannel();
            QString reason;
            QCOMPARE(int(borrow->open(&reason, nullptr)), int(SerialBorrow::Through));
            const quint64 ticket = borrow->post("R\r\n", endMarked);
            // It goes out once no page reply can still come: past the late time of the two
            // requests still owed one.
            sim.scheduler.runUntil(sim.clock.now() + SerialRequest::lateMs - 200);
            QVERIFY(!borrow->hasSent(ticket));
            sim.scheduler.runUntil(sim.clock.now() + 300);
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
            QCOMPARE(got[0], replies[0]);
            QCOMPARE(got[1], replies[1]);
            QCOMPARE(got[2], QList<QByteArray> { ioAnswer });
            sim.line->takeBack();
        }
    }

    // Thousands of seeded schedules, in parts run each as a process of its own, so that each
    // ends well inside a test's time on a loaded machine; every one must keep the line's promises.
    void schedules_data()
    {
        QTest::addColumn<unsigned>("first");
        QTest::addColumn<unsigned>("last");
        const unsigned count = qEnvironmentVariableIsSet("RIVUDO_SIM_SCHEDULES")
            ? unsigned(qEnvironmentVariableIntValue("RIVUDO_SIM_SCHEDULES"))
            : unsigned(RIVUDO_SIM_SCHEDULES);
        for (unsigned first = 1; first <= count; first += RIVUDO_SIM_PART) {
            const unsigned last = qMin(count, first + RIVUDO_SIM_PART - 1);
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
        int failures = 0;
        // Schedules where a check let something pass the line cannot know, and how much.
        int weighSchedules = 0;
        int weighFrames = 0;
        int displacedSchedules = 0;
        int displacedReplies = 0;
        int words[3] = {};
        for (unsigned seed = first; seed <= last; ++seed) {
            if (!only.isEmpty() && seed != only.toUInt())
                continue;
            Schedule schedule(seed);
            schedule.trace(QStringLiteral("schedule %1").arg(seed));
            QString failure;
            ++ran;
            const bool passed = schedule.run(&failure);
            weighSchedules += schedule.exempt.weighFrames > 0 ? 1 : 0;
            weighFrames += schedule.exempt.weighFrames;
            displacedSchedules += schedule.exempt.displacedReplies > 0 ? 1 : 0;
            displacedReplies += schedule.exempt.displacedReplies;
            for (int i = 0; i < 3; ++i)
                words[i] += schedule.wordsChecked[i];
            if (passed)
                continue;
            ++failures;
            // RIVUDO_SIM_COUNT: every failing seed is told, and the part goes on.
            qInfo().noquote() << QStringLiteral("RIVUDO_SIM_SEED=%1: %2").arg(seed).arg(failure);
            if (!qEnvironmentVariableIsSet("RIVUDO_SIM_COUNT"))
                QFAIL(
                    qPrintable(QStringLiteral("seed %1 (replay with RIVUDO_SIM_SEED=%1): %2").arg(seed).arg(failure)));
        }
        qInfo().noquote() << ran << "schedules in" << clock.elapsed() << "ms," << failures << "failed;" << words[0]
                          << "answered," << words[1] << "expired and" << words[2] << "unconfirmed words checked";
        qInfo().noquote() << QStringLiteral("let pass where the line cannot know: %1 values of a weighing page that "
                                            "name the other sub-module's owed request (%2 schedules), %3 displaced "
                                            "replies (%4 schedules)")
                                 .arg(weighFrames)
                                 .arg(weighSchedules)
                                 .arg(displacedReplies)
                                 .arg(displacedSchedules);
        QCOMPARE(failures, 0);
    }
};

RIVUDO_TEST_MAIN(TestSerialSim)
#include "tst_serialsim.moc"
