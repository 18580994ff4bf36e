/*
 * Tests the IO-Link link singleton IoLink_Module, from pure checks of frame sizes, reply parsing
 * and log texts through to whole requests sent to a SerialPeer serial endpoint, some answered by a
 * FakeIoLinkMaster. Every test takes the one link from IoLink_Module::instance(), and cleanup
 * deletes it and shuts down the SerialPortRegistry, so each test starts with no link and no held
 * port. Tests without an event loop run the send step by hand with tick(), after waitThrottle()
 * has let the shared throttle open. Serial tests instead let QTRY macros spin the loop so the
 * link's own timer sends, and they watch the bytes the peer gets, each request prefixed by a 'C'
 * byte.
 */
#include "fakeiolinkmaster.h"
#include "iolink_module.h"
#include "iolinkinfoframe_ctrl.h"
#include "iolinkparamframe_ctrl.h"
#include "iolinkportsetframe_ctrl.h"
#include "module.h"
#include "plugframe.h"
#include "promptrecorder.h"
#include "seriallink.h"
#include "serialpeer.h"
#include "serialportregistry.h"
#include "submodule.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimerEvent>
#include <QTranslator>

#include <memory>

namespace {

// Strips the spaces first so fromHex sees one run of digits, e.g. "A5 15" gives two bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Builds an IO-Link type frame around payload; as the parse tests check, the payload starts at
// offset 7 and nine bytes in all surround it.
QByteArray reply(int command, const QByteArray &payload)
{
    return PlugFrame::build(PlugFrame::typeIoLink, command, payload);
}

// A reply of command for port with the rest of its payload zero.
QByteArray sizedReply(int command, int port, int payloadSize)
{
    // qMax keeps room for the port byte even when zero or less is asked, so sizedReply(c, p, 0)
    // still yields a one-byte payload holding p.
    QByteArray payload(qMax(1, payloadSize), '\0');
    payload[0] = char(port);
    return reply(command, payload);
}

// Runs the link's send step now, as its timer would.
void tick(IoLink_Module *link)
{
    // sendEvent delivers the event synchronously, so the link's timer handler runs at once without
    // any event loop.
    QTimerEvent e(0);
    QCoreApplication::sendEvent(link, &e);
}

// Waits until the shared throttle lets the next write out.
void waitThrottle()
{
    // tickMs plus 20 ms of margin, so the throttle window since the last write has surely passed.
    QTest::qWait(IoLink_Module::tickMs + 20);
}

} // namespace

class TestIoLinkLink : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after every test function, so the next instance() call builds a new link
    // with an empty queue and no module.
    void cleanup()
    {
        IoLink_Module::deleteInstance();
        // A terminal of the next test may get the number of this one's: its line starts afresh.
        SerialPortRegistry::shutdown();
    }

    // For each command: the expected size of its whole reply frame and of its request payload;
    // commands outside 1 to 10 give zero for both.
    void replySizes_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("frameSize");
        QTest::addColumn<int>("requestSize");
        QTest::newRow("set io param") << 1 << 11 << 4;
        QTest::newRow("get io param") << 2 << 13 << 1;
        QTest::newRow("set port") << 3 << 11 << 13;
        // A 22-byte reply frame carries 22 - 9 = 13 payload bytes, the size used for the read-port
        // rows of logTexts_data.
        QTest::newRow("get port") << 4 << 22 << 1;
        QTest::newRow("read isdu") << 5 << 247 << 4;
        QTest::newRow("write isdu") << 6 << 12 << 239;
        QTest::newRow("write param") << 7 << 13 << 70;
        QTest::newRow("read param") << 8 << 81 << 2;
        QTest::newRow("save param") << 9 << 13 << 70;
        QTest::newRow("device info") << 10 << 390 << 1;
        QTest::newRow("command 0") << 0 << 0 << 0;
        QTest::newRow("command 11") << 11 << 0 << 0;
    }
    // QTEST compares each value against the data column of that name for the current row.
    void replySizes()
    {
        QFETCH(int, command);
        QTEST(ioLinkReplyFrameSize(command), "frameSize");
        QTEST(ioLinkRequestPayloadSize(command), "requestSize");
    }

    // Every command of the right size reaches its frame class; anything else is dropped.
    void parseReply_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("frameClass");
        // Indexed by command, so entry 0 is never read: commands 1 to 6 go to the port-set frame,
        // 7 to 9 to the param frame and 10 to the info frame.
        const char *classes[] = { nullptr, "IoLinkPortSetFrame_Ctrl", "IoLinkPortSetFrame_Ctrl",
            "IoLinkPortSetFrame_Ctrl", "IoLinkPortSetFrame_Ctrl", "IoLinkPortSetFrame_Ctrl", "IoLinkPortSetFrame_Ctrl",
            "IoLinkParamFrame_Ctrl", "IoLinkParamFrame_Ctrl", "IoLinkParamFrame_Ctrl", "IoLinkInfoFrame_Ctrl" };
        for (int command = 1; command <= 10; ++command) {
            // Payload size from the frame size, e.g. device info: 390 - 9 = 381 bytes.
            const int payload = ioLinkReplyFrameSize(command) - 9;
            const QString cls = QString::fromLatin1(classes[command]);
            // Port 3 is accepted and port 4 refused, so only ports 0 to 3 are valid; a payload one
            // byte off either way is refused too.
            QTest::addRow("command %d port 3", command) << sizedReply(command, 3, payload) << true << 3 << cls;
            QTest::addRow("command %d one short", command)
                << sizedReply(command, 0, payload - 1) << false << 0 << QString();
            QTest::addRow("command %d one long", command)
                << sizedReply(command, 0, payload + 1) << false << 0 << QString();
            QTest::addRow("command %d port 4", command) << sizedReply(command, 4, payload) << false << 0 << QString();
        }
        // Eleven bytes, 2 + 9, the set-port size; byte 2 gives command 3 and the payload at
        // offsets 7 and 8 starts with port 2.
        QTest::newRow("set port, worked example")
            << hex("A5 15 03 00 00 00 02 02 00 FF 3F") << true << 2 << "IoLinkPortSetFrame_Ctrl";
        QTest::newRow("command 0") << sizedReply(0, 0, 2) << false << 0 << QString();
        QTest::newRow("command 11") << sizedReply(11, 0, 2) << false << 0 << QString();
        // Right size and command, but built with the weighing type instead of typeIoLink, so it is
        // refused.
        QTest::newRow("weighing type") << PlugFrame::build(PlugFrame::typeWeigh, 3, hex("00 00")) << false << 0
                                       << QString();
        // An empty payload makes a nine-byte frame, under the ten-byte minimum the row name
        // states.
        QTest::newRow("under ten bytes") << reply(3, QByteArray()) << false << 0 << QString();
        // The length field is not what decides: the frame's size is.
        QByteArray lying = sizedReply(3, 1, 2);
        // Byte 6 is set to claim nine bytes while the payload stays two; the frame is still taken
        // at its real size.
        lying[6] = 9;
        QTest::newRow("length field ignored") << lying << true << 1 << "IoLinkPortSetFrame_Ctrl";
        // 380 and 382 payload bytes make frames of 389 and 391 bytes, one either side of the 390
        // that device info needs.
        QTest::newRow("device info 389 bytes") << sizedReply(10, 0, 380) << false << 0 << QString();
        QTest::newRow("device info 391 bytes") << sizedReply(10, 0, 382) << false << 0 << QString();
    }
    // On acceptance the reply must hold byte 2 as command and the bytes between the seven-byte
    // head and the two-byte tail as payload; frameClassOf maps the command to the meta object of
    // its handling class.
    void parseReply()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, accepted);
        IoLinkReply r;
        QCOMPARE(IoLink_Module::parseReply(frame, &r), accepted);
        if (!accepted)
            return;
        QTEST(r.port, "port");
        QCOMPARE(r.command, int(quint8(frame.at(2))));
        QCOMPARE(r.payload, frame.mid(7, frame.size() - 9));
        QTEST(QString::fromLatin1(IoLink_Module::frameClassOf(r.command)->className()), "frameClass");
    }

    // Each row loads an English or Chinese translation file from resources, or none, and expects
    // the text replyLogText builds for a reply, plus whether it reports a failure.
    void logTexts_data()
    {
        QTest::addColumn<QString>("qm");
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("failed");
        const QString en = ":/res/language/en_US.qm";
        const QString zh = ":/res/language/zh_CN.qm";
        QTest::newRow("io param ok, en") << en << 1 << hex("00 00") << "Input and output parameter settings\nsuccee"
                                         << false;
        QTest::newRow("io param failed, zh") << zh << 1 << hex("02 01") << "\nFail" << true;
        QTest::newRow("io param ok, zh") << zh << 1 << hex("02 00") << "\n成功" << false;
        QTest::newRow("port ok, zh") << zh << 3 << hex("02 00") << "IoLink端口设置成功" << false;
        QTest::newRow("port failed, en") << en << 3 << hex("02 01") << "IoLink Port settingsFail" << true;
        // Under the English file this text comes back unchanged from its source form.
        QTest::newRow("read io, en") << en << 2 << hex("00 00 05 00") << "读取输入输出参数成功!" << false;
        QTest::newRow("read port, zh") << zh << 4 << QByteArray(13, '\0') << "读取端口参数成功!" << false;
        QTest::newRow("isdu failed, en") << en << 6 << hex("00 11 80") << "Set up ISDU--->32785" << true;
        QTest::newRow("isdu failed, zh") << zh << 6 << hex("00 11 80") << "Set up ISDU--->32785" << true;
        QTest::newRow("isdu ok, en") << en << 6 << hex("00 00 00") << "Set up ISDUsuccee" << false;
        QTest::newRow("isdu ok, untranslated") << QString() << 6 << hex("00 00 00") << "设置ISDU成功" << false;
        // A read-ISDU reply of full size, 247 - 9 = 238 bytes, yields an empty log text.
        QTest::newRow("isdu read logs nothing") << en << 5 << QByteArray(238, '\0') << QString() << false;
    }
    void logTexts()
    {
        QFETCH(QString, qm);
        QFETCH(int, command);
        QFETCH(QByteArray, payload);
        // Lives on the stack and is removed right after the call, before it is destroyed; when no
        // file is loaded it was never installed.
        QTranslator translator;
        if (!qm.isEmpty()) {
            QVERIFY(translator.load(qm));
            QCoreApplication::installTranslator(&translator);
        }
        QFETCH(bool, failed);
        // Starts opposite to the expected value, so the check only passes if replyLogText writes
        // the flag itself.
        bool reported = !failed;
        const QString text = IoLink_Module::replyLogText(command, payload, &reported);
        QCoreApplication::removeTranslator(&translator);
        QTEST(text, "text");
        QCOMPARE(reported, failed);
    }

    // instance() creates the link once and returns it after, existingInstance() only looks, and a
    // second deleteInstance() with nothing left to delete is run as well.
    void oneLinkForAll()
    {
        IoLink_Module *link = IoLink_Module::instance();
        QCOMPARE(IoLink_Module::instance(), link);
        QCOMPARE(IoLink_Module::existingInstance(), link);
        IoLink_Module::deleteInstance();
        QVERIFY(!IoLink_Module::existingInstance());
        IoLink_Module::deleteInstance();
    }

    // registerFrame files frames per class meta object in a list indexed by port: the list has
    // four slots, a later frame on a port replaces an earlier one, and a class never registered
    // has no entry.
    void registrationsByClassAndPort()
    {
        IoLink_Module *link = IoLink_Module::instance();
        IoLinkInfoFrame_Ctrl first;
        IoLinkInfoFrame_Ctrl second;
        IoLinkParamFrame_Ctrl param;
        first.port = 2;
        second.port = 2;
        param.port = 2;
        link->registerFrame(&first);
        link->registerFrame(&param);
        link->registerFrame(&second);
        // Four slots, ports 0 to 3, even though only port 2 is filled.
        QCOMPARE(link->frameMap.value(&IoLinkInfoFrame_Ctrl::staticMetaObject).size(), 4);
        QCOMPARE(link->frameMap.value(&IoLinkInfoFrame_Ctrl::staticMetaObject).at(2).data(),
            static_cast<Channel_Ctrl *>(&second));
        QCOMPARE(link->frameMap.value(&IoLinkParamFrame_Ctrl::staticMetaObject).at(2).data(),
            static_cast<Channel_Ctrl *>(&param));
        QVERIFY(!link->frameMap.contains(&IoLinkPortSetFrame_Ctrl::staticMetaObject));
        IoLinkInfoFrame_Ctrl bad;
        bad.port = 4;
        // Port 4 is past the last slot, so this registration leaves the list as it was.
        link->registerFrame(&bad);
        QCOMPARE(link->frameMap.value(&IoLinkInfoFrame_Ctrl::staticMetaObject).size(), 4);
        // Replies for a class without registration, or for a frame that is gone, go nowhere.
        link->dispatchFrame(sizedReply(IOLINK_SET_PORT, 2, 2));
        {
            // Destroyed at the end of the block, so its slot must read null afterwards and the
            // dispatch below finds no frame.
            IoLinkPortSetFrame_Ctrl gone;
            gone.port = 1;
            link->registerFrame(&gone);
        }
        link->dispatchFrame(sizedReply(IOLINK_SET_PORT, 1, 2));
    }

    // Without an event loop and without a module, only the manual tick takes frames off the queue.
    void queueHoldsThirtyOne()
    {
        IoLink_Module *link = IoLink_Module::instance();
        // No event loop runs from here on: only our own ticks send.
        waitThrottle();
        // Read-param requests carry two bytes, port 0 then i, so each queued frame differs in its
        // last payload byte.
        for (int i = 0; i < 32; ++i)
            link->sendCommand(IOLINK_READ_PARAM, QByteArray(1, '\0') + char(i));
        // The 32nd request (i = 31) is refused rather than pushing out an old one: the last entry
        // still carries 1E, which is i = 30.
        QCOMPARE(link->sendQueue.size(), IoLink_Module::maxQueued);
        QCOMPARE(link->sendQueue.last(), hex("A5 15 08 00 00 00 02 00 1E FF 1E"));
        // One tick takes one frame off the front; with no module it is discarded, making room for
        // exactly one more.
        tick(link);
        QCOMPARE(link->sendQueue.size(), 30);
        link->sendCommand(IOLINK_GET_DEVICEINFO, hex("03"));
        QCOMPARE(link->sendQueue.size(), 31);
        QCOMPARE(link->sendQueue.last(), hex("A5 15 0A 00 00 00 01 03 FF 38"));
        // Without a module the frame is dropped and no serial link is made.
        QVERIFY(!link->uart);
    }

    // With a module on the peer's port, the first tick opens the serial link and writes; a second
    // tick in the same window is held back by the throttle.
    void requestsLeaveInOrderOneTickApart()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        auto master = std::make_shared<FakeIoLinkMaster>();
        peer.addDevice(master);
        module m("CPL", "FAM");
        m.connType = modulebase::CONNEST_COM;
        m.comstr = peer.portName();
        IoLink_Module *link = IoLink_Module::instance();
        link->setModule(&m);
        waitThrottle();
        link->sendCommand(IOLINK_GET_IOPARAM, hex("00"));
        link->sendCommand(IOLINK_GET_PORT, hex("00"));
        QElapsedTimer clock;
        clock.start();
        tick(link);
        tick(link);
        // Measured right after the two ticks; on a slow run that passed a whole tickMs, the
        // one-frame check below is skipped.
        const bool sameWindow = clock.elapsed() < IoLink_Module::tickMs;
        QVERIFY(link->uart);
        QCOMPARE(link->uart->portName(), peer.portName());
        if (sameWindow)
            QCOMPARE(link->sendQueue.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(link->sendQueue.isEmpty(), 5000);
        // Each frame arrives prefixed by 'C', in the order queued, and the fake master records
        // both commands in that order.
        QTRY_COMPARE_WITH_TIMEOUT(
            peer.received(), hex("43 A5 15 02 00 00 00 01 00 FF 43 43 A5 15 04 00 00 00 01 00 FF 41"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(master->commands(), (QList<int> { IOLINK_GET_IOPARAM, IOLINK_GET_PORT }), 5000);
    }

    // A sub-module with no port name of its own talks through its parent module's port, and the
    // registry records the port as held while the link has it open.
    void subModuleTalksThroughItsModulesPort()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        auto m = std::make_unique<module>("CPL", "FAM");
        submodule *sub = m->addSubmodule("RV-IOL4", "RVIOL", 2);
        // The port becomes known after the sub-module's pages were made.
        m->connType = modulebase::CONNEST_COM;
        m->comstr = peer.portName();
        sub->comstr.clear();
        IoLink_Module *link = IoLink_Module::instance();
        link->setModule(sub);
        // The parent's comstr is read when the name is resolved, so setting it after the
        // sub-module was made still counts.
        QCOMPARE(link->resolvePortName(), peer.portName());
        link->sendCommand(IOLINK_GET_DEVICEINFO, hex("00"));
        QTRY_VERIFY_WITH_TIMEOUT(link->sendQueue.isEmpty(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(peer.received(), hex("43 A5 15 0A 00 00 00 01 00 FF 3B"), 5000);
        QVERIFY(SerialPortRegistry::instance().isHeld(peer.portName()));

        // Giving the port back lets others open it; the next request borrows it again.
        link->closePort();
        QVERIFY(!SerialPortRegistry::instance().isHeld(peer.portName()));
        link->sendCommand(IOLINK_GET_DEVICEINFO, hex("01"));
        QTRY_VERIFY_WITH_TIMEOUT(SerialPortRegistry::instance().isHeld(peer.portName()), 5000);
        IoLink_Module::deleteInstance();
        QVERIFY(!SerialPortRegistry::instance().isHeld(peer.portName()));
    }

    // Four ways to have no port: network module, no connection type, serial with an empty name,
    // and a deleted module whose name no longer matters.
    void noPortNoLink_data()
    {
        QTest::addColumn<int>("connType");
        QTest::addColumn<QString>("comstr");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("network module") << int(modulebase::CONNEST_NET) << "eth" << false;
        QTest::newRow("from a project file") << int(modulebase::CONNEST_NONE) << "" << false;
        QTest::newRow("serial without a name") << int(modulebase::CONNEST_COM) << "" << false;
        QTest::newRow("module deleted") << int(modulebase::CONNEST_COM) << "/dev/null" << true;
    }
    // In each case resolvePortName is empty, queued frames are dropped by the ticks and no serial
    // link is made; getModule() reads null only when the module was deleted.
    void noPortNoLink()
    {
        QFETCH(int, connType);
        QFETCH(QString, comstr);
        QFETCH(bool, deleted);
        auto m = std::make_unique<module>("CPL", "FAM");
        // A type without pages, so the module can go while the link stays.
        submodule *sub = m->addSubmodule("SUB", "FAM", 1);
        m->connType = modulebase::CONNEST_TYPE(connType);
        m->comstr = comstr;
        IoLink_Module *link = IoLink_Module::instance();
        link->setModule(sub);
        if (deleted)
            m.reset();
        QVERIFY(!link->resolvePortName().size());
        QCOMPARE(link->getModule() == nullptr, deleted);
        link->sendCommand(IOLINK_GET_DEVICEINFO, hex("00"));
        QTRY_VERIFY_WITH_TIMEOUT(link->sendQueue.isEmpty(), 5000);
        QVERIFY(!link->uart);
    }

    // A request that cannot go out (the port missing or held by another program) is said on
    // the frame that made it, with the port and the real reason, each time; the link opens the
    // port once it is free.
    void unsentRequestsAreSaidOnTheirFrame_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("said");
        QTest::newRow("missing") << false << QString::fromUtf8("串口%1不存在：");
        QTest::newRow("held by another program") << true << QString::fromUtf8("串口%1被占用或无权访问：");
    }
    // The missing case uses a path inside an empty temporary directory; the held case lets another
    // QSerialPort open the peer's port first.
    void unsentRequestsAreSaidOnTheirFrame()
    {
        QFETCH(bool, held);
        QFETCH(QString, said);
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        QTemporaryDir dir;
        const QString port = held ? peer.portName() : dir.filePath(QStringLiteral("no-such-tty"));
        auto m = std::make_unique<module>("CPL", "FAM");
        m->connType = modulebase::CONNEST_COM;
        m->comstr = port;
        QSerialPort other(peer.portName());
        if (held)
            QVERIFY(other.open(QIODevice::ReadWrite));
        PromptRecorder prompts;
        IoLink_Module *link = IoLink_Module::instance();
        link->setModule(m.get());
        // Two port-set frames for ports 0 and 1, so each failure message can be traced to the
        // frame whose port matches the request's port byte.
        IoLinkPortSetFrame_Ctrl frames[2];
        for (int port = 0; port < 2; ++port) {
            frames[port].port = quint8(port);
            link->registerFrame(&frames[port]);
        }
        // Builds the frame's widgets if needed, then returns the non-empty lines of its info box.
        const auto redLines = [](IoLinkPortSetFrame_Ctrl &frame) {
            frame.ensureBuilt();
            return TestSupport::child<QTextEdit>(&frame, "textEditInfo")->toPlainText().split('\n', Qt::SkipEmptyParts);
        };
        // Two requests for port 0 and one for port 1: frame 0 must get two lines and frame 1 one,
        // with no modal prompt shown.
        link->sendCommand(IOLINK_GET_PORT, hex("00"));
        link->sendCommand(IOLINK_GET_PORT, hex("01"));
        link->sendCommand(IOLINK_GET_PORT, hex("00"));
        QTRY_VERIFY_WITH_TIMEOUT(link->sendQueue.isEmpty(), 5000);
        const QStringList first = redLines(frames[0]);
        QCOMPARE(first.size(), 2);
        QCOMPARE(redLines(frames[1]).size(), 1);
        for (const QString &line : first + redLines(frames[1]))
            QVERIFY2(line.contains(said.arg(port)), qPrintable(line));
        QCOMPARE(prompts.messages.size(), 0);
        QVERIFY(!link->uart);
        if (!held)
            return;
        // Once the other program closes the port, the next request goes out with its 'C' prefix
        // and frame 1 gains no new failure line.
        other.close();
        link->sendCommand(IOLINK_GET_PORT, hex("01"));
        QTRY_COMPARE_WITH_TIMEOUT(peer.received(),
            QByteArray(1, 'C') + PlugFrame::build(PlugFrame::typeIoLink, IOLINK_GET_PORT, hex("01")), 5000);
        QCOMPARE(redLines(frames[1]).size(), 1);
    }

    // A coupler found over the network has no serial link for IO-Link: the frames say so when a
    // button is pressed, send nothing and leave what the user typed as it was.
    void networkModuleSaysItNeedsTheSerialLink()
    {
        // A network module: each of the five buttons pressed below must raise the same
        // noSerialLinkText prompt and queue nothing.
        auto m = std::make_unique<module>("CPL", "FAM");
        m->connType = modulebase::CONNEST_NET;
        m->comstr = QStringLiteral("eth");
        IoLink_Module *link = IoLink_Module::instance();
        link->setModule(m.get());
        IoLinkPortSetFrame_Ctrl portSet;
        IoLinkParamFrame_Ctrl param;
        portSet.ensureBuilt();
        param.ensureBuilt();
        link->registerFrame(&portSet);
        link->registerFrame(&param);
        auto *table = TestSupport::child<QTableWidget>(&param, "tableWidget");
        // Reads each table cell from its line-edit widget when it has one, otherwise from its
        // item, otherwise as empty text.
        const auto cells = [table] {
            QStringList texts;
            for (int row = 0; row < table->rowCount(); ++row) {
                for (int column = 0; column < table->columnCount(); ++column) {
                    auto *line = qobject_cast<QLineEdit *>(table->cellWidget(row, column));
                    texts << (line                     ? line->text()
                            : table->item(row, column) ? table->item(row, column)->text()
                                                       : QString());
                }
            }
            return texts;
        };
        // Cleared first, so the later check shows that no button filled it back in.
        TestSupport::child<QLineEdit>(&portSet, "lineEditSubIndex")->clear();
        const QStringList before = cells();
        PromptRecorder prompts;
        for (const char *button : { "pushButtonRefreshLinkPort", "pushButtonRefresInput", "btnIsDUWrite" })
            QTest::mouseClick(TestSupport::child<QPushButton>(&portSet, button), Qt::LeftButton);
        for (const char *button : { "btnSave", "btnRead" })
            QTest::mouseClick(TestSupport::child<QPushButton>(&param, button), Qt::LeftButton);
        QCOMPARE(prompts.messages.size(), 5);
        for (int i = 0; i < prompts.messages.size(); ++i)
            QCOMPARE(prompts.messages.at(i).text, IoLink_Module::noSerialLinkText());
        QVERIFY(link->sendQueue.isEmpty());
        QCOMPARE(cells(), before);
        QVERIFY(TestSupport::child<QLineEdit>(&portSet, "lineEditSubIndex")->text().isEmpty());
    }

    // Replies say what they answer: a request of the link goes out on its tick while another
    // user of the coupler's line still waits for its reply, and each reply reaches its own user.
    void doesNotWaitForAnotherUsersReply()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        auto master = std::make_shared<FakeIoLinkMaster>();
        peer.addDevice(master);
        peer.addReply("Q", SerialPeer::late("other#end", 600));
        auto m = std::make_unique<module>("CPL", "FAM");
        m->connType = modulebase::CONNEST_COM;
        m->comstr = peer.portName();
        SerialLink other;
        QSignalSpy otherBytes(&other, &SerialLink::frameReceived);
        QVERIFY(other.open(peer.portName()));
        QVERIFY(other.write("Q"));
        IoLink_Module *link = IoLink_Module::instance();
        link->setModule(m.get());
        IoLinkPortSetFrame_Ctrl frame;
        link->registerFrame(&frame);
        link->sendCommand(IOLINK_GET_PORT, hex("00"));
        // The IO-Link request and its reply before the other user's late reply.
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::child<QTextEdit>(&frame, "textEditInfo")
                                     ->toPlainText()
                                     .contains(QString::fromUtf8("读取端口参数成功!")),
            5000);
        // The other user's "Q" arrives first, then the link's 'C'-prefixed request.
        QVERIFY(peer.received().startsWith("QC"));
        QTRY_VERIFY_WITH_TIMEOUT(!otherBytes.isEmpty(), 5000);
        // Joins every frame the other link received: it must be exactly its own late answer, with
        // no byte of the IO-Link reply.
        QByteArray heard;
        for (const QList<QVariant> &args : qAsConst(otherBytes))
            heard += args.at(0).toByteArray();
        QCOMPARE(heard, QByteArray("other#end"));
    }

    // A module that answers late or never does not slow the link: one queued frame leaves per
    // tick, never two within one, the same request again as well while the first is still
    // awaited.
    void framesLeaveEveryTickFromASilentModule()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        auto m = std::make_unique<module>("CPL", "FAM");
        m->connType = modulebase::CONNEST_COM;
        m->comstr = peer.portName();
        IoLink_Module *link = IoLink_Module::instance();
        link->setModule(m.get());
        QList<QByteArray> requests;
        // Twelve requests, three commands times four ports, each built as the peer will see it.
        for (int command : { IOLINK_GET_PORT, IOLINK_GET_IOPARAM, IOLINK_GET_DEVICEINFO }) {
            for (int port = 0; port < 4; ++port)
                requests << QByteArray(1, 'C') + PlugFrame::build(PlugFrame::typeIoLink, command, QByteArray(1, char(port)));
        }
        waitThrottle();
        // Counting starts only once the throttle is open, so the first request can leave on the
        // first counted tick.
        TestSupport::LoopTicks ticks(IoLink_Module::tickMs);
        for (const QByteArray &request : qAsConst(requests))
            link->sendCommand(quint8(request.at(3)), request.mid(8, 1));
        QTRY_COMPARE_WITH_TIMEOUT(peer.received(), requests.join(), 20000);
        // Eleven ticks after the first, in the loop's own periods (a tick that comes a little
        // early is skipped); waiting for each reply would have taken twenty times as long.
        const int count = requests.size();
        // For twelve requests the count must fall from 10 up to 26 ticks.
        QVERIFY2(ticks.count() >= count - 2 && ticks.count() < 2 * count + 3, QByteArray::number(ticks.count()));

        // The same request again while the first is awaited: it leaves on its own tick, before the
        // first is told unanswered.
        const QByteArray again = requests.at(2);
        // Waits out the frame wait so earlier requests are no longer awaited before the repeat
        // test starts.
        QTest::qWait(SerialLink::defaultFrameWaitMs);
        peer.clearReceived();
        link->sendCommand(IOLINK_GET_PORT, hex("02"));
        QTRY_COMPARE_WITH_TIMEOUT(peer.received().count(again), 1, 5000);
        QVERIFY(link->uart);
        // Attached before the repeat, so an end of the first request before the second leaves
        // would show up here.
        QSignalSpy ended(link->uart, &SerialLink::requestEnded);
        link->sendCommand(IOLINK_GET_PORT, hex("02"));
        QTRY_COMPARE_WITH_TIMEOUT(peer.received().count(again), 2, 10000);
        // The repeat left while the first was still awaited, with no end signalled for it yet.
        QCOMPARE(ended.count(), 0);
    }
};

RIVUDO_TEST_MAIN(TestIoLinkLink)
#include "tst_iolinklink.moc"
