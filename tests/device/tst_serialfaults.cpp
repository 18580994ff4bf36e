#include "fakeiolinkmaster.h"
#include "fakeiomonitor.h"
#include "fakemodule.h"
#include "fakeweighing.h"
#include "formio.h"
#include "iolink_module.h"
#include "iolinkportsetcodec.h"
#include "iolinkportsetframe_ctrl.h"
#include "module.h"
#include "modulebase.h"
#include "plugframe.h"
#include "promptrecorder.h"
#include "scandialog.h"
#include "seriallink.h"
#include "serialpeer.h"
#include "serialportregistry.h"
#include "tempappdir.h"
#include "testsupport.h"
#include "weigh_form.h"
#include "weighing_factory_calibform.h"
#include "weighingconfig.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>
#include <QTimerEvent>
#include <algorithm>
#include <functional>
#include <memory>
#include <random>

// Faults of the coupler's shared serial line, each shown on the real pages against modules on a
// pseudo-terminal: the weighing and factory pages, the IO-Link link and its port panel, the I/O
// page's monitor and the serial scan. Only what the user sees, what the modules receive and what
// the scan finds is judged.

using TestSupport::child;

Q_DECLARE_METATYPE(FakeMisbehaviour)

namespace {

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A weighing module in a slot of the coupler, reached over the coupler's serial port.
struct SerialScale : modulebase
{
    explicit SerialScale(const QString &port)
        : modulebase("RV-WT2", "RVW")
    {
        connType = CONNEST_COM;
        comstr = port;
    }
};

// Counts the ticks of a page's link timer.
class TickCounter : public QObject
{
public:
    explicit TickCounter(WeighLinkPage *page)
        : m_page(page)
    {
        page->installEventFilter(this);
    }
    ~TickCounter() override { m_page->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer && static_cast<QTimerEvent *>(event)->timerId() == m_page->timerId)
            ++count;
        return false;
    }
    int count = 0;

private:
    WeighLinkPage *m_page;
};

QPushButton *linkButton(Weigh_Form &page)
{
    return child<QPushButton>(&page, "pushButton_conset");
}

QLineEdit *weightField(Weigh_Form &page, const char *name = "lineEdit_gross")
{
    return child<QLineEdit>(page.channelMap.value(0), name);
}

QLabel *problemLabel(QWidget *page)
{
    return child<QLabel>(page, "label_problem");
}

// Tells the coupler which module each request of page's link is for, as it leaves the line.
void announce(Weigh_Form &page, const std::shared_ptr<FakeWeighingPair> &coupler, int module)
{
    if (page.uart)
        QObject::connect(page.uart, &SerialLink::requestSent, page.uart, [coupler, module] { coupler->asked(module); });
}

// The user links the page again once it lost its link, which the page shows by its panels'
// buttons turned off; the weighing page's button stays checked after a loss, so it takes two
// clicks.
void relinkIfLost(Weigh_Form &page, const std::function<void()> &linked = nullptr)
{
    QPushButton *button = linkButton(page);
    if (child<QPushButton>(page.channelMap.value(0), "pushButton_set_tare")->isEnabled())
        return;
    if (button->isChecked())
        button->click();
    button->click();
    if (linked)
        linked();
}

// Stops the coupler reading until one page's request is out unanswered and the other page has
// ticked since: that page's poll, which reads the same as the other's, is left waiting in the
// line. Returns the page whose poll waits, -1 when none does in time.
int holdOnePoll(SerialPeer &peer, Weigh_Form *pages)
{
    std::unique_ptr<TickCounter> ticks[2]
        = { std::make_unique<TickCounter>(&pages[0]), std::make_unique<TickCounter>(&pages[1]) };
    if (!pages[0].uart || !pages[1].uart)
        return -1;
    int first = -1;
    int ticksOfOther = 0;
    QList<QMetaObject::Connection> watches;
    peer.setReadingPaused(true);
    for (int i = 0; i < 2; ++i) {
        watches << QObject::connect(pages[i].uart, &SerialLink::requestSent, [&, i] {
            if (first < 0) {
                first = i;
                ticksOfOther = ticks[1 - i]->count;
            }
        });
    }
    const bool held = QTest::qWaitFor([&] { return first >= 0 && ticks[1 - first]->count > ticksOfOther; }, 5000);
    for (const QMetaObject::Connection &c : qAsConst(watches))
        QObject::disconnect(c);
    return held ? 1 - first : -1;
}

// The I/O page of a module on port, its process image served by image.
struct IoPage
{
    IoPage(const QString &port, const std::shared_ptr<FakeIoImage> &image)
        : owner(new module("IO-1", "IOT"))
    {
        owner->inlen = QString::number(image->inputs().size());
        owner->outlen = QString::number(image->outputs().size());
        owner->buildIoPoints();
        owner->comstr = port;
        owner->connType = modulebase::CONNEST_COM;
        page = qobject_cast<FormIO *>(owner->pageList.value(0));
        if (page)
            page->updatePage();
    }
    std::unique_ptr<module> owner;
    QPointer<FormIO> page;
};

} // namespace

class TestSerialFaults : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempAppDir> m_app;

private slots:
    void initTestCase()
    {
        SerialPeer probe;
        if (!probe.isOpen())
            QSKIP("no pseudo-terminals on this machine");
        m_app = std::make_unique<TempAppDir>(false);
        QVERIFY(m_app->write("/ModuleParameter/IOT/ModuleParameter.xml", TestSupport::ioModuleDescription));
    }
    void cleanup() { IoLink_Module::deleteInstance(); }

    // Two weighing pages of one coupler, both linked on channel 1. The adapter is unplugged while
    // one page's poll waits in the line behind the other's: every request of the line fails with
    // the port, so both pages go down within their loss time and say the port is gone; neither
    // shows its last weight as live. Plugged in again, both link and show the module's weights.
    void portLossEndsWaitingRequests()
    {
        SerialAdapter adapter;
        QVERIFY(adapter.isPlugged());
        auto scale = std::make_shared<FakeWeighing>();
        scale->setGross(0, 1000);
        adapter.addDevice(scale);
        SerialScale owners[2] = { SerialScale(adapter.portName()), SerialScale(adapter.portName()) };
        Weigh_Form pages[2];
        for (int i = 0; i < 2; ++i) {
            pages[i].attachModule(&owners[i]);
            pages[i].show();
            linkButton(pages[i])->click();
        }
        for (int i = 0; i < 2; ++i) {
            QTRY_COMPARE_WITH_TIMEOUT(weightField(pages[i])->text(), QString("100.0"), 10000);
            QCOMPARE(linkButton(pages[i])->text(), text("连接成功"));
        }

        const int waiting = holdOnePoll(*adapter.peer(), pages);
        QVERIFY2(waiting >= 0, "no page's poll came to wait behind the other's");
        adapter.unplug();
        const QString gone = text("串口%1不存在：").arg(adapter.portName());
        for (int i = 0; i < 2; ++i) {
            const auto state = [&, i] {
                return QString("page %1%2 shows '%3' and %4")
                    .arg(i)
                    .arg(i == waiting ? ", whose poll waited," : "")
                    .arg(linkButton(pages[i])->text())
                    .arg(problemLabel(&pages[i])->isVisible() ? "'" + problemLabel(&pages[i])->text() + "'"
                                                              : QString("no error"));
            };
            QTRY_VERIFY2_WITH_TIMEOUT(linkButton(pages[i])->text() == text("重新连接"), qPrintable(state()), 5000);
            QVERIFY2(problemLabel(&pages[i])->text().startsWith(gone), qPrintable(state()));
            QVERIFY(problemLabel(&pages[i])->isVisible());
        }

        QVERIFY(adapter.plugIn());
        scale->setGross(0, 2000);
        for (int i = 0; i < 2; ++i)
            relinkIfLost(pages[i]);
        for (int i = 0; i < 2; ++i) {
            QTRY_COMPARE_WITH_TIMEOUT(weightField(pages[i])->text(), QString("200.0"), 10000);
            QCOMPARE(linkButton(pages[i])->text(), text("连接成功"));
            QVERIFY(!problemLabel(&pages[i])->isVisible());
        }
    }

    // Two weighing modules on one coupler, each with its page on channel 1. A page is switched off
    // while its poll waits in the line behind the other page's: that poll never goes out, or its
    // answer reaches nobody; the other page shows only its own module's weights.
    void switchedOffPageLeavesNoWeight_data()
    {
        QTest::addColumn<int>("lateMs");
        QTest::newRow("modules answer at once") << 0;
        QTest::newRow("modules answer 80 ms late") << 80;
    }
    void switchedOffPageLeavesNoWeight()
    {
        QFETCH(int, lateMs);
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        auto coupler = std::make_shared<FakeWeighingPair>();
        coupler->setLateMs(0, lateMs);
        coupler->setLateMs(1, lateMs);
        peer.addDevice(coupler);
        SerialScale owners[2] = { SerialScale(peer.portName()), SerialScale(peer.portName()) };
        Weigh_Form pages[2];
        QList<double> shown[2];
        for (int i = 0; i < 2; ++i) {
            pages[i].attachModule(&owners[i]);
            pages[i].show();
            connect(weightField(pages[i]), &QLineEdit::textChanged, this,
                [&shown, i](const QString &weight) { shown[i] << weight.toDouble(); });
            linkButton(pages[i])->click();
            announce(pages[i], coupler, i);
        }
        for (int i = 0; i < 2; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(linkButton(pages[i])->text(), text("连接成功"), 10000);

        const int off = holdOnePoll(peer, pages);
        QVERIFY2(off >= 0, "no page's poll came to wait behind the other's");
        const int on = 1 - off;
        // Should the poll still go out, it is the switched-off page's module that answers it.
        coupler->setUnannounced(off);
        linkButton(pages[off])->click();
        QCOMPARE(linkButton(pages[off])->text(), text("重新连接"));
        const int before = shown[on].size();
        peer.setReadingPaused(false);
        QTRY_VERIFY_WITH_TIMEOUT(shown[on].size() >= before + 10, 10000);
        for (double weight : qAsConst(shown[on]))
            QVERIFY2(FakeWeighingPair::moduleOf(weight) == on,
                qPrintable(QString("page %1 showed %2, a weight of module %3 whose page was switched off")
                               .arg(on)
                               .arg(weight, 0, 'f', 1)
                               .arg(FakeWeighingPair::moduleOf(weight))));
        QCOMPARE(linkButton(pages[on])->text(), text("连接成功"));
    }

    // Two weighing modules on one coupler whose every answer comes 1.4 s late, later than any
    // wait for it; the user links a page again whenever it goes down. A late answer is never
    // shown on the other module's page.
    void lateAnswerNeverReachesTheOtherPage()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        auto coupler = std::make_shared<FakeWeighingPair>();
        coupler->setLateMs(0, 1400);
        coupler->setLateMs(1, 1400);
        peer.addDevice(coupler);
        SerialScale owners[2] = { SerialScale(peer.portName()), SerialScale(peer.portName()) };
        Weigh_Form pages[2];
        QList<double> shown[2];
        QStringList wrong;
        int relinks = 0;
        for (int i = 0; i < 2; ++i) {
            pages[i].attachModule(&owners[i]);
            pages[i].show();
            connect(weightField(pages[i]), &QLineEdit::textChanged, this, [&, i](const QString &weight) {
                shown[i] << weight.toDouble();
                if (FakeWeighingPair::moduleOf(weight.toDouble()) != i)
                    wrong << QString("page %1 showed %2").arg(i).arg(weight);
            });
            linkButton(pages[i])->click();
            announce(pages[i], coupler, i);
        }
        QTimer user;
        connect(&user, &QTimer::timeout, this, [&] {
            for (int i = 0; i < 2; ++i)
                relinkIfLost(pages[i], [&, i] {
                    ++relinks;
                    announce(pages[i], coupler, i);
                });
        });
        user.start(20);
        const bool swapped = QTest::qWaitFor([&] { return !wrong.isEmpty(); }, 10000);
        user.stop();
        qInfo() << "answers" << coupler->answers(0) << coupler->answers(1) << "shown" << shown[0].size()
                << shown[1].size() << "relinks" << relinks;
        QVERIFY2(!swapped, qPrintable(wrong.join("; ")));
    }

    // A weighing module that answers late but keeps answering shows weights beside the coupler's
    // linked IO-Link or I/O page at no less than half the pace the same module shows alone on a
    // port of its own over the same time; the user links a page again whenever it goes down.
    void weighingPaceBesideOtherPages_data()
    {
        QTest::addColumn<int>("lateMs");
        QTest::addColumn<bool>("ioPage");
        QTest::newRow("0.8 s late, beside the IO-Link page") << 800 << false;
        QTest::newRow("1.2 s late, beside the I/O page") << 1200 << true;
    }
    void weighingPaceBesideOtherPages()
    {
        QFETCH(int, lateMs);
        QFETCH(bool, ioPage);
        SerialPeer alonePort;
        SerialPeer sharedPort;
        QVERIFY(alonePort.isOpen() && sharedPort.isOpen());
        std::shared_ptr<FakeWeighingPair> scales[2];
        for (auto &scale : scales) {
            scale = std::make_shared<FakeWeighingPair>();
            scale->setUnannounced(0);
            scale->setLateMs(0, lateMs);
        }
        alonePort.addDevice(scales[0]);
        sharedPort.addDevice(scales[1]);
        auto master = std::make_shared<FakeIoLinkMaster>();
        auto image = std::make_shared<FakeIoImage>(3, 2);
        image->setInputs(QByteArray::fromHex("112233"));
        sharedPort.addDevice(master);
        sharedPort.addDevice(std::make_shared<FakeIoMonitorSerial>(image));

        // The coupler's other page, linked on the shared port.
        module coupler("CPL", "FAM");
        coupler.connType = modulebase::CONNEST_COM;
        coupler.comstr = sharedPort.portName();
        IoLinkPortSetFrame_Ctrl portSet;
        QTimer ioLinkAsks;
        std::unique_ptr<IoPage> io;
        if (ioPage) {
            io = std::make_unique<IoPage>(sharedPort.portName(), image);
            QVERIFY(io->page);
            child<QPushButton>(io->page, "pushButton")->click();
            QVERIFY(io->page->connected);
        } else {
            IoLink_Module *link = IoLink_Module::instance();
            link->setModule(&coupler);
            portSet.port = 1;
            link->registerFrame(&portSet);
            connect(&ioLinkAsks, &QTimer::timeout, [link] { link->sendCommand(IOLINK_GET_PORT, QByteArray(1, 1)); });
            ioLinkAsks.start(300);
        }

        SerialScale owners[2] = { SerialScale(alonePort.portName()), SerialScale(sharedPort.portName()) };
        Weigh_Form pages[2];
        int values[2] = { 0, 0 };
        int losses[2] = { 0, 0 };
        for (int i = 0; i < 2; ++i) {
            pages[i].attachModule(&owners[i]);
            pages[i].show();
            connect(weightField(pages[i]), &QLineEdit::textChanged, this, [&values, i] { ++values[i]; });
            linkButton(pages[i])->click();
        }
        QTimer user;
        connect(&user, &QTimer::timeout, this, [&] {
            for (int i = 0; i < 2; ++i)
                relinkIfLost(pages[i], [&losses, i] { ++losses[i]; });
        });
        user.start(20);
        QTest::qWait(5000);
        user.stop();
        ioLinkAsks.stop();
        qInfo() << "weights shown alone" << values[0] << "beside" << values[1] << "losses alone" << losses[0]
                << "beside" << losses[1];
        QVERIFY2(2 * values[1] >= values[0],
            qPrintable(QString("%1 weights beside the other page, %2 alone (%3 and %4 losses)")
                           .arg(values[1])
                           .arg(values[0])
                           .arg(losses[1])
                           .arg(losses[0])));
        if (ioPage)
            QVERIFY(io->page->connected);
        else
            QVERIFY(child<QTextEdit>(&portSet, "textEditInfo")->toPlainText().count(text("读取端口参数成功!")) >= 5);
    }

    // A serial scan while the coupler's IO-Link page awaits a reply (an IO-Link master may take
    // up to 2 s) that comes late or in an odd form. The coupler serves one request after the
    // other, so its answer to the scan comes only after the master's: the scan waits for what the
    // page still awaits, finds the coupler and takes only its own answers, and the master's
    // reply, when it is one, reaches the page.
    void scanBesideAnAwaitedReply_data()
    {
        QTest::addColumn<FakeMisbehaviour>("misbehaviour");
        // Bytes the master sends instead of its reply (none: its reply as the misbehaviour has it).
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("isReply");
        FakeMisbehaviour late;
        late.delayMs = 900;
        QTest::newRow("answered 900 ms late") << late << QByteArray() << true;
        late.delayMs = 1500;
        QTest::newRow("answered 1500 ms late") << late << QByteArray() << true;
        FakeMisbehaviour cut;
        cut.delayMs = 100;
        cut.splitAt = 5;
        cut.gapMs = 300;
        QTest::newRow("answer cut after its fifth byte, 300 ms apart") << cut << QByteArray() << true;
        IoLinkPortConfig config;
        config.port = 1;
        const QByteArray reply = PlugFrame::build(PlugFrame::typeIoLink, IOLINK_GET_PORT, config.encode());
        QTest::newRow("answer after noise, 500 ms late")
            << FakeMisbehaviour() << QByteArray::fromHex("003311") + reply + char(PlugFrame::split) << true;
        QByteArray broken = reply;
        broken[broken.size() - 1] = char(broken.at(broken.size() - 1) ^ 0x01);
        QTest::newRow("answer with a bad check sum, 500 ms late")
            << FakeMisbehaviour() << broken + char(PlugFrame::split) << false;
    }
    void scanBesideAnAwaitedReply()
    {
        QFETCH(FakeMisbehaviour, misbehaviour);
        QFETCH(QByteArray, answer);
        QFETCH(bool, isReply);
        PromptRecorder prompts;
        FakeModule fake(QStringLiteral("127.0.0.16"));
        fake.useExampleCoupler();
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        peer.setAnswersInOrder(true);
        peer.addDevice(std::make_shared<FakeSerialModule>(fake));
        auto master = std::make_shared<FakeIoLinkMaster>();
        peer.addDevice(master);

        module coupler("CPL", "FAM");
        coupler.connType = modulebase::CONNEST_COM;
        coupler.comstr = peer.portName();
        IoLinkPortSetFrame_Ctrl portSet;
        auto *log = child<QTextEdit>(&portSet, "textEditInfo");
        const QString line = text("读取端口参数成功!");
        IoLink_Module *link = IoLink_Module::instance();
        link->setModule(&coupler);
        portSet.port = 1;
        link->registerFrame(&portSet);
        link->sendCommand(IOLINK_GET_PORT, QByteArray(1, 1));
        QTRY_COMPARE_WITH_TIMEOUT(log->toPlainText().count(line), 1, 5000);

        // The next request is answered late, in the row's form; the scan starts as it goes out.
        master->setMisbehaviour(misbehaviour);
        if (!answer.isEmpty())
            peer.addReply(char(PlugFrame::requestPrefix)
                    + PlugFrame::build(PlugFrame::typeIoLink, IOLINK_GET_PORT, QByteArray(1, 1)),
                SerialPeer::late(answer, 500));
        QVERIFY(link->uart);
        QSignalSpy asked(link->uart, &SerialLink::requestSent);
        link->sendCommand(IOLINK_GET_PORT, QByteArray(1, 1));
        QVERIFY(asked.wait(5000));

        SCANDialog scan;
        QSignalSpy modules(&scan, &SCANDialog::Sendmodule);
        QSignalSpy prms(&scan, &SCANDialog::SendmodulePrm);
        QVERIFY(TestSupport::scanOverSerial(&scan, peer.portName()));
        QCOMPARE(modules.count(), 1);
        QCOMPARE(modules.at(0).at(0).toByteArray(), fake.infoReply());
        QCOMPARE(prms.count(), 1);
        QCOMPARE(prms.at(0).at(0).toByteArray(), fake.paramReply());
        if (isReply)
            QTRY_COMPARE_WITH_TIMEOUT(log->toPlainText().count(line), 2, 5000);
        // Nothing else comes of it.
        QTest::qWait(500);
        QCOMPARE(log->toPlainText().count(line), isReply ? 2 : 1);
        QCOMPARE(prompts.messages.size(), 0);
    }

    // A weighing or factory page linked while a scan or a download already has the port says at
    // once that its values are on hold, stays linked, and drops the note once the port is back
    // and its module answers.
    void linkedWhileLentSaysOnHold_data()
    {
        QTest::addColumn<bool>("factory");
        QTest::newRow("weighing page") << false;
        QTest::newRow("factory page") << true;
    }
    void linkedWhileLentSaysOnHold()
    {
        QFETCH(bool, factory);
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        auto device = std::make_shared<FakeWeighing>();
        peer.addDevice(device);
        SerialScale owner(peer.portName());
        QPushButton *button = nullptr;
        const std::unique_ptr<WeighLinkPage> page = TestSupport::scalePage(&owner, factory, &button);
        QLabel *problem = problemLabel(page.get());
        const QString said = text("串口%1正被扫描或下载使用，数值暂停更新").arg(peer.portName());
        {
            SerialLease lease(peer.portName());
            button->click();
            QTRY_COMPARE_WITH_TIMEOUT(problem->text(), said, 5000);
            QVERIFY(problem->isVisible());
            // Past the loss time: still on hold, not lost.
            QTest::qWait(1500);
            QCOMPARE(problem->text(), said);
            QVERIFY(problem->isVisible());
            QVERIFY(button->text() != text("重新连接"));
            QVERIFY(device->requests().isEmpty());
        }
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), text("连接成功"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!problem->isVisible(), 5000);
        QVERIFY(!device->requests().isEmpty());
    }

    // IO-Link replies the page is not waiting for (the master's own, or later than any wait) reach
    // the port panel however the reads cut them: each whole frame is shown once, in order.
    void unaskedFramesCutAnywhereAreShown_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<QList<int>>("cuts");
        QTest::newRow("in one read") << 0u << QList<int>();
        QTest::newRow("cut after its fifth byte, 150 ms apart") << 0u << QList<int> { 5 };
        for (unsigned seed = 1; seed <= 4; ++seed)
            QTest::newRow(qPrintable(QString("seed %1, cut anywhere").arg(seed))) << seed << QList<int>();
    }
    void unaskedFramesCutAnywhereAreShown()
    {
        QFETCH(unsigned, seed);
        QFETCH(QList<int>, cuts);
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        auto master = std::make_shared<FakeIoLinkMaster>();
        peer.addDevice(master);
        module coupler("CPL", "FAM");
        coupler.connType = modulebase::CONNEST_COM;
        coupler.comstr = peer.portName();
        IoLink_Module *link = IoLink_Module::instance();
        link->setModule(&coupler);
        IoLinkPortSetFrame_Ctrl portSet;
        portSet.port = 1;
        link->registerFrame(&portSet);
        auto *log = child<QTextEdit>(&portSet, "textEditInfo");
        const QString line = text("读取端口参数成功!");
        // The link is up and its one request answered: nothing of the page's awaits a reply.
        link->sendCommand(IOLINK_GET_PORT, QByteArray(1, 1));
        QTRY_COMPARE_WITH_TIMEOUT(log->toPlainText().count(line), 1, 5000);
        QStringList vendors;
        connect(child<QLineEdit>(&portSet, "lineEditVID"), &QLineEdit::textChanged, this,
            [&vendors](const QString &vendor) { vendors << vendor; });

        // Port set-ups of port 1, each with its own vendor ID, sent one after the other.
        std::minstd_rand random(seed);
        const int frames = seed == 0 ? 1 : 4;
        QByteArray wire;
        QStringList sent;
        for (int n = 0; n < frames; ++n) {
            IoLinkPortConfig config;
            config.port = 1;
            config.function = 1;
            config.vendorId = quint16(0x1100 + 0x11 * (n + 1) + seed);
            config.deviceId = 0x00ABCDEF;
            config.cycle = 10;
            config.inputLength = 2;
            config.outputLength = 1;
            wire += PlugFrame::build(PlugFrame::typeIoLink, IOLINK_GET_PORT, config.encode()) + char(PlugFrame::split);
            sent << QString::number(config.vendorId, 16).toUpper();
        }
        if (seed != 0) {
            const int pieces = 2 + int(random() % 6);
            while (cuts.size() < pieces - 1)
                cuts << 1 + int(random() % (wire.size() - 1));
            std::sort(cuts.begin(), cuts.end());
            cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        }
        SerialPeer::Reply reply;
        int from = 0;
        for (int cut : qAsConst(cuts)) {
            reply.parts << wire.mid(from, cut - from);
            from = cut;
        }
        reply.parts << wire.mid(from);
        reply.gapMs = 150;
        peer.send(reply);
        const bool allShown
            = QTest::qWaitFor([&] { return vendors.size() >= sent.size(); }, 150 * reply.parts.size() + 3000);
        // Nothing more comes of them.
        QTest::qWait(300);
        QVERIFY2(allShown && vendors == sent,
            qPrintable(QString("cut at %1: shown %2, sent %3")
                           .arg([&] {
                               QStringList at;
                               for (int cut : qAsConst(cuts))
                                   at << QString::number(cut);
                               return at.join(',');
                           }())
                           .arg(vendors.join(','))
                           .arg(sent.join(','))));
        QCOMPARE(log->toPlainText().count(line), 1 + frames);
    }
};

RIVUDO_TEST_MAIN(TestSerialFaults)
#include "tst_serialfaults.moc"
