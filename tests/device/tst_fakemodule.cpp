/*
 * Exercises the test doubles themselves: FakeModule, which serves UDP services and a TCP command
 * port on a loopback address, and SerialPeer, which plays serial devices on a virtual port.
 * EchoService and CountingDevice are small scripted peers plugged into them, while Client and Port
 * collect what arrives. The tests cover adding services before and after start, port conflicts,
 * the FakeMisbehaviour settings, broadcast delivery, ticks and commands, command-port reply forms,
 * the configuration port, serial request framing, and the standalone fakemodule program's
 * diagnostics. Services and devices are held by shared_ptr, so a test keeps reading what they
 * recorded while the fake runs them.
 */
#include "endpoints.h"
#include "fakemodule.h"
#include "fakeservice.h"
#include "serialpeer.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <memory>

// Lets FakeMisbehaviour be used as a QTest data column and fetched with QFETCH.
Q_DECLARE_METATYPE(FakeMisbehaviour)

namespace {

// Answers every datagram with "re:" + the datagram; counts ticks and remembers commands.
class EchoService : public FakeUdpService
{
public:
    // broadcast is what wantsBroadcast reports and tickMs what tickMs reports; both are fixed for
    // the service's lifetime.
    explicit EchoService(quint16 port, bool broadcast = false, int tickMs = 0)
        : m_port(port)
        , m_broadcast(broadcast)
        , m_tickMs(tickMs)
    {
    }
    quint16 port() const override { return m_port; }
    bool wantsBroadcast() const override { return m_broadcast; }
    int tickMs() const override { return m_tickMs; }
    // The replies go out first and the sender is recorded afterwards, under mutex, because tick
    // reads that sender.
    void datagram(FakeUdpContext &ctx, const QByteArray &data, const QHostAddress &from, quint16 fromPort) override
    {
        // Two answers to "twice" show how answers of one datagram leave.
        ctx.reply("re:" + data, from, fromPort);
        if (data == "twice")
            ctx.reply("re:again", from, fromPort);
        QMutexLocker lock(&mutex);
        m_peer = qMakePair(from, fromPort);
    }
    void tick(FakeUdpContext &ctx) override
    {
        // The peer is copied under the lock and the send happens after it is released.
        QPair<QHostAddress, quint16> peer;
        {
            QMutexLocker lock(&mutex);
            ++m_ticks;
            peer = m_peer;
        }
        // A zero port means no datagram has arrived yet, so ticks send nothing until a client has
        // spoken once.
        if (peer.second)
            ctx.sendRaw("tick", peer.first, peer.second);
    }
    void command(FakeUdpContext &ctx, const QByteArray &bytes, const QHostAddress &from) override
    {
        // Records the command bytes, their sender and the module address the context reports, all
        // under the same lock the getters take.
        QMutexLocker lock(&mutex);
        m_commands << bytes;
        m_commandPeer = from;
        m_address = ctx.moduleAddress();
    }
    int ticks() const
    {
        QMutexLocker lock(&mutex);
        return m_ticks;
    }
    QList<QByteArray> commands() const
    {
        QMutexLocker lock(&mutex);
        return m_commands;
    }
    QHostAddress moduleAddress() const
    {
        QMutexLocker lock(&mutex);
        return m_address;
    }

private:
    // Port, broadcast flag and tick interval are fixed at construction; the members after them are
    // written while the service runs and read by the test through the locking getters.
    quint16 m_port;
    bool m_broadcast;
    int m_tickMs;
    int m_ticks = 0;
    QPair<QHostAddress, quint16> m_peer;
    QList<QByteArray> m_commands;
    QHostAddress m_commandPeer;
    QHostAddress m_address;
};

// A client socket on 127.0.0.1 collecting what arrives with its arrival time.
struct Client
{
    QUdpSocket socket;
    QList<QByteArray> got;
    // Parallel to got: each entry is the milliseconds since construction at which the matching
    // datagram was read.
    QList<qint64> at;
    QElapsedTimer clock;

    Client()
    {
        socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        clock.start();
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            // Drains every pending datagram, since one readyRead can stand for several.
            while (socket.hasPendingDatagrams()) {
                got << socket.receiveDatagram().data();
                at << clock.elapsed();
            }
        });
    }
    void send(const QByteArray &data, const QString &to, quint16 port)
    {
        socket.writeDatagram(data, QHostAddress(to), port);
    }
};

// A stateful serial device: "N?\n" asks how many questions it has had, "Z\n" resets the count;
// it talks unasked ("T\n") when ticking.
class CountingDevice : public SerialPeer::Device
{
public:
    explicit CountingDevice(int tickMs = 0)
        : m_tickMs(tickMs)
    {
    }
    // Returns the bytes taken for a whole request, needMore while pending is still a prefix of
    // one, and notMine otherwise. For example, "N" alone gives needMore, since "N?\n" starts with
    // it, while "xN" matches neither request and gives notMine. An empty pending also gives
    // needMore, since every request starts with an empty array.
    int consume(const QByteArray &pending, QList<SerialPeer::Reply> &replies) override
    {
        for (const QByteArray &request : { QByteArray("N?\n"), QByteArray("Z\n") }) {
            if (pending.startsWith(request)) {
                // "Z\n" only resets the count and sends no reply, so the next "N?\n" answers
                // "N1\n".
                if (request == "Z\n")
                    m_count = 0;
                else
                    replies << SerialPeer::now("N" + QByteArray::number(++m_count) + "\n");
                return request.size();
            }
            if (request.startsWith(pending))
                return needMore;
        }
        return notMine;
    }
    int tickMs() const override { return m_tickMs; }
    // Every tick adds one unasked "T\n" reply.
    void tick(QList<SerialPeer::Reply> &replies) override { replies << SerialPeer::now("T\n"); }

private:
    int m_tickMs;
    int m_count = 0;
};

struct Port
{
    QSerialPort port;
    QByteArray got;
    explicit Port(const QString &name)
        : port(name)
    {
        // Appends every read to got, so got is everything received so far in order.
        QObject::connect(&port, &QSerialPort::readyRead, [this] { got += port.readAll(); });
    }
};

} // namespace

class tst_FakeModule : public QObject
{
    Q_OBJECT

private slots:
    void serviceAddedBeforeOrAfterStart_data()
    {
        QTest::addColumn<bool>("afterStart");
        QTest::newRow("before start") << false;
        QTest::newRow("after start") << true;
    }
    void serviceAddedBeforeOrAfterStart()
    {
        QFETCH(bool, afterStart);
        const quint16 port = TestSupport::freePort();
        FakeModule fake(QStringLiteral("127.0.0.21"));
        auto service = std::make_shared<EchoService>(port);
        if (!afterStart)
            QVERIFY(fake.addService(service));
        QVERIFY(fake.start());
        if (afterStart)
            QVERIFY(fake.addService(service));

        Client client;
        client.send("hello", fake.address(), port);
        // The service is reached the same whether it was added before or after start.
        QTRY_COMPARE_WITH_TIMEOUT(client.got, QList<QByteArray> { "re:hello" }, 5000);
        QCOMPARE(service->received(), QList<QByteArray> { "hello" });
        // clearReceived empties only the service's own record; the client's list is untouched.
        service->clearReceived();
        QVERIFY(service->received().isEmpty());
    }

    void portInUseFailsTheService()
    {
        const quint16 port = TestSupport::freePort();
        QUdpSocket holder;
        // The holder takes the port on the module's address before any fake binds it.
        QVERIFY(holder.bind(QHostAddress(QStringLiteral("127.0.0.22")), port));
        FakeModule fake(QStringLiteral("127.0.0.22"));
        QVERIFY(fake.start());
        // On a running module, addService binds at once and so fails on the held port.
        QVERIFY(!fake.addService(std::make_shared<EchoService>(port)));

        FakeModule later(QStringLiteral("127.0.0.22"));
        // Added before start, the service is not bound yet, so the conflict shows only when this
        // module starts.
        QVERIFY(later.addService(std::make_shared<EchoService>(port)));
        fake.stop();
        // Stopping the other module does not free the port, because the holder still owns it.
        QVERIFY(!later.start());
    }

    void misbehaviour_data()
    {
        QTest::addColumn<FakeMisbehaviour>("misbehaviour");
        QTest::addColumn<QList<QByteArray>>("request");
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<int>("minMs");

        // Three requests, each answered with "re:" and the request in the plain row.
        const QList<QByteArray> three { "a", "b", "c" };
        FakeMisbehaviour m;
        QTest::newRow("plain") << m << three << QList<QByteArray> { "re:a", "re:b", "re:c" } << 0;
        m.silent = true;
        QTest::newRow("silent") << m << three << QList<QByteArray>() << 0;
        m = FakeMisbehaviour();
        m.delayMs = 300;
        QTest::newRow("late") << m << QList<QByteArray> { "a" } << QList<QByteArray> { "re:a" } << 300;
        m = FakeMisbehaviour();
        m.splitAt = 2;
        m.gapMs = 200;
        // A split at 2 cuts "re:abc" into "re" and ":abc", with the second piece following after
        // the 200 ms gap.
        QTest::newRow("split") << m << QList<QByteArray> { "abc" } << QList<QByteArray> { "re", ":abc" } << 200;
        m = FakeMisbehaviour();
        m.dropEvery = 2;
        // With every second answer dropped, requests a to e get answers only for a, c and e.
        QTest::newRow("drop every second")
            << m << QList<QByteArray> { "a", "b", "c", "d", "e" } << QList<QByteArray> { "re:a", "re:c", "re:e" } << 0;
        m = FakeMisbehaviour();
        m.backToBack = true;
        m.splitAt = 2;
        m.gapMs = 5000; // no gap back to back
        // Each of the two answers to "twice" is split, and all four pieces arrive in order.
        QTest::newRow("back to back") << m << QList<QByteArray> { "twice" }
                                      << QList<QByteArray> { "re", ":twice", "re", ":again" } << 0;
    }
    void misbehaviour()
    {
        QFETCH(FakeMisbehaviour, misbehaviour);
        QFETCH(QList<QByteArray>, request);
        QFETCH(QList<QByteArray>, answers);
        QFETCH(int, minMs);

        const quint16 port = TestSupport::freePort();
        FakeModule fake(QStringLiteral("127.0.0.23"));
        auto service = std::make_shared<EchoService>(port);
        service->setMisbehaviour(misbehaviour);
        QVERIFY(fake.addService(service));
        QVERIFY(fake.start());

        Client client;
        for (const QByteArray &r : request) {
            client.send(r, fake.address(), port);
            // One at a time so the order of answers is the order of requests.
            QTRY_COMPARE_WITH_TIMEOUT(service->received().size(), request.indexOf(r) + 1, 5000);
        }
        if (answers.isEmpty()) {
            // An answer left before this one would arrive first.
            service->setMisbehaviour(FakeMisbehaviour());
            client.send("z", fake.address(), port);
            QTRY_COMPARE_WITH_TIMEOUT(client.got, QList<QByteArray> { "re:z" }, 5000);
            // A silent service still records every request it got, followed by z.
            QCOMPARE(service->received(), request + QList<QByteArray> { "z" });
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(client.got, answers, 10000);
        // at.last() is when the final piece arrived, counted from the Client's construction just
        // before sending.
        QVERIFY2(client.at.last() >= minMs, qPrintable(QString::number(client.at.last())));
        if (misbehaviour.backToBack)
            QVERIFY2(client.at.last() < 2000, qPrintable(QString::number(client.at.last())));
    }

    void broadcastReachesEveryModuleOnce()
    {
        const quint16 port = TestSupport::freePort();
        FakeModule first(QStringLiteral("127.0.0.24"));
        FakeModule second(QStringLiteral("127.0.0.25"));
        // Both modules serve the same port and both accept broadcasts.
        auto one = std::make_shared<EchoService>(port, true);
        auto two = std::make_shared<EchoService>(port, true);
        QVERIFY(first.addService(one));
        QVERIFY(second.addService(two));
        QVERIFY(first.start());
        QVERIFY(second.start());

        QUdpSocket client;
        QVERIFY(client.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        client.writeDatagram("who", Endpoints::current().broadcast, port);
        QStringList senders;
        QElapsedTimer timer;
        timer.start();
        // Reads until both answers arrive or five seconds pass, waiting at most 100 ms per round
        // for more.
        while (senders.size() < 2 && timer.elapsed() < 5000) {
            if (!client.hasPendingDatagrams())
                client.waitForReadyRead(100);
            while (client.hasPendingDatagrams()) {
                const QNetworkDatagram d = client.receiveDatagram();
                QCOMPARE(d.data(), QByteArray("re:who"));
                senders << d.senderAddress().toString();
            }
        }
        senders.sort();
        // Each answers from its own address, so the program sees two modules.
        QCOMPARE(senders, QStringList({ "127.0.0.24", "127.0.0.25" }));
        QCOMPARE(one->received(), QList<QByteArray> { "who" });
        QCOMPARE(two->received(), QList<QByteArray> { "who" });

        // A unicast to one of them reaches that one only: had the other taken it, it would come
        // before the next broadcast.
        client.writeDatagram("you", QHostAddress(QStringLiteral("127.0.0.25")), port);
        // The unicast reached the second module; only then does the broadcast go out, so its
        // arrival order can tell.
        QTRY_COMPARE_WITH_TIMEOUT(two->received().size(), 2, 5000);
        client.writeDatagram("all", Endpoints::current().broadcast, port);
        QTRY_COMPARE_WITH_TIMEOUT(one->received().size(), 2, 5000);
        QCOMPARE(one->received(), (QList<QByteArray> { "who", "all" }));
        QTRY_COMPARE_WITH_TIMEOUT(two->received(), (QList<QByteArray> { "who", "you", "all" }), 5000);
    }

    void tickAndCommandsReachTheService()
    {
        const quint16 port = TestSupport::freePort();
        FakeModule fake(QStringLiteral("127.0.0.26"));
        // Ticks every 50 ms, but they reach the client only once the service has learned its peer
        // from "on".
        auto service = std::make_shared<EchoService>(port, false, 50);
        QVERIFY(fake.addService(service));
        QVERIFY(fake.start());

        Client client;
        client.send("on", fake.address(), port);
        // At least three ticks show the timer keeps firing after the first datagram.
        QTRY_VERIFY_WITH_TIMEOUT(client.got.count("tick") >= 3, 5000);
        QVERIFY(service->ticks() >= 3);

        QTcpSocket command;
        QByteArray answers;
        connect(&command, &QTcpSocket::readyRead, this, [&] { answers += command.readAll(); });
        command.connectToHost(fake.address(), Endpoints::current().commandPort);
        // The explicit length keeps the trailing zero byte, which a plain literal would end at.
        command.write(QByteArray("M\x01\x00", 3));
        command.write("Rxx");
        // The two writes must reach the service as two separate commands, in order.
        QTRY_COMPARE_WITH_TIMEOUT(service->commands(), (QList<QByteArray> { QByteArray("M\x01\x00", 3), "Rxx" }), 5000);
        // The context reports the address the module was constructed with.
        QCOMPARE(service->moduleAddress(), QHostAddress(fake.address()));
        // The module still answers its own commands.
        QTRY_VERIFY_WITH_TIMEOUT(answers.contains("moduletype:FAKE-IO#"), 5000);
    }

    // The command port offers every ending and cutting of upload replies, repeated and held
    // back acknowledges, and greetings late on one link only.
    void commandPortForms()
    {
        FakeModule fake(QStringLiteral("127.0.0.27"));
        // Ten bytes, cut into chunks of 4 when uploaded, give pieces of 4, 4 and 2, each followed
        // by the trailer "end\n".
        fake.setUploadBlock(18, 19, "ABCDEFGHIJ");
        fake.setUploadChunkSize(4);
        fake.setUploadTrailer("end\n");
        fake.setUploadSizeTail("end\r\n");
        // The first link waits 1000 ms for its greeting, the second none.
        fake.setGreetingDelays({ 1000, 0 });
        QVERIFY(fake.start());
        const auto open = [&fake](QTcpSocket &socket, QByteArrayList &reads) {
            connect(&socket, &QTcpSocket::readyRead, &socket, [&socket, &reads] { reads << socket.readAll(); });
            socket.connectToHost(fake.address(), Endpoints::current().commandPort);
        };

        // The second link is greeted first.
        QTcpSocket late;
        QTcpSocket early;
        QByteArrayList lateReads;
        QByteArrayList earlyReads;
        open(late, lateReads);
        // Waits until the first link is counted, so the next connection is surely the second.
        QTRY_COMPARE_WITH_TIMEOUT(fake.connectionCount(FakeModule::CommandPort), 1, 5000);
        open(early, earlyReads);
        QTRY_COMPARE_WITH_TIMEOUT(earlyReads.size(), 1, 5000);
        QVERIFY(lateReads.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(lateReads.size(), 1, 5000);

        // Upload replies with their endings, in reads of at most 5 bytes.
        fake.setReadSize(5);
        fake.setPieceGap(30);
        earlyReads.clear();
        early.write("U\x12\x13");
        // "SIZE", four bytes holding the ten-byte length, the size tail, then the chunks ABCD,
        // EFGH and IJ, each followed by "end\n": 35 bytes in all.
        const QByteArray stream = QByteArray("SIZE\0\0\0\x0a", 8) + "end\r\n" + "ABCDend\nEFGHend\nIJend\n";
        // The request names block 18 and 19 as set above; on the wire the reads may merge, so only
        // their joined bytes are compared here.
        QTRY_COMPARE_WITH_TIMEOUT(earlyReads.join(), stream, 5000);
        // Checked where they are written: a busy machine may read two pieces at once.
        const QList<QByteArray> pieces = fake.uploadPieces();
        QCOMPARE(pieces.join(), stream);
        for (int i = 0; i < pieces.size(); ++i)
            QVERIFY(i == pieces.size() - 1 ? pieces.at(i).size() <= 5 : pieces.at(i).size() == 5);

        // The header of an empty block acknowledged three times at once, then (limit 1) nothing.
        fake.setAckRepeat(3, 0);
        // With a limit of 1, only the first header is acknowledged; the second gets nothing.
        fake.setAckLimit(1);
        earlyReads.clear();
        early.write(QByteArray("C\x12\x10\0\0\0\0", 7));
        QTRY_COMPARE_WITH_TIMEOUT(earlyReads.join(), FakeModule::ackReply.repeated(3), 5000);
        early.write(QByteArray("C\x12\x10\0\0\0\0", 7));
        early.write("R\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(earlyReads.join().endsWith("#end"), 5000);
        // The second header left no trace; "R\r\n" is answered with the module's info reply, which
        // ends "#end".
        QCOMPARE(earlyReads.join(), FakeModule::ackReply.repeated(3) + fake.infoReply());

        // Repeats spaced apart come in reads of their own.
        fake.setAckRepeat(2, 100);
        // A limit of -1 lets every header be acknowledged again.
        fake.setAckLimit(-1);
        earlyReads.clear();
        early.write(QByteArray("C\x12\x10\0\0\0\0", 7));
        // 100 ms apart, the two acknowledgements arrive as two separate reads.
        QTRY_COMPARE_WITH_TIMEOUT(earlyReads, (QByteArrayList { FakeModule::ackReply, FakeModule::ackReply }), 5000);
    }

    // The module's own configuration port misbehaves like any service.
    void configPortIsAService()
    {
        FakeModule fake(QStringLiteral("127.0.0.27"));
        // The configuration port serves this ten-byte block, and the request below reads it back.
        fake.setUploadBlock(2, 1, "0123456789");
        QVERIFY(fake.start());
        FakeMisbehaviour split;
        split.splitAt = 4;
        fake.configService().setMisbehaviour(split);
        fake.setReplyDelay(100); // keeps the split

        Client client;
        const quint16 port = Endpoints::current().configModulePort;
        client.send(QByteArray("\x55\x02\x01\0\0\0\0", 7), fake.address(), port);
        QTRY_COMPARE_WITH_TIMEOUT(client.got, (QList<QByteArray> { "0123", "456789" }), 5000);
        // The reply delay holds even the first piece back by at least 100 ms.
        QVERIFY(client.at.first() >= 100);
        // The module records each datagram it got on this port.
        QCOMPARE(fake.datagrams(), QList<QByteArray> { QByteArray("\x55\x02\x01\0\0\0\0", 7) });

        fake.setSilent(true);
        client.send(QByteArray("\x43\x02\x01\0\0\0\x01x", 8), fake.address(), port);
        // While silent, the write still changes the block; only its answer is withheld.
        QTRY_COMPARE_WITH_TIMEOUT(fake.block(2, 1), QByteArray("x"), 5000);
        fake.setSilent(false);
        client.send(QByteArray("\x55\x02\x01\0\0\0\0", 7), fake.address(), port);
        // Four pieces in all: the two earlier ones and the two new ones, so the silent write sent
        // nothing.
        QTRY_COMPARE_WITH_TIMEOUT(client.got.size(), 4, 5000);
        QCOMPARE(client.got.mid(2), (QList<QByteArray> { "0123", "456789" }));
    }

    void serialDeviceBesideRules()
    {
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        // A fixed rule answers "R\r\n" alongside the device, so both kinds of request share one
        // stream.
        peer.addReply("R\r\n", "info#end");
        auto device = std::make_shared<CountingDevice>();
        peer.addDevice(device);

        Port p(peer.portName());
        QVERIFY(p.port.open(QIODevice::ReadWrite));
        // The device's request arrives in pieces; bytes nobody understands are dropped.
        p.port.write("xN");
        p.port.flush();
        // Waits until both bytes have arrived, so the device sees "N" alone and must ask for more.
        QVERIFY(peer.waitForReceived(2));
        p.port.write("?\nR\r\nN?\nZ\nN?\n");
        // The reset between questions makes the third answer N1 again.
        QTRY_COMPARE_WITH_TIMEOUT(p.got, QByteArray("N1\ninfo#endN2\nN1\n"), 5000);
        // The requests list holds only recognised requests in order, without the dropped x.
        QCOMPARE(peer.requests(), (QList<QByteArray> { "N?\n", "R\r\n", "N?\n", "Z\n", "N?\n" }));
        // received keeps every raw byte, the dropped x included.
        QCOMPARE(peer.received(), QByteArray("xN?\nR\r\nN?\nZ\nN?\n"));
    }

    void serialDeviceMisbehaves_data()
    {
        QTest::addColumn<FakeMisbehaviour>("misbehaviour");
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<int>("minMs");
        FakeMisbehaviour m;
        m.dropEvery = 2;
        // Of three questions the second answer is dropped, yet the count still advanced, so the
        // third answer is N3.
        QTest::newRow("drop every second") << m << QByteArray("N1\nN3\n") << 0;
        m = FakeMisbehaviour();
        m.delayMs = 300;
        QTest::newRow("late") << m << QByteArray("N1\nN2\nN3\n") << 300;
        m = FakeMisbehaviour();
        m.splitAt = 1;
        m.gapMs = 100;
        // Split after one byte with a 100 ms gap, three answers take at least 100 ms.
        QTest::newRow("split") << m << QByteArray("N1\nN2\nN3\n") << 100;
        m.backToBack = true;
        // Back to back keeps the split setting, yet the answers arrive whole.
        QTest::newRow("back to back") << m << QByteArray("N1\nN2\nN3\n") << 0;
    }
    void serialDeviceMisbehaves()
    {
        QFETCH(FakeMisbehaviour, misbehaviour);
        QFETCH(QByteArray, answers);
        QFETCH(int, minMs);
        SerialPeer peer;
        auto device = std::make_shared<CountingDevice>();
        device->setMisbehaviour(misbehaviour);
        peer.addDevice(device);
        Port p(peer.portName());
        QVERIFY(p.port.open(QIODevice::ReadWrite));
        QElapsedTimer clock;
        clock.start();
        QList<QByteArray> reads;
        // Connected after Port's own slot, so each snapshot already includes the bytes just read;
        // a snapshot not ending in a newline means a read ended inside an answer.
        QObject::connect(&p.port, &QSerialPort::readyRead, [&] { reads << p.got; });
        p.port.write("N?\nN?\nN?\n");
        QTRY_COMPARE_WITH_TIMEOUT(p.got, answers, 5000);
        QVERIFY(clock.elapsed() >= minMs);
        // Split answers arrive in pieces; back to back, whole.
        const bool piecesSeen
            = std::any_of(reads.begin(), reads.end(), [](const QByteArray &r) { return !r.endsWith('\n'); });
        QCOMPARE(piecesSeen, misbehaviour.splitAt > 0 && !misbehaviour.backToBack);
    }

    void serialDeviceTalksUnasked()
    {
        SerialPeer peer;
        // Ticks every 30 ms and still answers questions in between.
        peer.addDevice(std::make_shared<CountingDevice>(30));
        Port p(peer.portName());
        QVERIFY(p.port.open(QIODevice::ReadWrite));
        // Unasked lines arrive before anything is sent.
        QTRY_VERIFY_WITH_TIMEOUT(p.got.count("T\n") >= 3, 5000);
        p.port.write("N?\n");
        QTRY_VERIFY_WITH_TIMEOUT(p.got.contains("N1\n"), 5000);
    }

    void standaloneSaysWhereItsDescriptionsAreMissing_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("said");
        const QStringList example;
        const QStringList subs { "--type", "RVE-C100", "--submodules", "101,102" };
        // Run where it was built, beside its data, it reports no missing descriptions.
        QTest::newRow("beside its data") << "build" << example << QString();
        QTest::newRow("no data folders") << "none" << example
                                         << "no module descriptions in %1/ModuleParameter: the process image is empty";
        // Only the RVE description is copied, without the sub-module list file, so sub-module 101
        // cannot be looked up.
        QTest::newRow("descriptions without the sub-module list")
            << "descriptions" << subs << "sub-module type 101 is not in %1/ModuleParameter/Sublistmap.map";
        QTest::newRow("a type the descriptions lack")
            << "build" << QStringList { "--type", "RVX-NONE" } << "RVX-NONE is not described in %1/ModuleParameter";
    }
    // The program a person starts by hand, copied where its data folders are missing or partly
    // there: it says so on start, naming the folder it looked in, instead of serving an empty image.
    void standaloneSaysWhereItsDescriptionsAreMissing()
    {
        QFETCH(QString, data);
        QFETCH(QStringList, args);
        QFETCH(QString, said);
        const QString built = QCoreApplication::applicationDirPath();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString program = built + QStringLiteral("/fakemodule");
        // Every case but "build" copies the program into an empty temporary folder, where it finds
        // no data unless some is copied beside it.
        if (data != QLatin1String("build")) {
            const QString copy = dir.filePath(QStringLiteral("fakemodule"));
            QVERIFY(QFile::copy(program, copy));
            program = copy;
            if (data == QLatin1String("descriptions")) {
                QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("ModuleParameter/RVE")));
                QVERIFY(QFile::copy(built + QStringLiteral("/ModuleParameter/RVE/ModuleParameter.xml"),
                    dir.filePath(QStringLiteral("ModuleParameter/RVE/ModuleParameter.xml"))));
            }
        }
        // %1 in the expected text names this folder: the build folder or the temporary copy's
        // folder.
        const QString folder = data == QLatin1String("build") ? built : dir.path();
        const Endpoints &e = Endpoints::current();
        QProcess fake;
        // args gets the address and every port appended, so the program serves where Endpoints
        // expects.
        fake.start(program,
            args << QStringList { "--address", "127.0.0.5", "--command-port", QString::number(e.commandPort),
                "--firmware-port", QString::number(e.firmwarePort), "--config-port",
                QString::number(e.configModulePort), "--io-monitor-port", QString::number(e.ioMonModulePort),
                "--comm-monitor-port", QString::number(e.modbusMonModulePort), "--temp-port",
                QString::number(e.tempModulePort) });
        QVERIFY(fake.waitForStarted(10000));
        QByteArray out;
        // Collects standard output until a first complete line arrives, allowing up to 30 s for
        // start-up.
        QTRY_VERIFY_WITH_TIMEOUT((out += fake.readAllStandardOutput()).contains('\n'), 30000);
        QVERIFY2(out.startsWith("fake module 127.0.0.5 answering as "), out.constData());
        // Said before the line above, so it is all there now.
        const QString err = QString::fromLocal8Bit(fake.readAllStandardError());
        if (said.isEmpty())
            QVERIFY2(!err.contains(QLatin1String("ModuleParameter")), qPrintable(err));
        else
            QVERIFY2(err.contains(said.arg(folder)), qPrintable(err));
        fake.terminate();
        // The program runs until it is ended, so it is terminated and waited for here.
        QVERIFY(fake.waitForFinished(10000));
    }
};

RIVUDO_TEST_MAIN(tst_FakeModule)
#include "tst_fakemodule.moc"
