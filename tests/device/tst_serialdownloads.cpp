#include "devicerequest.h"
#include "fakeiolinkmaster.h"
#include "fakeiomonitor.h"
#include "fakemodule.h"
#include "fakeweighing.h"
#include "formio.h"
#include "iolink_module.h"
#include "iolinkportsetframe_ctrl.h"
#include "module.h"
#include "modulebase.h"
#include "promptrecorder.h"
#include "serialline.h"
#include "serialpeer.h"
#include "serialportregistry.h"
#include "tempappdir.h"
#include "testsupport.h"
#include "uartthread.h"
#include "unrulydevice.h"
#include "weighlinkpage.h"

#include <QLoggingCategory>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <mutex>
#include <random>

// Parameter downloads over a coupler's serial port while its pages are linked and the coupler is
// unruly with the pages' answers (late, lost, doubled, cut into pieces) but passes on the
// module's answers to the download promptly (within 150 ms, after whatever answer is already
// going out): every download must succeed. A download that
// fails is told with what the coupler's devices did and what the line dropped meanwhile.

using TestSupport::child;

namespace {

using TestSupport::SerialScale;

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// What the serial lines said while the test ran (what they wrote and read, the frames they dropped),
// by the time they said it.
std::shared_ptr<DeviceTimeline> lineWords = std::make_shared<DeviceTimeline>();
QtMessageHandler previousHandler = nullptr;

void keepLineWords(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("serial line")))
        lineWords->add(message);
    // The wire's story is told only beside a failed download.
    if (previousHandler && qstrcmp(context.category, serialWire().categoryName()) != 0)
        previousHandler(type, context, message);
}

// What a coupler's device side read and wrote, and when, as its peer tells it.
class PeerWire
{
public:
    struct Event
    {
        qint64 at;
        bool received;
        QByteArray bytes;
    };
    void add(bool received, const QByteArray &bytes)
    {
        const qint64 at = DeviceTimeline::now();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.append({ at, received, bytes });
    }
    QList<Event> events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

private:
    mutable std::mutex m_mutex;
    QList<Event> m_events;
};

// One coupler on a pseudo-terminal: the module answering downloads, a weighing module with its
// weighing and factory pages, the I/O monitor with the I/O page, and on the first one an IO-Link
// master with a port panel that asks every 300 ms. The user links a page again whenever it lost
// its link.
struct Coupler
{
    Coupler(int index, const FakeModule &fake, const UnrulyDevice::Faults &faults, unsigned seed)
        : index(index)
        , timeline(std::make_shared<DeviceTimeline>())
    {
        UnrulyDevice::Faults prompt;
        prompt.jitterMs = 100;
        module = std::make_shared<FakeSerialModule>(fake);
        // A coupler sends one message at a time on its one line: the pieces of a page's answer
        // cut into reads never have another answer between them. The module's own answers are
        // not held behind a page's late one: they come within 150 ms of its request, after
        // whatever answer is already going out.
        peer.setWholeMessages(true);
        peer.addDevice(std::make_shared<UnrulyDevice>(module, QStringLiteral("module"), prompt, seed, timeline));
        auto scaleDevice = std::make_shared<FakeWeighing>();
        scaleDevice->setGross(0, 1000);
        scale = std::make_shared<UnrulyDevice>(scaleDevice, QStringLiteral("weighing"), faults, seed + 1, timeline);
        peer.addDevice(scale);
        auto image = std::make_shared<FakeIoImage>(3, 2);
        image->setInputs(QByteArray::fromHex("112233"));
        io = std::make_shared<UnrulyDevice>(
            std::make_shared<FakeIoMonitorSerial>(image), QStringLiteral("I/O"), faults, seed + 2, timeline);
        peer.addDevice(io);
        if (index == 0) {
            master = std::make_shared<UnrulyDevice>(
                std::make_shared<FakeIoLinkMaster>(), QStringLiteral("IO-Link"), faults, seed + 3, timeline);
            peer.addDevice(master);
        }
        peer.setWireNote([wire = wire](bool received, const QByteArray &bytes) { wire->add(received, bytes); });
        port = peer.portName();
        owner = std::make_unique<SerialScale>(port);
        ioOwner = std::make_unique<::module>("IO-1", "IOT");
        ioOwner->inlen = "3";
        ioOwner->outlen = "2";
        ioOwner->buildIoPoints();
        ioOwner->comstr = port;
        ioOwner->connType = modulebase::CONNEST_COM;
        ioPage = qobject_cast<FormIO *>(ioOwner->pageList.value(0));
    }

    void link()
    {
        weighing = TestSupport::scalePage(owner.get(), false, &weighingButton);
        factory = TestSupport::scalePage(owner.get(), true, &factoryButton);
        weighingButton->click();
        factoryButton->click();
        ioPage->updatePage();
        child<QPushButton>(ioPage, "pushButton")->click();
        if (index == 0) {
            ioLinkOwner = std::make_unique<::module>("CPL", "FAM");
            ioLinkOwner->connType = modulebase::CONNEST_COM;
            ioLinkOwner->comstr = port;
            portPanel = std::make_unique<IoLinkPortSetFrame_Ctrl>();
            portPanel->port = 1;
            IoLink_Module *ioLink = IoLink_Module::instance();
            ioLink->setModule(ioLinkOwner.get());
            ioLink->registerFrame(portPanel.get());
            QObject::connect(
                &ioLinkAsks, &QTimer::timeout, [ioLink] { ioLink->sendCommand(IOLINK_GET_PORT, QByteArray(1, 1)); });
            ioLinkAsks.start(300);
        }
        QObject::connect(&user, &QTimer::timeout, [this] { relinkLostPages(); });
        user.start(50);
    }

    void relinkLostPages()
    {
        for (QPushButton *button : { weighingButton, factoryButton }) {
            if (button->text() != text("重新连接"))
                continue;
            if (button->isChecked())
                button->click();
            button->click();
        }
        if (!ioPage->connected)
            child<QPushButton>(ioPage, "pushButton")->click();
    }

    void stop()
    {
        user.stop();
        ioLinkAsks.stop();
    }

    int index;
    std::shared_ptr<DeviceTimeline> timeline;
    std::shared_ptr<PeerWire> wire = std::make_shared<PeerWire>();
    SerialPeer peer;
    QString port;
    std::shared_ptr<FakeSerialModule> module;
    std::shared_ptr<UnrulyDevice> scale;
    std::shared_ptr<UnrulyDevice> io;
    std::shared_ptr<UnrulyDevice> master;
    std::unique_ptr<SerialScale> owner;
    std::unique_ptr<WeighLinkPage> weighing;
    std::unique_ptr<WeighLinkPage> factory;
    QPushButton *weighingButton = nullptr;
    QPushButton *factoryButton = nullptr;
    std::unique_ptr<::module> ioOwner;
    FormIO *ioPage = nullptr;
    std::unique_ptr<::module> ioLinkOwner;
    std::unique_ptr<IoLinkPortSetFrame_Ctrl> portPanel;
    QTimer ioLinkAsks;
    QTimer user;
};

// How long after the line wrote the last request of the borrower on c's port between from and
// to the module's answer to it left the device side: the module says when it took the request
// and what it answers, the peer when those bytes went out. -1 when that cannot be told (nothing
// written, or the module did not take it).
qint64 answerTook(const Coupler &c, qint64 from, qint64 to)
{
    static const QRegularExpression wrote(QStringLiteral("^serial line (\\S+) wrote ([0-9a-f ]+) for user (\\d+)$"));
    static const QRegularExpression asked(QStringLiteral("^module asked ([0-9a-f ]+?)(?: \\.\\.\\(\\d+\\))?, answers"));
    static const QRegularExpression sends(QStringLiteral("^module sends ([0-9a-f ]+?)(?: \\.\\.\\(\\d+\\))?$"));
    const auto startsAlike = [](const QByteArray &a, const QByteArray &b) {
        const int n = qMin(a.size(), b.size());
        return n > 0 && a.left(n) == b.left(n);
    };
    // The borrower is the only user whose number has bit 62 set.
    constexpr quint64 borrower = quint64(1) << 62;
    qint64 writtenAt = -1;
    QByteArray request;
    for (const auto &e : lineWords->events(from, to)) {
        const QRegularExpressionMatch m = wrote.match(e.second);
        if (!m.hasMatch() || m.captured(1) != c.port || m.captured(3).toULongLong() < borrower)
            continue;
        writtenAt = e.first;
        request = QByteArray::fromHex(m.captured(2).toLatin1());
    }
    if (writtenAt < 0)
        return -1;
    // The line says what it wrote just after it wrote it: the module may be first.
    qint64 takenAt = -1;
    QByteArray answer;
    for (const auto &e : c.timeline->events(writtenAt - 50, writtenAt + 60000)) {
        if (takenAt < 0) {
            const QRegularExpressionMatch m = asked.match(e.second);
            if (m.hasMatch() && startsAlike(QByteArray::fromHex(m.captured(1).toLatin1()), request))
                takenAt = e.first;
        } else {
            const QRegularExpressionMatch m = sends.match(e.second);
            if (m.hasMatch()) {
                answer = QByteArray::fromHex(m.captured(1).toLatin1());
                break;
            }
        }
    }
    if (answer.isEmpty())
        return -1;
    // Its first bytes, alone or behind another answer going out at once.
    for (const PeerWire::Event &e : c.wire->events()) {
        if (!e.received && e.at >= takenAt && (startsAlike(e.bytes, answer) || e.bytes.contains(answer)))
            return e.at - writtenAt;
    }
    return -1;
}

} // namespace

class TestSerialDownloads : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempAppDir> m_app;

    // One parameter download as the download dialog runs it: the port lent for as long as the
    // request lives, the module's bytes sent by the serial worker on a thread of its own.
    static void download(QObject *context, const QString &port, const QByteArray &params,
        std::function<void(const QStringList &states)> done)
    {
        auto lease = std::make_shared<SerialLease>(port);
        DeviceRequest::run<QStringList>(
            context,
            [port, params](const std::atomic<bool> &stop) {
                QStringList states;
                uartthread worker(port);
                worker.cancel = &stop;
                QObject::connect(&worker, &uartthread::SendCurstate, [&states](const QString &s) { states << s; });
                worker.DownParamter(params);
                return states;
            },
            [lease, done](const QStringList &states) { done(states); });
    }

private slots:
    void initTestCase()
    {
        SerialPeer probe;
        if (!probe.isOpen())
            QSKIP("no pseudo-terminals on this machine");
        m_app = std::make_unique<TempAppDir>(false);
        QVERIFY(m_app->write("/ModuleParameter/IOT/ModuleParameter.xml", TestSupport::ioModuleDescription));
        previousHandler = qInstallMessageHandler(keepLineWords);
        QLoggingCategory::setFilterRules(QStringLiteral("rivudo.serial.wire.debug=true"));
    }
    void cleanupTestCase()
    {
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previousHandler);
    }
    void cleanup() { IoLink_Module::deleteInstance(); }

    // Four couplers side by side, downloads on each at random moments: 200 in all, a share per
    // row, each row with faults and a pace of its own. The page answers come late, lost, doubled
    // or cut now and then. CTest runs each row in a process of its own: the rows are the seeds
    // tests/CMakeLists.txt names.
    void downloadsBesideUnrulyPages_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<int>("downloads");
        const QStringList seeds = QStringLiteral(RIVUDO_DOWNLOAD_SEEDS).split(QLatin1Char(','));
        constexpr int total = 200;
        for (const QString &seed : seeds)
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed)))
                << seed.toUInt() << total / int(seeds.size());
    }
    void downloadsBesideUnrulyPages()
    {
        QFETCH(unsigned, seed);
        QFETCH(int, downloads);
        constexpr int faultPercent = 25;
        constexpr int couplers = 4;
        PromptRecorder prompts;
        FakeModule fake(QStringLiteral("127.0.0.16"));
        fake.useExampleCoupler();
        UnrulyDevice::Faults faults;
        faults.lostPercent = 5;
        faults.latePercent = faultPercent;
        faults.lateMs = 300;
        faults.lateSpreadMs = 900;
        faults.doubledPercent = faultPercent / 2;
        faults.trickledPercent = faultPercent;
        std::vector<std::unique_ptr<Coupler>> lines;
        for (int i = 0; i < couplers; ++i) {
            lines.push_back(std::make_unique<Coupler>(i, fake, faults, seed + 10 * unsigned(i)));
            QVERIFY(lines.back()->peer.isOpen());
            QVERIFY(lines.back()->ioPage);
            lines.back()->link();
        }
        QByteArray params;
        for (int i = 0; i < 60; ++i)
            params += char(i * 7);
        // Timers and results of downloads still running are dropped with it, should the wait end.
        QObject scope;

        std::minstd_rand pace(seed);
        int started = 0;
        int ended = 0;
        struct Failure
        {
            int line;
            qint64 began;
            qint64 over;
            QString said;
        };
        QList<Failure> failures;
        // The row's downloads shared out among the couplers, the first ones taking the rest.
        const auto downloadsOf = [downloads](int line) { return (downloads + couplers - 1 - line) / couplers; };
        // After a failed download the module waits out the rest of it before it takes commands again.
        std::function<void(int, int, bool)> next = [&](int line, int count, bool failed) {
            if (count == downloadsOf(line))
                return;
            Coupler *c = lines[size_t(line)].get();
            const int pause = int(pace() % 1000) + (failed ? FakeSerialModule::staleMs + 200 : 0);
            QTimer::singleShot(pause, &scope, [&, c, line, count] {
                ++started;
                const qint64 began = DeviceTimeline::now();
                const int before = c->module->downloads();
                download(&scope, c->port, params, [&, c, line, count, began, before](const QStringList &states) {
                    ++ended;
                    const qint64 over = DeviceTimeline::now();
                    const bool ok = states.size() == 1 && states.first().endsWith(text("#下载成功"))
                        && c->module->downloads() == before + 1 && c->module->downloaded() == params;
                    if (!ok) {
                        QStringList said = c->timeline->between(began, over);
                        for (const QString &words : lineWords->between(began, over)) {
                            if (words.contains(c->port))
                                said << words + QStringLiteral("  (time from the line's log)");
                        }
                        failures << Failure { line, began, over,
                            QStringLiteral("coupler %1, download %2 (%3 ms): %4\n    %5")
                                .arg(line)
                                .arg(count)
                                .arg(over - began)
                                .arg(states.join(QStringLiteral(", ")), said.join(QStringLiteral("\n    "))) };
                    }
                    next(line, count + 1, !ok);
                });
            });
        };
        for (int i = 0; i < couplers; ++i)
            next(i, 0, false);
        // Far more than a row takes on a busy machine, and still inside the test's own limit.
        QTRY_VERIFY_WITH_TIMEOUT(ended == downloads, 4 * 60 * 1000);
        for (auto &c : lines)
            c->stop();
        // A download the module itself answered later than the worker's silence allows failed by
        // the module's doing, not the line's: the device side's own record tells (a loaded machine
        // may hold up the test's module). Every other failure is the line's.
        QStringList lineFailures;
        int moduleLate = 0;
        for (const Failure &failure : qAsConst(failures)) {
            const qint64 took = answerTook(*lines[size_t(failure.line)], failure.began, failure.over);
            const bool late = took >= uartthread::replySilenceMs;
            qInfo().noquote() << failure.said
                              << (late ? QStringLiteral("\n    the module answered its last request %1 ms after it was "
                                                        "written: late by the module's doing")
                                             .arg(took)
                                       : QString());
            if (late)
                ++moduleLate;
            else
                lineFailures << failure.said;
        }
        int lost = 0, late = 0, doubled = 0, trickled = 0;
        for (auto &c : lines) {
            for (const auto &device : { c->scale, c->io, c->master }) {
                if (!device)
                    continue;
                lost += device->lost();
                late += device->late();
                doubled += device->doubled();
                trickled += device->trickled();
            }
        }
        qInfo() << "page answers lost" << lost << "late" << late << "doubled" << doubled << "cut" << trickled;
        QVERIFY2(late > 0 && trickled > 0 && doubled > 0, "the coupler misbehaved too little to tell");
        QVERIFY2(lineFailures.isEmpty(),
            qPrintable(QStringLiteral("%1 of %2 downloads failed although the module answered each request "
                                      "promptly")
                           .arg(lineFailures.size())
                           .arg(started)));
        QVERIFY2(2 * moduleLate <= started,
            qPrintable(QStringLiteral("the module answered %1 of %2 downloads too late to tell")
                           .arg(moduleLate)
                           .arg(started)));
        QCOMPARE(prompts.messages.size(), 0);
    }
};

RIVUDO_TEST_MAIN(TestSerialDownloads)
#include "tst_serialdownloads.moc"
