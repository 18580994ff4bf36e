#include "downdialog.h"
#include "fakeiolinkmaster.h"
#include "fakeiomonitor.h"
#include "fakemodule.h"
#include "fakeweighing.h"
#include "iolink_module.h"
#include "iolinkportsetframe_ctrl.h"
#include "menubase.h"
#include "module.h"
#include "pagefactory.h"
#include "platformlists.h"
#include "plugframe.h"
#include "polllink.h"
#include "promptrecorder.h"
#include "scandialog.h"
#include "seriallink.h"
#include "serialpeer.h"
#include "serialportregistry.h"
#include "tempappdir.h"
#include "testsupport.h"
#include "uartthread.h"
#include "weigh_form.h"
#include "weighing_factory_calibform.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

Q_DECLARE_METATYPE(SerialPeer::Reply)
Q_DECLARE_METATYPE(std::function<void(SerialPeer &)>)

namespace {

const QByteArray info = "R#KD-IO-01#1.2#slots:3#end";

// How much later than its limit a bounded wait may end on a busy machine: the wait is bounded
// when it ends within it, unbounded when it runs on with the device.
constexpr int busyMachineMs = 5000;
const QByteArray params = QByteArray("PRM\x01\x02\x03", 6) + "end";

QByteArray downloadHeader(int length)
{
    QByteArray h(1, 'P');
    h.append(char(length >> 24)).append(char(length >> 16)).append(char(length >> 8)).append(char(length));
    return h + "\r\n";
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A page whose parameter block is whatever the test gives it.
class BytesPage : public menubase
{
public:
    explicit BytesPage(QWidget *parent = nullptr)
        : menubase(parent)
    {
    }
    QByteArray getParamData() override { return bytes; }
    int setParamData(QByteArray data) override
    {
        bytes = data;
        return data.size();
    }
    QByteArray bytes;
};

// The I/O monitor's serial reply: head, image length, image, check, end.
QByteArray ioReply(const QByteArray &image)
{
    QByteArray reply(1, char(0xA5));
    reply.append(char(image.size() >> 8)).append(char(image.size() & 0xFF)).append(image);
    quint16 sum = 0;
    for (char c : reply)
        sum = quint16(sum + quint8(c));
    const quint16 check = quint16(0x10000 - sum);
    return reply.append(char(check >> 8)).append(char(check & 0xFF)).append(char(0x5A));
}

} // namespace

class TestUartThread : public QObject
{
    Q_OBJECT
    TempAppDir *m_app = nullptr;

private slots:
    void initTestCase()
    {
        SerialPeer probe;
        if (!probe.isOpen())
            QSKIP("no pseudo-terminals on this machine");
        m_app = new TempAppDir(true);
        PageFactory::registerPage(PageFactory::General, [] { return static_cast<menubase *>(new BytesPage); });
    }

    void cleanupTestCase()
    {
        PageFactory::unregisterPage(PageFactory::General);
        delete m_app;
    }

private:
    // How late the module answers the pages while a borrower has the port (the rows of
    // borrowerBesidePages).
    static void lateRows()
    {
        QTest::addColumn<int>("lateMs");
        for (int late : { 0, 400, 450, 700, 1200, 2000 })
            QTest::newRow(qPrintable(QStringLiteral("pages answered %1 ms late").arg(late))) << late;
    }

    // The coupler's weighing, factory, IO-Link and I/O pages stay linked and keep asking while a
    // serial scan or a parameter download borrows the port, and the module answers them late:
    // the borrower goes out once no page reply can still come, and takes only the module's answer
    // to its own request, every time; the IO-Link page, which has no loss rule, gets its replies
    // however late. While the answers come within the pages' loss rule, the lease costs no page
    // its link.
    void borrowerBesidePages(bool download)
    {
        QFETCH(int, lateMs);
        PromptRecorder prompts;
        FakeModule fake(QStringLiteral("127.0.0.14"));
        fake.useExampleCoupler();
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        auto serialModule = std::make_shared<FakeSerialModule>(fake);
        auto scale = std::make_shared<FakeWeighing>();
        scale->setGross(0, 1000);
        auto master = std::make_shared<FakeIoLinkMaster>();
        auto image = std::make_shared<FakeIoImage>(5, 3);
        image->setInputs(hex("01 02 03 04 05"));
        auto io = std::make_shared<FakeIoMonitorSerial>(image);
        // Within the loss rule the module answers at once, and late only in pauses, in one of
        // which each borrow begins; past it the module is always late.
        const bool pauses = lateMs <= 450;
        const auto answerLate = [&](int ms) {
            FakeMisbehaviour late;
            late.delayMs = ms;
            scale->setMisbehaviour(late);
            master->setMisbehaviour(late);
            io->setMisbehaviour(late);
        };
        answerLate(pauses ? 0 : lateMs);
        peer.addDevice(serialModule);
        peer.addDevice(scale);
        peer.addDevice(master);
        peer.addDevice(io);

        module coupler("CPL", "FAM");
        coupler.connType = modulebase::CONNEST_COM;
        coupler.comstr = peer.portName();
        Weigh_Form weigh;
        weigh.attachModule(&coupler);
        weigh.show();
        weighing_Factory_calibForm factory;
        factory.attachModule(&coupler);
        factory.show();
        factory.resetPage();
        IoLink_Module *ioLink = IoLink_Module::instance();
        ioLink->setModule(&coupler);
        const auto dropIoLink = qScopeGuard([] { IoLink_Module::deleteInstance(); });
        IoLinkPortSetFrame_Ctrl portSet;
        portSet.port = 1;
        ioLink->registerFrame(&portSet);
        auto *ioLinkLog = TestSupport::child<QTextEdit>(&portSet, "textEditInfo");
        const auto ioLinkReplies
            = [ioLinkLog] { return ioLinkLog->toPlainText().count(QString::fromUtf8("读取端口参数成功!")); };
        QTimer ioLinkAsks;
        connect(&ioLinkAsks, &QTimer::timeout, [ioLink] { ioLink->sendCommand(IOLINK_GET_PORT, hex("01")); });
        PollLink monitor;
        monitor.setPollBuilder([] { return uartthread::ioDataFrame(hex("A5 00 00 5A")); });
        QSignalSpy monitored(&monitor, &PollLink::frameReceived);
        QSignalSpy monitorLost(&monitor, &PollLink::linkLost);
        PollLink::Settings io_;
        io_.transport = PollLink::Serial;
        io_.portName = peer.portName();
        io_.periodMs = 200;
        io_.pollAtOpen = true;
        io_.openingPollCounts = true;
        io_.anyBytesAnswer = true;
        io_.missLimit = 9;
        io_.lostAtPoll = true;

        auto *weighButton = TestSupport::child<QPushButton>(&weigh, "pushButton_conset");
        auto *factoryButton = TestSupport::child<QPushButton>(&factory, "pushButton");
        // Later than their loss rule, the weighing pages go down now and then: the user links
        // them again (the weighing page's button stays checked: two clicks).
        const auto link = [&] {
            if (weigh.timerId < 0) {
                if (weighButton->isChecked())
                    weighButton->click();
                weighButton->click();
            }
            if (factory.timerId < 0)
                factoryButton->click();
        };
        link();
        ioLinkAsks.start(100);
        QVERIFY(monitor.start(io_));
        if (lateMs <= 450) {
            QTRY_COMPARE_WITH_TIMEOUT(weighButton->text(), QString::fromUtf8("连接成功"), 10000);
            QTRY_COMPARE_WITH_TIMEOUT(factoryButton->text(), QString::fromUtf8("连接成功"), 10000);
        }
        // An I/O monitor whose module is later than its loss rule loses its link first.
        if (lateMs < 9 * io_.periodMs)
            QTRY_VERIFY_WITH_TIMEOUT(monitored.count() > 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(master->requests().size() > 3 && scale->requests().size() > 3, 10000);

        QByteArray params;
        for (int i = 0; i < 100; ++i)
            params += char(i * 7);
        const int borrows = 2;
        for (int n = 0; n < borrows; ++n) {
            // The pages ask on, so their replies are on the way when the port is lent.
            if (pauses) {
                answerLate(0);
                QTest::qWait(300);
                // The pause: a few of the pages' frames go unanswered for now.
                answerLate(lateMs);
                QTest::qWait(250);
            } else {
                QTest::qWait(300 + lateMs);
                link();
                QTest::qWait(150);
            }
            if (download) {
                std::unique_ptr<module> target(new module("RVE-C100", "RVE"));
                target->connType = modulebase::CONNEST_COM;
                target->comstr = peer.portName();
                target->setParamData(params);
                QCOMPARE(target->getParamData(), params);
                DownDialog down;
                down.setModuleList({ target.get() });
                TestSupport::child<QPushButton>(&down, "pushButton")->click();
                auto *table = TestSupport::child<QTableWidget>(&down, "tableWidget");
                QTRY_VERIFY_WITH_TIMEOUT(TestSupport::child<QPushButton>(&down, "pushButton")->isEnabled(), 60000);
                QCOMPARE(table->item(0, 2)->text(), QString::fromUtf8("下载成功"));
                QCOMPARE(serialModule->downloads(), n + 1);
                QCOMPARE(serialModule->downloaded(), params);
            } else {
                SCANDialog scan;
                QSignalSpy modules(&scan, &SCANDialog::Sendmodule);
                QSignalSpy prms(&scan, &SCANDialog::SendmodulePrm);
                QVERIFY(TestSupport::scanOverSerial(&scan, peer.portName()));
                QCOMPARE(modules.count(), 1);
                QCOMPARE(modules.at(0).at(0).toByteArray(), fake.infoReply());
                QCOMPARE(prms.count(), 1);
                QCOMPARE(prms.at(0).at(0).toByteArray(), fake.paramReply());
            }
            // The pause ends with the borrow: what the pages keep is then the lease's doing, not
            // how late a busy machine lets the answers come.
            if (pauses)
                answerLate(0);
            // The pages carry on at the module's pace, past their loss time; the IO-Link page gets
            // its replies.
            const int ioLinkBefore = ioLinkReplies();
            QTRY_VERIFY_WITH_TIMEOUT(ioLinkReplies() > ioLinkBefore, 5000 + lateMs);
            if (pauses) {
                // A lease is no loss: every page kept its link.
                QTest::qWait(800);
                QVERIFY(weigh.timerId >= 0);
                QVERIFY(factory.timerId >= 0);
                QCOMPARE(monitorLost.count(), 0);
            }
        }
        QCOMPARE(prompts.messages.size(), 0);
        if (pauses) {
            QVERIFY(weigh.timerId >= 0);
            QCOMPARE(weighButton->text(), QString::fromUtf8("连接成功"));
            QVERIFY(factory.timerId >= 0);
            QCOMPARE(factoryButton->text(), QString::fromUtf8("连接成功"));
            QCOMPARE(monitorLost.count(), 0);
        }
        monitor.stop();
    }

private slots:
    // Two functions, each far inside Qt Test's limit on a busy machine.
    void scanBesidePages_data() { lateRows(); }
    void scanBesidePages() { borrowerBesidePages(false); }
    void downloadBesidePages_data() { lateRows(); }
    void downloadBesidePages() { borrowerBesidePages(true); }

    void frames_data()
    {
        QTest::addColumn<int>("op"); // 0 write, 1 sendIOdata, 2 Monitor
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("wire");

        QTest::newRow("write") << 0 << QByteArray("\xA5\x15") << QByteArray("\x43\xA5\x15");
        QTest::newRow("write nothing") << 0 << QByteArray() << QByteArray("\x43");
        QTest::newRow("write keeps every byte")
            << 0 << QByteArray("\x00\x0D\x0A\xFF", 4) << QByteArray("\x43\x00\x0D\x0A\xFF", 5);
        QTest::newRow("io data empty") << 1 << QByteArray() << QByteArray("\x44\xFF\xBC");
        QTest::newRow("io data two bytes") << 1 << QByteArray("\x01\x02") << QByteArray("\x44\x01\x02\xFF\xB9");
        // 0x44 + 300 * 0xFF = 0x12B18: only the low 16 bits count.
        QTest::newRow("io data sum past 16 bits")
            << 1 << QByteArray(300, '\xFF') << QByteArray("\x44") + QByteArray(300, '\xFF') + "\xD4\xE8";
        QTest::newRow("keep-alive") << 2 << QByteArray() << QByteArray("\x4D\x0D\x0A");
    }

    void frames()
    {
        QFETCH(int, op);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, wire);

        SerialPeer peer;
        uartthread worker(peer.portName());
        QVERIFY(!worker.serialPort->isOpen());
        if (op == 0)
            worker.write(data);
        else if (op == 1)
            worker.sendIOdata(data);
        else
            worker.Monitor();
        QTRY_COMPARE_WITH_TIMEOUT(peer.received().toHex(), wire.toHex(), 5000);
        // Writing operations leave the port open for the next frame.
        QVERIFY(worker.serialPort->isOpen());
        QCOMPARE(worker.serialPort->baudRate(), 115200);
        QCOMPARE(worker.serialPort->dataBits(), QSerialPort::Data8);
        QCOMPARE(worker.serialPort->parity(), QSerialPort::NoParity);
        QCOMPARE(worker.serialPort->stopBits(), QSerialPort::OneStop);
        QCOMPARE(worker.serialPort->flowControl(), QSerialPort::NoFlowControl);
    }

    void writeOpensAgainAfterClose()
    {
        SerialPeer peer;
        uartthread worker(peer.portName());
        worker.write("a");
        worker.closePort();
        QVERIFY(!worker.serialPort->isOpen());
        worker.write("b");
        QVERIFY(worker.serialPort->isOpen());
        QTRY_COMPARE_WITH_TIMEOUT(peer.received(), QByteArray("CaCb"), 5000);
        worker.closeCom();
        QVERIFY(!worker.serialPort->isOpen());
    }

    void stalledWriteClosesThePort()
    {
        SerialPeer peer;
        peer.setReadingPaused(true);
        uartthread worker(peer.portName());
        // Each write moves some bytes until the pseudo-terminal's buffer is full; then a frame
        // cannot leave within 100 ms and the port is closed.
        int writes = 0;
        do {
            worker.write(QByteArray(64 * 1024, 'x'));
        } while (worker.serialPort->isOpen() && ++writes < 200);
        QVERIFY(!worker.serialPort->isOpen());

        peer.setReadingPaused(false);
        worker.write("ok");
        QVERIFY(worker.serialPort->isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(peer.received().endsWith("Cok"), 5000);
    }

    void missingPortIsSilent()
    {
        uartthread worker("/dev/rivudo-no-such-port");
        worker.write("a");
        worker.sendIOdata("b");
        worker.Monitor();
        QVERIFY(!worker.serialPort->isOpen());
        QSignalSpy module(&worker, &uartthread::Sendmodule);
        worker.Scanmodulestart();
        QCOMPARE(module.count(), 0);
        QSignalSpy state(&worker, &uartthread::SendCurstate);
        QSignalSpy finished(&worker, &uartthread::finished);
        worker.DownParamter("x");
        QCOMPARE(state.count(), 1);
        QCOMPARE(state.at(0).at(0).toString(), QString("/dev/rivudo-no-such-port#下载出错"));
        QCOMPARE(finished.count(), 1);
    }

    void statusIsTranslated()
    {
        QTranslator english;
        QVERIFY(english.load(":/res/language/en_US.qm"));
        QCoreApplication::installTranslator(&english);
        uartthread worker("/dev/rivudo-no-such-port");
        QSignalSpy state(&worker, &uartthread::SendCurstate);
        worker.DownParamter("x");
        QCoreApplication::removeTranslator(&english);
        QCOMPARE(state.count(), 1);
        QCOMPARE(state.at(0).at(0).toString(), QString("/dev/rivudo-no-such-port#Fail"));
    }

    void waitreadJudgesReplies_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("stored");

        for (int type : { 0, 2, 6, 7 }) {
            const QByteArray t = QByteArray::number(type);
            QTest::newRow("type " + t + " end inside") << type << QByteArray("abc#end") << true << true;
            QTest::newRow("type " + t + " starts with end") << type << QByteArray("end#abc") << false << false;
            QTest::newRow("type " + t + " no end") << type << QByteArray("abc") << false << false;
        }
        for (int type : { 1, 4, 5 })
            QTest::newRow(("type " + QByteArray::number(type) + " any data").constData())
                << type << QByteArray("x") << true << false;
        QTest::newRow("type 4 nothing") << 4 << QByteArray() << false << false;
        QTest::newRow("type 3 never") << 3 << QByteArray("abc#end") << false << false;
        QTest::newRow("type 8 confirmed")
            << 8 << QByteArray("ok: RESET your system, to start new firmware") << true << true;
        QTest::newRow("type 8 at the start")
            << 8 << QByteArray("RESET your system, to start new firmware") << false << false;
        QTest::newRow("type 9") << 9 << QByteArray("abc#end") << false << false;
        QTest::newRow("type -1") << -1 << QByteArray("abc#end") << false << false;
    }

    void waitreadJudgesReplies()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, reply);
        QFETCH(bool, accepted);
        QFETCH(bool, stored);

        SerialPeer peer;
        uartthread worker(peer.portName());
        QVERIFY(worker.serialPort->open(QIODevice::ReadWrite));
        worker.reply = "old";
        if (!reply.isEmpty())
            peer.send(reply);
        QCOMPARE(worker.waitread(type), accepted);
        QCOMPARE(worker.reply, stored ? reply : QByteArray("old"));
    }

    void replyWait_data()
    {
        QTest::addColumn<SerialPeer::Reply>("answer");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("reply");

        QTest::newRow("at once") << SerialPeer::now("abc#end") << true << QByteArray("abc#end");
        QTest::newRow("late within the silence") << SerialPeer::late("abc#end", 100) << true << QByteArray("abc#end");
        QTest::newRow("split with short gaps")
            << SerialPeer::split({ "ab", "c#e", "nd" }, 100) << true << QByteArray("abc#end");
        // Far later than the silence, so a worker held up on a busy machine still sees it first.
        QTest::newRow("later than the silence") << SerialPeer::late("abc#end", 3000) << false << QByteArray();
        QTest::newRow("silent") << SerialPeer::silent() << false << QByteArray();
    }

    void replyWait()
    {
        QFETCH(SerialPeer::Reply, answer);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, reply);

        SerialPeer peer;
        peer.addReply("?", answer);
        uartthread worker(peer.portName());
        QVERIFY(worker.serialPort->open(QIODevice::ReadWrite));
        worker.serialPort->write("?");
        QCOMPARE(worker.waitread(0), accepted);
        QCOMPARE(worker.reply, reply);
    }

    void replyWaitIsBoundedWhenTheDeviceKeepsTalking()
    {
        SerialPeer peer;
        // Every chunk would satisfy the reply on its own; the stream never pauses for 300 ms.
        peer.addReply("?", SerialPeer::talking("abc#end", 50));
        uartthread worker(peer.portName());
        QVERIFY(worker.serialPort->open(QIODevice::ReadWrite));
        worker.serialPort->write("?");
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!worker.waitread(0));
        // The limit, not a pause, ended it: the wait's own clock started after this one.
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(elapsed >= uartthread::replyTimeLimitMs, QByteArray::number(elapsed));
        QVERIFY2(elapsed < uartthread::replyTimeLimitMs + busyMachineMs, QByteArray::number(elapsed));
        QVERIFY(worker.reply.isEmpty());
        peer.stopTalking();
    }

    void scan_data()
    {
        QTest::addColumn<std::function<void(SerialPeer &)>>("script");
        QTest::addColumn<QByteArrayList>("modules");
        QTest::addColumn<QByteArrayList>("prms");
        QTest::addColumn<QByteArray>("wire");

        const QByteArray rg = "R\r\nG\r\n";
        QTest::newRow("module answers") << std::function<void(SerialPeer &)>([](SerialPeer &p) {
            p.addReply("R\r\n", info);
            p.addReply("G\r\n", params);
        }) << QByteArrayList { info } << QByteArrayList { params }
                                        << rg;
        QTest::newRow("split and late answers") << std::function<void(SerialPeer &)>([](SerialPeer &p) {
            p.addReply("R\r\n", SerialPeer::split({ info.left(5), info.mid(5, 10), info.mid(15) }, 80));
            p.addReply("G\r\n", SerialPeer::late(params, 150));
        }) << QByteArrayList { info } << QByteArrayList { params }
                                                << rg;
        QTest::newRow("no parameters") << std::function<void(SerialPeer &)>([](SerialPeer &p) {
            p.addReply("R\r\n", info);
            p.addSilence("G\r\n");
        }) << QByteArrayList { info } << QByteArrayList {}
                                       << rg;
        QTest::newRow("information without end")
            << std::function<void(SerialPeer &)>([](SerialPeer &p) { p.addReply("R\r\n", "R#KD-IO-01"); })
            << QByteArrayList {} << QByteArrayList {} << QByteArray("R\r\n");
        QTest::newRow("silent port") << std::function<void(SerialPeer &)>([](SerialPeer &) {}) << QByteArrayList {}
                                     << QByteArrayList {} << QByteArray("R\r\n");
        // Late replies to the coupler's pages come around the module's answers: they are the
        // pages', never part of the scan's.
        const QByteArray weighReply
            = PlugFrame::build(0x14, 0x00, hex("00 00 00 03 E8 00 00 00 00 00 00 03 E8")) + "\x5A";
        const QByteArray ioLinkReply = PlugFrame::build(0x15, 0x04, hex("01 02 03")) + "\x5A";
        const QByteArray monitorReply = ioReply(hex("A5 14 00 00 00 03 F0 00"));
        QTest::newRow("page replies before the answers") << std::function<void(SerialPeer &)>([=](SerialPeer &p) {
            p.addReply("R\r\n", SerialPeer::split({ weighReply, monitorReply + ioLinkReply, info }, 60));
            p.addReply("G\r\n", monitorReply + weighReply + params);
        }) << QByteArrayList { info } << QByteArrayList { params }
                                                         << rg;
        QTest::newRow("page replies after the answers") << std::function<void(SerialPeer &)>([=](SerialPeer &p) {
            p.addReply("R\r\n", SerialPeer::split({ info, ioLinkReply + weighReply }, 60));
            p.addReply("G\r\n", params + monitorReply);
        }) << QByteArrayList { info } << QByteArrayList { params }
                                                        << rg;
        QTest::newRow("only page replies")
            << std::function<void(SerialPeer &)>([=](SerialPeer &p) { p.addReply("R\r\n", weighReply + monitorReply); })
            << QByteArrayList {} << QByteArrayList {} << QByteArray("R\r\n");
        QTest::newRow("stale bytes are cleared") << std::function<void(SerialPeer &)>([](SerialPeer &p) {
            p.send("junk#end");
            p.waitForPortInput();
            p.addReply("R\r\n", info);
            p.addReply("G\r\n", params);
        }) << QByteArrayList { info } << QByteArrayList { params }
                                                 << rg;
    }

    void scan()
    {
        QFETCH(std::function<void(SerialPeer &)>, script);
        QFETCH(QByteArrayList, modules);
        QFETCH(QByteArrayList, prms);
        QFETCH(QByteArray, wire);

        SerialPeer peer;
        PlatformLists::setSerialPorts({ peer.portName() });
        script(peer);
        uartthread worker(PlatformLists::serialPorts().value(0));
        PlatformLists::reset();
        QSignalSpy module(&worker, &uartthread::Sendmodule);
        QSignalSpy prm(&worker, &uartthread::SendmodulePrm);
        QSignalSpy finished(&worker, &uartthread::finished);
        worker.Scanmodulestart();

        QByteArrayList gotModules, gotPrms;
        for (const auto &args : module)
            gotModules << args.at(0).toByteArray();
        for (const auto &args : prm)
            gotPrms << args.at(0).toByteArray();
        QCOMPARE(gotModules, modules);
        QCOMPARE(gotPrms, prms);
        QCOMPARE(finished.count(), 0);
        QVERIFY(!worker.serialPort->isOpen());
        QCOMPARE(peer.received(), wire);
    }

    void download_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("silentBlock"); // -1: every block answered
        QTest::addColumn<bool>("ok");
        // A late reply to one of the coupler's pages: 1 the header's only answer, 2 before every
        // block's answer, 3 the silent block's only answer.
        QTest::addColumn<int>("pageReply");

        QTest::newRow("100 bytes") << 100 << -1 << true << 0;
        QTest::newRow("nothing to send") << 0 << -1 << true << 0;
        QTest::newRow("exactly two blocks") << 96 << -1 << true << 0;
        QTest::newRow("second block unanswered") << 100 << 1 << false << 0;
        QTest::newRow("header answered only by a page's reply") << 100 << -1 << false << 1;
        QTest::newRow("a page's reply before each block's answer") << 100 << -1 << true << 2;
        QTest::newRow("a block answered only by a page's reply") << 100 << 1 << false << 3;
    }

    void download()
    {
        QFETCH(int, size);
        QFETCH(int, silentBlock);
        QFETCH(bool, ok);
        QFETCH(int, pageReply);
        const QByteArray page = PlugFrame::build(0x14, 0x00, hex("00 00 00 03 E8 00 00 00 00 00 00 03 E8")) + "\x5A";

        QByteArray data;
        for (int i = 0; i < size; ++i)
            data.append(char(i));
        QList<QByteArray> blocks;
        for (int i = 0; i < size; i += 48)
            blocks << data.mid(i, 48);

        SerialPeer peer;
        peer.addReply("R\r\n", info);
        peer.addReply(downloadHeader(size), pageReply == 1 ? page : QByteArray("OK"));
        for (int i = 0; i < blocks.size(); ++i) {
            if (i == silentBlock && pageReply == 3)
                peer.addReply(blocks.at(i), page, 1);
            else if (i == silentBlock)
                peer.addSilence(blocks.at(i), 1);
            else
                peer.addReply(blocks.at(i), pageReply == 2 ? page + "OK" : QByteArray("OK"), 1);
        }

        uartthread worker(peer.portName());
        QSignalSpy state(&worker, &uartthread::SendCurstate);
        QSignalSpy finished(&worker, &uartthread::finished);
        worker.DownParamter(data);

        QCOMPARE(state.count(), 1);
        QCOMPARE(state.at(0).at(0).toString(), peer.portName() + (ok ? "#下载成功" : "#下载出错"));
        QCOMPARE(finished.count(), 1);
        QVERIFY(!worker.serialPort->isOpen());

        QList<QByteArray> expected { "R\r\n", downloadHeader(size) };
        const int sentBlocks = pageReply == 1 ? 0 : silentBlock < 0 ? blocks.size() : silentBlock + 1;
        expected += blocks.mid(0, sentBlocks);
        QCOMPARE(peer.requests(), expected);
        QCOMPARE(peer.received(), expected.join());
    }

    void downloadStopsWithoutInformation()
    {
        SerialPeer peer;
        peer.addReply("R\r\n", "no reply marker");
        uartthread worker(peer.portName());
        QSignalSpy state(&worker, &uartthread::SendCurstate);
        worker.DownParamter("abc");
        QCOMPARE(state.count(), 1);
        QVERIFY(state.at(0).at(0).toString().endsWith("#下载出错"));
        QCOMPARE(peer.received(), QByteArray("R\r\n"));
    }

    void downloadOnAnOpenPortFails()
    {
        SerialPeer peer;
        peer.addReply("R\r\n", info);
        uartthread worker(peer.portName());
        QVERIFY(worker.serialPort->open(QIODevice::ReadWrite));
        QSignalSpy state(&worker, &uartthread::SendCurstate);
        QSignalSpy finished(&worker, &uartthread::finished);
        worker.DownParamter("abc");
        QCOMPARE(state.count(), 1);
        QCOMPARE(state.at(0).at(0).toString(), peer.portName() + "#下载出错");
        QCOMPARE(finished.count(), 1);
        QVERIFY(!worker.serialPort->isOpen());
        QVERIFY(peer.received().isEmpty());
    }

    void downloadGivesUpOnATalkingDevice()
    {
        SerialPeer peer;
        peer.addReply("R\r\n", SerialPeer::talking(info, 40));
        uartthread worker(peer.portName());
        QSignalSpy state(&worker, &uartthread::SendCurstate);
        QElapsedTimer timer;
        timer.start();
        worker.DownParamter("abc");
        QVERIFY2(timer.elapsed() < uartthread::replyTimeLimitMs + busyMachineMs, QByteArray::number(timer.elapsed()));
        QCOMPARE(state.count(), 1);
        QVERIFY(state.at(0).at(0).toString().endsWith("#下载出错"));
        QCOMPARE(peer.received(), QByteArray("R\r\n"));
        peer.stopTalking();
    }

    // The line counts a request as gone, and a borrower's wait for its answer as running, from
    // its write: the bytes are on the device then, before the GUI thread's event loop runs again.
    // What a full device cannot take yet follows, and a full device is no lost port.
    void lineWritesGoOutAtOnce_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("deviceFull");
        QTest::newRow("a request") << 3 << false;
        QTest::newRow("more than a full device takes") << 64 * 1024 << true;
    }
    void lineWritesGoOutAtOnce()
    {
        QFETCH(int, size);
        QFETCH(bool, deviceFull);
        QByteArray bytes;
        for (int i = 0; i < size; ++i)
            bytes.append(char('a' + i % 26));
        SerialPeer peer;
        peer.addSilence(bytes);
        peer.setReadingPaused(deviceFull);
        SerialLink page;
        QVERIFY(page.open(peer.portName()));
        QSignalSpy failed(&page, &SerialLink::linkError);
        QVERIFY(page.send(bytes));
        if (deviceFull) {
            peer.setReadingPaused(false);
            QTRY_COMPARE_WITH_TIMEOUT(peer.received().size(), size, 10000);
        } else {
            // No event loop has run since the line wrote them.
            QVERIFY(peer.waitForReceived(size, 5000));
        }
        QCOMPARE(peer.received(), bytes);
        QCOMPARE(failed.count(), 0);
    }

    // The line reads the port in the GUI thread, which may be held up (a long paint, a busy
    // machine) while the module's answer waits at the port: a scan or a download through the
    // line does not take the quiet of what the line has handed it for the module's silence. A
    // worker in the line's own thread has the line read the port itself.
    void borrowerOutwaitsAHeldUpLine_data()
    {
        QTest::addColumn<bool>("download");
        QTest::addColumn<bool>("ownThread");
        QTest::newRow("scan") << false << false;
        QTest::newRow("download") << true << false;
        QTest::newRow("scan in the line's thread") << false << true;
        QTest::newRow("download in the line's thread") << true << true;
    }
    void borrowerOutwaitsAHeldUpLine()
    {
        QFETCH(bool, download);
        QFETCH(bool, ownThread);
        QByteArray data;
        for (int i = 0; i < 100; ++i)
            data.append(char(i));
        SerialPeer peer;
        // Late enough to come while the GUI thread is held up.
        peer.addReply("R\r\n", SerialPeer::late(info, 200));
        peer.addReply("G\r\n", params);
        peer.addReply(downloadHeader(data.size()), QByteArray("OK"));
        for (int i = 0; i < data.size(); i += 48)
            peer.addReply(data.mid(i, 48), QByteArray("OK"), 1);
        // A page on the port: the worker talks through the line.
        SerialLink page;
        QVERIFY(page.open(peer.portName()));
        SerialLease lease(peer.portName());

        std::atomic<bool> stop { false };
        std::atomic<bool> done { false };
        QByteArrayList modules;
        QByteArrayList prms;
        QStringList states;
        const QString port = peer.portName();
        const auto run = [&] {
            uartthread w(port);
            w.cancel = &stop;
            QObject::connect(&w, &uartthread::Sendmodule, [&](const QByteArray &b) { modules << b; });
            QObject::connect(&w, &uartthread::SendmodulePrm, [&](const QByteArray &b) { prms << b; });
            QObject::connect(&w, &uartthread::SendCurstate, [&](const QString &s) { states << s; });
            if (download)
                w.DownParamter(data);
            else
                w.Scanmodulestart();
            done = true;
        };
        std::thread worker;
        const auto joinWorker = qScopeGuard([&] {
            stop = true;
            if (worker.joinable())
                worker.join();
        });
        if (ownThread) {
            run();
        } else {
            worker = std::thread(run);
            // The request is out: the GUI thread is held up until well past the silence, and the
            // answer comes meanwhile.
            QTRY_VERIFY_WITH_TIMEOUT(peer.received().startsWith("R\r\n"), 10000);
            std::this_thread::sleep_for(std::chrono::milliseconds(3 * uartthread::replySilenceMs));
            QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        }

        if (download) {
            QCOMPARE(states, QStringList { port + QString::fromUtf8("#下载成功") });
            const QByteArray wire = "R\r\n" + downloadHeader(data.size()) + data;
            QCOMPARE(peer.received(), wire);
        } else {
            QCOMPARE(modules, QByteArrayList { info });
            QCOMPARE(prms, QByteArrayList { params });
            QCOMPARE(peer.received(), QByteArray("R\r\nG\r\n"));
        }
    }
};

RIVUDO_TEST_MAIN(TestUartThread)
#include "tst_uartthread.moc"
