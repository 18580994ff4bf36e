#include "fakeiolinkmaster.h"
#include "fakemodule.h"
#include "fakeweighing.h"
#include "iolink_module.h"
#include "iolinkportsetframe_ctrl.h"
#include "module.h"
#include "modulebase.h"
#include "plugframe.h"
#include "promptrecorder.h"
#include "rivalreader.h"
#include "scandialog.h"
#include "seriallink.h"
#include "serialpeer.h"
#include "serialportregistry.h"
#include "testsupport.h"
#include "weigh_form.h"
#include "weighcommand.h"
#include "weighing_factory_calibform.h"
#include "weighingconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QTimerEvent>

namespace {

using TestSupport::SerialScale;

// The weighing page of owner, shown and linked: false when it did not link in time.
bool linkPage(Weigh_Form &page, modulebase *owner)
{
    page.attachModule(owner);
    page.show();
    auto *button = TestSupport::child<QPushButton>(&page, "pushButton_conset");
    button->click();
    return QTest::qWaitFor([button] { return button->text() == QString::fromUtf8("连接成功"); }, 5000);
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray be32(quint32 v)
{
    return WeighCodec::bigEndian32(v);
}

// A reply of a weighing module as it comes on the wire: the frame and its separator.
QByteArray wireReply(int command, const QByteArray &payload)
{
    return PlugFrame::build(PlugFrame::typeWeigh, command, payload) + char(PlugFrame::split);
}

QByteArray request(int command, const QByteArray &payload)
{
    return WeighCodec::onWire(WeighCodec::request(command, payload));
}

// Counts the timer events of one timer of an object.
class TickCounter : public QObject
{
public:
    TickCounter(QObject *watched, int timerId)
        : m_watched(watched)
        , m_timerId(timerId)
    {
        watched->installEventFilter(this);
    }
    ~TickCounter() override { m_watched->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer && static_cast<QTimerEvent *>(event)->timerId() == m_timerId)
            ++count;
        return false;
    }
    int count = 0;

private:
    QObject *m_watched;
    int m_timerId;
};

template <class T> T *child(QObject *parent, const char *name)
{
    return TestSupport::child<T>(parent, name);
}

using TestSupport::scalePage;

} // namespace

class TestWeighing : public QObject
{
    Q_OBJECT

private slots:
    // A terminal of the next test may get the number of this one's: its line starts afresh.
    void cleanup() { SerialPortRegistry::shutdown(); }
    void encodings_data()
    {
        QTest::addColumn<bool>("zeroRange");
        QTest::addColumn<double>("value");
        QTest::addColumn<quint32>("tenths");
        QTest::newRow("zero range 12.3 %") << true << 12.3 << 123u;
        QTest::newRow("zero range 100 %") << true << 100.0 << 1000u;
        QTest::newRow("capacity 500") << false << 500.0 << 5000u;
        QTest::newRow("weight 0.1") << false << 0.1 << 1u;
        QTest::newRow("weight 999999.9") << false << 999999.9 << 9999999u;
        QTest::newRow("weight 0") << false << 0.0 << 0u;
    }
    void encodings()
    {
        QFETCH(bool, zeroRange);
        QFETCH(double, value);
        QFETCH(quint32, tenths);
        QCOMPARE(zeroRange ? WeighCodec::zeroRangeTenths(value) : WeighCodec::weightTenths(value), tenths);
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("result") << PlugFrame::build(0x14, 0x10, hex("01 01")) << true << 0x10 << 1 << hex("01");
        QTest::newRow("weights") << PlugFrame::build(0x14, 0x00, hex("00") + QByteArray(12, 'x')) << true << 0 << 0
                                 << QByteArray(12, 'x');
        QTest::newRow("under ten bytes") << PlugFrame::build(0x14, 0x10, QByteArray()) << false << 0 << 0
                                         << QByteArray();
        QTest::newRow("IO-Link type") << PlugFrame::build(0x15, 0x10, hex("00 01")) << false << 0 << 0 << QByteArray();
        QByteArray bad = PlugFrame::build(0x14, 0x10, hex("00 01"));
        bad[6] = 3;
        QTest::newRow("length disagrees") << bad << false << 0 << 0 << QByteArray();
    }
    void replies()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, accepted);
        int command = -1;
        int channel = -1;
        QByteArray data;
        QCOMPARE(WeighCodec::splitReply(frame, &command, &channel, &data), accepted);
        if (accepted) {
            QTEST(command, "command");
            QTEST(channel, "channel");
            QTEST(data, "data");
        }
    }

    // Every request of the channel panel, as the user makes it on channel 1 (channel byte 1).
    void panelRequests_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("tare") << "pushButton_set_tare" << WeighCodec::request(0x10, hex("01 01"));
        QTest::newRow("clear tare") << "pushButton_clr_tare" << WeighCodec::request(0x10, hex("01 00"));
        QTest::newRow("zero set") << "pushButton_zeroset" << WeighCodec::request(0x20, hex("01 02") + be32(123));
        QTest::newRow("sampling") << "pushButton_sample" << WeighCodec::request(0x30, hex("01 03 01"));
        QTest::newRow("zero calibration") << "pushButton_zerocorrection" << WeighCodec::request(0x40, hex("01"));
        QTest::newRow("free calibration")
            << "pushButton_free_cali" << WeighCodec::request(0x50, hex("01") + be32(5000) + be32(20));
        QTest::newRow("point 1") << "pushButton_calib1" << WeighCodec::request(0x60, hex("01") + be32(1));
        QTest::newRow("point 4") << "pushButton__calib4" << WeighCodec::request(0x63, hex("01") + be32(9999999));
        QTest::newRow("end") << "pushButton_end" << WeighCodec::request(0x64, hex("01"));
    }
    void panelRequests()
    {
        QFETCH(QString, action);
        QFETCH(QByteArray, frame);
        modulebase owner("RV-WT2", "RVW");
        weighingconfig panel(1, &owner);
        panel.setConnected(true);
        child<QComboBox>(&panel, "comboBox_powerset")->setCurrentIndex(2);
        child<QDoubleSpinBox>(&panel, "doubleSpinBox")->setValue(12.3);
        child<QComboBox>(&panel, "comboBox_filter")->setCurrentIndex(3);
        child<QComboBox>(&panel, "comboBox_unit")->setCurrentIndex(1);
        child<QDoubleSpinBox>(&panel, "doubleSpinBox_cap")->setValue(500.0);
        child<QDoubleSpinBox>(&panel, "doubleSpinBox_sensitivity")->setValue(2.0);
        child<QDoubleSpinBox>(&panel, "doubleSpinBox_calib1")->setValue(0.1);
        child<QDoubleSpinBox>(&panel, "doubleSpinBox_calib4")->setValue(999999.9);
        child<QGroupBox>(&panel, "groupBox_cailb")->setChecked(true);
        child<QCheckBox>(&panel, "checkBox_calib4")->setChecked(true);
        QList<QByteArray> sent;
        connect(&panel, &weighingconfig::weighSendMessage, this, [&sent](QByteArray &f) { sent << f; });
        child<QPushButton>(&panel, action.toLatin1().constData())->click();
        QCOMPARE(sent, QList<QByteArray> { frame });
    }

    void panelReplies_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("taken");
        QTest::addColumn<QString>("line");
        QTest::newRow("tare ok") << 0x10 << hex("01") << 1 << QString::fromUtf8("去皮/清皮成功");
        QTest::newRow("free calibration failed") << 0x50 << hex("00") << 1 << QString::fromUtf8("免标定标定 失败");
        QTest::newRow("point 3 ok") << 0x62 << hex("05") << 1 << QString::fromUtf8("保存标定3 成功");
        QTest::newRow("end failed") << 0x64 << hex("00") << 1 << QString::fromUtf8("标定失败");
        QTest::newRow("wrong size") << 0x20 << hex("01 01") << 0 << QString();
        QTest::newRow("unknown command") << 0x77 << hex("01") << 0 << QString();
        QTest::newRow("0xFF") << 0xFF << hex("01") << 1 << QString();
    }
    void panelReplies()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, data);
        QFETCH(int, taken);
        QFETCH(QString, line);
        modulebase owner("RV-WT2", "RVW");
        weighingconfig panel(0, &owner);
        QCOMPARE(panel.dispatchReply(command, data), taken);
        QCOMPARE(child<QTextBrowser>(&panel, "textBrowser")->toPlainText(), line);
    }

    void weightLabels_data()
    {
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("gross");
        QTest::addColumn<QString>("net");
        QTest::newRow("Chinese") << QString() << QString::fromUtf8("毛重:") << QString::fromUtf8("净重:");
        QTest::newRow("English") << QStringLiteral(":/res/language/en_US.qm") << QStringLiteral("G.W")
                                 << QStringLiteral("N.W");
    }
    // Two different weights never stand under one label.
    void weightLabels()
    {
        QFETCH(QString, translation);
        QFETCH(QString, gross);
        QFETCH(QString, net);
        TestSupport::Language language(translation);
        modulebase owner("RV-WT2", "RVW");
        weighingconfig panel(0, &owner);
        const QString grossShown = child<QLabel>(&panel, "label_gross")->text();
        const QString netShown = child<QLabel>(&panel, "label_net")->text();
        QCOMPARE(grossShown, gross);
        QCOMPARE(netShown, net);
        QVERIFY(grossShown != netShown);
    }

    void weightsAreSigned()
    {
        modulebase owner("RV-WT2", "RVW");
        weighingconfig panel(0, &owner);
        QCOMPARE(panel.dispatchReply(0x00, QByteArray(11, '\0')), 0);
        QCOMPARE(panel.dispatchReply(0x00, be32(12345) + be32(45) + be32(0xFFFFFFF6) + hex("99")), 1);
        QCOMPARE(child<QLineEdit>(&panel, "lineEdit_gross")->text(), QString("1234.5"));
        QCOMPARE(child<QLineEdit>(&panel, "lineEdit_tare")->text(), QString("4.5"));
        QCOMPARE(child<QLineEdit>(&panel, "lineEdit_net")->text(), QString("-1.0"));
    }

    void calibrationRows()
    {
        modulebase owner("RV-WT2", "RVW");
        weighingconfig panel(0, &owner);
        panel.setConnected(true);
        child<QGroupBox>(&panel, "groupBox_cailb")->setChecked(true);
        auto *box2 = child<QCheckBox>(&panel, "checkBox_calib2");
        auto *box3 = child<QCheckBox>(&panel, "checkBox_calib3");
        auto *box4 = child<QCheckBox>(&panel, "checkBox_calib4");
        auto *save3 = child<QPushButton>(&panel, "pushButton__calib3");
        auto *save4 = child<QPushButton>(&panel, "pushButton__calib4");
        // Higher rows can be switched on first; unchecking a lower row clears the higher ones.
        box4->setChecked(true);
        QVERIFY(save4->isEnabled());
        box2->setChecked(true);
        box3->setChecked(true);
        QVERIFY(save3->isEnabled());
        box2->setChecked(false);
        QVERIFY(!box3->isChecked() && !box4->isChecked());
        QVERIFY(!save3->isEnabled() && !save4->isEnabled());
        // The unit follows the choice in the calibration rows only.
        child<QComboBox>(&panel, "comboBox_unit")->setCurrentIndex(1);
        QCOMPARE(child<QLabel>(&panel, "label_12")->text(), QString("G"));
        QCOMPARE(child<QLabel>(&panel, "label_capunit")->text(), QString("Kg"));
        // The two calibration groups exclude each other on the user's click.
        child<QGroupBox>(&panel, "groupBox_freecali")->setChecked(true);
        emit child<QGroupBox>(&panel, "groupBox_freecali")->clicked(true);
        QVERIFY(!child<QGroupBox>(&panel, "groupBox_cailb")->isChecked());
    }

    // Against a weighing module on a serial peer: poll, weights, queued commands, lost link.
    void pageOnTheSerialLink()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        auto device = std::make_shared<FakeWeighing>();
        device->setGross(0, 1000);
        device->setGross(1, -25);
        peer.addDevice(device);
        SerialScale owner(peer.portName());
        Weigh_Form page;
        page.attachModule(&owner);
        page.show();
        weighingconfig *panel0 = page.channelMap.value(0);
        weighingconfig *panel1 = page.channelMap.value(1);
        QVERIFY(panel0 && panel1);
        auto *button = child<QPushButton>(&page, "pushButton_conset");
        button->click();
        // The first poll leaves at once, before any tick.
        QVERIFY(peer.received().isEmpty() || peer.received().startsWith(request(0x00, hex("00"))));
        QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>(panel0, "lineEdit_net")->text(), QString("100.0"), 5000);
        QCOMPARE(button->text(), QString::fromUtf8("连接成功"));
        QVERIFY(peer.received().startsWith(request(0x00, hex("00"))));

        // Panel commands go out on the following ticks, in the order made.
        child<QComboBox>(panel0, "comboBox_filter")->setCurrentIndex(2);
        child<QComboBox>(panel0, "comboBox_unit")->setCurrentIndex(2);
        child<QPushButton>(panel0, "pushButton_set_tare")->click();
        child<QPushButton>(panel0, "pushButton_sample")->click();
        // Weight calibration lives in its group, usable once the user checks it.
        child<QGroupBox>(panel0, "groupBox_cailb")->setChecked(true);
        child<QPushButton>(panel0, "pushButton_zerocorrection")->click();
        QTRY_COMPARE_WITH_TIMEOUT(child<QTextBrowser>(panel0, "textBrowser")->toPlainText(),
            QString::fromUtf8("去皮/清皮成功\n设置采用参数成功\n设置零点校准成功"), 5000);
        QCOMPARE(device->tare(0), 1000);
        QCOMPARE(device->filter(0), 2);
        QCOMPARE(device->unit(0), 2);
        QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>(panel0, "lineEdit_net")->text(), QString("0.0"), 5000);

        // The visible tab decides the polled channel; a net weight below zero shows negative.
        page.findChild<QTabWidget *>("tabWidget")->setCurrentIndex(1);
        QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>(panel1, "lineEdit_net")->text(), QString("-2.5"), 5000);

        // Silence: the link is taken down after six unanswered frames, and the port is free again.
        FakeMisbehaviour quiet;
        quiet.silent = true;
        device->setMisbehaviour(quiet);
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), QString::fromUtf8("重新连接"), 5000);
        QCOMPARE(page.timerId, -1);
        QVERIFY(page.uart == nullptr);
        QVERIFY(!child<QPushButton>(panel0, "pushButton_set_tare")->isEnabled());
        QTRY_VERIFY(!SerialPortRegistry::instance().isHeld(peer.portName()));
        // Two clicks link again: the first unchecks the button that stayed checked.
        QVERIFY(button->isChecked());
        button->click();
        QVERIFY(!button->isChecked());
    }

    // The port held by another program when the page links: the page says which port and why at
    // once, each tick that cannot write counts as unanswered, so the link goes down on the
    // seventh; once the port is free, the user links again (two clicks, as after any loss).
    void portHeldWhenLinking()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        auto device = std::make_shared<FakeWeighing>();
        device->setGross(0, 1000);
        peer.addDevice(device);
        SerialScale owner(peer.portName());
        QSerialPort other(peer.portName());
        QVERIFY(other.open(QIODevice::ReadWrite));
        PromptRecorder prompts;
        Weigh_Form page;
        page.attachModule(&owner);
        page.show();
        auto *button = child<QPushButton>(&page, "pushButton_conset");
        auto *problem = child<QLabel>(&page, "label_problem");
        button->click();
        QVERIFY(page.timerId >= 0);
        const QString said = QString::fromUtf8("串口%1被占用或无权访问：").arg(peer.portName());
        QVERIFY2(problem->text().startsWith(said), qPrintable(problem->text()));
        QVERIFY(problem->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), QString::fromUtf8("重新连接"), 5000);
        QVERIFY(problem->text().startsWith(said));
        QVERIFY(!child<QPushButton>(page.channelMap.value(0), "pushButton_set_tare")->isEnabled());
        QVERIFY(peer.received().isEmpty());
        QCOMPARE(prompts.messages.size(), 0);
        other.close();
        button->click();
        button->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            child<QLineEdit>(page.channelMap.value(0), "lineEdit_net")->text(), QString("100.0"), 5000);
        QCOMPARE(button->text(), QString::fromUtf8("连接成功"));
        QVERIFY(!problem->isVisible());
    }

    // Each tick writes one frame, whatever the module does: silent (the link goes down on the
    // seventh tick, after the frame at the click and six ticks' frames; the factory page writes
    // none at the click), sending only noise (any byte keeps the link), or answering every frame
    // 300 ms late in order (its values shown in order, no loss). Counted in the page's own ticks
    // against the frames its link wrote, which a loaded machine delays alike.
    void paceOnTheWire_data()
    {
        QTest::addColumn<bool>("factory");
        QTest::addColumn<QString>("module");
        for (bool factory : { false, true }) {
            const char *page = factory ? "factory page" : "weighing page";
            for (const char *module : { "silent", "noise only", "300 ms late" })
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(page, module))) << factory << QString(module);
        }
    }
    void paceOnTheWire()
    {
        QFETCH(bool, factory);
        QFETCH(QString, module);
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        auto scale = std::make_shared<FakeWeighing>();
        scale->setRising(true);
        FakeMisbehaviour late;
        late.delayMs = 300;
        scale->setMisbehaviour(late);
        if (module == "300 ms late")
            peer.addDevice(scale);
        QTimer noise;
        noise.setInterval(50);
        connect(&noise, &QTimer::timeout, [&peer] { peer.send(hex("00 11 5A")); });
        SerialScale owner(peer.portName());
        QPushButton *button = nullptr;
        std::unique_ptr<WeighLinkPage> page = scalePage(&owner, factory, &button);
        auto *link = page->findChild<SerialLink *>();
        QVERIFY(link);
        QSignalSpy written(link, &SerialLink::requestSent);
        QStringList shown;
        auto *field = factory
            ? child<QLineEdit>(page.get(), "lineEditch1_0V")
            : child<QLineEdit>(static_cast<Weigh_Form *>(page.get())->channelMap.value(0), "lineEdit_gross");
        connect(field, &QLineEdit::textChanged, [&shown](const QString &text) { shown << text; });
        if (module == "noise only")
            noise.start();
        button->click();
        TickCounter ticks(page.get(), page->timerId);
        if (module == "silent") {
            QTRY_COMPARE_WITH_TIMEOUT(button->text(), QString::fromUtf8("重新连接"), 10000);
            QCOMPARE(ticks.count, 7);
            QCOMPARE(written.count(), factory ? 6 : 7);
            QCOMPARE(child<QLabel>(page.get(), "label_problem")->text(),
                QString::fromUtf8("串口%1上的模块无应答").arg(peer.portName()));
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), QString::fromUtf8("连接成功"), 5000);
        const int ticksBefore = ticks.count;
        const int writtenBefore = written.count();
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count >= ticksBefore + 30, 30000);
        // Counted at the same moment: each tick wrote its one frame as it ran.
        QCOMPARE(written.count() - writtenBefore, ticks.count - ticksBefore);
        QCOMPARE(button->text(), QString::fromUtf8("连接成功"));
        QVERIFY(page->timerId >= 0);
        if (module != "300 ms late")
            return;
        // Every frame answered: values keep coming, and a weight never goes back to an older one.
        QVERIFY2(shown.size() >= 20, qPrintable(shown.join(' ')));
        for (int k = 1; k < shown.size() && !factory; ++k)
            QVERIFY2(shown.at(k).toDouble() > shown.at(k - 1).toDouble(), qPrintable(shown.join(' ')));
    }

    // A reply for the channel that is not polled is shown on its own panel whenever it comes,
    // whole or cut in two reads, at the opening poll or later.
    void hiddenChannelReplyIsShown_data()
    {
        QTest::addColumn<bool>("atOpening");
        QTest::addColumn<int>("cutAt");
        QTest::newRow("at the opening poll, whole") << true << 0;
        QTest::newRow("at the opening poll, cut in two") << true << 9;
        QTest::newRow("later, whole") << false << 0;
        QTest::newRow("later, cut in two") << false << 5;
    }
    void hiddenChannelReplyIsShown()
    {
        QFETCH(bool, atOpening);
        QFETCH(int, cutAt);
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        // A module sends one answer after the other: the next poll's answer never lands between
        // the two pieces of a cut one, however close together the polls come.
        peer.setAnswersInOrder(true);
        SerialScale owner(peer.portName());
        Weigh_Form page;
        page.attachModule(&owner);
        page.show();
        auto *button = child<QPushButton>(&page, "pushButton_conset");
        const auto weights = [](int channel, quint32 gross) {
            return wireReply(WEIGH_READ, QByteArray(1, char(channel)) + be32(gross) + be32(0) + be32(gross));
        };
        const QByteArray poll = request(WEIGH_READ, hex("00"));
        const QByteArray other = weights(1, 4321);
        // The module sends the other channel's weights before its answer to a poll of channel 0.
        const SerialPeer::Reply both = cutAt > 0
            ? SerialPeer::split({ other.left(cutAt), other.mid(cutAt) + weights(0, 1000) }, 30)
            : SerialPeer::now(other + weights(0, 1000));
        if (atOpening) {
            peer.addReply(poll, both, 1);
            peer.addReply(poll, weights(0, 1000));
        } else {
            peer.addReply(poll, weights(0, 1000), 3);
            peer.addReply(poll, both, 1);
            peer.addReply(poll, weights(0, 1000));
        }
        button->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            child<QLineEdit>(page.channelMap.value(0), "lineEdit_gross")->text(), QString("100.0"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(
            child<QLineEdit>(page.channelMap.value(1), "lineEdit_gross")->text(), QString("432.1"), 5000);
        QCOMPARE(page.findChild<QTabWidget *>("tabWidget")->currentIndex(), 0);
    }

    // Calibration points clicked before the link is made leave first, in the order clicked, and
    // the page's raw-value poll after them. A factory reply names no channel: the second point
    // waits for the first one's reply, and the ticks poll meanwhile.
    void factoryPointsBeforeLinkingLeaveFirst()
    {
        TestSupport::ScaleOnPeer scale(true);
        QVERIFY(scale.peer.isOpen());
        SerialPeer &peer = scale.peer;
        QPushButton *button = scale.button;
        WeighLinkPage *page = scale.page.get();
        child<QPushButton>(page, "pushButtonch1_0V")->click();
        child<QPushButton>(page, "pushButton2_0V")->click();
        const QByteArray first = request(WEIGH_FACTORY_POINT, hex("00") + be32(0));
        const QByteArray second = request(WEIGH_FACTORY_POINT, hex("01") + be32(0));
        const QByteArray read = request(WEIGH_FACTORY_READ, hex("00"));
        // What left on the page's link, in order, and when the first point's wait was over.
        auto *link = page->findChild<SerialLink *>();
        QVERIFY(link);
        QList<QByteArray> sent;
        quint64 firstId = 0;
        int sentBeforeFirstEnded = -1;
        QObject watch;
        connect(link, &SerialLink::requestLeft, &watch, [&](quint64 id) {
            if (!firstId)
                firstId = id;
        });
        connect(link, &SerialLink::requestSent, &watch, [&](const QByteArray &bytes) { sent << bytes; });
        connect(link, &SerialLink::requestEnded, &watch, [&](quint64 id) {
            if (id == firstId && sentBeforeFirstEnded < 0)
                sentBeforeFirstEnded = sent.size();
        });
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(sent.contains(second) && sent.lastIndexOf(read) > sent.indexOf(second), 5000);
        const int last = sent.lastIndexOf(read);
        QCOMPARE(sent.first(), first);
        // Between the two points only the polls of the ticks while the first was awaited.
        QVERIFY(sentBeforeFirstEnded > 0);
        const int secondAt = sent.indexOf(second);
        for (int k = 1; k < secondAt; ++k) {
            QCOMPARE(sent.at(k), read);
            QVERIFY2(k < sentBeforeFirstEnded, "a poll left in the place of a point that could go");
        }
        QByteArray wire;
        for (int k = 0; k <= last; ++k)
            wire += sent.at(k);
        QTRY_VERIFY_WITH_TIMEOUT(peer.received().size() >= wire.size(), 5000);
        QCOMPARE(peer.received().left(wire.size()), wire);
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), QString::fromUtf8("连接成功"), 5000);
        QCOMPARE(child<QLabel>(page, "label_problem")->isVisible(), false);
    }

    // The module unplugged while a weighing page is linked: the ticks that cannot write count as
    // unanswered, the link goes down within the loss time, and the page says which port and why,
    // on the weighing page and the factory page alike. Once the port is back, the user links
    // again: one click on the factory page, two on the weighing page whose button stays checked.
    void moduleUnplugged_data()
    {
        QTest::addColumn<bool>("factory");
        QTest::newRow("weighing page") << false;
        QTest::newRow("factory page") << true;
    }
    void moduleUnplugged()
    {
        QFETCH(bool, factory);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("scale"));
        auto peer = std::make_unique<SerialPeer>();
        QVERIFY(peer->isOpen());
        QVERIFY(QFile::link(peer->portName(), path));
        peer->addDevice(std::make_shared<FakeWeighing>());
        SerialScale owner(path);
        QPushButton *button = nullptr;
        const std::unique_ptr<WeighLinkPage> page = scalePage(&owner, factory, &button);
        auto *problem = child<QLabel>(page.get(), "label_problem");
        button->click();
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), QString::fromUtf8("连接成功"), 5000);
        // One state at a time: never linked and an error beside it.
        QStringList both;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            if (problem->isVisible() && button->text() == QString::fromUtf8("连接成功")
                && !both.contains(problem->text()))
                both << problem->text();
        });
        watch.start(5);
        TestSupport::LoopTicks ticks(100);
        peer.reset();
        // Unplugged, the adapter's link goes too: the dead terminal's number may soon be another's.
        QFile::remove(path);
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), QString::fromUtf8("重新连接"), 10000);
        watch.stop();
        QVERIFY2(both.isEmpty(), qPrintable(both.join(QLatin1Char('|'))));
        // Down on the seventh of its ticks without a byte, a tick or two of the loop's aside.
        QVERIFY2(ticks.count() <= 9, QByteArray::number(ticks.count()));
        // A missing device is said to be missing, whatever error the port showed as it went.
        QVERIFY2(
            problem->text().startsWith(QString::fromUtf8("串口%1不存在：").arg(path)), qPrintable(problem->text()));
        QVERIFY(problem->isVisible());
        QVERIFY(page->uart == nullptr);
        if (!factory)
            QVERIFY(
                !child<QPushButton>(static_cast<Weigh_Form *>(page.get())->channelMap.value(0), "pushButton_set_tare")
                     ->isEnabled());

        peer = std::make_unique<SerialPeer>();
        QVERIFY(peer->isOpen());
        peer->addDevice(std::make_shared<FakeWeighing>());
        QVERIFY(QFile::link(peer->portName(), path));
        QCOMPARE(button->isChecked(), !factory);
        if (!factory)
            button->click();
        QVERIFY(!button->isChecked());
        button->click();
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), QString::fromUtf8("连接成功"), 5000);
        QVERIFY(!problem->isVisible());
    }

    // Another program opens the coupler's terminal by its real name while the page is linked
    // through a link name, and takes many of the bytes: while the module is heard the page stays
    // linked and shows no error, and it keeps getting the module's values.
    void anotherReaderOnTheTerminal()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("scale"));
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        QVERIFY(QFile::link(peer.portName(), path));
        auto device = std::make_shared<FakeWeighing>();
        device->setGross(0, 1000);
        peer.addDevice(device);
        SerialScale owner(path);
        Weigh_Form page;
        page.attachModule(&owner);
        page.show();
        auto *button = child<QPushButton>(&page, "pushButton_conset");
        auto *problem = child<QLabel>(&page, "label_problem");
        auto *net = child<QLineEdit>(page.channelMap.value(0), "lineEdit_net");
        button->click();
        QTRY_COMPARE_WITH_TIMEOUT(net->text(), QString("100.0"), 5000);
        QCOMPARE(button->text(), QString::fromUtf8("连接成功"));

        // The port does not fail under the page while the device is there.
        QVERIFY(page.uart);
        QSignalSpy failures(page.uart, &SerialLink::linkError);
        QStringList shown;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            if (problem->isVisible() && (shown.isEmpty() || shown.last() != problem->text()))
                shown << problem->text();
        });
        watch.start(5);
        int taken = 0;
        {
            RivalReader rival(peer.portName());
            QVERIFY(rival.isOpen());
            // Many arrivals to race for: the module's replies and a byte of noise each
            // millisecond (any byte is a sign of life).
            QTimer noise;
            connect(&noise, &QTimer::timeout, [&peer] { peer.send(hex("00")); });
            noise.start(1);
            // A plain event loop: QTest::qWait sleeps between its rounds and the rival would win
            // every race.
            QEventLoop loop;
            QTimer::singleShot(3000, &loop, &QEventLoop::quit);
            loop.exec();
            taken = rival.taken();
        }
        QVERIFY2(taken > 0, "the other program took nothing");
        device->setGross(0, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(net->text(), QString("200.0"), 5000);
        watch.stop();
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join(QLatin1Char('|'))));
        QCOMPARE(button->text(), QString::fromUtf8("连接成功"));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.value(0).value(0).toString()));
    }

    // A tare asked just before a serial scan borrows the port, answered while the scan has it:
    // the result reaches the page, and the scan finds its coupler.
    void resultDuringAScan_data()
    {
        QTest::addColumn<int>("lateMs");
        QTest::newRow("answered at once") << 0;
        QTest::newRow("answered 400 ms late") << 400;
        QTest::newRow("answered 900 ms late") << 900;
    }
    void resultDuringAScan()
    {
        QFETCH(int, lateMs);
        PromptRecorder prompts;
        FakeModule fake(QStringLiteral("127.0.0.15"));
        fake.useExampleCoupler();
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        peer.addDevice(std::make_shared<FakeSerialModule>(fake));
        auto device = std::make_shared<FakeWeighing>();
        device->setGross(0, 1000);
        peer.addDevice(device);
        SerialScale owner(peer.portName());
        Weigh_Form page;
        QVERIFY(linkPage(page, &owner));
        auto *log = child<QTextBrowser>(page.channelMap.value(0), "textBrowser");

        // Late is the tare's answer alone: the polls keep the link until the scan has the port.
        device->setLate(WEIGH_TARE, lateMs);
        child<QPushButton>(page.channelMap.value(0), "pushButton_set_tare")->click();
        QTRY_VERIFY_WITH_TIMEOUT(device->asked(WEIGH_TARE), 5000);
        SCANDialog scan;
        QSignalSpy modules(&scan, &SCANDialog::Sendmodule);
        QVERIFY(TestSupport::scanOverSerial(&scan, peer.portName()));
        QCOMPARE(modules.count(), 1);
        QCOMPARE(modules.at(0).at(0).toByteArray(), fake.infoReply());
        QTRY_COMPARE_WITH_TIMEOUT(log->toPlainText(), QString::fromUtf8("去皮/清皮成功"), 5000);
        QCOMPARE(prompts.messages.size(), 0);
    }

    // Every command the user gives ends in a word in the panel's information box: its result
    // when the module answers, however late within the wait, or why it failed: no answer, the
    // link taken down meanwhile, or the port gone. One word: an answer that comes once the
    // command has ended (past its wait, or once its link was lost and made again) says nothing.
    void commandsEndInAWord_data()
    {
        QTest::addColumn<int>("lateMs");
        QTest::addColumn<bool>("tareUnanswered");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("unplugged");
        // The module answers the tare only once its word is there (and, silent, its page linked
        // again).
        QTest::addColumn<bool>("answeredAfterWord");
        QTest::addColumn<QString>("line");
        QTest::newRow("answered 500 ms late")
            << 500 << false << false << false << false << QString::fromUtf8("去皮/清皮成功");
        QTest::newRow("the tare unanswered")
            << 0 << true << false << false << false << QString::fromUtf8("去皮/清皮失败：模块在2000毫秒内未应答");
        QTest::newRow("answered after its wait")
            << 0 << true << false << false << true << QString::fromUtf8("去皮/清皮失败：模块在2000毫秒内未应答");
        QTest::newRow("the module silent")
            << 0 << false << true << false << false << QString::fromUtf8("去皮/清皮失败：连接已断开，未收到应答");
        QTest::newRow("answered once linked again")
            << 0 << false << true << false << true << QString::fromUtf8("去皮/清皮失败：连接已断开，未收到应答");
        QTest::newRow("the port gone") << 0 << false << false << true << false
                                       << QString::fromUtf8("去皮/清皮失败：串口%1不存在：");
    }
    void commandsEndInAWord()
    {
        QFETCH(int, lateMs);
        QFETCH(bool, tareUnanswered);
        QFETCH(bool, silent);
        QFETCH(bool, unplugged);
        QFETCH(bool, answeredAfterWord);
        QFETCH(QString, line);
        SerialAdapter adapter;
        QVERIFY(adapter.isPlugged());
        auto scale = std::make_shared<FakeWeighing>();
        adapter.addDevice(scale);
        SerialScale owner(adapter.portName());
        Weigh_Form page;
        QVERIFY(linkPage(page, &owner));
        auto *log = child<QTextBrowser>(page.channelMap.value(0), "textBrowser");
        FakeMisbehaviour quiet;
        quiet.dropEvery = silent ? 1 : 0;
        scale->setMisbehaviour(quiet);
        // Late is the tare's answer alone: the module answers the polls meanwhile, so the link
        // stays up by them however late the tare's answer comes.
        scale->setLate(WEIGH_TARE, lateMs);
        if (tareUnanswered || answeredAfterWord)
            scale->setUnanswered(WEIGH_TARE);
        if (unplugged)
            adapter.peer()->setReadingPaused(true);
        // The tare's request on the link, whether its fate has been told, and whether an answer
        // to it reached the link.
        const QByteArray tare = request(WEIGH_TARE, hex("00 01"));
        quint64 leftId = 0;
        quint64 tareId = 0;
        bool told = false;
        bool answerCame = false;
        QObject watch;
        connect(page.uart, &SerialLink::requestLeft, &watch, [&](quint64 id) { leftId = id; });
        connect(page.uart, &SerialLink::requestSent, &watch, [&](const QByteArray &bytes) {
            if (bytes == tare)
                tareId = leftId;
        });
        connect(
            page.uart, &SerialLink::requestEnded, &watch, [&](quint64 id) { told = told || (tareId && id == tareId); });
        connect(page.uart, &SerialLink::frameReceived, &watch,
            [&](const QByteArray &frame) { answerCame = answerCame || quint8(frame.at(2)) == WEIGH_TARE; });
        child<QPushButton>(page.channelMap.value(0), "pushButton_set_tare")->click();
        if (unplugged) {
            QTRY_VERIFY_WITH_TIMEOUT(page.sendQueue.isEmpty(), 5000);
            adapter.unplug();
        }
        const QString expected = unplugged ? line.arg(adapter.portName()) : line;
        QTRY_VERIFY2_WITH_TIMEOUT(log->toPlainText().startsWith(expected), qPrintable(log->toPlainText()), 10000);
        if (answeredAfterWord) {
            if (silent) {
                scale->setMisbehaviour(FakeMisbehaviour());
                auto *button = child<QPushButton>(&page, "pushButton_conset");
                button->click();
                button->click();
                QTRY_COMPARE_WITH_TIMEOUT(button->text(), QString::fromUtf8("连接成功"), 5000);
            }
            adapter.peer()->send(wireReply(WEIGH_TARE, hex("00 01")));
            QTRY_VERIFY_WITH_TIMEOUT(answerCame, 5000);
        } else {
            // Its fate known: the request's end told, or its link gone.
            QTRY_VERIFY_WITH_TIMEOUT(told || !page.uart, 10000);
        }
        // One word for one command, whatever was still on its way.
        QTest::qWait(300);
        QCOMPARE(log->toPlainText().count(QLatin1Char('\n')), 0);
    }

    // While a scan or a download has the port, the page's values cannot move: the page says so
    // beside them and stays linked, and once the port is back the note goes and the values move.
    void leaseIsSaid_data()
    {
        QTest::addColumn<bool>("factory");
        QTest::newRow("weighing page") << false;
        QTest::newRow("factory page") << true;
    }
    void leaseIsSaid()
    {
        QFETCH(bool, factory);
        TestSupport::ScaleOnPeer scale(factory);
        QVERIFY(scale.peer.isOpen());
        auto *problem = child<QLabel>(scale.page.get(), "label_problem");
        scale.button->click();
        QTRY_COMPARE_WITH_TIMEOUT(scale.button->text(), QString::fromUtf8("连接成功"), 5000);
        QVERIFY(!problem->isVisible());
        const QString said = QString::fromUtf8("串口%1正被扫描或下载使用，数值暂停更新").arg(scale.peer.portName());
        {
            SerialLease lease(scale.peer.portName());
            QTRY_COMPARE_WITH_TIMEOUT(problem->text(), said, 5000);
            QVERIFY(problem->isVisible());
            QTest::qWait(1000);
            QCOMPARE(problem->text(), said);
            QCOMPARE(scale.button->text(), QString::fromUtf8("连接成功"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!problem->isVisible(), 5000);
        const int asked = scale.device->requests().size();
        QTRY_VERIFY_WITH_TIMEOUT(scale.device->requests().size() > asked + 3, 5000);
        QCOMPARE(scale.button->text(), QString::fromUtf8("连接成功"));
        QVERIFY(!problem->isVisible());
        QVERIFY(scale.page->timerId >= 0);
    }

    // A weighing page and the IO-Link link of one coupler poll side by side while the module
    // answers late and out of order: each reply lands on the page it names, and nothing else.
    void sideBySideWithIoLink()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        FakeMisbehaviour jitter;
        jitter.jitterMs = 150;
        jitter.seed = 11;
        auto scale = std::make_shared<FakeWeighing>();
        scale->setGross(0, 1000);
        scale->setMisbehaviour(jitter);
        auto master = std::make_shared<FakeIoLinkMaster>();
        jitter.seed = 12;
        master->setMisbehaviour(jitter);
        peer.addDevice(scale);
        peer.addDevice(master);
        module coupler("CPL", "FAM");
        coupler.connType = modulebase::CONNEST_COM;
        coupler.comstr = peer.portName();
        Weigh_Form page;
        page.attachModule(&coupler);
        page.show();
        IoLink_Module *link = IoLink_Module::instance();
        link->setModule(&coupler);
        IoLinkPortSetFrame_Ctrl portSet;
        portSet.port = 1;
        link->registerFrame(&portSet);
        child<QPushButton>(&page, "pushButton_conset")->click();
        QTimer ioLinkAsks;
        connect(&ioLinkAsks, &QTimer::timeout, [link] { link->sendCommand(IOLINK_GET_PORT, hex("01")); });
        ioLinkAsks.start(100);
        auto *log = child<QTextEdit>(&portSet, "textEditInfo");
        QTRY_VERIFY_WITH_TIMEOUT(log->toPlainText().count('\n') >= 40, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(scale->requests().size() >= 60, 30000);
        ioLinkAsks.stop();
        IoLink_Module::deleteInstance();
        QCOMPARE(child<QLineEdit>(page.channelMap.value(0), "lineEdit_net")->text(), QString("100.0"));
        QCOMPARE(child<QPushButton>(&page, "pushButton_conset")->text(), QString::fromUtf8("连接成功"));
        // No reply made a line on the weighing panels, and every IO-Link line is a port read.
        for (weighingconfig *panel : qAsConst(page.channelMap))
            QCOMPARE(child<QTextBrowser>(panel, "textBrowser")->toPlainText(), QString());
        for (const QString &line : log->toPlainText().split('\n'))
            QVERIFY2(line.endsWith(QString::fromUtf8("读取端口参数成功!")), qPrintable(line));
    }

    void pageWithoutSerialLink()
    {
        PromptRecorder prompts;
        modulebase owner("RV-WT2", "RVW");
        owner.connType = modulebase::CONNEST_NET;
        Weigh_Form page;
        page.attachModule(&owner);
        auto *button = child<QPushButton>(&page, "pushButton_conset");
        button->click();
        QCOMPARE(page.timerId, -1);
        QVERIFY(!button->isChecked());
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.messages.first().text, QString::fromUtf8("称重需要串口连接"));
    }

    void replyForUnknownChannel()
    {
        modulebase owner("RV-WT2", "RVW");
        Weigh_Form page;
        page.attachModule(&owner);
        QCOMPARE(page.dispatchFrame(PlugFrame::build(0x14, 0x10, hex("02 01"))), 0);
        QCOMPARE(page.channelMap.size(), 2);
    }

    void factoryLevels()
    {
        modulebase owner("RV-WT2", "RVW");
        weighing_Factory_calibForm page;
        page.attachModule(&owner);
        const char *ch2[] = { "pushButton2_0V", "pushButton2_10mv", "pushButton2_20mv", "pushButton2_30mv" };
        for (const char *name : ch2) {
            auto *b = child<QPushButton>(&page, name);
            QVERIFY2(b->isEnabled(), name);
            b->click();
            b->click();
        }
        auto *end = child<QPushButton>(&page, "pushButton2_end");
        QVERIFY(end->isEnabled());
        end->click();
        QCOMPARE(child<QPushButton>(&page, "pushButton2_30mv")->text(), QString::fromUtf8("3KG输入关闭"));
        QList<QByteArray> expected;
        for (int value : { 0, 10, 20, 30 })
            expected << WeighCodec::request(0x81, hex("01") + be32(quint32(value)));
        expected << hex("A5 14 8F 00 00 00 02 01 01 FE B4");
        QCOMPARE(page.sendQueue, expected);

        page.sendQueue.clear();
        auto *first = child<QPushButton>(&page, "pushButtonch1_10mV");
        QVERIFY(!first->isEnabled());
        child<QPushButton>(&page, "pushButtonch1_0V")->click();
        child<QPushButton>(&page, "pushButtonch1_0V")->click();
        first->click();
        QCOMPARE(page.sendQueue,
            (QList<QByteArray> {
                WeighCodec::request(0x81, hex("00") + be32(0)), hex("A5 14 81 00 00 00 05 00 00 00 03 E8 FD D6") }));
    }

    void factoryOnTheSerialLink()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        const QByteArray poll = request(0x80, hex("00"));
        QCOMPARE(poll.mid(1), hex("A5 14 80 00 00 00 01 00 FE C6"));
        peer.addReply(poll, wireReply(0x80, be32(0xFFFFFFFF) + be32(25)));
        SerialScale owner(peer.portName());
        weighing_Factory_calibForm page;
        page.attachModule(&owner);
        page.show();
        page.resetPage();
        auto *button = child<QPushButton>(&page, "pushButton");
        QCOMPARE(button->text(), QString::fromUtf8("打开"));
        button->click();
        QVERIFY(peer.received().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>(&page, "lineEditch1_0V")->text(), QString("429496729.5"), 5000);
        QCOMPARE(child<QLineEdit>(&page, "lineEditch2_0V")->text(), QString("2.5"));
        QCOMPARE(button->text(), QString::fromUtf8("连接成功"));
        // Hiding the page takes the link down and frees the port.
        page.hide();
        QCOMPARE(button->text(), QString::fromUtf8("打开"));
        QVERIFY(!button->isChecked());
        QVERIFY(page.uart == nullptr);

        // A reason stays only while it is true: the link lost, the page put away and shown again
        // says nothing of the loss.
        page.show();
        peer.clearReplies();
        button->click();
        auto *problem = child<QLabel>(&page, "label_problem");
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), QString::fromUtf8("重新连接"), 5000);
        QVERIFY(problem->isVisible());
        page.hide();
        page.show();
        QCOMPARE(button->text(), QString::fromUtf8("打开"));
        QVERIFY(!problem->isVisible());
    }

    // A factory point the module does not answer is said on the page, with why; the raw values
    // go on meanwhile.
    void factoryPointUnansweredIsSaid()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        auto device = std::make_shared<FakeWeighing>();
        device->setUnanswered(WEIGH_FACTORY_POINT);
        peer.addDevice(device);
        SerialScale owner(peer.portName());
        weighing_Factory_calibForm page;
        page.attachModule(&owner);
        page.show();
        page.resetPage();
        auto *button = child<QPushButton>(&page, "pushButton");
        button->click();
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), QString::fromUtf8("连接成功"), 5000);
        child<QPushButton>(&page, "pushButtonch1_0V")->click();
        auto *problem = child<QLabel>(&page, "label_problem");
        QTRY_COMPARE_WITH_TIMEOUT(
            problem->text(), QString::fromUtf8("通道1校准点发送失败：模块在2000毫秒内未应答"), 5000);
        QVERIFY(problem->isVisible());
        QCOMPARE(button->text(), QString::fromUtf8("连接成功"));
    }

    // A calibration point that gets no answer because its module falls silent: once the page
    // has lost its link, its word shows the point's failure above the loss of the link, neither
    // taking the other's place, whether the point ended before the link did (its wait ran out
    // while the polls were still answered) or with it (still awaited as the link went down).
    void factoryPointLostWithTheLink_data()
    {
        QTest::addColumn<bool>("pointUnansweredFirst");
        QTest::addColumn<QString>("pointLine");
        QTest::newRow("awaited as the link goes down")
            << false << QString::fromUtf8("通道1校准点发送失败：连接已断开，未收到应答");
        QTest::newRow("unanswered before the link goes down")
            << true << QString::fromUtf8("通道1校准点发送失败：模块在2000毫秒内未应答");
    }
    void factoryPointLostWithTheLink()
    {
        QFETCH(bool, pointUnansweredFirst);
        QFETCH(QString, pointLine);
        TestSupport::ScaleOnPeer scale(true);
        QVERIFY(scale.peer.isOpen());
        auto *problem = child<QLabel>(scale.page.get(), "label_problem");
        scale.button->click();
        QTRY_COMPARE_WITH_TIMEOUT(scale.button->text(), QString::fromUtf8("连接成功"), 5000);
        FakeMisbehaviour silent;
        silent.silent = true;
        if (pointUnansweredFirst)
            scale.device->setUnanswered(WEIGH_FACTORY_POINT);
        else
            scale.device->setMisbehaviour(silent);
        child<QPushButton>(scale.page.get(), "pushButtonch1_0V")->click();
        QTRY_VERIFY_WITH_TIMEOUT(scale.device->asked(WEIGH_FACTORY_POINT), 5000);
        if (pointUnansweredFirst) {
            QTRY_COMPARE_WITH_TIMEOUT(problem->text(), pointLine, 5000);
            QCOMPARE(scale.button->text(), QString::fromUtf8("连接成功"));
            scale.device->setMisbehaviour(silent);
        }
        QTRY_COMPARE_WITH_TIMEOUT(scale.button->text(), QString::fromUtf8("重新连接"), 5000);
        QCOMPARE(
            problem->text(), pointLine + '\n' + QString::fromUtf8("串口%1上的模块无应答").arg(scale.peer.portName()));
        QVERIFY(problem->isVisible());
        // Linking again starts afresh.
        scale.device->setMisbehaviour(FakeMisbehaviour());
        scale.button->click();
        QTRY_COMPARE_WITH_TIMEOUT(scale.button->text(), QString::fromUtf8("连接成功"), 5000);
        QVERIFY(!problem->isVisible());
    }

    // Channel 1's point, then channel 2's; the module takes both, but its answer to channel 1's
    // is lost. Their replies cannot be told apart, so channel 2's waits for channel 1's wait to
    // end: channel 1 is said unanswered on its own line. The one answer that came may still have
    // been channel 1's, late: channel 2 says its fate is unknown, never that it failed.
    void factoryPointAnswerLost()
    {
        TestSupport::ScaleOnPeer scale(true);
        QVERIFY(scale.peer.isOpen());
        auto *problem = child<QLabel>(scale.page.get(), "label_problem");
        scale.button->click();
        QTRY_COMPARE_WITH_TIMEOUT(scale.button->text(), QString::fromUtf8("连接成功"), 5000);
        const auto points = [&scale] {
            QList<int> channels;
            for (const FakeWeighing::Request &r : scale.device->requests()) {
                if (r.command == WEIGH_FACTORY_POINT)
                    channels << quint8(r.payload.at(0));
            }
            return channels;
        };
        scale.device->setUnanswered(WEIGH_FACTORY_POINT);
        child<QPushButton>(scale.page.get(), "pushButtonch1_0V")->click();
        QTRY_COMPARE_WITH_TIMEOUT(points(), QList<int> { 0 }, 5000);
        scale.device->setUnanswered(-1);
        child<QPushButton>(scale.page.get(), "pushButton2_0V")->click();
        QTRY_COMPARE_WITH_TIMEOUT(points(), (QList<int> { 0, 1 }), 10000);
        const QString lost = QString::fromUtf8("通道1校准点发送失败：模块在2000毫秒内未应答");
        const QString unknown = QString::fromUtf8("通道2校准点：无法确认模块是否收到，收到的应答可能属于之前的请求");
        QTRY_COMPARE_WITH_TIMEOUT(problem->text(), lost + '\n' + unknown, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!scale.page->uart->isWaiting(), 10000);
        QCOMPARE(problem->text(), lost + '\n' + unknown);
        QCOMPARE(scale.button->text(), QString::fromUtf8("连接成功"));
    }

    // A point clicked while the page shows the loss of its link is not kept for a later link:
    // the page says at once, on the point's own line, that it was not sent, and the module never
    // gets it, not even at the next link.
    void factoryPointAfterTheLoss()
    {
        TestSupport::ScaleOnPeer scale(true);
        QVERIFY(scale.peer.isOpen());
        auto *problem = child<QLabel>(scale.page.get(), "label_problem");
        scale.button->click();
        QTRY_COMPARE_WITH_TIMEOUT(scale.button->text(), QString::fromUtf8("连接成功"), 5000);
        FakeMisbehaviour silent;
        silent.silent = true;
        scale.device->setMisbehaviour(silent);
        QTRY_COMPARE_WITH_TIMEOUT(scale.button->text(), QString::fromUtf8("重新连接"), 10000);
        const QString loss = QString::fromUtf8("串口%1上的模块无应答").arg(scale.peer.portName());
        QCOMPARE(problem->text(), loss);

        child<QPushButton>(scale.page.get(), "pushButtonch1_0V")->click();
        QCOMPARE(problem->text(), QString::fromUtf8("通道1校准点发送失败：连接已断开，请求未发出") + '\n' + loss);
        QVERIFY(scale.page->sendQueue.isEmpty());

        scale.device->setMisbehaviour(FakeMisbehaviour());
        scale.button->click();
        QTRY_COMPARE_WITH_TIMEOUT(scale.button->text(), QString::fromUtf8("连接成功"), 5000);
        const int asked = scale.device->requests().size();
        QTRY_VERIFY_WITH_TIMEOUT(scale.device->requests().size() >= asked + 5, 5000);
        QVERIFY(!scale.device->asked(WEIGH_FACTORY_POINT));
    }

    // The fake's raw values move from one answer to the next and, shown by the real page, stay
    // within their swing and inside the 32 bits the page shows, even next to either end.
    void factoryRawValuesMove_data()
    {
        QTest::addColumn<quint32>("first");
        QTest::addColumn<quint32>("second");
        QTest::addColumn<quint32>("swing");
        // Otherwise the fake as it starts, which these centres and swing describe.
        QTest::addColumn<bool>("set");
        QTest::newRow("as the fake starts") << 1234u << 2345u << 5u << false;
        QTest::newRow("next to zero") << 0u << 1u << 2u << true;
        QTest::newRow("next to the top") << 0xFFFFFFFFu << 0xFFFFFFFEu << 2u << true;
    }
    void factoryRawValuesMove()
    {
        QFETCH(quint32, first);
        QFETCH(quint32, second);
        QFETCH(quint32, swing);
        QFETCH(bool, set);
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        auto device = std::make_shared<FakeWeighing>();
        if (set) {
            device->setRawValues(first, second);
            device->setRawSwing(swing);
        }
        peer.addDevice(device);
        SerialScale owner(peer.portName());
        weighing_Factory_calibForm page;
        page.attachModule(&owner);
        page.show();
        page.resetPage();
        QStringList shown[2];
        const char *const fields[] = { "lineEditch1_0V", "lineEditch2_0V" };
        for (int ch = 0; ch < 2; ++ch)
            connect(child<QLineEdit>(&page, fields[ch]), &QLineEdit::textChanged,
                [&shown, ch](const QString &text) { shown[ch] << text; });
        child<QPushButton>(&page, "pushButton")->click();
        // Enough answers for both channels to reach both ends of the swing.
        const int answers = int(4 * swing) + 2;
        QTRY_VERIFY_WITH_TIMEOUT(shown[0].size() >= answers && shown[1].size() >= answers, 30000);
        page.resetPage();
        const quint32 centres[] = { first, second };
        for (int ch = 0; ch < 2; ++ch) {
            const qint64 low = qMax<qint64>(0, qint64(centres[ch]) - swing);
            const qint64 high = qMin<qint64>(0xFFFFFFFFLL, qint64(centres[ch]) + swing);
            QSet<qint64> values;
            for (const QString &text : qAsConst(shown[ch])) {
                // One decimal, fixed notation: the tenths are the raw value.
                QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d$")).match(text).hasMatch(), qPrintable(text));
                const qint64 raw = QString(text).remove(QLatin1Char('.')).toLongLong();
                QVERIFY2(raw >= low && raw <= high,
                    qPrintable(QStringLiteral("%1 outside %2..%3").arg(text).arg(low).arg(high)));
                values.insert(raw);
            }
            // Moving, and reaching both ends of what the 32 bits allow.
            QVERIFY2(values.size() > 2, qPrintable(shown[ch].join(QLatin1Char(' '))));
            QVERIFY2(values.contains(low) && values.contains(high), qPrintable(shown[ch].join(QLatin1Char(' '))));
        }
    }
};

RIVUDO_TEST_MAIN(TestWeighing)
#include "tst_weighing.moc"
