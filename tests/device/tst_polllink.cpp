/*
 * Tests PollLink, which calls a poll builder on a timer, sends the bytes it returns over UDP, a
 * serial port or no transport, and emits frameReceived for replies and linkLost once too many
 * polls go unanswered. The tests play the module's side through a UdpModule socket in the test's
 * own thread, a SerialPeer, or a FakeModule, and watch the link through QSignalSpy or lambdas.
 * Settings choose the transport, the period, the miss limit and the exact rule for counting
 * misses, and an optional cutter splits buffered bytes into frames. send only succeeds between a
 * good start and stop, and stopping or deleting is checked from every state, even inside the
 * link's own signals. The serial tests also check the SerialPortRegistry hold and the pause while
 * a SerialLease lends the port.
 */
#include "devicerequest.h"
#include "endpoints.h"
#include "fakeiolinkmaster.h"
#include "fakeiomonitor.h"
#include "fakemodule.h"
#include "fakeweighing.h"
#include "iolink_module.h"
#include "iomonitorcodec.h"
#include "plugframe.h"
#include "polllink.h"
#include "serialpeer.h"
#include "serialportregistry.h"
#include "testsupport.h"
#include "weighcommand.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <mutex>

namespace {

// The module's side of a polled UDP port, in the test's thread: answers every poll with "R" and
// the poll, unless muted.
class UdpModule : public QObject
{
public:
    // bound is false when the address and module port can't be taken, so every test checks it
    // before trusting the socket.
    explicit UdpModule(const QString &address)
    {
        bound = socket.bind(QHostAddress(address), Endpoints::current().ioMonModulePort);
        connect(&socket, &QUdpSocket::readyRead, this, [this] {
            while (socket.hasPendingDatagrams()) {
                // Each datagram is logged with its sender port before any answer, so polls and
                // fromPorts keep growing while muted and stay index-aligned; the answer goes back
                // to whichever port the poll came from.
                const QNetworkDatagram d = socket.receiveDatagram();
                polls << d.data();
                fromPorts << quint16(d.senderPort());
                if (!muted)
                    socket.writeDatagram("R" + d.data(), d.senderAddress(), quint16(d.senderPort()));
            }
        });
    }
    QUdpSocket socket;
    bool bound = false;
    bool muted = false;
    QList<QByteArray> polls;
    QList<quint16> fromPorts;
};

// Both ports come from Endpoints, so the link's modulePort matches the port UdpModule binds. The
// 20 ms period keeps miss-limit tests short: a limit of 3 is reached in well under a second.
PollLink::Settings udpSettings(const QString &address, int missLimit = 3)
{
    PollLink::Settings s;
    s.transport = PollLink::Udp;
    s.address = address;
    s.localPort = Endpoints::current().ioMonLocalPort;
    s.modulePort = Endpoints::current().ioMonModulePort;
    s.periodMs = 20;
    s.missLimit = missLimit;
    return s;
}

// Frames end with a line feed.
QList<QByteArray> cutLines(QByteArray &buffer)
{
    QList<QByteArray> frames;
    int end;
    // Each pass takes the bytes before the first '\n' as a frame without the feed and drops them
    // with it; a trailing partial line stays for the next read. For example, "ab\ncd" gives ["ab"]
    // and leaves "cd", and a lone "\n" gives one empty frame.
    while ((end = buffer.indexOf('\n')) >= 0) {
        frames << buffer.left(end);
        buffer.remove(0, end + 1);
    }
    return frames;
}

} // namespace

class TestPollLink : public QObject
{
    Q_OBJECT

private slots:
    // The builder numbers its polls, so the first replies being RQ0 then RQ1 shows that polls go
    // out in builder order and each answer is reported in turn. fromPorts shows that the link
    // sends from the configured local port.
    void pollsOverUdp()
    {
        UdpModule module("127.0.0.91");
        QVERIFY(module.bound);
        PollLink link;
        int n = 0;
        // n is captured by reference and outlives the link, which is declared after it in the same
        // scope.
        link.setPollBuilder([&n] { return QByteArray("Q") + QByteArray::number(n++); });
        QSignalSpy frames(&link, &PollLink::frameReceived);
        QSignalSpy lost(&link, &PollLink::linkLost);
        QVERIFY(link.start(udpSettings("127.0.0.91")));
        QVERIFY(link.isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 5, 10000);
        QCOMPARE(frames.at(0).at(0).toByteArray(), QByteArray("RQ0"));
        QCOMPARE(frames.at(1).at(0).toByteArray(), QByteArray("RQ1"));
        QCOMPARE(module.polls.at(0), QByteArray("Q0"));
        QCOMPARE(module.fromPorts.at(0), Endpoints::current().ioMonLocalPort);
        QCOMPARE(lost.count(), 0);
        QVERIFY(link.send("W"));
        QTRY_VERIFY(module.polls.contains("W"));
        link.stop();
        QVERIFY(!link.isRunning());
        QVERIFY(!link.send("W"));
    }

    // A builder that returns an empty array makes the link send nothing, yet each tick still
    // counts as a miss, so with a limit of 2 linkLost fires while the module has logged no poll.
    void emptyFrameSendsNothing()
    {
        UdpModule module("127.0.0.91");
        QVERIFY(module.bound);
        PollLink link;
        link.setPollBuilder([] { return QByteArray(); });
        QSignalSpy lost(&link, &PollLink::linkLost);
        QVERIFY(link.start(udpSettings("127.0.0.91", 2)));
        // Nothing asked, nothing answered: the misses still count.
        QVERIFY(lost.wait(10000));
        QVERIFY(module.polls.isEmpty());
    }

    // With NoTransport nothing goes out or comes in, so send fails and every poll is a miss. With
    // the default rule and missLimit 1, the second poll goes over the limit and the next tick
    // gives the link up.
    void withoutTransportTheLinkIsLostAsASilentOnes()
    {
        PollLink link;
        int polls = 0;
        link.setPollBuilder([&polls] {
            ++polls;
            return QByteArray("Q");
        });
        QSignalSpy lost(&link, &PollLink::linkLost);
        PollLink::Settings s;
        s.transport = PollLink::NoTransport;
        s.periodMs = 20;
        s.missLimit = 1;
        QVERIFY(link.start(s));
        QVERIFY(!link.send("W"));
        QVERIFY(lost.wait(5000));
        // Lost on the third tick, as a module that never answers would be.
        QCOMPARE(polls, 2);
        QVERIFY(!link.isRunning());
    }

    // Each page gives its own rule of when the module is lost: whether the opening poll counts,
    // and whether the link gives up right after the poll that goes over the limit or when the
    // next one is due.
    void missRule_data()
    {
        // A limit L is gone over by the (L+1)th counted poll. An uncounted opening poll adds one
        // to the total, so the third row expects 1 + 2 = 3 polls and the last row expects 9 + 1 =
        // 10.
        QTest::addColumn<bool>("pollAtOpen");
        QTest::addColumn<bool>("openingCounts");
        QTest::addColumn<bool>("lostAtPoll");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("polls");
        QTest::newRow("judged when the next poll is due") << false << false << false << 1 << 2;
        QTest::newRow("lost right after the poll") << false << false << true << 1 << 2;
        QTest::newRow("opening poll not counted") << true << false << false << 1 << 3;
        QTest::newRow("opening poll counted") << true << true << false << 1 << 2;
        QTest::newRow("ten polls, lost after the tenth") << true << true << true << 9 << 10;
    }
    void missRule()
    {
        QFETCH(bool, pollAtOpen);
        QFETCH(bool, openingCounts);
        QFETCH(bool, lostAtPoll);
        QFETCH(int, limit);
        QFETCH(int, polls);
        // 100 ms leaves the zero timer ample room to run between one tick and the next.
        const int period = 100;
        PollLink link;
        int sent = 0;
        // Whether the event loop has run since the last poll: a timer's tick, however late it
        // comes, follows the zero timer posted at the poll.
        bool inPollStep = false;
        // stepMarks is declared after inPollStep, so it is destroyed first and takes any pending
        // zero timer with it before the bool goes out of scope.
        QObject stepMarks;
        link.setPollBuilder([&] {
            ++sent;
            inPollStep = true;
            // The flag is cleared only when control returns to the event loop, so if linkLost sees
            // it still set, the loss came within the same call as the poll.
            QTimer::singleShot(0, &stepMarks, [&inPollStep] { inPollStep = false; });
            return QByteArray("Q");
        });
        int sentAtLoss = -1;
        bool lostInPollStep = false;
        connect(&link, &PollLink::linkLost, this, [&] {
            sentAtLoss = sent;
            lostInPollStep = inPollStep;
        });
        PollLink::Settings s;
        s.transport = PollLink::NoTransport;
        s.periodMs = period;
        s.missLimit = limit;
        s.lostAtPoll = lostAtPoll;
        s.pollAtOpen = pollAtOpen;
        s.openingPollCounts = openingCounts;
        QVERIFY(link.start(s));
        // With pollAtOpen, start sends one poll before it returns.
        QCOMPARE(sent, pollAtOpen ? 1 : 0);
        QTRY_VERIFY_WITH_TIMEOUT(sentAtLoss >= 0, 10000);
        QCOMPARE(sentAtLoss, polls);
        QVERIFY(!link.isRunning());
        // Given up in the same step as the last poll, or at the tick after it.
        QCOMPARE(lostInPollStep, lostAtPoll);
    }

    // Bytes that make no frame answer a poll only where the page says any bytes do.
    void anyBytesAnswer_data()
    {
        QTest::addColumn<bool>("anyBytes");
        QTest::newRow("any bytes answer") << true;
        QTest::newRow("only whole frames answer") << false;
    }
    // cutLines never finds a '\n' in "RQ", so no frame is ever emitted. The test expects raw bytes
    // to reset the misses only when anyBytesAnswer is set.
    void anyBytesAnswer()
    {
        QFETCH(bool, anyBytes);
        UdpModule module("127.0.0.91");
        QVERIFY(module.bound);
        PollLink link;
        link.setCutter(cutLines);
        link.setPollBuilder([] { return QByteArray("Q"); });
        QSignalSpy frames(&link, &PollLink::frameReceived);
        QSignalSpy lost(&link, &PollLink::linkLost);
        PollLink::Settings s = udpSettings("127.0.0.91", 2);
        s.anyBytesAnswer = anyBytes;
        QVERIFY(link.start(s));
        // The module's "RQ" never ends a line.
        if (anyBytes) {
            QTRY_VERIFY_WITH_TIMEOUT(module.polls.size() >= 10, 10000);
            QCOMPARE(lost.count(), 0);
            QVERIFY(link.isRunning());
        } else {
            QVERIFY(lost.wait(10000));
            // With a limit of 2, the third unanswered poll goes over it, so exactly three polls
            // reach the module.
            QCOMPARE(module.polls.size(), 3);
        }
        QCOMPARE(frames.count(), 0);
    }

    // The module is muted, so its only datagram is the explicit "mine". The stranger sends from
    // another address, and the limit of 1000 keeps the link alive for the whole test.
    void repliesOnlyFromTheModule()
    {
        UdpModule module("127.0.0.91");
        module.muted = true;
        QVERIFY(module.bound);
        QUdpSocket stranger;
        QVERIFY(stranger.bind(QHostAddress("127.0.0.92"), 0));
        PollLink link;
        link.setPollBuilder([] { return QByteArray("Q"); });
        QSignalSpy frames(&link, &PollLink::frameReceived);
        QVERIFY(link.start(udpSettings("127.0.0.91", 1000)));
        for (int i = 0; i < 5; ++i)
            stranger.writeDatagram("intruder", QHostAddress("127.0.0.1"), Endpoints::current().ioMonLocalPort);
        module.socket.writeDatagram("mine", QHostAddress("127.0.0.1"), Endpoints::current().ioMonLocalPort);
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, 10000);
        // Waiting a little longer gives any late stranger datagram time to show up as a frame.
        QTest::qWait(100);
        QCOMPARE(frames.count(), 1);
        QCOMPARE(frames.at(0).at(0).toByteArray(), QByteArray("mine"));
    }

    void losingAndRegainingTheModule()
    {
        UdpModule module("127.0.0.91");
        QVERIFY(module.bound);
        PollLink link;
        link.setPollBuilder([] { return QByteArray("Q"); });
        QSignalSpy frames(&link, &PollLink::frameReceived);
        QSignalSpy lost(&link, &PollLink::linkLost);
        // A limit of 8 at 20 ms tolerates about 160 ms of silence, so three muted polls stay
        // within it.
        QVERIFY(link.start(udpSettings("127.0.0.91", 8)));
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 2, 10000);

        // A short silence, within the miss limit, is no loss.
        module.muted = true;
        const int before = module.polls.size();
        QTRY_VERIFY_WITH_TIMEOUT(module.polls.size() >= before + 3, 10000);
        module.muted = false;
        const int framesBefore = frames.count();
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() > framesBefore + 2, 10000);
        QCOMPARE(lost.count(), 0);

        // A long one is.
        module.muted = true;
        QVERIFY(lost.wait(10000));
        QVERIFY(!link.isRunning());
        // After the loss no more polls may go out: 100 ms covers five periods.
        const int polled = module.polls.size();
        QTest::qWait(100);
        QCOMPARE(module.polls.size(), polled);

        // The module is back: a new start polls it again.
        module.muted = false;
        frames.clear();
        // The same object starts again after a loss; lost stays at 1 because the spy isn't
        // cleared.
        QVERIFY(link.start(udpSettings("127.0.0.91", 8)));
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 2, 10000);
        QCOMPARE(lost.count(), 1);
    }

    // No poll builder is set and the module is muted, so only the test's own datagrams arrive.
    // "ab" and "c\nd" join across datagrams into "abc", which leaves "d" buffered.
    void cutterAndBufferCap()
    {
        UdpModule module("127.0.0.91");
        module.muted = true;
        QVERIFY(module.bound);
        PollLink link;
        link.setCutter(cutLines);
        QSignalSpy frames(&link, &PollLink::frameReceived);
        PollLink::Settings s = udpSettings("127.0.0.91", 1000);
        s.maxBuffer = 64;
        QVERIFY(link.start(s));
        const quint16 port = Endpoints::current().ioMonLocalPort;
        const QHostAddress here("127.0.0.1");
        module.socket.writeDatagram("ab", here, port);
        module.socket.writeDatagram("c\nd", here, port);
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, 10000);
        QCOMPARE(frames.at(0).at(0).toByteArray(), QByteArray("abc"));
        // A frame that never ends cannot grow the buffer past its cap.
        module.socket.writeDatagram(QByteArray(100, 'x'), here, port);
        module.socket.writeDatagram("tail\n", here, port);
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 2, 10000);
        QCOMPARE(frames.at(1).at(0).toByteArray(), QByteArray("tail"));
    }

    void badStartsFail()
    {
        PollLink link;
        QVERIFY(!link.start(udpSettings("not an address")));
        QVERIFY(!link.errorString().isEmpty());
        QVERIFY(!link.isRunning());
        // holder keeps the local port bound on AnyIPv4 until the function ends, so the second
        // start can't bind it.
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, Endpoints::current().ioMonLocalPort));
        QVERIFY(!link.start(udpSettings("127.0.0.91")));
        QVERIFY(!link.isRunning());
        PollLink::Settings serial;
        serial.transport = PollLink::Serial;
        serial.portName = "/dev/no-such-port";
        QVERIFY(!link.start(serial));
        // A failed serial open must leave no hold behind in the registry.
        QVERIFY(!SerialPortRegistry::instance().isHeld("/dev/no-such-port"));
    }

    void stopFromAnyState_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("never started") << "idle";
        QTest::newRow("twice") << "twice";
        QTest::newRow("in frameReceived") << "frame";
        QTest::newRow("deleted in frameReceived") << "deleteOnFrame";
        QTest::newRow("in linkLost") << "lost";
        QTest::newRow("deleted in linkLost") << "deleteOnLost";
        QTest::newRow("deleted while running") << "delete";
    }

    void stopFromAnyState()
    {
        QFETCH(QString, when);
        UdpModule module("127.0.0.91");
        QVERIFY(module.bound);
        // A QPointer is used because some rows delete the link inside its own signal. The lambdas
        // capture it by reference, so that delete clears this same pointer and the later checks
        // see null.
        QPointer<PollLink> link = new PollLink;
        link->setPollBuilder([] { return QByteArray("Q"); });
        bool handled = false;
        // These rows call stop on a link that is idle or already stopped, which must do nothing.
        if (when == "idle" || when == "twice") {
            link->stop();
            link->stop();
            if (when == "twice") {
                QVERIFY(link->start(udpSettings("127.0.0.91")));
                link->stop();
                link->stop();
            }
            QVERIFY(!link->isRunning());
            delete link;
            return;
        }
        if (when == "frame" || when == "deleteOnFrame") {
            connect(link, &PollLink::frameReceived, this, [&link, &handled, when] {
                handled = true;
                if (when == "frame")
                    link->stop();
                else
                    delete link;
            });
        } else if (when == "lost" || when == "deleteOnLost") {
            // Muting with a limit of 2 makes linkLost fire after about three ticks.
            module.muted = true;
            connect(link, &PollLink::linkLost, this, [&link, &handled, when] {
                handled = true;
                if (when == "lost")
                    link->stop();
                else
                    delete link;
            });
        }
        QVERIFY(link->start(udpSettings("127.0.0.91", 2)));
        if (when == "delete") {
            QTRY_VERIFY(!module.polls.isEmpty());
            delete link;
            handled = true;
        }
        QTRY_VERIFY_WITH_TIMEOUT(handled, 10000);
        // 60 ms is three periods, so any tick still queued runs against the stopped or deleted
        // link before the checks.
        QTest::qWait(60);
        if (link) {
            QVERIFY(!link->isRunning());
            delete link;
        }
        // The local port is free again.
        QTRY_VERIFY(QUdpSocket().bind(QHostAddress::AnyIPv4, Endpoints::current().ioMonLocalPort));
    }

    // FakeModule records what reaches its command port. The test expects start to send streamOn
    // there and stop to send streamOff after it, in that order.
    void switchesTheStreamOnAndOff()
    {
        FakeModule fake("127.0.0.93");
        QVERIFY(fake.start());
        PollLink link;
        link.setPollBuilder([] { return QByteArray("Q"); });
        PollLink::Settings s = udpSettings("127.0.0.93", 1000);
        s.streamOn = QByteArray("\x44\x00\x01", 3);
        s.streamOff = QByteArray("\x44\x00\x00", 3);
        QVERIFY(link.start(s));
        QTRY_COMPARE_WITH_TIMEOUT(fake.received(FakeModule::CommandPort), s.streamOn, 10000);
        link.stop();
        QTRY_COMPARE_WITH_TIMEOUT(fake.received(FakeModule::CommandPort), s.streamOn + s.streamOff, 10000);
        QVERIFY(DeviceRequest::stopAll(10000));
    }

    void pollsOverTheSerialLink()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        // The peer answers each "?\r\n" with "val#end\n", which cutLines turns into the frame
        // "val#end".
        peer.addReply("?\r\n", "val#end\n");
        PollLink link;
        link.setPollBuilder([] { return QByteArray("?\r\n"); });
        link.setCutter(cutLines);
        QSignalSpy frames(&link, &PollLink::frameReceived);
        PollLink::Settings s;
        s.transport = PollLink::Serial;
        s.portName = peer.portName();
        s.periodMs = 30;
        s.missLimit = 1000;
        QVERIFY(link.start(s));
        // The registry holds the port only while the link runs; stop releases it.
        QVERIFY(SerialPortRegistry::instance().isHeld(peer.portName()));
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, 10000);
        QCOMPARE(frames.at(0).at(0).toByteArray(), QByteArray("val#end"));
        // Two polls at the start of what the peer received show that polling repeats on the serial
        // line.
        QVERIFY(peer.received().startsWith("?\r\n?\r\n"));
        link.stop();
        QVERIFY(!SerialPortRegistry::instance().isHeld(peer.portName()));
    }

    // While a scan or a download has the port, the polls wait and nothing is counted: the link
    // outlives a lease far longer than its miss limit and polls again after it.
    void pausedWhileThePortIsLent()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        peer.addReply("?\r\n", "val#end\n");
        PollLink link;
        link.setPollBuilder([] { return QByteArray("?\r\n"); });
        link.setCutter(cutLines);
        QSignalSpy frames(&link, &PollLink::frameReceived);
        QSignalSpy lost(&link, &PollLink::linkLost);
        QSignalSpy paused(&link, &PollLink::pausedChanged);
        PollLink::Settings s;
        s.transport = PollLink::Serial;
        s.portName = peer.portName();
        s.periodMs = 30;
        s.missLimit = 2;
        s.lostAtPoll = true;
        QVERIFY(link.start(s));
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 1, 10000);
        {
            // The lease lasts until the end of the block; leaving it gives the port back to the
            // link.
            SerialLease lease(peer.portName());
            const int received = peer.received().size();
            QElapsedTimer clock;
            clock.start();
            // 20 × 30 ms = 600 ms, many times the two-miss limit, so a miss counted during the
            // lease would have lost the link.
            QTRY_VERIFY_WITH_TIMEOUT(clock.elapsed() > 20 * s.periodMs, 10000);
            QCOMPARE(lost.count(), 0);
            QVERIFY(link.isRunning());
            QVERIFY(link.isPaused());
            QCOMPARE(paused.count(), 1);
            QCOMPARE(paused.at(0).at(0).toBool(), true);
            // At most the poll already on its way when the port was lent.
            QVERIFY(peer.received().size() <= received + 3);
        }
        // Checked without waiting: the test expects the pause to end as the lease is released,
        // with one pausedChanged(false) after the single true.
        QVERIFY(!link.isPaused());
        QCOMPARE(paused.count(), 2);
        QCOMPARE(paused.at(1).at(0).toBool(), false);
        const int before = frames.count();
        QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= before + 3, 10000);
        QCOMPARE(lost.count(), 0);
    }

    // A process image is what the module's points hold: analog values such as 5285 (A5 14) or
    // 5541 (A5 15) followed by small numbers are no plug frame, whether the monitor is alone on
    // the line or the coupler's IO-Link and weighing users await their frames beside it. Every
    // reply is taken whole, in order, within one poll, and the link stays.
    void processImagesAreNoFrames_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<bool>("framedUsers");
        QTest::newRow("seed 1, alone") << 1u << false;
        QTest::newRow("seed 2, alone") << 2u << false;
        QTest::newRow("seed 3, beside IO-Link and weighing") << 3u << true;
        QTest::newRow("seed 4, beside IO-Link and weighing") << 4u << true;
    }
    void processImagesAreNoFrames()
    {
        QFETCH(unsigned, seed);
        QFETCH(bool, framedUsers);
        constexpr int imageBytes = 12;
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        // The mutex guards the generator and the reply list, since the peer's reply filter writes
        // them while the test reads them. The shared_ptr keeps them alive for as long as the
        // filter does.
        struct Sent
        {
            std::mutex mutex;
            std::minstd_rand random;
            QList<QByteArray> replies;
        };
        auto sent = std::make_shared<Sent>();
        sent->random.seed(seed);
        auto image = std::make_shared<FakeIoImage>(8, 4);
        // Each reply wraps a fresh 12-byte image from the seeded generator and is stored before it
        // is returned, so sentReplies lists what the peer sent, in order, and each seed repeats
        // the same run.
        image->setReplyFilter([sent](const QByteArray &) {
            std::lock_guard<std::mutex> lock(sent->mutex);
            sent->replies << serialIoReply(frameLikeImage(sent->random, imageBytes));
            return sent->replies.last();
        });
        peer.addDevice(std::make_shared<FakeIoMonitorSerial>(image));
        const auto sentReplies = [sent] {
            std::lock_guard<std::mutex> lock(sent->mutex);
            return sent->replies;
        };

        // The coupler's IO-Link master and weighing module, asked all the time by their users.
        // Before the links: a link that lets go may still hand the others what it read.
        int framedFrames = 0;
        SerialLink ioLink;
        SerialLink weighing;
        QTimer framedTicker;
        if (framedUsers) {
            peer.addDevice(std::make_shared<FakeWeighing>());
            peer.addDevice(std::make_shared<FakeIoLinkMaster>());
            // Each user claims its own frame type on the shared port, and both are opened before
            // the PollLink starts.
            ioLink.setClaim(PlugFrame::typeIoLink, &IoLink_Module::claimReply);
            weighing.setClaim(PlugFrame::typeWeigh, &WeighCodec::panelReplySize);
            for (SerialLink *user : { &ioLink, &weighing }) {
                QVERIFY(user->open(peer.portName()));
                connect(user, &SerialLink::frameReceived, this, [&] { ++framedFrames; });
            }
            std::minstd_rand random(seed);
            framedTicker.setInterval(500);
            // The lambda holds its own mutable copy of the generator. Every 500 ms it asks the
            // IO-Link master for port random() % 4 and the weighing module for channel port % 2;
            // for example, a draw of 6 gives port 2 and channel 0.
            connect(&framedTicker, &QTimer::timeout, this, [&, random]() mutable {
                const char port = char(random() % 4);
                ioLink.write(char(PlugFrame::requestPrefix)
                    + PlugFrame::build(PlugFrame::typeIoLink, IOLINK_GET_PORT, QByteArray(1, port)));
                weighing.write(WeighCodec::onWire(WeighCodec::request(WEIGH_READ, QByteArray(1, char(port % 2)))));
            });
            framedTicker.start();
        }

        PollLink link;
        link.setPollBuilder([] { return frameSerialIoPoll(buildIoPoll(QByteArray())); });
        // The cutter and the reply size both use the 12-byte image length, so the link knows how
        // long one whole reply is.
        link.setCutter([](QByteArray &buffer) { return cutIoReplies(buffer, imageBytes, true); });
        link.setReplySize([] { return ioReplyLength(imageBytes, true); });
        QList<QByteArray> got;
        int worstLag = 0;
        connect(&link, &PollLink::frameReceived, this, [&](const QByteArray &reply) {
            got << reply;
            // The lag is replies sent minus replies received, measured at each frame.
            worstLag = qMax(worstLag, int(sentReplies().size() - got.size()));
        });
        QSignalSpy lost(&link, &PollLink::linkLost);
        PollLink::Settings s;
        s.transport = PollLink::Serial;
        s.portName = peer.portName();
        s.periodMs = 200;
        s.anyBytesAnswer = true;
        s.pollAtOpen = true;
        s.openingPollCounts = true;
        // By the missRule trace, the counted opening poll plus a limit of 9 means ten silent 200
        // ms polls, about two seconds, before a loss.
        s.missLimit = 9;
        s.lostAtPoll = true;
        QVERIFY(link.start(s));
        // The test ends at 25 replies or at the first loss, whichever comes first.
        QTRY_VERIFY_WITH_TIMEOUT(got.size() >= 25 || lost.count() > 0, 30000);
        link.stop();
        framedTicker.stop();
        QCOMPARE(lost.count(), 0);
        const QList<QByteArray> replies = sentReplies();
        // got must be a prefix of what was sent: no reply is dropped, merged or reordered.
        QCOMPARE(got, replies.mid(0, got.size()));
        // A reply is taken before the next poll's: never two or more behind the module.
        QVERIFY2(worstLag <= 1, qPrintable(QString::number(worstLag)));
        if (framedUsers)
            QVERIFY(framedFrames > 0);
    }

    void serialPortHeldElsewhere()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        QObject other;
        // Another owner takes the port through the registry, so start must fail and report the
        // port in its error text. After release, the same settings start.
        QVERIFY(SerialPortRegistry::instance().acquire(peer.portName(), &other));
        PollLink link;
        PollLink::Settings s;
        s.transport = PollLink::Serial;
        s.portName = peer.portName();
        QVERIFY(!link.start(s));
        QCOMPARE(link.errorString(), QString::fromUtf8("串口%1被占用：扫描或下载正在使用").arg(peer.portName()));
        SerialPortRegistry::instance().release(peer.portName(), &other);
        QVERIFY(link.start(s));
        link.stop();
    }
};

RIVUDO_TEST_MAIN(TestPollLink)
#include "tst_polllink.moc"
