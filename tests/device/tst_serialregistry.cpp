#include "fakeweighing.h"
#include "iolink_module.h"
#include "modulebase.h"
#include "plugframe.h"
#include "plugrequest.h"
#include "serialborrow.h"
#include "serialfault.h"
#include "serialframe.h"
#include "serialline.h"
#include "seriallink.h"
#include "serialpeer.h"
#include "serialportregistry.h"
#include "serialsim.h"
#include "testsupport.h"
#include "uartthread.h"
#include "weigh_form.h"
#include "weighcommand.h"
#include "weighingconfig.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <random>
#include <stdlib.h>
#include <unistd.h>
#include <vector>

namespace {
// Frames ended by "#end".
QList<QByteArray> cutEnds(QByteArray &buffer)
{
    QList<QByteArray> frames;
    int end;
    while ((end = buffer.indexOf("#end")) >= 0) {
        frames << buffer.left(end);
        buffer.remove(0, end + 4);
    }
    return frames;
}

QByteArray plugRequest(quint8 type, int command, const QByteArray &payload)
{
    return char(PlugFrame::requestPrefix) + PlugFrame::build(type, command, payload);
}

// An IO-Link reply of command for port, its payload of the size the command gives, marked.
QByteArray ioLinkReply(int command, int port, char mark)
{
    QByteArray payload(ioLinkReplyPayloadSize(command), mark);
    payload[0] = char(port);
    return PlugFrame::build(PlugFrame::typeIoLink, command, payload);
}

// The IO-Link replies of one port, as a page of the coupler might take them.
template <int Port> int portReplySize(const QByteArray &frame)
{
    const int size = IoLink_Module::claimReply(frame);
    return size > 0 && frame.size() > 7 && quint8(frame.at(7)) != Port ? -1 : size;
}

FrameClaim portClaim(int port)
{
    static const FrameClaim claims[] = { &portReplySize<0>, &portReplySize<1>, &portReplySize<2>, &portReplySize<3> };
    return claims[port];
}

// A page's reply as a coupler sends it: from its frame head on.
QByteArray headed(const char *text)
{
    return QByteArray(1, char(SerialFrame::head)) + text;
}

// A turn-taking page's checked reply (an I/O image) of imageBytes bytes, each of them fill.
QByteArray checkedReply(int imageBytes, char fill)
{
    QByteArray reply = QByteArray::fromHex("a5") + char(imageBytes >> 8) + char(imageBytes & 0xFF);
    reply += QByteArray(imageBytes, fill);
    const quint16 check = SerialFrame::checkOf(reply.constData(), reply.size());
    return reply.append(char(check >> 8)).append(char(check & 0xFF)).append(char(SerialFrame::end));
}

QList<QByteArray> framesOf(const QSignalSpy &spy)
{
    QList<QByteArray> frames;
    for (const QList<QVariant> &args : spy)
        frames << args.at(0).toByteArray();
    return frames;
}

// A module on the line for the seeded test: it answers plug frame requests of the IO-Link, the
// weighing and the factory pages, and turn-taking polls ("D" and a token), each answer carrying
// the request's token; now and then it drops an answer or sends a few noise bytes before one.
class TokenModule : public SerialPeer::Device
{
public:
    explicit TokenModule(unsigned seed)
        : m_random(seed)
    {
    }

    int consume(const QByteArray &pending, QList<SerialPeer::Reply> &replies) override
    {
        if (pending.startsWith('D')) {
            if (pending.size() < 5)
                return needMore;
            const QByteArray token = pending.mid(1, 4);
            QByteArray reply = QByteArray("\xA5\x00\x04", 3) + token;
            quint16 sum = 0;
            for (char c : reply)
                sum = quint16(sum + quint8(c));
            reply.append(char(quint16(0x10000 - sum) >> 8)).append(char((0x10000 - sum) & 0xFF));
            answer(reply + '\x5A', replies);
            return 5;
        }
        if (!pending.startsWith(char(PlugFrame::requestPrefix)))
            return notMine;
        if (pending.size() < 8)
            return needMore;
        const int size = 1 + 9 + int(PlugFrame::payloadLength(pending.mid(1)));
        if (pending.size() < size)
            return needMore;
        const QByteArray frame = pending.mid(1, size - 1);
        const quint8 type = quint8(frame.at(1));
        const int command = quint8(frame.at(2));
        const QByteArray payload = frame.mid(7, frame.size() - 9);
        QByteArray out;
        if (type == PlugFrame::typeIoLink) {
            out.fill('\0', ioLinkReplyPayloadSize(command));
            out.replace(0, 5, payload.left(5));
        } else if (command >= WEIGH_FACTORY_READ) {
            out = payload.mid(1, 4) + QByteArray(4, '\x11');
        } else {
            out = payload.left(5) + QByteArray(8, '\x22');
        }
        answer(PlugFrame::build(type, command, out) + '\x5A', replies);
        return size;
    }

private:
    void answer(const QByteArray &bytes, QList<SerialPeer::Reply> &replies)
    {
        if (m_random() % 10 == 0)
            return;
        QByteArray noise;
        if (m_random() % 4 == 0) {
            for (int n = int(m_random() % 5) + 1; n > 0; --n) {
                char c = char(m_random() % 256);
                if (quint8(c) == PlugFrame::head || quint8(c) == PlugFrame::split)
                    c = 0x33;
                noise += c;
            }
        }
        replies << SerialPeer::now(noise + bytes);
    }

    std::minstd_rand m_random;
};

// Four bytes that hold neither a frame head nor a separator.
QByteArray token(quint32 n)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i) {
        bytes += char(0x30 + n % 64);
        n /= 64;
    }
    return bytes;
}

// Pieces between 0x5A whose check passes, from their head on.
QList<QByteArray> cutChecked(QByteArray &buffer)
{
    QList<QByteArray> pieces;
    int end;
    while ((end = buffer.indexOf('\x5A')) >= 0) {
        QByteArray piece = buffer.left(end);
        buffer.remove(0, end + 1);
        const int head = piece.indexOf('\xA5');
        if (head >= 0 && PlugFrame::checkSum(piece.mid(head)))
            pieces << piece.mid(head);
    }
    return pieces;
}
}

class TestSerialRegistry : public QObject
{
    Q_OBJECT

    SerialPortRegistry &registry() { return SerialPortRegistry::instance(); }

private slots:
    void oneHolderAtATime()
    {
        QObject a;
        QObject b;
        QVERIFY(registry().acquire("COM7", &a));
        QVERIFY(registry().acquire("COM7", &a)); // again by the same holder
        QVERIFY(!registry().acquire("com7", &b)); // COM names ignore case
        QCOMPARE(registry().holderOf(" com7 "), &a);
        registry().release("COM7", &b); // not b's to give back
        QVERIFY(registry().isHeld("COM7"));
        registry().release("COM7", &a);
        QVERIFY(!registry().isHeld("COM7"));
        QVERIFY(registry().acquire("COM7", &b));
        registry().releaseAll(&b);
        QVERIFY(!registry().isHeld("COM7"));
    }

    void devicePathsKeepTheirCase()
    {
        QObject a;
        QObject b;
        QVERIFY(registry().acquire("/dev/pts/x", &a));
        QVERIFY(registry().acquire("/dev/PTS/x", &b));
        registry().releaseAll(&a);
        registry().releaseAll(&b);
    }

    // One device, one line, whatever it is called: the name the port list gives, the typed path,
    // or a link to it. Lending it out by one name pauses the users of the others.
    void oneLineForOneDevice()
    {
        QCOMPARE(SerialPortRegistry::key(QStringLiteral("null")), QStringLiteral("/dev/null"));
        QCOMPARE(SerialPortRegistry::key(QStringLiteral(" /dev/./null ")), QStringLiteral("/dev/null"));
        QCOMPARE(SerialPortRegistry::key(QStringLiteral("com3")), QStringLiteral("COM3"));
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath(QStringLiteral("adapter"));
        QVERIFY(QFile::link(peer.portName(), link));
        peer.addReply("R\r\n", "INFO#end");
        SerialLink byPath;
        SerialLink byLink;
        QVERIFY(byPath.open(peer.portName()));
        QVERIFY(byLink.open(link));
        QCOMPARE(registry().line(link), registry().line(peer.portName()));
        {
            SerialLease lease(link);
            QVERIFY(byPath.isPaused());
            QVERIFY(byLink.isPaused());
            // A worker lent the port by one name scans through it by the other.
            uartthread worker(peer.portName());
            QSignalSpy info(&worker, &uartthread::Sendmodule);
            worker.Scanmodulestart();
            QCOMPARE(info.count(), 1);
            QCOMPARE(info.at(0).at(0).toByteArray(), QByteArray("INFO#end"));
        }
        QVERIFY(!byPath.isPaused());
    }

    void refusesNoHolderOrName()
    {
        QObject a;
        QVERIFY(!registry().acquire("COM1", nullptr));
        QVERIFY(!registry().acquire("  ", &a));
    }

    void destroyedHolderGivesBack_data()
    {
        QTest::addColumn<bool>("otherThread");
        QTest::newRow("same thread") << false;
        QTest::newRow("holder in a worker thread") << true;
    }

    void destroyedHolderGivesBack()
    {
        QFETCH(bool, otherThread);
        QThread thread;
        auto *holder = new QObject;
        QVERIFY(registry().acquire("COM8", holder));
        QVERIFY(registry().acquire("COM9", holder));
        // Given back and taken again by the same holder: still released once it dies.
        registry().release("COM8", holder);
        QVERIFY(registry().acquire("COM8", holder));
        if (otherThread) {
            holder->moveToThread(&thread);
            thread.start();
            QMetaObject::invokeMethod(
                holder, [holder] { delete holder; }, Qt::BlockingQueuedConnection);
            thread.quit();
            thread.wait();
        } else {
            delete holder;
        }
        QVERIFY(!registry().isHeld("COM8"));
        QVERIFY(!registry().isHeld("COM9"));
        QObject next;
        QVERIFY(registry().acquire("COM8", &next));
        registry().releaseAll(&next);
    }

    // Two users of one port share its line: each request goes out once the one before has its
    // reply, and each reply reaches the user that asked.
    void twoLinksTakeTurns()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        peer.addReply("A", SerialPeer::late(headed("a#end"), 150));
        peer.addReply("B", headed("b#end"));
        // Before the links: a link that lets go may still hand the others what it read.
        QByteArray sentAtFirstReply;
        SerialLink first;
        SerialLink second;
        first.setCutter(cutEnds);
        second.setCutter(cutEnds);
        QSignalSpy firstFrames(&first, &SerialLink::frameReceived);
        QSignalSpy secondFrames(&second, &SerialLink::frameReceived);
        connect(&first, &SerialLink::frameReceived, this, [&] { sentAtFirstReply = peer.received(); });
        QVERIFY(first.open(peer.portName()));
        QVERIFY(second.open(peer.portName()));
        QVERIFY(first.write("A"));
        QVERIFY(second.write("B"));
        QVERIFY(second.isWaiting());
        QTRY_COMPARE_WITH_TIMEOUT(secondFrames.count(), 1, 10000);
        QCOMPARE(firstFrames.count(), 1);
        QCOMPARE(firstFrames.at(0).at(0).toByteArray(), headed("a"));
        QCOMPARE(secondFrames.at(0).at(0).toByteArray(), headed("b"));
        // B waited for A's reply.
        QCOMPARE(sentAtFirstReply, QByteArray("A"));
        QCOMPARE(peer.received(), QByteArray("AB"));
        QVERIFY(!first.isWaiting());
        QVERIFY(!second.isWaiting());
        // One port for both: closed only when the last lets go.
        QCOMPARE(registry().holderOf(peer.portName()), static_cast<QObject *>(registry().line(peer.portName())));
        first.close();
        QVERIFY(registry().isHeld(peer.portName()));
        second.close();
        QVERIFY(!registry().isHeld(peer.portName()));
    }

    // Replies are plug frames that name what they answer: each reaches the user that claims it,
    // however late it comes, and no user waits for another's reply before it writes.
    void repliesGoWhereTheySay_data()
    {
        QTest::addColumn<int>("lateMs");
        QTest::newRow("at once") << 0;
        QTest::newRow("400 ms late") << 400;
        QTest::newRow("450 ms late") << 450;
        QTest::newRow("700 ms late") << 700;
        QTest::newRow("1200 ms late") << 1200;
    }
    void repliesGoWhereTheySay()
    {
        QFETCH(int, lateMs);
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        SerialLink users[4];
        QList<std::shared_ptr<QSignalSpy>> spies;
        for (int port = 0; port < 4; ++port) {
            const QByteArray reply = ioLinkReply(IOLINK_GET_PORT, port, char('a' + port)) + '\x5A';
            peer.addReply(plugRequest(PlugFrame::typeIoLink, IOLINK_GET_PORT, QByteArray(1, char(port))),
                port == 0 ? SerialPeer::late(reply, lateMs) : SerialPeer::now(reply));
            users[port].setClaim(PlugFrame::typeIoLink, portClaim(port));
            spies << std::make_shared<QSignalSpy>(&users[port], &SerialLink::frameReceived);
            QVERIFY(users[port].open(peer.portName()));
        }
        for (int port = 0; port < 4; ++port)
            QVERIFY(users[port].write(plugRequest(PlugFrame::typeIoLink, IOLINK_GET_PORT, QByteArray(1, char(port)))));
        // Nobody waited for the first, late reply.
        QTRY_COMPARE_WITH_TIMEOUT(peer.requests().size(), 4, 10000);
        for (int port = 0; port < 4; ++port)
            QTRY_COMPARE_WITH_TIMEOUT(spies[port]->count(), 1, 10000 + lateMs);
        QTest::qWait(200);
        for (int port = 0; port < 4; ++port)
            QCOMPARE(
                framesOf(*spies[port]), QList<QByteArray> { ioLinkReply(IOLINK_GET_PORT, port, char('a' + port)) });
    }

    // A reply whose size its user knows (the I/O monitor's process image) is the turn's whatever
    // it holds: no frame a weighing page awaits is taken out of it.
    void replyOfKnownSizeIsNoFrame_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::newRow("A5 14 and small numbers") << QByteArray::fromHex("a514000000000c010203");
        QTest::newRow("A5 15 and small numbers") << QByteArray::fromHex("11a51504000000010203");
        QTest::newRow("a whole weighing frame")
            << (PlugFrame::build(PlugFrame::typeWeigh, WEIGH_READ, QByteArray("\x00\x01", 2)) + '\x5A');
    }
    void replyOfKnownSizeIsNoFrame()
    {
        QFETCH(QByteArray, image);
        QByteArray reply = QByteArray::fromHex("a50000") + image;
        const quint16 check = SerialFrame::checkOf(reply.constData(), reply.size());
        reply.append(char(check >> 8)).append(char(check & 0xFF)).append(char(SerialFrame::end));
        for (bool sized : { true, false }) {
            // A simulated line, its framed users awaiting their frames beside the monitor.
            SimLine sim;
            // Before the links: a link that lets go may still hand the others what it read.
            QByteArray taken;
            int framed = 0;
            SerialLink monitor;
            SerialLink weighing;
            SerialLink ioLink;
            weighing.setClaim(PlugFrame::typeWeigh, &WeighCodec::panelReplySize);
            ioLink.setClaim(PlugFrame::typeIoLink, &IoLink_Module::claimReply);
            if (sized)
                monitor.setReplySize(reply.size());
            monitor.setReplyWait(1000);
            connect(&monitor, &SerialLink::frameReceived, this, [&taken](const QByteArray &bytes) { taken += bytes; });
            for (SerialLink *user : { &weighing, &ioLink }) {
                user->join(sim.line.get());
                connect(user, &SerialLink::frameReceived, this, [&framed] { ++framed; });
            }
            monitor.join(sim.line.get());
            QVERIFY(weighing.write(WeighCodec::onWire(WeighCodec::request(WEIGH_READ, QByteArray(1, '\0')))));
            QVERIFY(ioLink.write(char(PlugFrame::requestPrefix)
                + PlugFrame::build(PlugFrame::typeIoLink, IOLINK_GET_PORT, QByteArray(1, '\1'))));
            QVERIFY(monitor.write("P"));
            // Read byte by byte: a reply of a known size goes whole, once its last byte and its
            // check are in, and nothing of it before.
            for (int i = 0; i < reply.size(); ++i) {
                sim.scheduler.runUntil(sim.clock.now() + 1);
                sim.port->arrive(reply.mid(i, 1));
                sim.scheduler.runUntil(sim.clock.now() + 1);
                if (sized)
                    QVERIFY2(taken.isEmpty() == (i + 1 < reply.size()), qPrintable(QString::number(i)));
            }
            if (sized) {
                QCOMPARE(taken, reply);
                QCOMPARE(framed, 0);
            } else {
                // Without a size the reply is cut up: a frame taken out of it, or its bytes from a
                // frame head on held as what they might be.
                QVERIFY(framed > 0 || taken != reply);
            }
        }
    }

    // Bytes that begin like a frame are held back only while more of it may still come, whether
    // or not a user awaits such a frame: a poll whose reply looks like a weighing frame's head
    // gets it though a weighing request is still awaited.
    void bytesAreHeldOnlyForAnAwaitedFrame_data()
    {
        QTest::addColumn<bool>("weighingAsked");
        QTest::newRow("nothing awaited") << false;
        QTest::newRow("a weighing request awaited") << true;
    }
    void bytesAreHeldOnlyForAnAwaitedFrame()
    {
        QFETCH(bool, weighingAsked);
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        const QByteArray looksLikeFrame = QByteArray::fromHex("a514000000000c01");
        peer.addReply("P", looksLikeFrame);
        const QByteArray weighRequest = WeighCodec::onWire(WeighCodec::request(WEIGH_READ, QByteArray(1, '\0')));
        peer.addSilence(weighRequest);
        SerialLink poll;
        SerialLink weighing;
        weighing.setClaim(PlugFrame::typeWeigh, &WeighCodec::panelReplySize);
        weighing.setReplyWait(60000);
        poll.setReplyWait(100);
        QSignalSpy polled(&poll, &SerialLink::frameReceived);
        QVERIFY(poll.open(peer.portName()));
        QVERIFY(weighing.open(peer.portName()));
        if (weighingAsked) {
            QVERIFY(weighing.write(weighRequest));
            QTRY_COMPARE_WITH_TIMEOUT(peer.received(), weighRequest, 5000);
        }
        QSignalSpy weighingEnded(&weighing, &SerialLink::requestEnded);
        TestSupport::LoopTicks ticks(100);
        QVERIFY(poll.write("P"));
        QTRY_COMPARE_WITH_TIMEOUT(framesOf(polled).join(), looksLikeFrame, 10000);
        // Held only while more may still come, a moment in the loop's own periods: the weighing
        // request is still awaited.
        QCOMPARE(weighingEnded.count(), 0);
        QVERIFY2(ticks.count() < 10, QByteArray::number(ticks.count()));
    }

    // A frame of a type the program speaks that no user of the line takes reaches nobody, not
    // even the user whose reply the line awaits.
    void frameNobodyClaimsReachesNobody()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        const QByteArray weighing = PlugFrame::build(PlugFrame::typeWeigh, WEIGH_READ, QByteArray(13, '\0'));
        peer.addReply("Q", SerialPeer::split({ weighing + '\x5A', "q#end" }, 50));
        SerialLink poll;
        SerialLink ioLink;
        poll.setCutter([](QByteArray &buffer) { return cutEnds(buffer); });
        ioLink.setClaim(PlugFrame::typeIoLink, &IoLink_Module::claimReply);
        QSignalSpy polled(&poll, &SerialLink::frameReceived);
        QSignalSpy ioLinkFrames(&ioLink, &SerialLink::frameReceived);
        QVERIFY(poll.open(peer.portName()));
        QVERIFY(ioLink.open(peer.portName()));
        QVERIFY(poll.write("Q"));
        QTRY_COMPARE_WITH_TIMEOUT(polled.count(), 1, 10000);
        QCOMPARE(framesOf(polled), QList<QByteArray> { "q" });
        QCOMPARE(ioLinkFrames.count(), 0);
    }

    // Two users that take the same frames (two pages of one weighing module), the module answering
    // their channels out of order: a frame is the module's, whoever asked, and reaches every page
    // of the module that takes it, once, whenever it comes.
    void sameFramesGoToEveryPageOfTheModule()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        const auto weighReply = [](int channel, char mark) {
            return PlugFrame::build(
                PlugFrame::typeWeigh, WEIGH_READ, QByteArray(1, char(channel)) + QByteArray(12, mark));
        };
        // The first request's answer comes after the second one's, whenever the module reads them:
        // it follows the answer to the second.
        peer.addSilence(plugRequest(PlugFrame::typeWeigh, WEIGH_READ, QByteArray(1, '\1')));
        peer.addReply(plugRequest(PlugFrame::typeWeigh, WEIGH_READ, QByteArray(1, '\0')),
            SerialPeer::split({ weighReply(0, 'y') + '\x5A', weighReply(1, 'x') + '\x5A' }, 100));
        SerialLink first;
        SerialLink second;
        for (SerialLink *user : { &first, &second }) {
            user->setClaim(PlugFrame::typeWeigh, &WeighCodec::panelReplySize);
            QVERIFY(user->open(peer.portName()));
        }
        QSignalSpy firstFrames(&first, &SerialLink::frameReceived);
        QSignalSpy secondFrames(&second, &SerialLink::frameReceived);
        QVERIFY(first.write(plugRequest(PlugFrame::typeWeigh, WEIGH_READ, QByteArray(1, '\1'))));
        QVERIFY(second.write(plugRequest(PlugFrame::typeWeigh, WEIGH_READ, QByteArray(1, '\0'))));
        QTRY_COMPARE_WITH_TIMEOUT(firstFrames.count() + secondFrames.count(), 4, 10000);
        const QList<QByteArray> inOrder { weighReply(0, 'y'), weighReply(1, 'x') };
        QCOMPARE(framesOf(firstFrames), inOrder);
        QCOMPARE(framesOf(secondFrames), inOrder);
        QTest::qWait(200);
        QCOMPARE(firstFrames.count() + secondFrames.count(), 4);
    }

    // Users whose replies name nothing, the first one's module answering late: each gets exactly
    // its own reply and every request goes out, the port lent to a scan for a moment or not. A
    // user's request holds the line for the others until its reply (told by nothing but coming
    // in its turn) or its late time; whether the others' replies have a known size or not.
    void turnUsersGetTheirOwnReplies_data()
    {
        QTest::addColumn<int>("users");
        QTest::addColumn<int>("lateMs");
        QTest::addColumn<bool>("lent");
        QTest::addColumn<bool>("sized");
        for (int users : { 2, 4 }) {
            for (int lateMs : { 100, 450, 700 }) {
                for (bool lent : { false, true }) {
                    QTest::newRow(qPrintable(QStringLiteral("%1 users, %2 ms late%3")
                                                 .arg(users)
                                                 .arg(lateMs)
                                                 .arg(lent ? ", the port lent meanwhile" : "")))
                        << users << lateMs << lent << false;
                }
            }
            QTest::newRow(qPrintable(QStringLiteral("%1 users of one reply size, 700 ms late").arg(users)))
                << users << 700 << false << true;
        }
    }
    void turnUsersGetTheirOwnReplies()
    {
        QFETCH(int, users);
        QFETCH(int, lateMs);
        QFETCH(bool, lent);
        QFETCH(bool, sized);
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        // Replies of one shape for every user: "<head>r<k>#end" with a check, or without.
        const auto replyOf = [sized](int k) {
            QByteArray reply = headed("r") + QByteArray::number(k) + "#e";
            if (sized) {
                const quint16 check = SerialFrame::checkOf(reply.constData(), reply.size());
                reply.append(char(check >> 8)).append(char(check & 0xFF)).append(char(SerialFrame::end));
            }
            return reply;
        };
        const auto cut = [sized](QByteArray &buffer) {
            QList<QByteArray> frames;
            if (sized) {
                frames << buffer;
                buffer.clear();
                return frames;
            }
            int end;
            while ((end = buffer.indexOf("#e")) >= 0) {
                frames << buffer.left(end + 2);
                buffer.remove(0, end + 2);
            }
            return frames;
        };
        std::vector<std::unique_ptr<SerialLink>> links;
        std::vector<std::unique_ptr<QSignalSpy>> got;
        for (int k = 0; k < users; ++k) {
            const QByteArray request = "Q" + QByteArray::number(k);
            peer.addReply(request, k == 0 ? SerialPeer::late(replyOf(k), lateMs) : SerialPeer::now(replyOf(k)));
            links.push_back(std::make_unique<SerialLink>());
            links.back()->setCutter(cut);
            links.back()->setReplyWait(200);
            if (sized)
                links.back()->setReplySize(replyOf(k).size());
            got.push_back(std::make_unique<QSignalSpy>(links.back().get(), &SerialLink::frameReceived));
            QVERIFY(links.back()->open(peer.portName()));
        }
        for (int k = 0; k < users; ++k)
            QVERIFY(links[size_t(k)]->write("Q" + QByteArray::number(k)));
        if (lent) {
            QTRY_COMPARE_WITH_TIMEOUT(peer.received(), QByteArray("Q0"), 5000);
            SerialLease lease(peer.portName());
            QTest::qWait(50);
        }
        for (int k = 0; k < users; ++k) {
            QTRY_COMPARE_WITH_TIMEOUT(got[size_t(k)]->count(), 1, 10000);
            QCOMPARE(framesOf(*got[size_t(k)]), QList<QByteArray> { replyOf(k) });
        }
        QByteArray asked;
        for (int k = 0; k < users; ++k)
            asked += "Q" + QByteArray::number(k);
        QCOMPARE(peer.received(), asked);
        QTest::qWait(300);
        for (int k = 0; k < users; ++k)
            QCOMPARE(got[size_t(k)]->count(), 1);
    }

    // The pages of one coupler on one line, the module answering in any order, late, with noise
    // or not at all: no frame reaches a user that did not ask for it.
    void seededRepliesReachTheirUsers_data()
    {
        QTest::addColumn<unsigned>("seed");
        // > 0: each answer reaches the line in two reads, cut after this many bytes (in order).
        QTest::addColumn<int>("splitAt");
        QTest::newRow("seed 1, out of order") << 1u << 0;
        QTest::newRow("seed 7, out of order") << 7u << 0;
        QTest::newRow("seed 3, cut into reads") << 3u << 5;
    }
    void seededRepliesReachTheirUsers()
    {
        QFETCH(unsigned, seed);
        QFETCH(int, splitAt);
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        auto device = std::make_shared<TokenModule>(seed);
        FakeMisbehaviour jitter;
        jitter.jitterMs = 80;
        jitter.seed = seed;
        jitter.splitAt = splitAt;
        jitter.gapMs = splitAt > 0 ? 3 : 0;
        device->setMisbehaviour(jitter);
        peer.addDevice(device);

        enum { IoLink, Weighing, Factory, Poll, Kinds };
        // Before the links: a link that lets go may still hand the others what it read.
        // What each user asked, by token: the frame that asked, or the poll's token.
        QHash<QByteArray, QByteArray> asked[Kinds];
        QList<QByteArray> got[Kinds];
        QSet<QByteArray> seen;
        int wrong = 0;
        SerialLink users[Kinds];
        users[IoLink].setClaim(PlugFrame::typeIoLink, &IoLink_Module::claimReply);
        users[Weighing].setClaim(PlugFrame::typeWeigh, &WeighCodec::panelReplySize);
        users[Factory].setClaim(PlugFrame::typeWeigh, &WeighCodec::factoryReplySize);
        users[Poll].setCutter(cutChecked);
        users[Poll].setReplyWait(100);
        // A request waits while its user's one that reads the same is awaited: the module's lost
        // answers cost no more than a poll's wait.
        for (int kind : { IoLink, Weighing, Factory })
            users[kind].setReplyWait(300);
        for (int kind = 0; kind < Kinds; ++kind) {
            QVERIFY(users[kind].open(peer.portName()));
            connect(&users[kind], &SerialLink::frameReceived, this, [&, kind](const QByteArray &frame) {
                const QByteArray t = kind == Poll ? frame.mid(3, 4)
                    : kind == Factory             ? frame.mid(7, 4)
                                                  : frame.mid(8, 4);
                const QByteArray request = asked[kind].value(t);
                // The reply to another user's request, or to none, or one with other words.
                if (request.isEmpty() || seen.contains(t)
                    || (kind != Poll
                        && (request.at(2) != frame.at(1) || request.at(3) != frame.at(2)
                            || (kind != Factory && request.at(8) != frame.at(7)))))
                    ++wrong;
                seen.insert(t);
                got[kind] << t;
            });
        }
        std::minstd_rand random(seed);
        quint32 next = 1;
        int sent = 0;
        QTimer ticker;
        ticker.setInterval(5);
        connect(&ticker, &QTimer::timeout, this, [&] {
            const int kind = int(random() % Kinds);
            const QByteArray t = token(next++);
            QByteArray bytes;
            if (kind == IoLink) {
                // The commands whose replies hold the token.
                const int commands[] = { IOLINK_GET_PORT, IOLINK_READ_ISDU, IOLINK_READ_PARAM, IOLINK_GET_DEVICEINFO };
                bytes = plugRequest(PlugFrame::typeIoLink, commands[random() % 4], char(random() % 4) + t);
            } else if (kind == Weighing) {
                const int commands[] = { WEIGH_READ, WEIGH_TARE, WEIGH_CALIB_POINT + 1, WEIGH_CALIB_END };
                bytes = plugRequest(PlugFrame::typeWeigh, commands[random() % 4], char(random() % 2) + t);
            } else if (kind == Factory) {
                bytes = plugRequest(PlugFrame::typeWeigh, WEIGH_FACTORY_READ, '\0' + t);
            } else {
                bytes = 'D' + t;
            }
            asked[kind].insert(t, bytes);
            if (users[kind].write(bytes))
                ++sent;
        });
        ticker.start();
        QTRY_VERIFY_WITH_TIMEOUT(sent >= 600, 60000);
        ticker.stop();
        QTest::qWait(1000);
        int delivered = 0;
        for (int kind = 0; kind < Kinds; ++kind)
            delivered += got[kind].size();
        qInfo() << "requests" << sent << "answers delivered" << delivered << "IO-Link" << got[IoLink].size()
                << "weighing" << got[Weighing].size() << "factory" << got[Factory].size() << "polls"
                << got[Poll].size();
        QCOMPARE(wrong, 0);
        // Half the answers arrive at least: a tenth are dropped, polls take turns, and a request
        // waits while its user's one that reads the same is awaited (all factory reads do).
        QVERIFY2(delivered >= 300, qPrintable(QString::number(delivered)));
        for (int kind = 0; kind < Kinds; ++kind)
            QVERIFY(!got[kind].isEmpty());
    }

    // A turn-taking request that gets no reply does not hold the line for another such user when
    // its late reply can be told by its size and check; a reply that names nothing and has no
    // size could become the other user's, so the other waits its late time.
    void silenceMovesTheTurnOn_data()
    {
        QTest::addColumn<bool>("sized");
        QTest::newRow("reply of a known size") << true;
        QTest::newRow("reply of no known size") << false;
    }
    void silenceMovesTheTurnOn()
    {
        QFETCH(bool, sized);
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        peer.addSilence("A");
        peer.addReply("B", "b#end");
        SerialLink first;
        SerialLink second;
        first.setReplyWait(5000);
        if (sized)
            first.setReplySize(8);
        second.setCutter(cutEnds);
        QSignalSpy secondFrames(&second, &SerialLink::frameReceived);
        QSignalSpy firstEnded(&first, &SerialLink::requestEnded);
        QVERIFY(first.open(peer.portName()));
        QVERIFY(second.open(peer.portName()));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(first.write("A"));
        QVERIFY(second.write("B"));
        QTRY_COMPARE_WITH_TIMEOUT(secondFrames.count(), 1, 10000);
        const qint64 took = clock.elapsed();
        // Told apart, the other's request goes while the first is still awaited; not told
        // apart, it waits the first one's late time out.
        if (sized)
            QCOMPARE(firstEnded.count(), 0);
        else
            QVERIFY2(took >= SerialRequest::lateMs - 50, QByteArray::number(took));
        QCOMPARE(peer.received(), QByteArray("AB"));
    }

    // A look at the port that found nothing (a wait of 0 ms) leaves a timeout over whatever a
    // read reported before: while the device is there that is no failure, and the port reads on.
    // Only a device that hung up is one.
    void portErrorsAreJudgedByTheDevice()
    {
        auto peer = std::make_unique<SerialPeer>();
        QVERIFY(peer->isOpen());
        QSerialPort port(peer->portName());
        QVERIFY(port.open(QIODevice::ReadWrite));
        QVERIFY(!port.waitForReadyRead(0));
        QCOMPARE(port.error(), QSerialPort::TimeoutError);
        QString reason;
        QCOMPARE(SerialFault::judge(&port, peer->portName(), &reason), QSerialPort::NoError);
        QCOMPARE(port.error(), QSerialPort::NoError);
        QSignalSpy ready(&port, &QSerialPort::readyRead);
        peer->send("x");
        QVERIFY(ready.wait(5000));
        QCOMPARE(port.readAll(), QByteArray("x"));

        const QString name = peer->portName();
        peer.reset();
        QTRY_VERIFY_WITH_TIMEOUT(SerialFault::hungUp(&port), 5000);
        port.waitForReadyRead(10);
        QVERIFY(port.error() != QSerialPort::NoError);
        const QSerialPort::SerialPortError judged = SerialFault::judge(&port, name, &reason);
        QVERIFY2(
            judged == QSerialPort::DeviceNotFoundError || judged == QSerialPort::ResourceError, qPrintable(reason));
        QVERIFY(!reason.isEmpty());
    }

    // A port that cannot be had is said with the port and the real reason.
    void portHeldByAnotherProgram()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        QSerialPort other(peer.portName());
        QVERIFY(other.open(QIODevice::ReadWrite));
        SerialLink link;
        QVERIFY(!link.open(peer.portName()));
        QVERIFY2(link.errorString().startsWith(QString::fromUtf8("串口%1被占用或无权访问：").arg(peer.portName())),
            qPrintable(link.errorString()));
        QVERIFY(!link.systemError().isEmpty());
        QVERIFY(link.errorString().endsWith(link.systemError()));
        QVERIFY(!link.isOpen());
        other.close();
        QVERIFY(link.open(peer.portName()));
        // Its own missing name: a copy of this test running beside it locks the name it tries.
        const QString missing = QStringLiteral("/dev/rivudo-no-such-port-%1").arg(QCoreApplication::applicationPid());
        QVERIFY(!link.open(missing));
        QCOMPARE(link.errorString(), QString::fromUtf8("串口%1不存在：%2").arg(missing, link.systemError()));
    }

    // A device is also named from the device folder, as the serial port opens it: "pts/0" as
    // "serial/by-id/..." is written. It is the same device, on the same line.
    void nameUnderTheDeviceFolder_data()
    {
        QTest::addColumn<bool>("byLink");
        QTest::newRow("after its full path") << false;
        QTest::newRow("after a link to it") << true;
    }

    void nameUnderTheDeviceFolder()
    {
        QFETCH(bool, byLink);
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        QVERIFY(peer.portName().startsWith("/dev/"));
        const QString relative = peer.portName().mid(5);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath(QStringLiteral("adapter"));
        QVERIFY(QFile::link(peer.portName(), link));
        peer.addReply("A", headed("a#end"));
        peer.addReply("B", headed("b#end"));
        SerialLink first;
        SerialLink second;
        first.setCutter(cutEnds);
        second.setCutter(cutEnds);
        QSignalSpy firstFrames(&first, &SerialLink::frameReceived);
        QSignalSpy secondFrames(&second, &SerialLink::frameReceived);
        QVERIFY2(first.open(byLink ? link : peer.portName()), qPrintable(first.errorString()));
        QVERIFY2(second.open(relative), qPrintable(second.errorString()));
        QCOMPARE(registry().line(relative), registry().line(byLink ? link : peer.portName()));
        QVERIFY(first.write("A"));
        QVERIFY(second.write("B"));
        QTRY_COMPARE_WITH_TIMEOUT(secondFrames.count(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(firstFrames.count(), 1, 10000);
        QCOMPARE(firstFrames.at(0).at(0).toByteArray(), headed("a"));
        QCOMPARE(secondFrames.at(0).at(0).toByteArray(), headed("b"));
        QCOMPARE(peer.received(), QByteArray("AB"));
        QCOMPARE(SerialPortRegistry::key(relative), peer.portName());
        QCOMPARE(SerialPortRegistry::key(QStringLiteral("serial/by-id/usb-rivudo-none")),
            QStringLiteral("/dev/serial/by-id/usb-rivudo-none"));
    }

    // A coupler's adapter plugged in again comes up as another device and its link follows; its
    // line goes with it. The old device number then goes to another coupler's adapter, whose page
    // gets a line of its own, however either page names its device.
    void movedLineLeavesItsOldDevice_data()
    {
        QTest::addColumn<bool>("alsoByPath");
        QTest::addColumn<bool>("bare");
        QTest::newRow("first asked by its link") << false << false;
        QTest::newRow("first asked by its link and its device path") << true << false;
        QTest::newRow("then asked from the device folder") << true << true;
    }

    void movedLineLeavesItsOldDevice()
    {
        QFETCH(bool, alsoByPath);
        QFETCH(bool, bare);
        SerialPeer oldDevice;
        SerialPeer newDevice;
        QVERIFY(oldDevice.isOpen());
        QVERIFY(newDevice.isOpen());
        oldDevice.addReply("T", "old#end");
        newDevice.addReply("T", "new#end");
        newDevice.addReply("A", "a#end");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath(QStringLiteral("coupler-a"));
        QVERIFY(QFile::link(oldDevice.portName(), link));
        SerialLink a;
        SerialLink sibling;
        a.setCutter(cutEnds);
        QSignalSpy aFrames(&a, &SerialLink::frameReceived);
        QVERIFY(a.open(link));
        if (alsoByPath)
            QVERIFY(sibling.open(oldDevice.portName()));
        {
            // Replugged while a scan has the port: the link names the new device.
            SerialLease lease(link);
            QVERIFY(QFile::remove(link));
            QVERIFY(QFile::link(newDevice.portName(), link));
        }
        QVERIFY(a.write("A"));
        QTRY_COMPARE_WITH_TIMEOUT(aFrames.count(), 1, 10000);
        QCOMPARE(aFrames.at(0).at(0).toByteArray(), QByteArray("a"));
        SerialLink b;
        b.setCutter(cutEnds);
        QSignalSpy bFrames(&b, &SerialLink::frameReceived);
        QVERIFY2(b.open(bare ? oldDevice.portName().mid(5) : oldDevice.portName()), qPrintable(b.errorString()));
        QVERIFY(b.write("T"));
        QTRY_COMPARE_WITH_TIMEOUT(bFrames.count(), 1, 10000);
        QCOMPARE(bFrames.at(0).at(0).toByteArray(), QByteArray("old"));
        QCOMPARE(oldDevice.received(), QByteArray("T"));
        QCOMPARE(newDevice.received(), QByteArray("A"));
        QVERIFY(registry().line(oldDevice.portName()) != registry().line(link));
        // Closed, a line leads from no device.
        a.close();
        sibling.close();
        QVERIFY(registry().line(newDevice.portName()) != registry().line(oldDevice.portName()));
    }

    // Terminal numbers are shared by every program on the machine: the terminal that vanished
    // under a line is not opened again when the next terminal made takes its number, here or in
    // another program. A page that opens that number anew gets it on a line of its own.
    void vanishedTerminalIsNotTheNextOne()
    {
        auto peer = std::make_unique<SerialPeer>();
        QVERIFY(peer->isOpen());
        peer->addReply("A", "a#end");
        const QString path = peer->portName();
        SerialLink link;
        link.setCutter(cutEnds);
        QSignalSpy frames(&link, &SerialLink::frameReceived);
        QSignalSpy errors(&link, &SerialLink::linkError);
        QVERIFY(link.open(path));
        QVERIFY(link.write("A"));
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, 10000);
        peer.reset();
        QTRY_VERIFY_WITH_TIMEOUT(errors.count() >= 1, 10000);
        // Terminals take the lowest free number: making them here soon reaches the dead one's,
        // unless another program took it first.
        std::vector<int> masters;
        const auto closeAll = qScopeGuard([&masters] {
            for (int fd : masters)
                ::close(fd);
        });
        int ours = -1;
        while (!QFileInfo::exists(path) && masters.size() < 512) {
            const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
            QVERIFY(fd >= 0);
            masters.push_back(fd);
            QVERIFY(::grantpt(fd) == 0 && ::unlockpt(fd) == 0);
            if (QString::fromLocal8Bit(::ptsname(fd)) == path)
                ours = fd;
        }
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(!link.write("A"));
        QVERIFY2(
            link.lastError().startsWith(QString::fromUtf8("串口%1不存在：").arg(path)), qPrintable(link.lastError()));
        QVERIFY(link.isOpen());
        if (ours < 0)
            return;
        char byte;
        QCOMPARE(::read(ours, &byte, 1), ssize_t(-1));
        SerialLink page;
        QVERIFY2(page.open(path), qPrintable(page.errorString()));
        QVERIFY(page.write("N"));
        QByteArray got;
        QTRY_VERIFY_WITH_TIMEOUT((::read(ours, &byte, 1) == 1 && (got += byte, true), got == "N"), 10000);
        QVERIFY(!link.write("A"));
        // Left by its user and opened again, the name is what the user chose.
        link.close();
        page.close();
        QVERIFY2(link.open(path), qPrintable(link.errorString()));
    }

    // A program that returns from main with its serial lines open ends with status 0 and says
    // nothing.
    void programEndsCleanly()
    {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // Run by hand as by CTest: the platform's own screen lives until exit by design.
        if (!environment.contains(QStringLiteral("LSAN_OPTIONS"))) {
            environment.insert(QStringLiteral("LSAN_OPTIONS"),
                QStringLiteral("suppressions=" RIVUDO_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0"));
        }
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/serialexit"), QStringList());
        QVERIFY2(program.waitForFinished(60000), qPrintable(program.errorString()));
        const QByteArray errors = program.readAllStandardError();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(errors.isEmpty(), errors.constData());
    }

    // A scan or a download borrows the port from the line: its users pause, what they handed
    // over meanwhile waits, and goes out once the port is back.
    void leaseLendsThePortToAWorker()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        peer.addReply("R\r\n", "INFO#end");
        peer.addReply("A", "a#end");
        SerialLink page;
        page.setCutter(cutEnds);
        QSignalSpy frames(&page, &SerialLink::frameReceived);
        QSignalSpy paused(&page, &SerialLink::pausedChanged);
        QVERIFY(page.open(peer.portName()));
        {
            SerialLease lease(peer.portName());
            QCOMPARE(paused.count(), 1);
            QVERIFY(page.isPaused());
            QVERIFY(page.write("A"));
            QVERIFY(page.isWaiting());
            uartthread worker(peer.portName());
            QSignalSpy info(&worker, &uartthread::Sendmodule);
            worker.Scanmodulestart();
            QCOMPARE(info.count(), 1);
            QCOMPARE(info.at(0).at(0).toByteArray(), QByteArray("INFO#end"));
            // A link that joins while the port is lent joins paused.
            SerialLink late;
            QVERIFY(late.open(peer.portName()));
            QVERIFY(late.isPaused());
        }
        QCOMPARE(paused.count(), 2);
        QVERIFY(!page.isPaused());
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, 10000);
        QCOMPARE(frames.at(0).at(0).toByteArray(), QByteArray("a"));
        QCOMPARE(peer.received(), QByteArray("R\r\nG\r\nA"));
    }

    // A poll's reply still on its way when a scan borrows the port is not read as the scan's.
    void replyInFlightAtTheLease()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        peer.addReply("P", SerialPeer::late("p#end", 150));
        peer.addReply("R\r\n", "\r\nmoduletype:X#end");
        SerialLink page;
        page.setCutter(cutEnds);
        QVERIFY(page.open(peer.portName()));
        QVERIFY(page.write("P"));
        QTRY_COMPARE_WITH_TIMEOUT(peer.received(), QByteArray("P"), 5000);
        SerialLease lease(peer.portName());
        uartthread worker(peer.portName());
        QSignalSpy info(&worker, &uartthread::Sendmodule);
        worker.Scanmodulestart();
        QCOMPARE(info.count(), 1);
        QCOMPARE(info.at(0).at(0).toByteArray(), QByteArray("\r\nmoduletype:X#end"));
    }

    // Two pages of one weighing module ask in the same words, and a scan borrows the port while
    // the first one's reply is on its way: that reply still reaches the module's pages, once,
    // whether the scan reads it or it comes once the port is back, and the second page's request
    // goes once the port is back.
    void requestAwaitedAcrossALease_data()
    {
        QTest::addColumn<bool>("scan");
        QTest::addColumn<int>("lateMs");
        QTest::newRow("answered once the port is back") << false << 600;
        QTest::newRow("answered while a scan has the port") << true << 400;
    }
    void requestAwaitedAcrossALease()
    {
        QFETCH(bool, scan);
        QFETCH(int, lateMs);
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        const QByteArray request = plugRequest(PlugFrame::typeWeigh, WEIGH_READ, QByteArray(1, '\0'));
        const QByteArray reply
            = PlugFrame::build(PlugFrame::typeWeigh, WEIGH_READ, QByteArray(1, '\0') + QByteArray(12, 'a'));
        // The first page's module answers late, the second's not at all.
        peer.addReply(request, SerialPeer::late(reply + '\x5A', lateMs), 1);
        peer.addSilence(request);
        peer.addReply("R\r\n", "INFO#end");
        SerialLink pages[2];
        QList<std::shared_ptr<QSignalSpy>> frames;
        for (SerialLink &page : pages) {
            page.setClaim(PlugFrame::typeWeigh, &WeighCodec::panelReplySize);
            page.setReplyWait(300);
            QVERIFY(page.open(peer.portName()));
            frames << std::make_shared<QSignalSpy>(&page, &SerialLink::frameReceived);
        }
        QVERIFY(pages[0].write(request));
        QTRY_COMPARE_WITH_TIMEOUT(peer.received(), request, 5000);
        {
            SerialLease lease(peer.portName());
            QVERIFY(pages[1].write(request));
            if (scan) {
                uartthread worker(peer.portName());
                QSignalSpy info(&worker, &uartthread::Sendmodule);
                worker.Scanmodulestart();
                QCOMPARE(info.count(), 1);
                QCOMPARE(info.at(0).at(0).toByteArray(), QByteArray("INFO#end"));
                // Handed over from the scan while it still has the port.
                QTRY_COMPARE_WITH_TIMEOUT(frames[0]->count(), 1, 5000);
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(frames[0]->count(), 1, 5000);
        QCOMPARE(framesOf(*frames[0]), QList<QByteArray> { reply });
        QCOMPARE(framesOf(*frames[1]), QList<QByteArray> { reply });
        // The second page's request goes once the port is back; its module stays silent.
        QTRY_COMPARE_WITH_TIMEOUT(peer.received().count(request), 2, 5000);
        QTest::qWait(pages[1].replyWait());
        QCOMPARE(frames[0]->count() + frames[1]->count(), 2);
    }

    // A port that vanishes (a simulator restarted behind a fixed path) is opened again by the
    // next write once it is back; the user stays joined meanwhile.
    void vanishedPortComesBack()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("line"));
        auto peer = std::make_unique<SerialPeer>();
        QVERIFY(peer->isOpen());
        QVERIFY(QFile::link(peer->portName(), path));
        peer->addReply("A", "a#end");
        SerialLink link;
        link.setCutter(cutEnds);
        QSignalSpy frames(&link, &SerialLink::frameReceived);
        QSignalSpy errors(&link, &SerialLink::linkError);
        QVERIFY(link.open(path));
        QVERIFY(link.write("A"));
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, 10000);
        peer.reset();
        // Its link goes with it, as udev's does: the dead terminal's number may be another's soon.
        QFile::remove(path);
        QTRY_VERIFY_WITH_TIMEOUT(errors.count() >= 1 || !link.write("A"), 10000);
        QVERIFY(link.isOpen());
        peer = std::make_unique<SerialPeer>();
        QVERIFY(peer->isOpen());
        peer->addReply("A", "a#end");
        QVERIFY(QFile::link(peer->portName(), path));
        QTRY_VERIFY_WITH_TIMEOUT((link.write("A"), frames.count() >= 2), 10000);
    }

    void destroyedLinkGivesBack()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        auto *page = new QObject;
        auto *link = new SerialLink(page);
        QVERIFY(link->open(peer.portName()));
        delete page; // the page dies with its link open
        QVERIFY(!registry().isHeld(peer.portName()));
        SerialLink next;
        QVERIFY(next.open(peer.portName()));
    }

    void linkFramesAndWrites()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        peer.addReply("Q", SerialPeer::split({ "ab#", "end", "cd#end#" }, 30));
        SerialLink link;
        link.setCutter([](QByteArray &buffer) {
            QList<QByteArray> frames;
            int end;
            while ((end = buffer.indexOf("#end")) >= 0) {
                frames << buffer.left(end);
                buffer.remove(0, end + 4);
            }
            return frames;
        });
        QSignalSpy frames(&link, &SerialLink::frameReceived);
        QVERIFY(link.open(peer.portName()));
        QVERIFY(link.write("Q"));
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 2, 10000);
        QCOMPARE(frames.at(0).at(0).toByteArray(), QByteArray("ab"));
        QCOMPARE(frames.at(1).at(0).toByteArray(), QByteArray("cd"));
        link.close();
        QVERIFY(!link.write("Q"));
    }

    void linkBufferIsCapped()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        SerialLink link;
        // A listener: what nobody else on the line takes reaches it.
        link.setStreaming(true);
        link.setMaxBuffer(16);
        link.setCutter([](QByteArray &buffer) {
            QList<QByteArray> frames;
            int end;
            while ((end = buffer.indexOf('\n')) >= 0) {
                frames << buffer.left(end);
                buffer.remove(0, end + 1);
            }
            return frames;
        });
        QSignalSpy frames(&link, &SerialLink::frameReceived);
        QVERIFY(link.open(peer.portName()));
        peer.send(QByteArray(40, 'x'));
        QTest::qWait(100);
        peer.send("ok\n");
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, 10000);
        QCOMPARE(frames.at(0).at(0).toByteArray(), QByteArray("ok"));
    }

    void linkDeletedInItsOwnSignal()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        QPointer<SerialLink> link = new SerialLink;
        link->setStreaming(true);
        QVERIFY(link->open(peer.portName()));
        const QString name = peer.portName();
        connect(link, &SerialLink::frameReceived, this, [&link] { delete link; });
        peer.send("hello");
        QTRY_VERIFY_WITH_TIMEOUT(link.isNull(), 10000);
        QVERIFY(!registry().isHeld(name));
    }

    // The serial worker borrows its port too: a port a page holds is not opened behind its back.
    void workerRespectsAHeldPort()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        peer.addReply("R\r\n", "INFO#end");
        SerialLink page;
        QVERIFY(page.open(peer.portName()));
        {
            uartthread worker(peer.portName());
            QSignalSpy info(&worker, &uartthread::Sendmodule);
            QSignalSpy state(&worker, &uartthread::SendCurstate);
            worker.Scanmodulestart();
            QCOMPARE(info.count(), 0);
            worker.DownParamter("x");
            QCOMPARE(state.count(), 1);
            QCOMPARE(state.at(0).at(0).toString(), peer.portName() + "#下载出错");
            worker.write("x");
            QVERIFY(!worker.serialPort->isOpen());
        }
        QCOMPARE(registry().holderOf(peer.portName()), static_cast<QObject *>(registry().line(peer.portName())));
        page.close();
        uartthread worker(peer.portName());
        QSignalSpy info(&worker, &uartthread::Sendmodule);
        worker.Scanmodulestart();
        QCOMPARE(info.count(), 1);
        // Closed after the scan and given back.
        QVERIFY(!registry().isHeld(peer.portName()));
    }

    // A port that fails ends the wait for every reply to what went out on it, also for a request
    // whose own wait was over but whose reply might still have come late: on the port opened
    // again, a reply answers only what was asked there, and neither a turn-taking page nor a scan
    // waits for what was asked before the loss.
    void lossEndsTheWaitForWhatWentOut_data()
    {
        QTest::addColumn<QString>("next");
        QTest::newRow("its page asks again") << QString("own");
        QTest::newRow("another page of its shape asks") << QString("other");
        QTest::newRow("a scan borrows the port") << QString("scan");
    }
    void lossEndsTheWaitForWhatWentOut()
    {
        QFETCH(QString, next);
        const QByteArray reply = checkedReply(12, '\x11');
        SimLine sim;
        QByteArray written;
        sim.port->onWrite = [&written](const QByteArray &bytes) { written += bytes; };
        // Two pages whose replies look alike (an I/O page and another view of the same image).
        SerialLink pages[2];
        QList<QPair<quint64, SerialLink::Outcome>> ended[2];
        QList<QByteArray> got[2];
        for (int i = 0; i < 2; ++i) {
            pages[i].setReplySize(reply.size());
            pages[i].setReplyWait(100);
            connect(&pages[i], &SerialLink::requestEnded, this,
                [&ended, i](quint64 id, SerialLink::Outcome outcome) { ended[i] << qMakePair(id, outcome); });
            connect(
                &pages[i], &SerialLink::frameReceived, this, [&got, i](const QByteArray &bytes) { got[i] << bytes; });
            QVERIFY(pages[i].join(sim.line.get()));
        }
        const qint64 asked = sim.clock.now();
        const quint64 unanswered = pages[0].send("P");
        QVERIFY(unanswered);
        QCOMPARE(written, QByteArray("P"));
        sim.scheduler.runUntil(asked + 200);
        QCOMPARE(ended[0], (QList<QPair<quint64, SerialLink::Outcome>> { { unanswered, SerialLink::Expired } }));
        // The adapter pulled and put back; everything below happens before the late time of the
        // request asked before is over, when its reply would no longer be awaited anyway.
        sim.port->unplug();
        sim.scheduler.runUntil(asked + 300);
        sim.port->present = true;
        written.clear();
        const qint64 lateOver = asked + SerialRequest::lateMs;

        if (next == "scan") {
            sim.line->lendOut();
            const std::shared_ptr<SerialBorrow> borrow = sim.line->borrowChannel();
            QVERIFY(borrow);
            QString reason;
            QCOMPARE(borrow->open(&reason, nullptr), SerialBorrow::Through);
            const quint64 ticket = borrow->post("R\r\n", true);
            QVERIFY(ticket);
            sim.scheduler.runUntil(lateOver - 1);
            QVERIFY(borrow->hasSent(ticket));
            QCOMPARE(written, QByteArray("R\r\n"));
            sim.line->takeBack();
            return;
        }
        const int asker = next == "own" ? 0 : 1;
        ended[asker].clear();
        const quint64 id = pages[asker].send("Q");
        QVERIFY(id);
        QCOMPARE(written, QByteArray("Q"));
        sim.scheduler.after(10, [&sim, &reply] { sim.port->arrive(reply); });
        sim.scheduler.runUntil(sim.clock.now() + 50);
        QVERIFY(sim.clock.now() < lateOver);
        QCOMPARE(ended[asker], (QList<QPair<quint64, SerialLink::Outcome>> { { id, SerialLink::Answered } }));
        QCOMPARE(got[asker], QList<QByteArray> { reply });
        QCOMPARE(got[1 - asker], QList<QByteArray>());
    }

    // A whole reply nobody asked for (a module's answer sent twice) goes only to the user whose
    // reply it is by its shape, and to that user only when it takes replies unasked: the
    // temperature curves window, which takes what its module sends by itself, never gets the I/O
    // page's image, whether the page is still on the line or let go, and its own frames still
    // reach it.
    void unaskedReplyOnlyToItsShape_data()
    {
        QTest::addColumn<int>("imageBytes");
        QTest::addColumn<bool>("pageLetGo");
        QTest::newRow("an image as long as a curve frame, its page on the line") << 7 << false;
        QTest::newRow("an image as long as a curve frame, its page gone") << 7 << true;
        QTest::newRow("a longer image, its page on the line") << 12 << false;
        QTest::newRow("a shorter image, its page gone") << 4 << true;
    }
    void unaskedReplyOnlyToItsShape()
    {
        QFETCH(int, imageBytes);
        QFETCH(bool, pageLetGo);
        const QByteArray image = checkedReply(imageBytes, '\x21');
        // Two curves: head, their count, each curve's number and value, end.
        const QByteArray curveFrame = QByteArray::fromHex("a50200fa000000032c0100005a");
        SimLine sim;
        QList<QByteArray> toCurves;
        QList<QByteArray> toPage;
        SerialLink curves;
        SerialLink page;
        SerialReplyShape shape;
        shape.size = curveFrame.size();
        shape.checked = false;
        shape.head = curveFrame.left(2);
        curves.setReplyShape(shape);
        curves.setTakesUnasked(true);
        page.setReplySize(image.size());
        page.setReplyWait(100);
        connect(&curves, &SerialLink::frameReceived, this, [&toCurves](const QByteArray &bytes) { toCurves << bytes; });
        connect(&page, &SerialLink::frameReceived, this, [&toPage](const QByteArray &bytes) { toPage << bytes; });
        // The window joins first: of users whose replies are as long, it is looked at first.
        QVERIFY(curves.join(sim.line.get()));
        QVERIFY(page.join(sim.line.get()));
        QVERIFY(page.send("P"));
        sim.port->arrive(image);
        QCOMPARE(toPage, QList<QByteArray> { image });
        if (pageLetGo)
            page.close();
        // The module sends its answer again; then the window's module a frame by itself.
        sim.scheduler.after(20, [&sim, &image] { sim.port->arrive(image); });
        sim.scheduler.after(40, [&sim, &curveFrame] { sim.port->arrive(curveFrame); });
        sim.scheduler.runUntil(sim.clock.now() + 100);
        QCOMPARE(toCurves, QList<QByteArray> { curveFrame });
        QCOMPARE(toPage, QList<QByteArray> { image });
    }

    void workerHoldsWhileOpen()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        auto *worker = new uartthread(peer.portName());
        worker->write("x"); // opens on demand and keeps the port
        QVERIFY(worker->serialPort->isOpen());
        QCOMPARE(registry().holderOf(peer.portName()), worker);
        SerialLink page;
        QVERIFY(!page.open(peer.portName()));
        worker->closePort();
        QVERIFY(!registry().isHeld(peer.portName()));
        worker->write("y");
        QVERIFY(registry().isHeld(peer.portName()));
        delete worker;
        QVERIFY(!registry().isHeld(peer.portName()));
        QVERIFY(page.open(peer.portName()));
    }
};

RIVUDO_TEST_MAIN(TestSerialRegistry)
#include "tst_serialregistry.moc"
