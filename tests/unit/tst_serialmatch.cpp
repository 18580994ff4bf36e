#include "iolink_module.h"
#include "plugframe.h"
#include "serialframe.h"
#include "serialmatch.h"
#include "testsupport.h"
#include "weighcommand.h"

#include <QtTest>

// The matcher of the coupler's serial line on its own: where the bytes at the front of what the
// line received go, given its users, its requests and the time, one step at a time.

Q_DECLARE_METATYPE(QVector<SerialUserInfo>)
Q_DECLARE_METATYPE(QVector<SerialRequest>)

namespace {

using Step = SerialMatch::Step;

constexpr qint64 t0 = 10000;

SerialUserInfo framed(quint64 id, quint8 type, FrameClaim claim, bool present = true)
{
    SerialUserInfo u;
    u.id = id;
    u.kind = SerialRequest::Framed;
    u.frameType = type;
    u.claim = claim;
    u.subModule = 1;
    u.present = present;
    return u;
}

SerialUserInfo weighing(quint64 id, bool present = true)
{
    return framed(id, PlugFrame::typeWeigh, &WeighCodec::panelReplySize, present);
}

SerialUserInfo ioLink(quint64 id)
{
    return framed(id, PlugFrame::typeIoLink, &IoLink_Module::claimReply);
}

SerialUserInfo turnUser(quint64 id, int replySize, bool present = true)
{
    SerialUserInfo u;
    u.id = id;
    u.kind = SerialRequest::Turn;
    u.replySize = replySize;
    u.present = present;
    return u;
}

SerialUserInfo borrower(quint64 id)
{
    SerialUserInfo u;
    u.id = id;
    u.kind = SerialRequest::Borrow;
    return u;
}

// A request that went out at sentAt, the sentOrder-th on the wire.
SerialRequest sent(quint64 id, quint64 user, SerialRequest::Kind kind, const QByteArray &bytes, qint64 sentAt,
    quint64 sentOrder, int waitMs, SerialRequest::State state = SerialRequest::Sent)
{
    SerialRequest r;
    r.id = id;
    r.user = user;
    r.kind = kind;
    r.bytes = bytes;
    r.state = state;
    r.waitMs = waitMs;
    r.queuedAt = sentAt;
    r.sentAt = sentAt;
    r.sentOrder = sentOrder;
    if (kind == SerialRequest::Framed)
        r.readKey();
    return r;
}

SerialRequest weighPoll(quint64 id, quint64 user, qint64 sentAt, quint64 sentOrder,
    SerialRequest::State state = SerialRequest::Sent, int channel = 0)
{
    return sent(id, user, SerialRequest::Framed,
        WeighCodec::onWire(WeighCodec::request(WEIGH_READ, QByteArray(1, char(channel)))), sentAt, sentOrder, 300,
        state);
}

SerialRequest ioPoll(quint64 id, quint64 user, int replySize, qint64 sentAt, quint64 sentOrder,
    SerialRequest::State state = SerialRequest::Sent)
{
    SerialRequest r
        = sent(id, user, SerialRequest::Turn, QByteArray::fromHex("44a500005afebd"), sentAt, sentOrder, 200, state);
    r.replySize = replySize;
    return r;
}

QByteArray weighReply(int channel, quint8 value)
{
    QByteArray data(1, char(channel));
    data += QByteArray::fromHex("0000000000000000000000");
    data += char(value);
    return PlugFrame::build(PlugFrame::typeWeigh, WEIGH_READ, data);
}

QByteArray ioLinkReply()
{
    QByteArray payload(ioLinkReplyPayloadSize(IOLINK_GET_PORT), char(0x33));
    payload[0] = 1;
    return PlugFrame::build(PlugFrame::typeIoLink, IOLINK_GET_PORT, payload);
}

// An I/O monitor reply (head, size, image, check, end): its image holds plug frame heads.
QByteArray ioReply(quint8 count)
{
    const QByteArray image = QByteArray::fromHex("a5140000000005a5150400") + char(count);
    QByteArray reply = QByteArray::fromHex("a5") + char(0) + char(image.size()) + image;
    const quint16 check = SerialFrame::checkOf(reply.constData(), reply.size());
    return reply.append(char(check >> 8)).append(char(check & 0xFF)).append(char(SerialFrame::end));
}

const QByteArray endByte(1, char(SerialFrame::end));

} // namespace

class TestSerialMatch : public QObject
{
    Q_OBJECT

private slots:
    void next_data()
    {
        QTest::addColumn<QVector<SerialUserInfo>>("users");
        QTest::addColumn<QVector<SerialRequest>>("requests");
        QTest::addColumn<QByteArray>("rx");
        // When the last of rx came, and where rx begins among all the bytes received.
        QTest::addColumn<qint64>("lastBytesAt");
        QTest::addColumn<qint64>("rxAt");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("take");
        QTest::addColumn<quint64>("user");
        QTest::addColumn<quint64>("answers");
        QTest::addColumn<QList<quint64>>("told");

        const QByteArray reply = weighReply(0, 7);
        const int whole = reply.size() + 1;
        const QList<quint64> none;
        using R = SerialRequest;

        QTest::newRow("a frame in flight for one user")
            << QVector<SerialUserInfo> { weighing(1) } << QVector<SerialRequest> { weighPoll(10, 1, t0 - 50, 1) }
            << reply + endByte << t0 << qint64(0) << int(Step::Frame) << whole << quint64(1) << quint64(10) << none;
        QTest::newRow("a frame asked on another channel goes unasked to the one that takes it")
            << QVector<SerialUserInfo> { weighing(1) }
            << QVector<SerialRequest> { weighPoll(10, 1, t0 - 50, 1, R::Sent, 1) } << reply + endByte << t0 << qint64(0)
            << int(Step::Frame) << whole << quint64(1) << quint64(0) << none;
        QTest::newRow("a frame of a kind nobody asks")
            << QVector<SerialUserInfo> { weighing(1) } << QVector<SerialRequest> { weighPoll(10, 1, t0 - 50, 1) }
            << ioLinkReply() + endByte << t0 << qint64(0) << int(Step::Drop) << ioLinkReply().size() + 1 << quint64(0)
            << quint64(0) << none;

        // A module answers in order: a late frame answers the oldest request owed one in its
        // words, even with a newer one of them awaited.
        QTest::newRow("a late frame after a newer request of its words")
            << QVector<SerialUserInfo> { weighing(1) }
            << QVector<SerialRequest> { weighPoll(10, 1, t0 - 400, 1, R::Expired), weighPoll(11, 1, t0 - 50, 2) }
            << reply + endByte << t0 << qint64(0) << int(Step::Frame) << whole << quint64(1) << quint64(10) << none;
        {
            // A newer reply in its words was taken: the old request's own can no longer come.
            SerialRequest settled = weighPoll(10, 1, t0 - 400, 1, R::Expired);
            settled.settled = true;
            SerialRequest answered = weighPoll(11, 1, t0 - 200, 2, R::Answered);
            answered.settled = true;
            QTest::newRow("a late frame after a newer one of its words was answered")
                << QVector<SerialUserInfo> { weighing(1) } << QVector<SerialRequest> { settled, answered }
                << reply + endByte << t0 << qint64(0) << int(Step::Frame) << whole << quint64(1) << quint64(0) << none;
        }
        QTest::newRow("a late frame of a user that let go")
            << QVector<SerialUserInfo> { weighing(1, false) }
            << QVector<SerialRequest> { weighPoll(10, 1, t0 - 400, 1, R::Abandoned) } << reply + endByte << t0
            << qint64(0) << int(Step::Drop) << whole << quint64(0) << quint64(10) << none;

        // The first bytes of a frame wait for the rest while more keep coming, or while a request
        // of its type is awaited; else they are what listeners hear.
        QTest::newRow("a cut frame while bytes keep coming")
            << QVector<SerialUserInfo> { weighing(1) } << QVector<SerialRequest>() << reply.left(7) << t0 - 20
            << qint64(0) << int(Step::Wait) << 0 << quint64(0) << quint64(0) << none;
        QTest::newRow("a cut frame while a request of its type is awaited")
            << QVector<SerialUserInfo> { weighing(1) } << QVector<SerialRequest> { weighPoll(10, 1, t0 - 50, 1) }
            << reply.left(7) << t0 - SerialMatch::holdMs - 10 << qint64(0) << int(Step::Wait) << 0 << quint64(0)
            << quint64(0) << none;
        QTest::newRow("a cut frame nothing follows and nobody awaits")
            << QVector<SerialUserInfo> { weighing(1) } << QVector<SerialRequest>() << reply.left(7)
            << t0 - SerialMatch::holdMs - 10 << qint64(0) << int(Step::Bytes) << 7 << quint64(0) << quint64(0) << none;
        QTest::newRow("a lone head while the frame awaited is a user's that let go")
            << QVector<SerialUserInfo> { weighing(1, false), turnUser(3, ioReply(1).size()) }
            << QVector<SerialRequest> { weighPoll(10, 1, t0 - 900, 1, R::Abandoned),
                   ioPoll(11, 3, ioReply(1).size(), t0 - 20, 2) }
            << QByteArray(1, char(SerialFrame::head)) << t0 << qint64(0) << int(Step::Wait) << 0 << quint64(0)
            << quint64(0) << none;

        // A frame names no slot: asked by nobody, it could be the reply of another sub-module of
        // its type that asked lately, and goes to nobody with a word; past the late time it is the
        // one user's that takes it.
        {
            SerialUserInfo before = weighing(2, false);
            before.subModule = 2;
            SerialRequest asked = weighPoll(10, 2, t0 - 400, 1, R::Answered);
            asked.settled = true;
            QTest::newRow("a frame asked by nobody after another sub-module asked its type")
                << QVector<SerialUserInfo> { weighing(1), before } << QVector<SerialRequest> { asked }
                << reply + endByte << t0 << qint64(0) << int(Step::Undecided) << whole << quint64(0) << quint64(0)
                << QList<quint64> { 1 };
            SerialRequest longAgo = weighPoll(10, 2, t0 - SerialMatch::lateMs - 1, 1, R::Answered);
            longAgo.settled = true;
            QTest::newRow("a frame asked by nobody long after another sub-module asked its type")
                << QVector<SerialUserInfo> { weighing(1), before } << QVector<SerialRequest> { longAgo }
                << reply + endByte << t0 << qint64(0) << int(Step::Frame) << whole << quint64(1) << quint64(0) << none;
        }

        // Two users of one sub-module that take the same frame, and no request of it owed.
        QTest::newRow("a frame two users claim")
            << QVector<SerialUserInfo> { weighing(1), weighing(2) } << QVector<SerialRequest>() << reply + endByte << t0
            << qint64(0) << int(Step::Undecided) << whole << quint64(0) << quint64(0) << QList<quint64> { 1, 2 };

        // A reply of a known size is its user's from its head on, whatever it holds.
        {
            const QByteArray io = ioReply(1);
            const QVector<SerialUserInfo> users { weighing(1), ioLink(2), turnUser(3, io.size()) };
            QTest::newRow("a turn reply of known size holding plug-frame-like bytes")
                << users
                << QVector<SerialRequest> { weighPoll(10, 1, t0 - 100, 1),
                       sent(11, 2, R::Framed,
                           char(PlugFrame::requestPrefix)
                               + PlugFrame::build(PlugFrame::typeIoLink, IOLINK_GET_PORT, QByteArray(1, '\1')),
                           t0 - 90, 2, 2000),
                       ioPoll(12, 3, io.size(), t0 - 20, 3) }
                << io << t0 << qint64(0) << int(Step::Bytes) << io.size() << quint64(3) << quint64(12) << none;
            QTest::newRow("a reply of known size answers its user's oldest request owed one")
                << users
                << QVector<SerialRequest> { ioPoll(11, 3, io.size(), t0 - 250, 1, R::Expired),
                       ioPoll(12, 3, io.size(), t0 - 20, 2) }
                << io << t0 << qint64(0) << int(Step::Bytes) << io.size() << quint64(3) << quint64(11) << none;
            // Bytes that came before the request went out (the rest of a reply sent twice) are
            // none of its reply, though a head is among them.
            const QByteArray rest = QByteArray::fromHex("a5150110fc345a");
            SerialRequest poll = ioPoll(12, 3, io.size(), t0 - 20, 1);
            poll.replyFrom = 500 + rest.size();
            QTest::newRow("bytes from before the turn's request went out")
                << QVector<SerialUserInfo> { turnUser(3, io.size()) } << QVector<SerialRequest> { poll } << rest + io
                << t0 << qint64(500) << int(Step::Bytes) << rest.size() << quint64(0) << quint64(0) << none;
            SerialRequest answered = ioPoll(12, 3, io.size(), t0 - 100, 1, R::Answered);
            answered.settled = true;
            QTest::newRow("a whole reply of known size its user is owed none of")
                << users << QVector<SerialRequest> { answered } << io << t0 << qint64(0) << int(Step::Drop) << io.size()
                << quint64(0) << quint64(0) << none;
            // The late tail of an earlier reply begins with a head, as images often hold one: it
            // begins no reply of the turn's size (what listeners hear), and what follows it is
            // looked at afresh.
            const QByteArray tail = QByteArray::fromHex("a5150110fc345a");
            const QVector<SerialRequest> polled { weighPoll(10, 1, t0 - 30, 1), ioPoll(12, 3, io.size(), t0 - 20, 2) };
            QTest::newRow("a reply's tail before a frame")
                << users << polled << tail + reply + endByte << t0 << qint64(0) << int(Step::Bytes) << tail.size()
                << quint64(0) << quint64(0) << none;
            QTest::newRow("a reply's tail before the turn's reply")
                << users << polled << tail + io << t0 << qint64(0) << int(Step::Bytes) << tail.size() << quint64(0)
                << quint64(0) << none;
            QTest::newRow("the first bytes of the turn's reply wait for the rest")
                << users << polled << io.left(io.size() - 4) << t0 - SerialMatch::holdMs - 10 << qint64(0)
                << int(Step::Wait) << 0 << quint64(0) << quint64(0) << none;
            // A module that sends less than its whole image: up to an end byte whose check holds.
            QByteArray shorter = QByteArray::fromHex("a500020102");
            const quint16 check = SerialFrame::checkOf(shorter.constData(), shorter.size());
            shorter.append(char(check >> 8)).append(char(check & 0xFF)).append(char(SerialFrame::end));
            QTest::newRow("a reply shorter than its size")
                << users << polled << shorter + io.left(3) << t0 << qint64(0) << int(Step::Bytes) << shorter.size()
                << quint64(3) << quint64(12) << none;
            QVector<SerialRequest> expired = polled;
            expired[1].state = R::Expired;
            expired[1].sentAt = expired[1].queuedAt = t0 - 300;
            QTest::newRow("the first bytes of a reply past its wait and quiet long")
                << users << expired << io.left(2) << t0 - SerialMatch::holdMs - 10 << qint64(0) << int(Step::Bytes) << 2
                << quint64(0) << quint64(0) << none;
            // Still the module's answer (its page refuses it), and nothing in it is a frame.
            QByteArray damaged = io;
            damaged[5] = char(damaged.at(5) ^ 0x40);
            QTest::newRow("a reply of the turn's size whose check fails")
                << users << polled << damaged << t0 << qint64(0) << int(Step::Bytes) << io.size() << quint64(3)
                << quint64(12) << none;
        }
        // A user of unknown reply size is answered by its first bytes; one that let go has its
        // request answered all the same, so that it holds nobody else's.
        {
            SerialRequest curve
                = sent(20, 4, R::Turn, QByteArray::fromHex("a500000100030101005a"), t0 - 100, 1, 1000, R::Abandoned);
            SerialRequest asked = sent(21, 4, R::Turn, QByteArray::fromHex("a500000100030101005a"), t0 - 100, 1, 1000);
            QTest::newRow("a stream's message before a turn reply of unknown size")
                << QVector<SerialUserInfo> { turnUser(4, 0) } << QVector<SerialRequest> { asked }
                << QByteArray("Rx slot=1 n=5\r\n") << t0 << qint64(0) << int(Step::Bytes) << 15 << quint64(0)
                << quint64(0) << none;
            QTest::newRow("the reply of a turn user that let go")
                << QVector<SerialUserInfo> { turnUser(4, 0, false) } << QVector<SerialRequest> { curve }
                << QByteArray::fromHex("a502000184d717030184d7175a") << t0 << qint64(0) << int(Step::Drop) << 13
                << quint64(0) << quint64(20) << none;
        }

        // While a scan or a download holds the line, what is no page's reply is its answer.
        {
            const QByteArray answer = "\r\nmoduletype:RVE#end";
            SerialRequest lease = sent(30, 9, R::Lease, QByteArray(), t0 - 300, 0, 0);
            SerialRequest write = sent(31, 9, R::Borrow, "R\r\n", t0 - 20, 1, 10000);
            write.endMarked = true;
            const QVector<SerialUserInfo> users { weighing(1), borrower(9) };
            QTest::newRow("bytes for the borrower")
                << users << QVector<SerialRequest> { lease, write } << answer << t0 << qint64(0) << int(Step::Bytes)
                << answer.size() << quint64(9) << quint64(0) << none;
            QTest::newRow("a page's late frame before the borrower's answer")
                << users << QVector<SerialRequest> { weighPoll(10, 1, t0 - 2900, 1, R::Expired), lease, write }
                << reply + endByte + answer << t0 << qint64(0) << int(Step::Frame) << whole << quint64(1) << quint64(10)
                << none;
        }
    }

    void next()
    {
        QFETCH(QVector<SerialUserInfo>, users);
        QFETCH(QVector<SerialRequest>, requests);
        QFETCH(QByteArray, rx);
        QFETCH(qint64, lastBytesAt);
        QFETCH(qint64, rxAt);
        SerialMatch::Input in;
        in.rx = &rx;
        in.rxAt = rxAt;
        in.now = t0;
        in.lastBytesAt = lastBytesAt;
        in.users = &users;
        in.requests = &requests;
        const Step step = SerialMatch::next(in);
        QTEST(int(step.kind), "kind");
        QTEST(step.take, "take");
        QTEST(step.user, "user");
        QTEST(step.answers, "answers");
        QTEST(step.told, "told");
        // What it takes is what it hands on: a frame without its end byte.
        if (step.kind != Step::Wait)
            QVERIFY(rx.startsWith(step.bytes));
    }

    // What the coupler sent (the late tail of an earlier image, the turn's image, a weighing
    // frame), cut in two anywhere: the image reaches its user whole and answers its request, the
    // frame reaches the weighing page, and no byte is lost or repeated.
    void tailImageAndFrameCutAnywhere()
    {
        const QByteArray io = ioReply(1);
        const QByteArray tail = QByteArray::fromHex("a5150110fc345a");
        const QByteArray frame = weighReply(0, 7);
        const QByteArray sentBytes = tail + io + frame + endByte;
        for (int cut = 0; cut <= sentBytes.size(); ++cut) {
            QVector<SerialUserInfo> users { weighing(1), turnUser(3, io.size()) };
            QVector<SerialRequest> requests { weighPoll(10, 1, t0 - 30, 1), ioPoll(12, 3, io.size(), t0 - 20, 2) };
            QByteArray rx;
            QByteArray toMonitor;
            QList<QByteArray> monitorSteps;
            QList<QByteArray> frames;
            QByteArray seen;
            for (const QByteArray &piece : { sentBytes.left(cut), sentBytes.mid(cut) }) {
                rx += piece;
                for (;;) {
                    SerialMatch::Input in;
                    in.rx = &rx;
                    in.now = t0;
                    in.lastBytesAt = t0;
                    in.users = &users;
                    in.requests = &requests;
                    const Step step = SerialMatch::next(in);
                    if (step.kind == Step::Wait)
                        break;
                    if (step.user == 3) {
                        toMonitor += step.bytes;
                        monitorSteps << step.bytes;
                        requests[1].reply += step.bytes;
                    }
                    if (step.kind == Step::Frame && step.user == 1)
                        frames << step.bytes;
                    for (SerialRequest &r : requests) {
                        if (r.id == step.answers) {
                            r.state = SerialRequest::Answered;
                            r.settled = true;
                        }
                    }
                    seen += rx.left(step.take);
                    rx.remove(0, step.take);
                }
            }
            const QString where = QStringLiteral("cut at %1").arg(cut);
            QVERIFY2(seen + rx == sentBytes, qPrintable(where));
            QVERIFY2(rx.isEmpty(), qPrintable(where));
            QVERIFY2(monitorSteps.contains(io), qPrintable(where));
            QVERIFY2(toMonitor == io, qPrintable(where));
            QVERIFY2(frames == QList<QByteArray> { frame }, qPrintable(where));
            QVERIFY2(requests[0].state == SerialRequest::Answered && requests[1].state == SerialRequest::Answered,
                qPrintable(where));
        }
    }
};

RIVUDO_TEST_MAIN(TestSerialMatch)
#include "tst_serialmatch.moc"
