#include "iolink_module.h"
#include "linestory.h"
#include "matchrun.h"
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
Q_DECLARE_METATYPE(SerialRequest)
using ByteMap = QMap<quint64, QByteArray>;
using FrameMap = QMap<quint64, QList<QByteArray>>;
Q_DECLARE_METATYPE(ByteMap)
Q_DECLARE_METATYPE(FrameMap)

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
    u.shape.size = replySize;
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
        r.readKey(nullptr);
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
    r.shape.size = replySize;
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
        // Frames: the takers; bytes: the one user (none: loose).
        QTest::addColumn<QList<quint64>>("users_");
        QTest::addColumn<quint64>("answers");

        const QByteArray reply = weighReply(0, 7);
        const int whole = reply.size() + 1;
        const QList<quint64> nobody;
        const QList<quint64> one { 1 };
        const QList<quint64> monitor { 3 };
        using R = SerialRequest;

        // A plug frame goes to the users of its type that claim it, asked or not; it answers the
        // oldest request owed in its words.
        QTest::newRow("a frame in flight for one user")
            << QVector<SerialUserInfo> { weighing(1) } << QVector<SerialRequest> { weighPoll(10, 1, t0 - 50, 1) }
            << reply + endByte << t0 << qint64(0) << int(Step::Frame) << whole << one << quint64(10);
        QTest::newRow("a frame of the channel not asked goes to the user that takes it")
            << QVector<SerialUserInfo> { weighing(1) }
            << QVector<SerialRequest> { weighPoll(10, 1, t0 - 50, 1, R::Sent, 1) } << reply + endByte << t0 << qint64(0)
            << int(Step::Frame) << whole << one << quint64(0);
        QTest::newRow("a frame of a type nobody speaks")
            << QVector<SerialUserInfo> { weighing(1) } << QVector<SerialRequest> { weighPoll(10, 1, t0 - 50, 1) }
            << ioLinkReply() + endByte << t0 << qint64(0) << int(Step::Drop) << ioLinkReply().size() + 1 << nobody
            << quint64(0);
        QTest::newRow("a late frame after a newer request of its words")
            << QVector<SerialUserInfo> { weighing(1) }
            << QVector<SerialRequest> { weighPoll(10, 1, t0 - 400, 1, R::Expired), weighPoll(11, 1, t0 - 50, 2) }
            << reply + endByte << t0 << qint64(0) << int(Step::Frame) << whole << one << quint64(10);
        {
            SerialRequest settled = weighPoll(10, 1, t0 - 400, 1, R::Expired);
            settled.settled = true;
            SerialRequest answered = weighPoll(11, 1, t0 - 200, 2, R::Answered);
            answered.settled = true;
            QTest::newRow("a frame after every request of its words was answered")
                << QVector<SerialUserInfo> { weighing(1) } << QVector<SerialRequest> { settled, answered }
                << reply + endByte << t0 << qint64(0) << int(Step::Frame) << whole << one << quint64(0);
        }
        QTest::newRow("a late frame of a user that let go")
            << QVector<SerialUserInfo> { weighing(1, false) }
            << QVector<SerialRequest> { weighPoll(10, 1, t0 - 400, 1, R::Abandoned) } << reply + endByte << t0
            << qint64(0) << int(Step::Drop) << whole << nobody << quint64(10);
        QTest::newRow("a frame two pages of the module claim")
            << QVector<SerialUserInfo> { weighing(1), weighing(2) } << QVector<SerialRequest>() << reply + endByte << t0
            << qint64(0) << int(Step::Frame) << whole << QList<quint64> { 1, 2 } << quint64(0);
        {
            // The line served another weighing module before: the frame answers that one's
            // request still owed in its words, and is none of the module served now.
            SerialUserInfo before = weighing(2, false);
            before.subModule = 2;
            const QVector<SerialUserInfo> users { weighing(1), before };
            QTest::newRow("a frame in the words of another sub-module's request still owed")
                << users << QVector<SerialRequest> { weighPoll(10, 2, t0 - 400, 1, R::Abandoned) } << reply + endByte
                << t0 << qint64(0) << int(Step::Drop) << whole << nobody << quint64(10);
            SerialRequest answered = weighPoll(10, 2, t0 - 400, 1, R::Answered);
            answered.settled = true;
            QTest::newRow("a frame after another sub-module's requests were answered")
                << users << QVector<SerialRequest> { answered } << reply + endByte << t0 << qint64(0)
                << int(Step::Frame) << whole << one << quint64(0);
        }

        // The first bytes of a frame wait for the rest for a while after they came, and while a
        // request of their type is awaited; else they are loose.
        QTest::newRow("a cut frame just come")
            << QVector<SerialUserInfo> { weighing(1) } << QVector<SerialRequest>() << reply.left(7) << t0 - 20
            << qint64(0) << int(Step::Wait) << 0 << nobody << quint64(0);
        // Past its hold a cut frame is loose, though a request it could answer is awaited.
        QTest::newRow("a cut frame stalled past its hold while a request of its type is awaited")
            << QVector<SerialUserInfo> { weighing(1) } << QVector<SerialRequest> { weighPoll(10, 1, t0 - 50, 1) }
            << reply.left(7) << t0 - SerialMatch::holdMs - 10 << qint64(0) << int(Step::Bytes) << 7 << nobody
            << quint64(0);
        QTest::newRow("a cut frame within its hold")
            << QVector<SerialUserInfo> { weighing(1) } << QVector<SerialRequest>() << reply.left(7)
            << t0 - SerialMatch::holdMs + 10 << qint64(0) << int(Step::Wait) << 0 << nobody << quint64(0);
        QTest::newRow("a cut frame nothing followed and nobody awaits")
            << QVector<SerialUserInfo> { weighing(1) } << QVector<SerialRequest>() << reply.left(7)
            << t0 - SerialMatch::holdMs - 10 << qint64(0) << int(Step::Bytes) << 7 << nobody << quint64(0);

        // The reply of the turn: its whole shape from a head, whatever it holds.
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
                << io << t0 << qint64(0) << int(Step::Bytes) << io.size() << monitor << quint64(12);
            QTest::newRow("a reply answers its user's oldest request owed one")
                << users
                << QVector<SerialRequest> { ioPoll(11, 3, io.size(), t0 - 250, 1, R::Expired),
                       ioPoll(12, 3, io.size(), t0 - 20, 2) }
                << io << t0 << qint64(0) << int(Step::Bytes) << io.size() << monitor << quint64(11);
            // Bytes that came before the request went out (the rest of a reply sent twice) are
            // none of its reply, though a head is among them.
            const QByteArray rest = QByteArray::fromHex("a5150110fc345a");
            SerialRequest poll = ioPoll(12, 3, io.size(), t0 - 20, 1);
            poll.replyFrom = 500 + rest.size();
            QTest::newRow("bytes from before the turn's request went out")
                << QVector<SerialUserInfo> { turnUser(3, io.size()) } << QVector<SerialRequest> { poll } << rest + io
                << t0 << qint64(500) << int(Step::Bytes) << rest.size() << nobody << quint64(0);
            SerialRequest answered = ioPoll(12, 3, io.size(), t0 - 100, 1, R::Answered);
            answered.settled = true;
            QTest::newRow("a whole reply its user is owed none of")
                << users << QVector<SerialRequest> { answered } << io << t0 << qint64(0) << int(Step::Drop) << io.size()
                << nobody << quint64(0);
            const QByteArray tail = QByteArray::fromHex("a5150110fc345a");
            const QVector<SerialRequest> polled { weighPoll(10, 1, t0 - 30, 1), ioPoll(12, 3, io.size(), t0 - 20, 2) };
            QTest::newRow("a reply's tail before a frame")
                << users << polled << tail + reply + endByte << t0 << qint64(0) << int(Step::Bytes) << tail.size()
                << nobody << quint64(0);
            QTest::newRow("a reply's tail before the turn's reply")
                << users << polled << tail + io << t0 << qint64(0) << int(Step::Bytes) << tail.size() << nobody
                << quint64(0);
            QTest::newRow("the first bytes of the turn's reply wait for the rest")
                << users << polled << io.left(io.size() - 4) << t0 - SerialMatch::holdMs - 10 << qint64(0)
                << int(Step::Wait) << 0 << nobody << quint64(0);
            // A module that sends less than its whole image: up to an end byte whose check holds,
            // once its whole size can no longer come.
            QByteArray shorter = QByteArray::fromHex("a500020102");
            const quint16 check = SerialFrame::checkOf(shorter.constData(), shorter.size());
            shorter.append(char(check >> 8)).append(char(check & 0xFF)).append(char(SerialFrame::end));
            QTest::newRow("a reply shorter than its size while more may come")
                << users << polled << shorter + io.left(3) << t0 << qint64(0) << int(Step::Wait) << 0 << nobody
                << quint64(0);
            QVector<SerialRequest> waited = polled;
            waited[1].sentAt = waited[1].queuedAt = t0 - 300;
            waited[1].state = R::Expired;
            QTest::newRow("a reply shorter than its size, its wait over")
                << users << waited << shorter + io.left(3) << t0 - SerialMatch::holdMs - 10 << qint64(0)
                << int(Step::Bytes) << shorter.size() << monitor << quint64(12);
            QTest::newRow("the first bytes of a reply past its wait, nothing more come")
                << users << waited << io.left(2) << t0 - SerialMatch::holdMs - 10 << qint64(0) << int(Step::Bytes) << 2
                << nobody << quint64(0);
            // Still the module's answer (its page refuses it), and nothing in it is a frame.
            QByteArray damaged = io;
            damaged[5] = char(damaged.at(5) ^ 0x40);
            QTest::newRow("a reply of the turn's size whose check fails")
                << users << polled << damaged << t0 << qint64(0) << int(Step::Bytes) << io.size() << monitor
                << quint64(12);
            // A frame of a type nobody on the line speaks whose size and check make it look like
            // the turn's reply: its type and length field say what it is.
            const QByteArray factory
                = PlugFrame::build(PlugFrame::typeWeigh, WEIGH_FACTORY_READ, QByteArray::fromHex("05f5e12305f5e123"));
            QVERIFY(factory.size() + 1 == ioReply(2).size());
            QTest::newRow("a plug frame nobody speaks of the turn's size")
                << QVector<SerialUserInfo> { turnUser(3, ioReply(2).size()) }
                << QVector<SerialRequest> { ioPoll(12, 3, ioReply(2).size(), t0 - 20, 1) } << factory + endByte << t0
                << qint64(0) << int(Step::Drop) << factory.size() + 1 << nobody << quint64(0);
        }
        // A reply of no known size begins with the first bytes after its request went out and
        // runs on; a user that let go has its request answered all the same.
        {
            SerialRequest curve
                = sent(20, 4, R::Turn, QByteArray::fromHex("a500000100030101005a"), t0 - 100, 1, 1000, R::Abandoned);
            SerialRequest asked = sent(21, 4, R::Turn, QByteArray::fromHex("a500000100030101005a"), t0 - 100, 1, 1000);
            QTest::newRow("a reply of no known size begins with what comes first")
                << QVector<SerialUserInfo> { turnUser(4, 0) } << QVector<SerialRequest> { asked }
                << QByteArray("Rx slot=1 n=5\r\n") << t0 << qint64(0) << int(Step::Bytes) << 15 << QList<quint64> { 4 }
                << quint64(21);
            QTest::newRow("the reply of a turn user that let go")
                << QVector<SerialUserInfo> { turnUser(4, 0, false) } << QVector<SerialRequest> { curve }
                << QByteArray::fromHex("a502000184d717030184d7175a") << t0 << qint64(0) << int(Step::Drop) << 13
                << nobody << quint64(20);
            SerialRequest running = asked;
            running.state = R::Answered;
            running.settled = true;
            running.replyLastAt = t0 - 20;
            QTest::newRow("bytes while a reply of no known size runs on")
                << QVector<SerialUserInfo> { turnUser(4, 0) } << QVector<SerialRequest> { running }
                << QByteArray("more") << t0 << qint64(0) << int(Step::Bytes) << 4 << QList<quint64> { 4 } << quint64(0);
            running.replyLastAt = t0 - SerialMatch::quietMs - 1;
            QTest::newRow("bytes after a reply of no known size fell quiet")
                << QVector<SerialUserInfo> { turnUser(4, 0) } << QVector<SerialRequest> { running }
                << QByteArray("more") << t0 << qint64(0) << int(Step::Bytes) << 4 << nobody << quint64(0);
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
                << answer.size() << QList<quint64> { 9 } << quint64(0);
            QTest::newRow("a page's late frame before the borrower's answer")
                << users << QVector<SerialRequest> { weighPoll(10, 1, t0 - 2900, 1, R::Expired), lease, write }
                << reply + endByte + answer << t0 << qint64(0) << int(Step::Frame) << whole << one << quint64(10);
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
        QTEST(step.kind == Step::Frame ? step.takers
                : step.user            ? QList<quint64> { step.user }
                                       : QList<quint64>(),
            "users_");
        QTEST(step.answers.value(0), "answers");
        // What it takes is what it hands on: a frame without its end byte.
        if (step.kind != Step::Wait)
            QVERIFY(rx.startsWith(step.bytes));
    }

    // Replies to identical requests are interchangeable: after one lost reply, the next is counted
    // as the oldest owed request's, and answers every identical one that went out before it
    // began, so no request within its wait is left unanswered, however many replies were lost.
    // A reply answers no identical request that went out after it began, nor another user's.
    void identicalRequestsShareAReply_data()
    {
        QTest::addColumn<bool>("framed");
        QTest::newRow("I/O polls") << false;
        QTest::newRow("weighing polls") << true;
    }
    void identicalRequestsShareAReply()
    {
        QFETCH(bool, framed);
        const QByteArray reply = framed ? weighReply(0, 7) + endByte : ioReply(1);
        const auto ask = [&](quint64 id, quint64 user, qint64 at, quint64 order, SerialRequest::State state) {
            return framed ? weighPoll(id, user, at, order, state) : ioPoll(id, user, reply.size(), at, order, state);
        };
        QVector<SerialUserInfo> users { framed ? weighing(1) : turnUser(1, reply.size()),
            framed ? weighing(2) : turnUser(2, reply.size()) };
        if (framed)
            users[1].subModule = 2;
        QVector<SerialRequest> requests { ask(11, 1, t0 - 2600, 1, SerialRequest::Expired),
            ask(12, 1, t0 - 1300, 2, SerialRequest::Expired), ask(13, 1, t0 - 20, 3, SerialRequest::Sent),
            ask(14, 2, t0 - 10, 4, SerialRequest::Sent), ask(15, 1, t0 + 5, 5, SerialRequest::Sent) };
        requests[4].replyFrom = 1;
        QByteArray rx = reply;
        SerialMatch::Input in;
        in.rx = &rx;
        in.now = t0 + 10;
        in.lastBytesAt = t0 + 10;
        in.users = &users;
        in.requests = &requests;
        const Step step = SerialMatch::next(in);
        QCOMPARE(step.settles.value(0), quint64(11));
        QList<quint64> answers = step.answers;
        std::sort(answers.begin(), answers.end());
        QCOMPARE(answers, (QList<quint64> { 11, 12, 13 }));
        QCOMPARE(SerialMatch::apply(requests, step, in.now, 0), QList<quint64> { 13 });
        QVERIFY(!requests[1].settled);
        QVERIFY(requests[0].settled);
    }

    // The property: at one instant the hand-outs are the same however the bytes were cut into
    // reads. Seeded random cases from what the modules send (whole, cut short, a byte changed,
    // lone heads, noise), each matched whole and cut at random; a failing case prints its seed
    // (RIVUDO_MATCH_SEED replays it, RIVUDO_MATCH_CASES sets how many run).
    void sameHandOutsHoweverCut_data()
    {
        QTest::addColumn<unsigned>("first");
        QTest::addColumn<unsigned>("last");
        const unsigned count = qEnvironmentVariableIsSet("RIVUDO_MATCH_CASES")
            ? unsigned(qEnvironmentVariableIntValue("RIVUDO_MATCH_CASES"))
            : 20000u;
        for (unsigned first = 1; first <= count; first += 5000)
            QTest::newRow(qPrintable(QStringLiteral("seeds %1-%2").arg(first).arg(qMin(count, first + 4999))))
                << first << qMin(count, first + 4999);
    }
    void sameHandOutsHoweverCut()
    {
        QFETCH(unsigned, first);
        QFETCH(unsigned, last);
        const QByteArray only = qgetenv("RIVUDO_MATCH_SEED");
        for (unsigned seed = first; seed <= last; ++seed) {
            if (!only.isEmpty() && seed != only.toUInt())
                continue;
            std::minstd_rand random(seed);
            const MatchCase c = randomMatchCase(random);
            QList<int> sizes;
            for (int n = int(random() % 6); n >= 0; --n)
                sizes << 1 + int(random() % 24);
            const QString difference = compareCuts(c, sizes);
            if (!difference.isEmpty())
                QFAIL(qPrintable(
                    QStringLiteral("seed %1 (RIVUDO_MATCH_SEED=%1)\n%2\n%3").arg(seed).arg(c.describe(), difference)));
        }
    }

    // Seeded stories of a line (its pages, the requests they send, what the coupler's modules
    // send back with its misbehaviours, the line's noise, all cut into reads anywhere) run through
    // the matcher as the line runs it. Each is judged against what the story knows each piece to
    // be, never against the matcher: every piece reaches exactly its users, as soon as the time
    // rules let it, every request answered is answered by a piece that may be its reply, and the
    // requests whose replies came in time are answered. A failing story prints its seed
    // (RIVUDO_STORY_SEED replays it, RIVUDO_STORY_COUNT sets how many run).
    void handOutsAsTheModulesSent_data()
    {
        QTest::addColumn<unsigned>("first");
        QTest::addColumn<unsigned>("last");
        const unsigned count = qEnvironmentVariableIsSet("RIVUDO_STORY_COUNT")
            ? unsigned(qEnvironmentVariableIntValue("RIVUDO_STORY_COUNT"))
            : 8000u;
        for (unsigned first = 1; first <= count; first += 2000)
            QTest::newRow(qPrintable(QStringLiteral("stories %1-%2").arg(first).arg(qMin(count, first + 1999))))
                << first << qMin(count, first + 1999);
    }
    void handOutsAsTheModulesSent()
    {
        QFETCH(unsigned, first);
        QFETCH(unsigned, last);
        const QByteArray only = qgetenv("RIVUDO_STORY_SEED");
        int told = 0;
        int framed = 0;
        for (unsigned seed = first; seed <= last; ++seed) {
            if (!only.isEmpty() && seed != only.toUInt())
                continue;
            const LineStory story = lineStory(seed);
            const StoryVerdict verdict = judgeStory(story);
            if (!verdict.fault.isEmpty())
                QFAIL(qPrintable(QStringLiteral("story %1 (RIVUDO_STORY_SEED=%1)\n%2").arg(seed).arg(verdict.fault)));
            ++told;
            framed += verdict.frames > 0 ? 1 : 0;
        }
        // Frames handed to their pages in most stories: the oracle judges where frames go.
        if (only.isEmpty())
            QVERIFY2(framed * 2 > told, qPrintable(QStringLiteral("frames in %1 of %2 stories").arg(framed).arg(told)));
    }

    // Cases found where the hand-outs once depended on the cut. A turn-taking request whose reply
    // has no known size, its reply coming as 41 a5 01 02 03 whole or cut after the 41; and a cut
    // IO-Link head in front of the I/O monitor's whole reply, the IO-Link reply behind it at once
    // or later.
    void foundCuts_data()
    {
        QTest::addColumn<QVector<SerialUserInfo>>("users");
        QTest::addColumn<QVector<SerialRequest>>("requests");
        QTest::addColumn<QList<QByteArray>>("reads");
        // When each read comes, after t0.
        QTest::addColumn<QList<int>>("after");
        // The bytes each user gets in the end, and the requests answered.
        QTest::addColumn<QMap<quint64, QByteArray>>("bytes");
        QTest::addColumn<QMap<quint64, QList<QByteArray>>>("frames");
        QTest::addColumn<QList<quint64>>("answered");

        using R = SerialRequest;
        const SerialRequest asked = sent(21, 4, R::Turn, "Q", t0 - 10, 1, 300);
        const QByteArray f3 = QByteArray::fromHex("41a5010203");
        for (int cut : { 0, 1 }) {
            QTest::newRow(cut ? "reply of no known size, cut after its first byte" : "reply of no known size, whole")
                << QVector<SerialUserInfo> { turnUser(4, 0) } << QVector<SerialRequest> { asked }
                << (cut ? QList<QByteArray> { f3.left(1), f3.mid(1) } : QList<QByteArray> { f3 }) << QList<int>()
                << QMap<quint64, QByteArray> { { 4, f3 } } << QMap<quint64, QList<QByteArray>>()
                << QList<quint64> { 21 };
        }
        const QByteArray head = QByteArray::fromHex("a51504000000");
        const QByteArray io = ioReply(3);
        QByteArray payload(ioLinkReplyPayloadSize(IOLINK_GET_PORT), char(0x11));
        payload[0] = 1;
        const QByteArray port = PlugFrame::build(PlugFrame::typeIoLink, IOLINK_GET_PORT, payload);
        const QVector<SerialUserInfo> users { ioLink(2), turnUser(3, io.size()) };
        const QVector<SerialRequest> requests {
            sent(11, 2, R::Framed,
                char(PlugFrame::requestPrefix)
                    + PlugFrame::build(PlugFrame::typeIoLink, IOLINK_GET_PORT, QByteArray(1, '\1')),
                t0 - 40, 1, 2000),
            ioPoll(12, 3, io.size(), t0 - 20, 2)
        };
        const QMap<quint64, QByteArray> image { { 0, head }, { 3, io } };
        const QMap<quint64, QList<QByteArray>> frame { { 2, { port } } };
        for (int later : { 0, 50, 600 }) {
            for (int cut : { 0, 3, 8 }) {
                QList<QByteArray> reads;
                QList<int> after;
                const QByteArray first = later ? head + io : head + io + port + endByte;
                if (cut) {
                    reads << first.left(cut) << first.mid(cut);
                    after << 0 << 0;
                } else {
                    reads << first;
                    after << 0;
                }
                if (later) {
                    reads << port + endByte;
                    after << later;
                }
                QTest::newRow(qPrintable(QStringLiteral("cut IO-Link head, the image, its frame %1 ms later, cut at %2")
                                             .arg(later)
                                             .arg(cut)))
                    << users << requests << reads << after << image << frame << QList<quint64> { 12, 11 };
            }
        }
        // What the coupler sent (the late tail of an earlier image, the turn's image, a weighing
        // frame), cut in two anywhere: the image reaches its user whole and answers its request,
        // the frame reaches the weighing page, and the tail, no frame, is loose.
        const QByteArray one = ioReply(1);
        const QByteArray tail = QByteArray::fromHex("a5150110fc345a");
        const QByteArray weight = weighReply(0, 7);
        const QByteArray sentBytes = tail + one + weight + endByte;
        for (int cut = 0; cut <= sentBytes.size(); ++cut) {
            QTest::newRow(qPrintable(QStringLiteral("tail, image and weighing frame cut at %1").arg(cut)))
                << QVector<SerialUserInfo> { weighing(1), turnUser(3, one.size()) }
                << QVector<SerialRequest> { weighPoll(10, 1, t0 - 30, 1), ioPoll(12, 3, one.size(), t0 - 20, 2) }
                << QList<QByteArray> { sentBytes.left(cut), sentBytes.mid(cut) } << QList<int> { 0, 0 }
                << QMap<quint64, QByteArray> { { 0, tail }, { 3, one } }
                << QMap<quint64, QList<QByteArray>> { { 1, { weight } } } << QList<quint64> { 12, 10 };
        }
    }
    void foundCuts()
    {
        QFETCH(QVector<SerialUserInfo>, users);
        QFETCH(QVector<SerialRequest>, requests);
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QList<int>, after);
        MatchRun run(users, requests, 0);
        for (int i = 0; i < reads.size(); ++i)
            run.feed(reads.at(i), t0 + (i < after.size() ? after.at(i) : 0));
        run.wake(t0 + 5000);
        QVERIFY2(run.fault().isEmpty(), qPrintable(run.fault()));
        QTEST(run.outcome().bytes, "bytes");
        // A reply of a known size goes as one piece.
        for (auto it = run.outcome().replies.constBegin(); it != run.outcome().replies.constEnd(); ++it)
            QCOMPARE(it.value(), QList<QByteArray> { run.outcome().bytes.value(it.key()) });
        QTEST(run.outcome().frames, "frames");
        QTEST(run.outcome().answered, "answered");
        QVERIFY(run.outcome().held.isEmpty());
    }

    // A request is answered only by a reply whose first byte came after it went out: what began
    // before is the reply to an earlier one (sent again, or late), however it was cut or held. The
    // reply still reaches the pages that take it; the request waits for its own.
    void aReplyBegunBeforeItsRequestAnswersNothing_data()
    {
        QTest::addColumn<QVector<SerialUserInfo>>("users");
        QTest::addColumn<SerialRequest>("request");
        QTest::addColumn<QList<QByteArray>>("reads");
        // The request goes out after this many reads.
        QTest::addColumn<int>("sentAfter");
        QTest::addColumn<QMap<quint64, QByteArray>>("bytes");
        QTest::addColumn<QMap<quint64, QList<QByteArray>>>("frames");
        QTest::addColumn<QList<quint64>>("answered");

        const QByteArray port = ioLinkReply();
        const QByteArray reply = port + endByte;
        SerialRequest asked = sent(11, 2, SerialRequest::Framed,
            char(PlugFrame::requestPrefix)
                + PlugFrame::build(PlugFrame::typeIoLink, IOLINK_GET_PORT, QByteArray(1, '\1')),
            -1, 0, 2000);
        // The head of a device information frame: it holds what follows it for its hold.
        const QByteArray stray = QByteArray::fromHex("a5150a");
        const QVector<SerialUserInfo> linked { ioLink(2) };
        const QMap<quint64, QList<QByteArray>> toPage { { 2, { port } } };
        const QMap<quint64, QByteArray> none;
        const QMap<quint64, QByteArray> strayLoose { { 0, stray } };
        QTest::newRow("a51504, the request, the rest of its reply")
            << linked << asked << QList<QByteArray> { reply.left(3), reply.mid(3) } << 1 << none << toPage
            << QList<quint64>();
        QTest::newRow("a stray head, the whole reply, the request")
            << linked << asked << QList<QByteArray> { stray, reply } << 2 << strayLoose << toPage << QList<quint64>();
        QTest::newRow("the request, then the whole reply")
            << linked << asked << QList<QByteArray> { reply } << 0 << none << toPage << QList<quint64> { 11 };
        QTest::newRow("a stray head, the request, the whole reply")
            << linked << asked << QList<QByteArray> { stray, reply } << 1 << strayLoose << toPage
            << QList<quint64> { 11 };

        // The same for a turn-taking user: the image begun before its poll is none of its reply.
        const QByteArray io = ioReply(1);
        SerialRequest poll = ioPoll(12, 3, io.size(), -1, 0);
        poll.waitMs = 1000;
        const QVector<SerialUserInfo> monitor { turnUser(3, io.size()) };
        const QMap<quint64, QList<QByteArray>> noFrames;
        QTest::newRow("the first bytes of an image, the poll, the rest")
            << monitor << poll << QList<QByteArray> { io.left(3), io.mid(3) } << 1 << none << noFrames
            << QList<quint64>();
        QTest::newRow("the poll, then the whole image")
            << monitor << poll << QList<QByteArray> { io } << 0 << QMap<quint64, QByteArray> { { 3, io } } << noFrames
            << QList<quint64> { 12 };
    }
    void aReplyBegunBeforeItsRequestAnswersNothing()
    {
        QFETCH(QVector<SerialUserInfo>, users);
        QFETCH(SerialRequest, request);
        QFETCH(QList<QByteArray>, reads);
        QFETCH(int, sentAfter);
        MatchRun run(users, QVector<SerialRequest>(), 0);
        for (int i = 0; i <= reads.size(); ++i) {
            if (i == sentAfter)
                run.send(request, t0 + 10 * i - 5);
            if (i < reads.size())
                run.feed(reads.at(i), t0 + 10 * i);
        }
        run.advance(t0 + 5000);
        run.wake(t0 + 5000);
        QVERIFY2(run.fault().isEmpty(), qPrintable(run.fault()));
        QTEST(run.outcome().bytes, "bytes");
        QTEST(run.outcome().frames, "frames");
        QList<quint64> answered;
        for (const MatchRun::Handout &h : run.handouts())
            answered << h.answered;
        QTEST(answered, "answered");
        QVERIFY(run.outcome().held.isEmpty());
    }
};

RIVUDO_TEST_MAIN(TestSerialMatch)
#include "tst_serialmatch.moc"
