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
#include "serialline.h"
#include "seriallink.h"
#include "serialpeer.h"
#include "serialportregistry.h"
#include "submodule.h"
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

using TestSupport::SerialScale;

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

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
    void cleanup()
    {
        IoLink_Module::deleteInstance();
        // A terminal of the next test may get the number of this one's: its line starts afresh.
        SerialPortRegistry::shutdown();
    }

    // The weighing and factory pages of one weighing module, linked. The adapter is unplugged
    // while the module reads nothing, so that the pages' requests are awaited and their next ones
    // wait behind them: every request of the line fails with the port, so both pages go down
    // within their loss time and say the port is gone; neither shows its last value as live.
    // Plugged in again, both link and show the module's values.
    void portLossEndsWaitingRequests()
    {
        SerialAdapter adapter;
        QVERIFY(adapter.isPlugged());
        auto scale = std::make_shared<FakeWeighing>();
        scale->setGross(0, 1000);
        adapter.addDevice(scale);
        SerialScale owner(adapter.portName());
        Weigh_Form weigh;
        weigh.attachModule(&owner);
        weigh.show();
        QPushButton *factoryButton = nullptr;
        const std::unique_ptr<WeighLinkPage> factory = TestSupport::scalePage(&owner, true, &factoryButton);
        linkButton(weigh)->click();
        factoryButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(weightField(weigh)->text(), QString("100.0"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(factoryButton->text(), text("连接成功"), 10000);

        adapter.peer()->setReadingPaused(true);
        QTRY_VERIFY_WITH_TIMEOUT(
            weigh.uart && weigh.uart->isWaiting() && factory->uart && factory->uart->isWaiting(), 5000);
        QTest::qWait(150);
        adapter.unplug();
        const QString gone = text("串口%1不存在：").arg(adapter.portName());
        QTRY_COMPARE_WITH_TIMEOUT(linkButton(weigh)->text(), text("重新连接"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(factoryButton->text(), text("重新连接"), 5000);
        for (QWidget *page : { static_cast<QWidget *>(&weigh), static_cast<QWidget *>(factory.get()) }) {
            QVERIFY2(problemLabel(page)->text().startsWith(gone), qPrintable(problemLabel(page)->text()));
            QVERIFY(problemLabel(page)->isVisible());
        }

        QVERIFY(adapter.plugIn());
        scale->setGross(0, 2000);
        relinkIfLost(weigh);
        factoryButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(weightField(weigh)->text(), QString("200.0"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(factoryButton->text(), text("连接成功"), 10000);
        for (QWidget *page : { static_cast<QWidget *>(&weigh), static_cast<QWidget *>(factory.get()) })
            QVERIFY(!problemLabel(page)->isVisible());
        QCOMPARE(linkButton(weigh)->text(), text("连接成功"));
    }

    // The coupler holds two weighing modules, which it cannot address apart: the page of the one
    // links, the page of the other is refused with a word naming the first and the reason, and
    // the first goes on undisturbed, a command of its page answered meanwhile. Once the first
    // lets go (its link switched off, its page closed, or the factory page put away), the word
    // goes from the other page without a click, and one click links it.
    void secondModuleOfAKindIsRefused_data()
    {
        QTest::addColumn<bool>("firstFactory");
        QTest::addColumn<bool>("secondFactory");
        QTest::addColumn<QString>("letGo");
        QTest::addColumn<bool>("english");
        QTest::newRow("weighing beside weighing, unlinked") << false << false << "unlinked" << false;
        QTest::newRow("weighing beside weighing, page closed") << false << false << "closed" << false;
        QTest::newRow("factory beside weighing, unlinked") << false << true << "unlinked" << false;
        QTest::newRow("weighing beside factory, page closed, in English") << true << false << "closed" << true;
        QTest::newRow("factory beside factory, page put away") << true << true << "hidden" << false;
    }
    void secondModuleOfAKindIsRefused()
    {
        QFETCH(bool, firstFactory);
        QFETCH(bool, secondFactory);
        QFETCH(QString, letGo);
        QFETCH(bool, english);
        TestSupport::Language language(english ? QStringLiteral(":/res/language/en_US.qm") : QString());
        // "连接成功" is one of the few texts of these pages with an English translation.
        const QString linked = english ? QStringLiteral("Run") : text("连接成功");
        PromptRecorder prompts;
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        auto scale = std::make_shared<FakeWeighing>();
        scale->setGross(0, 1000);
        peer.addDevice(scale);
        module coupler("CPL", "FAM");
        coupler.connType = modulebase::CONNEST_COM;
        coupler.comstr = peer.portName();
        submodule *modules[2] = { coupler.addSubmodule("RV-WT2", "RVW", 1), coupler.addSubmodule("RV-WT2", "RVW", 2) };
        QPushButton *buttons[2] = {};
        std::unique_ptr<WeighLinkPage> pages[2] = { TestSupport::scalePage(modules[0], firstFactory, &buttons[0]),
            TestSupport::scalePage(modules[1], secondFactory, &buttons[1]) };
        buttons[0]->click();
        QTRY_COMPARE_WITH_TIMEOUT(buttons[0]->text(), linked, 5000);

        buttons[1]->click();
        const QString refused
            = (english ? QStringLiteral("%1 is using serial port %2: the coupler cannot tell two "
                                        "sub-modules of one kind apart; disconnect the pages of %1 first")
                       : text("%1正在使用串口%2：耦合器无法区分同一类的两个子模块，请先断开%1的页面"))
                  .arg(modules[0]->treeName(), peer.portName());
        QCOMPARE(modules[0]->treeName(), QString("RV-WT2_1"));
        QCOMPARE(problemLabel(pages[1].get())->text(), refused);
        QVERIFY(problemLabel(pages[1].get())->isVisible());
        QVERIFY(buttons[1]->text() != linked);
        QVERIFY(pages[1]->timerId < 0);
        QCOMPARE(prompts.messages.size(), 0);

        // The first page is not disturbed: its link stays, and a command of it is answered.
        const int asked = scale->requests().size();
        QTRY_VERIFY_WITH_TIMEOUT(scale->requests().size() > asked + 3, 5000);
        QCOMPARE(buttons[0]->text(), linked);
        if (!firstFactory) {
            auto *weigh = static_cast<Weigh_Form *>(pages[0].get());
            child<QPushButton>(weigh->channelMap.value(0), "pushButton_set_tare")->click();
            QTRY_COMPARE_WITH_TIMEOUT(child<QTextEdit>(weigh->channelMap.value(0), "textBrowser")->toPlainText(),
                text("去皮/清皮成功"), 5000);
        }

        if (letGo == "closed")
            pages[0].reset();
        else if (letGo == "hidden")
            pages[0]->hide();
        else
            buttons[0]->click();
        // No longer true, the word goes by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!problemLabel(pages[1].get())->isVisible(), 5000);
        QCOMPARE(problemLabel(pages[1].get())->text(), QString());
        QVERIFY(buttons[1]->text() != linked);
        QVERIFY(pages[1]->timerId < 0);
        buttons[1]->click();
        QTRY_COMPARE_WITH_TIMEOUT(buttons[1]->text(), linked, 5000);
        QVERIFY(!problemLabel(pages[1].get())->isVisible());
        QCOMPARE(prompts.messages.size(), 0);
    }

    // A weighing page switched off while its poll is awaited, and the page of another weighing
    // module linked at once: the answer to the switched-off page's poll reaches nobody, and the
    // other page shows only answers to its own polls. The module's weights rise with each answer,
    // so a weight says which poll it answered.
    void switchedOffPageLeavesNoWeight_data()
    {
        QTest::addColumn<int>("lateMs");
        QTest::newRow("module answers at once") << 0;
        QTest::newRow("module answers 80 ms late") << 80;
        QTest::newRow("module answers 400 ms late") << 400;
    }
    void switchedOffPageLeavesNoWeight()
    {
        QFETCH(int, lateMs);
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        auto scale = std::make_shared<FakeWeighing>();
        scale->setGross(0, 1000);
        scale->setRising(true);
        FakeMisbehaviour late;
        late.delayMs = lateMs;
        scale->setMisbehaviour(late);
        peer.addDevice(scale);
        module coupler("CPL", "FAM");
        coupler.connType = modulebase::CONNEST_COM;
        coupler.comstr = peer.portName();
        submodule *modules[2] = { coupler.addSubmodule("RV-WT2", "RVW", 1), coupler.addSubmodule("RV-WT2", "RVW", 2) };
        Weigh_Form pages[2];
        QList<double> shown[2];
        for (int i = 0; i < 2; ++i) {
            pages[i].attachModule(modules[i]);
            pages[i].show();
            connect(weightField(pages[i]), &QLineEdit::textChanged, this,
                [&shown, i](const QString &weight) { shown[i] << weight.toDouble(); });
        }
        // The polls of the first page, from the one written at the click on.
        auto *firstLink = pages[0].findChild<SerialLink *>();
        QVERIFY(firstLink);
        QSignalSpy firstPolls(firstLink, &SerialLink::requestSent);
        linkButton(pages[0])->click();
        QTRY_VERIFY_WITH_TIMEOUT(shown[0].size() >= 3, 10000);

        // The first page's poll goes out unanswered for now; the page is switched off and the
        // other one linked.
        peer.setReadingPaused(true);
        QTRY_VERIFY_WITH_TIMEOUT(pages[0].uart && pages[0].uart->isWaiting(), 5000);
        const int firstAsked = firstPolls.count();
        linkButton(pages[0])->click();
        QCOMPARE(linkButton(pages[0])->text(), text("重新连接"));
        linkButton(pages[1])->click();
        peer.setReadingPaused(false);
        QTRY_VERIFY_WITH_TIMEOUT(shown[1].size() >= 10, 10000);
        // The module answers in order: its first answers were the switched-off page's.
        const QList<qint32> weighed = scale->weighed();
        QVERIFY(weighed.size() > firstAsked);
        const double orphan = weighed.at(firstAsked - 1) / 10.0;
        for (double weight : qAsConst(shown[1]))
            QVERIFY2(weight > orphan,
                qPrintable(QString("the other page showed %1, the answer to the switched-off page's poll %3 was %2")
                               .arg(weight, 0, 'f', 1)
                               .arg(orphan, 0, 'f', 1)
                               .arg(firstAsked)));
        // And never an older weight after a newer one.
        for (int k = 1; k < shown[1].size(); ++k)
            QVERIFY2(shown[1].at(k) >= shown[1].at(k - 1), qPrintable(QString::number(k)));
        QCOMPARE(linkButton(pages[1])->text(), text("连接成功"));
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
        std::shared_ptr<FakeWeighing> scales[2];
        for (auto &scale : scales) {
            scale = std::make_shared<FakeWeighing>();
            scale->setRising(true);
            FakeMisbehaviour late;
            late.delayMs = lateMs;
            scale->setMisbehaviour(late);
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
        TestSupport::ScaleOnPeer scale(factory);
        QVERIFY(scale.peer.isOpen());
        QLabel *problem = problemLabel(scale.page.get());
        const QString said = text("串口%1正被扫描或下载使用，数值暂停更新").arg(scale.peer.portName());
        {
            SerialLease lease(scale.peer.portName());
            scale.button->click();
            QTRY_COMPARE_WITH_TIMEOUT(problem->text(), said, 5000);
            QVERIFY(problem->isVisible());
            // Past the loss time: still on hold, not lost.
            QTest::qWait(1500);
            QCOMPARE(problem->text(), said);
            QVERIFY(problem->isVisible());
            QVERIFY(scale.button->text() != text("重新连接"));
            QVERIFY(scale.device->requests().isEmpty());
        }
        QTRY_COMPARE_WITH_TIMEOUT(scale.button->text(), text("连接成功"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!problem->isVisible(), 5000);
        QVERIFY(!scale.device->requests().isEmpty());
    }

    // IO-Link replies the page is not waiting for (the master's own, or later than any wait) reach
    // the port panel however the reads cut them: each whole frame is shown once, in order. Each
    // piece is sent once the line has read the one before: the reads are cut where the row says,
    // however slow the machine.
    void unaskedFramesCutAnywhereAreShown_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<QList<int>>("cuts");
        QTest::newRow("in one read") << 0u << QList<int>();
        QTest::newRow("cut after its fifth byte") << 0u << QList<int> { 5 };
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
        QList<QByteArray> pieces;
        int from = 0;
        for (int cut : qAsConst(cuts)) {
            pieces << wire.mid(from, cut - from);
            from = cut;
        }
        pieces << wire.mid(from);
        QVERIFY(TestSupport::sendInReads(peer, pieces));
        const bool allShown = QTest::qWaitFor([&] { return vendors.size() >= sent.size(); }, 3000);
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
