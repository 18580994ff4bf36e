#include "devicerequest.h"
#include "fakeiolinkmaster.h"
#include "fakeiomonitor.h"
#include "fakemodule.h"
#include "fakeweighing.h"
#include "formio.h"
#include "iolink_module.h"
#include "iomonitorcodec.h"
#include "iopoint.h"
#include "module.h"
#include "plugframe.h"
#include "promptrecorder.h"
#include "serialline.h"
#include "seriallink.h"
#include "serialpeer.h"
#include "serialportregistry.h"
#include "tempappdir.h"
#include "testsupport.h"
#include "uartthread.h"
#include "weigh_form.h"
#include "weighingconfig.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWidget>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

using TestSupport::SerialScale;
const QByteArray plainPoll = QByteArray::fromHex("a500005a");
const QByteArray streamOn("\x44\x00\x01", 3);
const QByteArray streamOff("\x44\x00\x00", 3);

// What the page and the coupler's line hold, counted: the line's requests and users, the
// lease's channel, the objects of the page, the line and the registry, the windows, the
// workers and the process's threads.
struct Holdings
{
    int requests = 0;
    int users = 0;
    bool lent = false;
    bool channel = false;
    int pageObjects = 0;
    int lineObjects = 0;
    int registryObjects = 0;
    int windows = 0;
    int workers = 0;
    int threads = 0;
    QString toString() const
    {
        return QString("requests %1, users %2, lent %3, channel %4, page objects %5, line objects %6, registry "
                       "objects %7, windows %8, workers %9, threads %10")
            .arg(requests)
            .arg(users)
            .arg(lent)
            .arg(channel)
            .arg(pageObjects)
            .arg(lineObjects)
            .arg(registryObjects)
            .arg(windows)
            .arg(workers)
            .arg(threads);
    }
};
int threadCount()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return 0;
}
Holdings holdings(const QString &port, QObject *page)
{
    SerialLine *line = SerialPortRegistry::instance().line(port);
    Holdings h;
    h.requests = line->requests().size();
    h.users = line->userCount();
    h.lent = line->isLentOut();
    h.channel = SerialPortRegistry::instance().borrowChannel(port) != nullptr;
    h.pageObjects = page->findChildren<QObject *>().size();
    h.lineObjects = line->findChildren<QObject *>().size();
    h.registryObjects = SerialPortRegistry::instance().findChildren<QObject *>().size();
    h.windows = QApplication::topLevelWidgets().size();
    h.workers = DeviceRequest::runningCount();
    h.threads = threadCount();
    return h;
}
}

// The page's monitor against the fake module's I/O monitor: three inputs (%IB0, %IW1) and a
// UINT output, over UDP on loopback and over a pty.
class TestIoMonitor : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempAppDir> dir;
    std::unique_ptr<module> mod;
    QPointer<FormIO> page;
    std::shared_ptr<FakeIoImage> image;

    QTreeWidget *tree() { return TestSupport::child<QTreeWidget>(page, "treeWidget"); }
    // The control of a cell exists while the cell is edited: the cell becomes current and is edited.
    QWidget *editor(int row, int column)
    {
        QTreeWidgetItem *item = tree()->topLevelItem(row);
        tree()->setCurrentItem(item, column);
        if (!tree()->itemWidget(item, column))
            tree()->editItem(item, column);
        return tree()->itemWidget(item, column);
    }
    QComboBox *combo(int row, int column) { return qobject_cast<QComboBox *>(editor(row, column)); }
    QSpinBox *spin(int row) { return qobject_cast<QSpinBox *>(editor(row, 4)); }
    QString shown(int row) { return tree()->topLevelItem(row)->text(3); }
    QPushButton *button(const char *name) { return TestSupport::child<QPushButton>(page, name); }
    QString state() { return TestSupport::child<QLabel>(page, "label_state")->text(); }

    // The page's module reached over the serial line or the network, with the image served
    // there; a silent module takes the polls and never answers.
    void serveImage(
        bool serial, bool silent, FakeModule &fake, SerialPeer &peer, std::shared_ptr<FakeIoMonitor> &service)
    {
        if (serial) {
            QVERIFY(peer.isOpen());
            makeModule(modulebase::CONNEST_COM, peer.portName());
            if (!silent)
                peer.addDevice(std::make_shared<FakeIoMonitorSerial>(image));
            return;
        }
        QVERIFY(fake.start());
        makeModule(modulebase::CONNEST_NET, fake.address());
        service = std::make_shared<FakeIoMonitor>(image);
        if (silent) {
            FakeMisbehaviour m;
            m.silent = true;
            service->setMisbehaviour(m);
        }
        QVERIFY(fake.addService(service));
    }

    void makeModule(modulebase::CONNEST_TYPE type, const QString &where)
    {
        mod.reset(new module("IO-1", "IOT"));
        mod->inlen = "3";
        mod->outlen = "2";
        mod->buildIoPoints();
        if (type == modulebase::CONNEST_NET)
            mod->setIP(where);
        else
            mod->comstr = where;
        mod->connType = type;
        page = qobject_cast<FormIO *>(mod->pageList.value(0));
        QVERIFY(page);
        page->updatePage();
        combo(1, 1)->setCurrentIndex(1); // %IW1
        combo(2, 1)->setCurrentIndex(1); // %QW0
        image = std::make_shared<FakeIoImage>(3, 2);
        image->setInputs(QByteArray::fromHex("112233"));
    }

private slots:
    void init()
    {
        dir.reset(new TempAppDir(false));
        QVERIFY(dir->write("/ModuleParameter/IOT/ModuleParameter.xml", TestSupport::ioModuleDescription));
    }
    void cleanup()
    {
        mod.reset();
        dir.reset();
    }

    void udpMonitorsWritesAndStops()
    {
        FakeModule fake(QStringLiteral("127.0.0.61"));
        QVERIFY(fake.start());
        makeModule(modulebase::CONNEST_NET, fake.address());
        auto service = std::make_shared<FakeIoMonitor>(image);
        QVERIFY(fake.addService(service));

        QSignalSpy samples(page.data(), &FormIO::updataiovalue);
        button("pushButton")->click();
        QVERIFY(page->connected);
        QCOMPARE(state(), QStringLiteral("连接成功"));
        QVERIFY(button("pushButton_write")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(fake.commands().contains(streamOn), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(shown(1), QStringLiteral("13090"), 5000);
        QCOMPARE(shown(0), QStringLiteral("17"));
        QVERIFY(!service->received().isEmpty());
        QCOMPARE(service->received().first(), plainPoll);
        QVERIFY(samples.count() >= 1);

        // Swap on %IW1 reads the same bytes the other way round.
        combo(1, 5)->setCurrentIndex(1);
        QTRY_COMPARE_WITH_TIMEOUT(shown(1), QStringLiteral("8755"), 5000);

        // A data byte 0x5A does not end the reply.
        image->setInputs(QByteArray::fromHex("5a5a33"));
        combo(1, 5)->setCurrentIndex(0);
        QTRY_COMPARE_WITH_TIMEOUT(shown(1), QString::number(0x335a), 5000);
        QCOMPARE(shown(0), QString::number(0x5a));

        // Retranslating keeps the open link's texts.
        page->retranslate(0);
        QCOMPARE(state(), QStringLiteral("连接成功"));
        QCOMPARE(button("pushButton")->text(), QStringLiteral("停止"));

        // A write rides on exactly three polls.
        spin(2)->setValue(0x1234);
        service->clearReceived();
        button("pushButton_write")->click();
        QTRY_VERIFY_WITH_TIMEOUT(service->received().size() >= 5, 5000);
        int writes = 0;
        for (const QByteArray &d : service->received()) {
            if (d != plainPoll) {
                QCOMPARE(d,
                    QByteArray::fromHex("a50002"
                                        "3412"
                                        "5a"));
                ++writes;
            }
        }
        QCOMPARE(writes, 3);
        QCOMPARE(image->outputs(), QByteArray::fromHex("3412"));

        button("pushButton")->click();
        QVERIFY(!page->connected);
        QCOMPARE(state(), QStringLiteral("连接断开"));
        QTRY_VERIFY_WITH_TIMEOUT(fake.commands().contains(streamOff), 5000);
        QVERIFY(!button("pushButton_write")->isEnabled());
    }

    void oddDatagrams_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("two replies in one datagram") << 0;
        QTest::newRow("reply split over two datagrams") << 1;
        QTest::newRow("replies back to back") << 2;
    }
    void oddDatagrams()
    {
        QFETCH(int, kind);
        FakeModule fake(QStringLiteral("127.0.0.62"));
        QVERIFY(fake.start());
        makeModule(modulebase::CONNEST_NET, fake.address());
        auto service = std::make_shared<FakeIoMonitor>(image);
        QVERIFY(fake.addService(service));
        FakeMisbehaviour m;
        if (kind == 0) {
            // An older reply followed by the current one: the current values win.
            image->setReplyFilter([](const QByteArray &reply) {
                QByteArray old = reply;
                old[3] = char(0x01);
                return old + reply;
            });
        } else if (kind == 1) {
            m.splitAt = 4;
            m.gapMs = 30;
        } else {
            m.backToBack = true;
            m.delayMs = 250; // answers pile up and leave together
        }
        service->setMisbehaviour(m);
        button("pushButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(shown(1), QStringLiteral("13090"), 5000);
        QCOMPARE(shown(0), QStringLiteral("17"));
        image->setInputs(QByteArray::fromHex("445566"));
        QTRY_COMPARE_WITH_TIMEOUT(shown(1), QString::number(0x6655), 5000);
        QCOMPARE(shown(0), QString::number(0x44));
        QVERIFY(page->connected);
    }

    void silenceCloses()
    {
        FakeModule fake(QStringLiteral("127.0.0.63"));
        QVERIFY(fake.start());
        makeModule(modulebase::CONNEST_NET, fake.address());
        auto service = std::make_shared<FakeIoMonitor>(image);
        FakeMisbehaviour m;
        m.silent = true;
        service->setMisbehaviour(m);
        QVERIFY(fake.addService(service));
        button("pushButton")->click();
        // A write pressed now is dropped with the link, not sent on the next one.
        button("pushButton_write")->click();
        QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("连接断开"), 10000);
        QVERIFY(!button("pushButton")->isChecked());
        QVERIFY(!page->connected);
        QVERIFY(!page->writePending);
        // The fake records datagrams in its own thread: the last polls may still be on their way.
        QTRY_VERIFY_WITH_TIMEOUT(service->received().size() >= 10, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(fake.commands().contains(streamOff), 5000);
    }

    // Replies over the serial line that fail their check hold no value: the page says so in
    // place of "连接成功", shows none of their bytes, keeps polling, and is live again with the
    // first reply that passes. One reply damaged on the way, or a longer image whose end byte
    // lies where the listed image's reply ends (cut there, its check fails).
    void damagedRepliesAreSaid_data()
    {
        QTest::addColumn<bool>("longer");
        QTest::newRow("every reply's check wrong") << false;
        QTest::newRow("longer image with an end byte where the listed one ends") << true;
    }
    void damagedRepliesAreSaid()
    {
        QFETCH(bool, longer);
        FakeModule fake(QStringLiteral("127.0.0.67"));
        SerialPeer peer;
        std::shared_ptr<FakeIoMonitor> service;
        serveImage(true, false, fake, peer, service);
        if (QTest::currentTestFailed())
            return;
        auto *problem = TestSupport::child<QLabel>(page, "label_problem");
        QStringList seen;
        QObject recording;
        connect(page.data(), &FormIO::updataiovalue, &recording, [&] { seen << shown(0) + "/" + shown(1); });
        button("pushButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(shown(1), QStringLiteral("13090"), 5000);
        QCOMPARE(state(), QStringLiteral("连接成功"));
        const int samples = seen.size();

        if (longer) {
            image->setSizes(8, 2);
            image->setInputs(QByteArray::fromHex("44556677889900") + char(0x5A));
        } else {
            image->setReplyFilter([](const QByteArray &reply) {
                QByteArray damaged = reply;
                damaged[damaged.size() - 2] = char(damaged.at(damaged.size() - 2) ^ 0x01);
                return damaged;
            });
        }
        QTRY_COMPARE_WITH_TIMEOUT(state(), QString::fromUtf8("应答有误"), 5000);
        QCOMPARE(problem->text(), QString::fromUtf8("模块的应答校验错误，数值未更新"));
        QVERIFY(problem->isVisibleTo(page));
        const int polled = image->pollCount();
        QTRY_VERIFY_WITH_TIMEOUT(image->pollCount() > polled + 12, 10000);
        QVERIFY(page->connected);
        QCOMPARE(state(), QString::fromUtf8("应答有误"));
        for (int i = samples; i < seen.size(); ++i)
            QCOMPARE(seen.at(i), QStringLiteral("17/13090"));

        if (longer) {
            image->setSizes(3, 2);
            image->setInputs(QByteArray::fromHex("445566"));
        } else {
            image->setReplyFilter(nullptr);
            image->setInputs(QByteArray::fromHex("445566"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(shown(1), QString::number(0x6655), 5000);
        QCOMPARE(state(), QStringLiteral("连接成功"));
        QVERIFY(!problem->isVisibleTo(page));
    }

    // The coupler restarted with other sub-modules than the page lists (more: a longer image;
    // fewer: a shorter one). The page says so with both sizes in place of "连接成功", shows no
    // value of that image (not even of its first bytes) and writes no output into it, and keeps
    // polling through more polls than it may miss. Restarted with the listed sub-modules, it is
    // live again.
    void imageOfAnotherSizeIsSaid_data()
    {
        QTest::addColumn<bool>("serial");
        QTest::addColumn<QByteArray>("inputs");
        QTest::addColumn<int>("outputs");
        for (const bool serial : { false, true }) {
            const char *link = serial ? "serial" : "udp";
            QTest::addRow("%s, more sub-modules: longer image", link)
                << serial << QByteArray::fromHex("445566778899") << 4;
            QTest::addRow("%s, fewer sub-modules: shorter image", link) << serial << QByteArray::fromHex("4455") << 1;
            QTest::addRow("%s, no sub-module: empty image", link) << serial << QByteArray() << 0;
        }
        // Its sixth byte, 0x5A, lies where the listed image's reply ends.
        QTest::newRow("udp, longer image with an end byte where the listed one ends")
            << false << QByteArray::fromHex("44556677885a") << 4;
    }
    void imageOfAnotherSizeIsSaid()
    {
        QFETCH(bool, serial);
        QFETCH(QByteArray, inputs);
        QFETCH(int, outputs);
        FakeModule fake(QStringLiteral("127.0.0.66"));
        SerialPeer peer;
        std::shared_ptr<FakeIoMonitor> service;
        serveImage(serial, false, fake, peer, service);
        if (QTest::currentTestFailed())
            return;
        auto *problem = TestSupport::child<QLabel>(page, "label_problem");
        // What the table shows at each sample, while this test runs.
        QStringList seen;
        QObject recording;
        connect(page.data(), &FormIO::updataiovalue, &recording, [&] { seen << shown(0) + "/" + shown(1); });
        button("pushButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(shown(1), QStringLiteral("13090"), 5000);
        QCOMPARE(state(), QStringLiteral("连接成功"));
        const QString before = QStringLiteral("17/13090");

        image->setSizes(inputs.size(), outputs);
        image->setInputs(inputs);
        const QString said
            = QString::fromUtf8("过程映像与模块列表不符：应为5字节，收到%1字节").arg(inputs.size() + outputs);
        QTRY_COMPARE_WITH_TIMEOUT(problem->text(), said, 5000);
        QVERIFY(problem->isVisibleTo(page));
        QCOMPARE(state(), QString::fromUtf8("映像不符"));
        QVERIFY(!button("pushButton_write")->isEnabled());
        // More polls than the link may miss: it keeps polling and keeps saying it.
        const int polled = image->pollCount();
        QTRY_VERIFY_WITH_TIMEOUT(image->pollCount() > polled + 12, 10000);
        QVERIFY(page->connected);
        QVERIFY(button("pushButton")->isChecked());
        QCOMPARE(state(), QString::fromUtf8("映像不符"));
        QCOMPARE(problem->text(), said);
        QCOMPARE(shown(0) + "/" + shown(1), before);
        for (const QString &sample : qAsConst(seen))
            QCOMPARE(sample, before);
        {
            TestSupport::Language english(QStringLiteral(":/res/language/en_US.qm"));
            page->retranslate(1);
            QCOMPARE(state(), QStringLiteral("Image mismatch"));
            QCOMPARE(problem->text(),
                QStringLiteral("The process image does not match the module list: 5 bytes expected, %1 bytes received")
                    .arg(inputs.size() + outputs));
        }
        page->retranslate(0);
        QCOMPARE(state(), QString::fromUtf8("映像不符"));
        QCOMPARE(problem->text(), said);

        image->setSizes(3, 2);
        image->setInputs(QByteArray::fromHex("445566"));
        QTRY_COMPARE_WITH_TIMEOUT(shown(1), QString::number(0x6655), 5000);
        QCOMPARE(shown(0), QString::number(0x44));
        QCOMPARE(state(), QStringLiteral("连接成功"));
        QVERIFY(!problem->isVisibleTo(page));
        QVERIFY(button("pushButton_write")->isEnabled());
        QVERIFY(page->connected);
    }

    // Ten polls in a row without a byte back close the link, right after the tenth: about
    // 1.8 s after opening when the module never answers.
    void givesUpAfterTenPolls_data()
    {
        QTest::addColumn<bool>("serial");
        QTest::newRow("udp") << false;
        QTest::newRow("serial") << true;
    }
    void givesUpAfterTenPolls()
    {
        QFETCH(bool, serial);
        FakeModule fake(QStringLiteral("127.0.0.67"));
        SerialPeer peer;
        std::shared_ptr<FakeIoMonitor> service;
        serveImage(serial, true, fake, peer, service);
        if (QTest::currentTestFailed())
            return;
        const auto polls = [&] {
            return serial ? peer.received().count(QByteArray::fromHex("44a500005afebd")) : service->received().size();
        };
        TestSupport::LoopTicks ticks(200);
        button("pushButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("连接断开"), 20000);
        QVERIFY(!button("pushButton")->isChecked());
        // Nine periods after the opening poll, counted in the loop's own periods: a loaded machine
        // delays both alike. On the serial line a poll does not wait for the one before to be
        // answered.
        QVERIFY2(ticks.count() >= 8 && ticks.count() <= 11, QByteArray::number(ticks.count()));
        // The page says why, naming the module's port or address.
        QCOMPARE(TestSupport::child<QLabel>(page, "label_problem")->text(),
            serial ? QString::fromUtf8("串口%1上的模块无应答").arg(peer.portName())
                   : QString::fromUtf8("模块%1无应答").arg(fake.address()));
        if (!serial)
            QTRY_VERIFY_WITH_TIMEOUT(fake.commands().contains(streamOff), 5000);
        // The link stopped with the tenth poll: the count cannot grow past it.
        QTRY_COMPARE_WITH_TIMEOUT(polls(), 10, 5000);
    }

    // Any bytes back are an answer, whether or not they make a reply.
    void anyBytesKeepTheLink_data()
    {
        QTest::addColumn<bool>("serial");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("udp, one byte") << false << QByteArray::fromHex("00");
        QTest::newRow("udp, a reply's head") << false << QByteArray::fromHex("a50005");
        QTest::newRow("serial, one byte") << true << QByteArray::fromHex("00");
        QTest::newRow("serial, a reply's head") << true << QByteArray::fromHex("a50005");
    }
    void anyBytesKeepTheLink()
    {
        QFETCH(bool, serial);
        QFETCH(QByteArray, answer);
        FakeModule fake(QStringLiteral("127.0.0.68"));
        SerialPeer peer;
        std::shared_ptr<FakeIoMonitor> service;
        serveImage(serial, false, fake, peer, service);
        if (QTest::currentTestFailed())
            return;
        image->setReplyFilter([answer](const QByteArray &) { return answer; });
        button("pushButton")->click();
        // Well past the eleventh poll.
        QTRY_VERIFY_WITH_TIMEOUT(image->pollCount() >= 16, 10000);
        QVERIFY(page->connected);
        QCOMPARE(state(), QStringLiteral("连接成功"));
        button("pushButton")->click();
        QVERIFY(!page->connected);
    }

    // Opened and closed at once on a module that greets the first link late: the switches still
    // reach it in the order asked, so it is not left streaming.
    void quickOpenAndCloseKeepsTheSwitchOrder()
    {
        FakeModule fake(QStringLiteral("127.0.0.69"));
        fake.setGreetingDelays({ 400, 0 });
        QVERIFY(fake.start());
        makeModule(modulebase::CONNEST_NET, fake.address());
        button("pushButton")->click();
        QVERIFY(page->connected);
        // The switch-on link is in, its greeting still to come.
        QTRY_COMPARE_WITH_TIMEOUT(fake.connectionCount(FakeModule::CommandPort), 1, 5000);
        button("pushButton")->click();
        QVERIFY(!page->connected);
        QTRY_COMPARE_WITH_TIMEOUT(fake.commands().size(), 2, 10000);
        QCOMPARE(fake.commands(), (QList<QByteArray> { streamOn, streamOff }));
        QCOMPARE(fake.received(FakeModule::CommandPort), streamOn + streamOff);
    }

    void moduleDeletedWhileMonitoring()
    {
        FakeModule fake(QStringLiteral("127.0.0.64"));
        QVERIFY(fake.start());
        makeModule(modulebase::CONNEST_NET, fake.address());
        auto service = std::make_shared<FakeIoMonitor>(image);
        QVERIFY(fake.addService(service));
        button("pushButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(shown(1), QStringLiteral("13090"), 5000);
        mod.reset();
        QVERIFY(page.isNull());
        // The link went with the page: monitoring is switched off on the module.
        QTRY_VERIFY_WITH_TIMEOUT(fake.commands().contains(streamOff), 5000);
    }

    void changingInputsReachTheTable()
    {
        FakeModule fake(QStringLiteral("127.0.0.65"));
        QVERIFY(fake.start());
        makeModule(modulebase::CONNEST_NET, fake.address());
        image->setInputChanger([](QByteArray &in) { in[0] = char(in[0] + 1); }, 50);
        auto service = std::make_shared<FakeIoMonitor>(image);
        QVERIFY(fake.addService(service));
        button("pushButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(shown(0).toInt() > 20, 5000);
    }

    void serialMonitor()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        makeModule(modulebase::CONNEST_COM, peer.portName());
        peer.addDevice(std::make_shared<FakeIoMonitorSerial>(image));
        // A part reply left on the line before the link opens does not spoil the first one.
        peer.send(QByteArray::fromHex("a5000511"));
        QVERIFY(peer.waitForPortInput());

        button("pushButton")->click();
        QVERIFY(page->connected);
        QCOMPARE(state(), QStringLiteral("连接成功"));
        QTRY_COMPARE_WITH_TIMEOUT(shown(1), QStringLiteral("13090"), 5000);
        QCOMPARE(shown(0), QStringLiteral("17"));
        QVERIFY(peer.received().startsWith(QByteArray::fromHex("44a500005afebd")));

        image->setInputs(QByteArray::fromHex("5a5a33"));
        QTRY_COMPARE_WITH_TIMEOUT(shown(1), QString::number(0x335a), 5000);

        // A reply with a wrong check changes nothing, but it is an answer: the link stays.
        image->setReplyFilter([](const QByteArray &reply) {
            QByteArray bad = reply;
            bad[bad.size() - 2] = char(bad.at(bad.size() - 2) ^ 1);
            return bad;
        });
        image->setInputs(QByteArray::fromHex("010203"));
        const int before = peer.received().size();
        QTRY_VERIFY_WITH_TIMEOUT(peer.received().size() > before + 14 * 7, 8000);
        QVERIFY(page->connected);
        QCOMPARE(shown(1), QString::number(0x335a));

        spin(2)->setValue(0x0102);
        image->setReplyFilter(nullptr);
        button("pushButton_write")->click();
        QTRY_COMPARE_WITH_TIMEOUT(image->outputs(), QByteArray::fromHex("0201"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(shown(1), QString::number(0x0302), 5000);

        button("pushButton")->click();
        QCOMPARE(state(), QStringLiteral("连接断开"));
    }

    // While a scan or a download has the port the page stays linked, through more polls than it
    // may miss, and says its values are on hold; once the port is back the module's answer takes
    // the note away and its values move again.
    void leaseIsSaid_data()
    {
        QTest::addColumn<bool>("lentAtOpen");
        QTest::newRow("lent while monitoring") << false;
        QTest::newRow("lent as the link opens") << true;
    }
    void leaseIsSaid()
    {
        QFETCH(bool, lentAtOpen);
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        makeModule(modulebase::CONNEST_COM, peer.portName());
        peer.addDevice(std::make_shared<FakeIoMonitorSerial>(image));
        auto *problem = TestSupport::child<QLabel>(page, "label_problem");
        const QString said = QString::fromUtf8("串口%1正被扫描或下载使用，数值暂停更新").arg(peer.portName());
        const QString moved = QString::number(0x0302);
        QSignalSpy samples(page.data(), &FormIO::updataiovalue);
        {
            std::unique_ptr<SerialLease> lease;
            if (lentAtOpen)
                lease = std::make_unique<SerialLease>(peer.portName());
            button("pushButton")->click();
            QVERIFY(page->connected);
            if (!lentAtOpen) {
                QTRY_COMPARE_WITH_TIMEOUT(shown(1), QStringLiteral("13090"), 5000);
                QVERIFY(!problem->isVisibleTo(page));
                lease = std::make_unique<SerialLease>(peer.portName());
            }
            QTRY_COMPARE_WITH_TIMEOUT(problem->text(), said, 5000);
            QVERIFY(problem->isVisibleTo(page));
            image->setInputs(QByteArray::fromHex("010203"));
            samples.clear();
            // Longer than the ten unanswered polls that close a link: no sample, and still linked.
            QVERIFY(!samples.wait(3000));
            QVERIFY(page->connected);
            QVERIFY(button("pushButton")->isChecked());
            QCOMPARE(state(), QStringLiteral("连接成功"));
            QCOMPARE(problem->text(), said);
            QVERIFY(problem->isVisibleTo(page));
            QVERIFY(shown(1) != moved);
        }
        QTRY_COMPARE_WITH_TIMEOUT(shown(1), moved, 5000);
        QVERIFY(!problem->isVisibleTo(page));
        const int before = samples.count();
        QTRY_VERIFY_WITH_TIMEOUT(samples.count() > before + 3, 5000);
        QVERIFY(page->connected);
        QCOMPARE(state(), QStringLiteral("连接成功"));
        QVERIFY(!problem->isVisibleTo(page));
    }

    // Two hundred times a scan or a download has the port while the page is linked and shown,
    // and every tenth time a download goes through the line: what the page and the line hold
    // afterwards is what they held after the first twenty, and the page is still linked and
    // shows the module's values.
    void leasesLeaveNothingBehind()
    {
        FakeModule fake(QStringLiteral("127.0.0.16"));
        fake.useExampleCoupler();
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        auto module = std::make_shared<FakeSerialModule>(fake);
        peer.addDevice(module);
        makeModule(modulebase::CONNEST_COM, peer.portName());
        peer.addDevice(std::make_shared<FakeIoMonitorSerial>(image));
        page->show();
        auto *problem = TestSupport::child<QLabel>(page, "label_problem");
        const QString said = QString::fromUtf8("串口%1正被扫描或下载使用，数值暂停更新").arg(peer.portName());
        QSignalSpy samples(page.data(), &FormIO::updataiovalue);
        button("pushButton")->click();
        QVERIFY(page->connected);
        QTRY_COMPARE_WITH_TIMEOUT(shown(1), QStringLiteral("13090"), 5000);

        const QString port = peer.portName();
        Holdings warm;
        int downloads = 0;
        for (int i = 1; i <= 200; ++i) {
            {
                auto lease = std::make_shared<SerialLease>(port);
                QCOMPARE(problem->text(), said);
                if (i % 10 == 0) {
                    bool done = false;
                    QString state;
                    const QByteArray params(60, char(i));
                    DeviceRequest::run<QString>(
                        this,
                        [port, params](const std::atomic<bool> &stop) {
                            QString result;
                            uartthread worker(port);
                            worker.cancel = &stop;
                            QObject::connect(
                                &worker, &uartthread::SendCurstate, [&result](const QString &s) { result = s; });
                            worker.DownParamter(params);
                            return result;
                        },
                        [&done, &state, lease](const QString &s) {
                            state = s;
                            done = true;
                        });
                    lease.reset();
                    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
                    QCOMPARE(state, port + QString::fromUtf8("#下载成功"));
                    ++downloads;
                }
            }
            // The module's next answer takes the note away.
            const int before = samples.count();
            QTRY_VERIFY_WITH_TIMEOUT(samples.count() > before && !problem->isVisible(), 5000);
            if (i == 20)
                warm = holdings(port, page);
        }
        const Holdings after = holdings(port, page);
        qInfo().noquote() << "after 20 leases:" << warm.toString();
        qInfo().noquote() << "after 200 leases:" << after.toString();
        QCOMPARE(module->downloads(), downloads);
        QVERIFY(page->connected);
        QCOMPARE(state(), QStringLiteral("连接成功"));
        QCOMPARE(after.users, 1);
        QVERIFY(!after.lent);
        QVERIFY(!after.channel);
        QCOMPARE(after.workers, 0);
        // Requests are kept for their late replies, a few seconds at most: never more than a
        // handful at the page's pace.
        QVERIFY2(after.requests <= 20, qPrintable(after.toString()));
        QCOMPARE(after.pageObjects, warm.pageObjects);
        QCOMPARE(after.lineObjects, warm.lineObjects);
        QCOMPARE(after.registryObjects, warm.registryObjects);
        QCOMPARE(after.windows, warm.windows);
        QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= warm.threads, 5000);
    }

    // Analog inputs such as 5285 (A5 14) or 5541 (A5 15) followed by small numbers are a process
    // image, not a plug frame, also while the coupler's weighing page and IO-Link master are
    // linked on the same line and await their frames: every answered poll is shown, within one
    // poll, and the page stays linked.
    void imagesLikeFramesAreShown_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<bool>("otherPages");
        QTest::newRow("seed 11, alone") << 11u << false;
        QTest::newRow("seed 12, weighing and IO-Link linked") << 12u << true;
        QTest::newRow("seed 13, weighing and IO-Link linked") << 13u << true;
    }
    void imagesLikeFramesAreShown()
    {
        QFETCH(unsigned, seed);
        QFETCH(bool, otherPages);
        constexpr int inputs = 8;
        constexpr int outputs = 4;
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        mod.reset(new module("IO-1", "IOT"));
        mod->inlen = QString::number(inputs);
        mod->outlen = QString::number(outputs);
        mod->buildIoPoints();
        mod->comstr = peer.portName();
        mod->connType = modulebase::CONNEST_COM;
        page = qobject_cast<FormIO *>(mod->pageList.value(0));
        QVERIFY(page);
        page->updatePage();
        QCOMPARE(tree()->topLevelItemCount(), inputs + outputs);

        struct Sent
        {
            std::mutex mutex;
            std::minstd_rand random;
            QList<QByteArray> images;
        };
        auto sent = std::make_shared<Sent>();
        sent->random.seed(seed);
        image = std::make_shared<FakeIoImage>(inputs, outputs);
        image->setReplyFilter([sent](const QByteArray &) {
            std::lock_guard<std::mutex> lock(sent->mutex);
            sent->images << frameLikeImage(sent->random, inputs + outputs);
            return serialIoReply(sent->images.last());
        });
        peer.addDevice(std::make_shared<FakeIoMonitorSerial>(image));
        const auto sentImages = [sent] {
            std::lock_guard<std::mutex> lock(sent->mutex);
            return sent->images;
        };

        // The coupler's weighing page and IO-Link master, linked on the same port.
        auto scale = std::make_shared<FakeWeighing>();
        scale->setGross(0, 1234);
        SerialScale scaleModule(peer.portName());
        std::unique_ptr<Weigh_Form> weighing;
        SerialLink ioLink;
        QTimer ioLinkTicker;
        if (otherPages) {
            peer.addDevice(scale);
            peer.addDevice(std::make_shared<FakeIoLinkMaster>());
            weighing.reset(new Weigh_Form);
            weighing->attachModule(&scaleModule);
            weighing->show();
            TestSupport::child<QPushButton>(weighing.get(), "pushButton_conset")->click();
            ioLink.setClaim(PlugFrame::typeIoLink, &IoLink_Module::claimReply);
            QVERIFY(ioLink.open(peer.portName()));
            std::minstd_rand random(seed);
            ioLinkTicker.setInterval(100);
            connect(&ioLinkTicker, &QTimer::timeout, this, [&ioLink, random]() mutable {
                ioLink.write(char(PlugFrame::requestPrefix)
                    + PlugFrame::build(PlugFrame::typeIoLink, IOLINK_GET_PORT, QByteArray(1, char(random() % 4))));
            });
            ioLinkTicker.start();
        }

        // What the table shows at each sample, and how far the module was ahead then.
        QStringList shownImages;
        int worstLag = 0;
        connect(page.data(), &FormIO::updataiovalue, this, [&] {
            QStringList values;
            for (int row = 0; row < inputs + outputs; ++row)
                values << shown(row);
            shownImages << values.join(' ');
            worstLag = qMax(worstLag, int(sentImages().size() - shownImages.size()));
        });
        button("pushButton")->click();
        QVERIFY(page->connected);
        QTRY_VERIFY_WITH_TIMEOUT(shownImages.size() >= 20 || !page->connected, 30000);
        QVERIFY(page->connected);
        QCOMPARE(state(), QStringLiteral("连接成功"));
        button("pushButton")->click();
        QStringList expected;
        for (const QByteArray &bytes : sentImages()) {
            QStringList values;
            for (char c : bytes)
                values << QString::number(quint8(c));
            expected << values.join(' ');
        }
        QCOMPARE(shownImages, expected.mid(0, shownImages.size()));
        QVERIFY2(worstLag <= 1, qPrintable(QString::number(worstLag)));
        if (otherPages) {
            ioLinkTicker.stop();
            // The weighing page kept its own frames meanwhile.
            QCOMPARE(TestSupport::child<QLineEdit>(weighing->channelMap.value(0), "lineEdit_gross")->text(),
                QStringLiteral("123.4"));
            QCOMPARE(TestSupport::child<QPushButton>(weighing.get(), "pushButton_conset")->text(),
                QString::fromUtf8("连接成功"));
        }
    }

    // The port goes away while the page monitors (a cable pulled, the adapter gone): the polls
    // that cannot go out count as unanswered, the link closes within the loss time, and the page
    // says which port and why instead of showing the last values as live.
    void portVanishesWhileMonitoring()
    {
        auto peer = std::make_unique<SerialPeer>();
        QVERIFY(peer->isOpen());
        // Through a link that goes with the port, as an adapter's does: the dead terminal's
        // number may soon be another program's.
        QTemporaryDir dir;
        const QString port = dir.filePath(QStringLiteral("adapter"));
        QVERIFY(QFile::link(peer->portName(), port));
        makeModule(modulebase::CONNEST_COM, port);
        peer->addDevice(std::make_shared<FakeIoMonitorSerial>(image));
        button("pushButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(shown(1), QStringLiteral("13090"), 5000);
        TestSupport::LoopTicks ticks(200);
        peer.reset();
        QFile::remove(port);
        QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("连接断开"), 20000);
        // Down after ten polls that could not be answered, in the loop's own periods.
        QVERIFY2(ticks.count() <= 12, QByteArray::number(ticks.count()));
        QVERIFY(!button("pushButton")->isChecked());
        const QString said = TestSupport::child<QLabel>(page, "label_problem")->text();
        QVERIFY2(said.startsWith(QString::fromUtf8("串口%1").arg(port)) && said.contains(QString::fromUtf8("：")),
            qPrintable(said));
        QVERIFY(TestSupport::child<QLabel>(page, "label_problem")->isVisibleTo(page));
    }

    // A port the system refuses leaves the page unconnected and says which port and why in the
    // window, not only in the log.
    void serialPortRefused_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("said");
        QTest::newRow("missing") << false << QString::fromUtf8("串口%1不存在：");
        QTest::newRow("held by another program") << true << QString::fromUtf8("串口%1被占用或无权访问：");
    }
    void serialPortRefused()
    {
        QFETCH(bool, held);
        QFETCH(QString, said);
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        QSerialPort other(peer.portName());
        // A missing name of its own: a copy of this test running beside it locks the name it tries.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString port = held ? peer.portName() : dir.filePath(QStringLiteral("tty-io"));
        if (held)
            QVERIFY(other.open(QIODevice::ReadWrite));
        makeModule(modulebase::CONNEST_COM, port);
        PromptRecorder prompts;
        button("pushButton")->click();
        QVERIFY(!page->connected);
        QVERIFY(!button("pushButton")->isChecked());
        QCOMPARE(state(), QStringLiteral("连接失败"));
        QCOMPARE(prompts.messages.size(), 1);
        QVERIFY2(prompts.lastText().startsWith(said.arg(port)), qPrintable(prompts.lastText()));
        // The page itself says it too, beside its state.
        QCOMPARE(TestSupport::child<QLabel>(page, "label_problem")->text(), prompts.lastText());
    }
};

RIVUDO_TEST_MAIN(TestIoMonitor)
#include "tst_iomonitor.moc"
