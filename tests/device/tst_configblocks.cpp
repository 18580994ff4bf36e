#include "endpoints.h"
#include "fakemodule.h"
#include "tcpthread.h"
#include "testsupport.h"
#include "uploadreplycutter.h"
#include "uploadstreams.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QUdpSocket>
#include <algorithm>
#include <functional>

using Operation = std::function<void(TCPThread &, const QString &)>;
Q_DECLARE_METATYPE(Operation)

namespace {

QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + 5) & 0xFF);
    return bytes;
}

QByteArray head(char command, int plug, int subplug, quint32 length)
{
    QByteArray bytes;
    bytes.append(command);
    bytes.append(char(plug & 0xFF));
    bytes.append(char(subplug & 0xFF));
    bytes.append(char(length >> 24));
    bytes.append(char(length >> 16));
    bytes.append(char(length >> 8));
    bytes.append(char(length));
    return bytes;
}

template <typename T> QList<T> repeated(const T &value, int times)
{
    QList<T> list;
    for (int i = 0; i < times; ++i)
        list << value;
    return list;
}

// Where the writes of an upload end: a write per reply, all at once, or the "SIZE" reply with
// the first two data bytes.
QList<int> writeCuts(const QByteArray &block, const QByteArray &sizeTail, const QByteArray &trailer, int writes)
{
    QList<int> replyEnds;
    UploadStreams::stream(block, sizeTail, trailer, 16, &replyEnds);
    replyEnds.removeLast();
    if (writes == 0)
        return replyEnds;
    if (writes == 2)
        return QList<int> { replyEnds.first() + 2 } + replyEnds.mid(1);
    return {};
}

void scriptWrites(FakeModule &fake, const QByteArray &block, const QByteArray &sizeTail, const QByteArray &trailer,
    const QList<int> &cuts)
{
    fake.setUploadBlock(18, 18, block);
    fake.setUploadChunkSize(16);
    fake.setUploadTrailer(trailer);
    fake.setUploadSizeTail(sizeTail);
    fake.setUploadCuts(cuts);
    fake.setBackToBack(cuts.isEmpty());
    fake.setPieceGap(10);
}

// Runs job(index, address) for every index, eight at a time, each lane on a module address of
// its own.
void runLanes(int count, const std::function<void(int, const QString &)> &job)
{
    const int lanes = 8;
    QList<QThread *> threads;
    for (int lane = 0; lane < lanes; ++lane) {
        threads << QThread::create([lane, count, &job] {
            const QString address = QStringLiteral("127.0.0.%1").arg(100 + lane);
            for (int index = lane; index < count; index += lanes)
                job(index, address);
        });
        threads.last()->start();
    }
    for (QThread *thread : qAsConst(threads)) {
        thread->wait();
        delete thread;
    }
}

// Runs an upload's wait on reads that arrive at their times, polled every 20 ms as the upload
// polls: the request goes out at 0, the first poll comes a poll later.
UploadWait runReads(const QList<UploadRead> &reads, qint64 maxSize = 1 << 20)
{
    UploadWait wait(maxSize);
    int next = 0;
    for (qint64 now = 20; now <= 2 * UploadWait::longestMs; now += 20) {
        while (next < reads.size() && reads.at(next).atMs <= now) {
            wait.read(reads.at(next).bytes, reads.at(next).atMs);
            ++next;
        }
        if (wait.tick(now))
            break;
    }
    return wait;
}

QByteArray sizeReply(quint32 total, const QByteArray &tail)
{
    QByteArray bytes("SIZE");
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((total >> shift) & 0xFF));
    return bytes + tail;
}

// The writes of a sample each on its own, at least a poll apart, as a module writes them and a
// network that keeps writes apart hands them over.
QList<UploadRead> readPerWrite(const UploadSample &s)
{
    QList<UploadRead> reads;
    int at = 0;
    const QList<QByteArray> writes = s.replies();
    for (int i = 0; i < writes.size(); ++i) {
        if (i > 0)
            at += std::max(25, s.pauses.value(i - 1));
        reads << UploadRead { at, writes.at(i) };
    }
    return reads;
}

// A network that cuts the writes anywhere and joins what it cut: pieces of a write arrive up to
// a poll apart, and a piece is often held back and handed over with the next that follows
// within a poll. Or, with
// `stalls`, a module that stops inside its writes for up to half a second, its writes still a
// poll or more apart, each piece read on its own. Neither cuts the
// run after the "SIZE" reply's marker (with the block's leading line ends, zeros or spaces)
// nor right after a copy of the trailer in the data: the reads would then be, byte for byte and
// poll for poll, what another module writes a reply at a time, whose run is shorter and whose
// block starts with those bytes, or whose reply ends at that copy.
QList<UploadRead> cutAndJoin(const UploadSample &s, QRandomGenerator &random, bool stalls)
{
    const QList<QByteArray> writes = s.replies();
    QList<int> times = s.writeTimes();
    // A module that stops inside its writes still writes them a poll or more apart.
    if (stalls) {
        times.clear();
        for (const UploadRead &read : readPerWrite(s))
            times << read.atMs;
    }
    const QByteArray stream = writes.join();
    const int runFrom = stream.indexOf("end", 8) + 3;
    int runEnd = runFrom;
    while (runEnd < stream.size() && QByteArray("\r\n\0 ", 4).contains(stream.at(runEnd)))
        ++runEnd;
    QList<UploadRead> pieces;
    for (int i = 0, offset = 0; i < writes.size(); offset += writes.at(i).size(), ++i) {
        const QByteArray &write = writes.at(i);
        QList<int> cuts;
        for (int c = random.bounded(3); c > 0 && write.size() > 1; --c) {
            const int cut = random.bounded(1, write.size());
            const int place = offset + cut;
            if ((place < runFrom || place > runEnd) && stream.mid(place - 4, 4) != s.trailer)
                cuts << cut;
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        int from = 0;
        // After a stop the module goes on with its next write a poll or more later.
        int at = stalls && !pieces.isEmpty() ? std::max(times.at(i), pieces.last().atMs + 25) : times.at(i);
        for (int c = 0; c <= cuts.size(); ++c) {
            const int to = c < cuts.size() ? cuts.at(c) : write.size();
            pieces << UploadRead { at, write.mid(from, to - from) };
            from = to;
            at = stalls ? at + random.bounded(20, 500)
                        : std::max(at, times.at(i) + random.bounded(3) * random.bounded(10));
        }
    }
    // A later write never comes before an earlier piece.
    for (int i = 1; i < pieces.size(); ++i)
        pieces[i].atMs = std::max(pieces.at(i).atMs, pieces.at(i - 1).atMs);
    // A piece is held back only until a piece that follows within the poll.
    QList<UploadRead> reads;
    bool held = false;
    for (int i = 0; i < pieces.size(); ++i) {
        if (held)
            reads.last() = UploadRead { pieces.at(i).atMs, reads.last().bytes + pieces.at(i).bytes };
        else
            reads << pieces.at(i);
        held = !stalls && i + 1 < pieces.size() && pieces.at(i + 1).atMs - pieces.at(i).atMs < 20
            && random.bounded(3) == 0;
    }
    return reads;
}

} // namespace

class TestConfigBlocks : public QObject
{
    Q_OBJECT

private slots:
    void blockDownload_data()
    {
        QTest::addColumn<int>("plug");
        QTest::addColumn<int>("subplug");
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("blocks");
        QTest::newRow("empty: header only") << 18 << 16 << 0 << QList<int> {};
        QTest::newRow("one byte") << 18 << 17 << 1 << QList<int> { 1 };
        QTest::newRow("one full block") << 19 << 16 << 1000 << QList<int> { 1000 };
        QTest::newRow("just over a block") << 19 << 18 << 1001 << QList<int> { 1000, 1 };
        QTest::newRow("two full blocks") << 18 << 18 << 2000 << QList<int> { 1000, 1000 };
        QTest::newRow("2500 bytes") << 18 << 19 << 2500 << QList<int> { 1000, 1000, 500 };
        QTest::newRow("plug numbers are low bytes") << 0x112 << 0x210 << 10 << QList<int> { 10 };
    }

    void blockDownload()
    {
        QFETCH(int, plug);
        QFETCH(int, subplug);
        QFETCH(int, size);
        QFETCH(QList<int>, blocks);
        FakeModule fake("127.0.0.71");
        QVERIFY(fake.start());
        const QByteArray data = pattern(size);
        TCPThread worker;
        QCOMPARE(worker.DownPlugConfig("127:0:0:71", plug, subplug, data), 1);
        QCOMPARE(fake.received(FakeModule::CommandPort), head(0x43, plug, subplug, quint32(size)) + data);
        QList<int> written;
        for (const QByteArray &block : fake.blockWrites())
            written << block.size();
        QCOMPARE(written, blocks);
        QCOMPARE(fake.block(plug & 0xFF, subplug & 0xFF), data);
    }

    void blockDownloadFailures_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("skipAck");
        QTest::addColumn<QByteArray>("sent");
        const QByteArray data = pattern(2500);
        const QByteArray header = head(0x43, 18, 16, 2500);
        QTest::newRow("nobody there") << "127.0.0.73" << false << -1 << QByteArray();
        QTest::newRow("not an address") << "module-1" << false << -1 << QByteArray();
        QTest::newRow("no greeting") << "127.0.0.72" << true << -1 << QByteArray();
        QTest::newRow("header not acknowledged") << "127.0.0.72" << false << 0 << header;
        QTest::newRow("second block not acknowledged") << "127.0.0.72" << false << 2 << header + data.left(2000);
    }

    void blockDownloadFailures()
    {
        QFETCH(QString, address);
        QFETCH(bool, silent);
        QFETCH(int, skipAck);
        QFETCH(QByteArray, sent);
        FakeModule fake("127.0.0.72");
        fake.setSilent(silent);
        fake.setSkipAck(skipAck);
        QVERIFY(fake.start());
        TCPThread worker;
        QCOMPARE(worker.DownPlugConfig(address, 18, 16, pattern(2500)), -1);
        QCOMPARE(fake.received(FakeModule::CommandPort), sent);
    }

    // An acknowledge answers the block written before it: repeats of an earlier acknowledge, at
    // once or spread out, never stand for a later block, and however acknowledges are cut into
    // reads, each block still needs one of its own.
    void blockDownloadAcknowledges_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("split");
        QTest::addColumn<int>("result");
        for (const int size : { 10, 2500 }) {
            const QByteArray n = " (" + QByteArray::number(size) + " bytes)";
            QTest::newRow("one acknowledge each" + n) << size << 1 << 0 << -1 << 0 << 1;
            QTest::newRow("header acknowledged five times 40 ms apart, then nothing" + n)
                << size << 5 << 40 << 1 << 0 << -1;
            QTest::newRow("header acknowledged five times at once, then nothing" + n) << size << 5 << 0 << 1 << 0 << -1;
            QTest::newRow("header acknowledged twice 10 ms apart, then nothing" + n) << size << 2 << 10 << 1 << 0 << -1;
            QTest::newRow("each acknowledged twice at once" + n) << size << 2 << 0 << -1 << 0 << 1;
            QTest::newRow("each acknowledged three times 40 ms apart" + n) << size << 3 << 40 << -1 << 0 << 1;
            QTest::newRow("each acknowledge in two reads" + n) << size << 1 << 0 << -1 << 2 << 1;
            QTest::newRow("header acknowledge in two reads, then nothing" + n) << size << 1 << 0 << 1 << 2 << -1;
        }
    }

    void blockDownloadAcknowledges()
    {
        QFETCH(int, size);
        QFETCH(int, times);
        QFETCH(int, gap);
        QFETCH(int, limit);
        QFETCH(int, split);
        QFETCH(int, result);
        FakeModule fake("127.0.0.75");
        fake.setAckRepeat(times, gap);
        fake.setAckLimit(limit);
        fake.setSplitReply(split);
        fake.setPieceGap(30);
        QVERIFY(fake.start());
        TCPThread worker;
        const QByteArray data = pattern(size);
        QCOMPARE(worker.DownPlugConfig("127.0.0.75", 18, 18, data), result);
        if (result == 1)
            QCOMPARE(fake.block(18, 18), data);
        // Nothing is written before the block before it was acknowledged.
        const QByteArray sent = fake.received(FakeModule::CommandPort);
        QCOMPARE(sent, (head(0x43, 18, 18, quint32(size)) + data).left(sent.size()));
        QCOMPARE(sent.size() >= 7 + std::min(size, 1000), true);
    }

    void blockUpload_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<QByteArrayList>("dataReplies"); // empty: the block in chunks
        QTest::addColumn<int>("maxSize"); // 0: the default
        QTest::addColumn<int>("split");
        QTest::addColumn<bool>("backToBack");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("appended");
        const QByteArrayList chunks;
        const QByteArray withTrailer("ab#endcdef0123456789xy");
        for (const bool backToBack : { false, true }) {
            const QByteArray b2b = backToBack ? ", back to back" : "";
            QTest::newRow("one reply" + b2b)
                << pattern(10) << 1000 << qint64(-1) << chunks << 0 << 0 << backToBack << 1 << 10;
            QTest::newRow("three replies" + b2b)
                << pattern(2500) << 1000 << qint64(-1) << chunks << 0 << 0 << backToBack << 1 << 2500;
            QTest::newRow("announced 0" + b2b)
                << QByteArray() << 1000 << qint64(-1) << chunks << 0 << 0 << backToBack << 1 << 0;
            // A failed upload leaves the caller's array as it was.
            QTest::newRow("more than announced" + b2b)
                << pattern(10) << 10 << qint64(6) << chunks << 0 << 0 << backToBack << -1 << 0;
            QTest::newRow("less than announced" + b2b)
                << pattern(10) << 10 << qint64(20) << chunks << 0 << 0 << backToBack << -1 << 0;
            // Replies of 2 + 4 + 16 data bytes fit as well as 10 + 10 + 2 and 2 + 18 + 2.
            QTest::newRow("trailer inside the data" + b2b)
                << withTrailer << 10 << qint64(-1) << chunks << 0 << 0 << backToBack << -1 << 0;
            QTest::newRow("data reply without data" + b2b)
                << QByteArray() << 1000 << qint64(5) << QByteArrayList { "#end" } << 0 << 0 << backToBack << -1 << 0;
        }
        QTest::newRow("announced negative")
            << pattern(10) << 10 << qint64(0x80000000LL) << chunks << 0 << 0 << false << -1 << 0;
        QTest::newRow("replies split in two are joined")
            << QByteArray("abcdefghij") << 1000 << qint64(-1) << chunks << 0 << 5 << false << 1 << 10;
        QTest::newRow("three replies split in two")
            << pattern(2500) << 1000 << qint64(-1) << chunks << 0 << 300 << false << 1 << 2500;
        QTest::newRow("announced over the 1 MiB default")
            << pattern(10) << 1000 << qint64((1 << 20) + 1) << chunks << 0 << 0 << false << -1 << 0;
        QTest::newRow("1 MiB in one reply")
            << pattern(1 << 20) << (1 << 20) << qint64(-1) << chunks << 0 << 0 << false << 1 << (1 << 20);
        QTest::newRow("announced over the caller's largest")
            << pattern(2500) << 1000 << qint64(-1) << chunks << 2499 << 0 << true << -1 << 0;
        QTest::newRow("announced at the caller's largest")
            << pattern(2500) << 1000 << qint64(-1) << chunks << 2500 << 0 << true << 1 << 2500;
    }

    void blockUpload()
    {
        QFETCH(QByteArray, block);
        QFETCH(int, chunk);
        QFETCH(qint64, announced);
        QFETCH(QByteArrayList, dataReplies);
        QFETCH(int, maxSize);
        QFETCH(int, split);
        QFETCH(bool, backToBack);
        QFETCH(int, result);
        QFETCH(int, appended);
        FakeModule fake("127.0.0.74");
        fake.setUploadBlock(18, 19, block);
        fake.setUploadChunkSize(chunk);
        fake.setUploadAnnouncedSize(announced);
        fake.setUploadDataReplies(dataReplies);
        fake.setSplitReply(split);
        fake.setBackToBack(backToBack);
        QVERIFY(fake.start());
        TCPThread worker;
        QByteArray data("kept");
        const int got = maxSize > 0 ? worker.UploadPlugConfig("127:0:0:74", 18, 19, data, maxSize)
                                    : worker.UploadPlugConfig("127:0:0:74", 18, 19, data);
        QCOMPARE(got, result);
        QCOMPARE(data.size(), 4 + appended);
        QCOMPARE(data, QByteArray("kept") + block.left(appended));
        QCOMPARE(fake.received(FakeModule::CommandPort), QByteArray("U\x12\x13", 3));
    }

    // A module may end its replies with any 4 bytes that hold "end", and its "SIZE" reply with
    // anything after the total; the network may hand over each reply in a read of its own, all of
    // them in one read, each in two pieces, or cut anywhere into pieces of a few bytes.
    void blockUploadTrailers_data()
    {
        QTest::addColumn<QByteArray>("trailer");
        QTest::addColumn<QByteArray>("sizeTail");
        QTest::addColumn<int>("reads");
        QTest::addColumn<QByteArray>("block");
        struct Form
        {
            QByteArray trailer;
            QByteArray sizeTail;
        };
        const QList<Form> forms { { "#end", "#end" }, { QByteArray("\0end", 4), QByteArray("\0end", 4) },
            { "end\n", "end\n" }, { QByteArray("end\0", 4), QByteArray("end\0", 4) }, { "\nend", "\r\nend" },
            { "#end", "end\r\n" }, { "end\n", "end\r\n" } };
        const char *readNames[] = { "a read per reply", "back to back", "split", "cut anywhere" };
        for (const Form &form : forms) {
            for (int reads = 0; reads < 4; ++reads) {
                // Pieces cut between "end" and a byte after it could end a reply early: a read
                // that can be a whole reply is one.
                if (reads == 3 && !form.trailer.endsWith("end"))
                    continue;
                const QByteArray name = form.sizeTail.toPercentEncoding() + " / " + form.trailer.toPercentEncoding()
                    + ", " + readNames[reads];
                QTest::newRow(name + ", one reply") << form.trailer << form.sizeTail << reads << QByteArray("ABCDEF");
                QTest::newRow(name + ", three replies") << form.trailer << form.sizeTail << reads << pattern(2500);
            }
        }
    }

    void blockUploadTrailers()
    {
        QFETCH(QByteArray, trailer);
        QFETCH(QByteArray, sizeTail);
        QFETCH(int, reads);
        QFETCH(QByteArray, block);
        FakeModule fake("127.0.0.77");
        fake.setUploadBlock(18, 18, block);
        fake.setUploadTrailer(trailer);
        fake.setUploadSizeTail(sizeTail);
        fake.setPieceGap(20);
        fake.setBackToBack(reads == 1);
        fake.setSplitReply(reads == 2 ? 3 : 0);
        // Pieces small enough to cut every reply, few enough to come within a reply's wait.
        fake.setReadSize(reads == 3 ? (block.size() < 100 ? 7 : 300) : 0);
        QVERIFY(fake.start());
        TCPThread worker;
        QByteArray data;
        QCOMPARE(worker.UploadPlugConfig("127.0.0.77", 18, 18, data), 1);
        QCOMPARE(data, block);
    }

    // Every trailer form after every "SIZE" ending, written in pieces with pauses between them:
    // a write per reply, all at once, and the "SIZE" reply together with the first data bytes.
    void blockUploadWrites_data()
    {
        QTest::addColumn<QByteArray>("trailer");
        QTest::addColumn<QByteArray>("sizeTail");
        QTest::addColumn<int>("writes");
        const char *writeNames[] = { "a write per reply", "back to back", "size reply with data" };
        for (const QByteArray &trailer : UploadStreams::trailers()) {
            for (const QByteArray &sizeTail : UploadStreams::sizeTails()) {
                const QByteArray name = sizeTail.toPercentEncoding() + " / " + trailer.toPercentEncoding() + ", ";
                for (int writes = 0; writes < 3; ++writes)
                    QTest::newRow(name + writeNames[writes]) << trailer << sizeTail << writes;
            }
        }
    }

    void blockUploadWrites()
    {
        QFETCH(QByteArray, trailer);
        QFETCH(QByteArray, sizeTail);
        QFETCH(int, writes);
        // Three replies, the last of 13 bytes: longer than any run after the marker and a kept
        // trailer, so the first two never make a block of their own with it beyond the total.
        QByteArray block = pattern(45);
        block.replace(7, 3, "dne"); // the marker's letters, not the marker
        FakeModule fake("127.0.0.78");
        const QList<int> cuts = writeCuts(block, sizeTail, trailer, writes);
        scriptWrites(fake, block, sizeTail, trailer, cuts);
        QVERIFY(fake.start());
        TCPThread worker;
        QByteArray data;
        QCOMPARE(worker.UploadPlugConfig("127.0.0.78", 18, 18, data), 1);
        QCOMPARE(data, block);
        if (writes != 1)
            QTRY_COMPARE(fake.uploadPieces().size(), cuts.size() + 1);
    }

    // The same forms when the block starts with a zero or a line end, which may as well end the
    // "SIZE" reply. Written a reply at a time, a poll or more apart, each read is one reply and
    // the block is taken at once. Joined to the "SIZE" reply (all at once, or the "SIZE" reply
    // with the first data bytes), the bytes fit the block and a block still short of its total
    // alike, and the upload fails after a reply wait, as the module's own reading of one reply
    // per read fails. Run side by side, one module each.
    void blockUploadLeadingRun()
    {
        struct Case
        {
            QByteArray trailer;
            QByteArray sizeTail;
            int writes;
            QByteArray block;
            int result = 0;
            QByteArray data;
            qint64 lasted = 0;
        };
        QByteArray plain = pattern(45);
        plain.replace(7, 3, "dne");
        QList<Case> cases;
        for (const QByteArray &trailer : UploadStreams::trailers()) {
            for (const QByteArray &sizeTail : UploadStreams::sizeTails()) {
                for (const QByteArray &start : { QByteArray(1, '\0'), QByteArray("\r\n"), QByteArray(" ") })
                    cases << Case { trailer, sizeTail, int(cases.size() % 3), start + plain, 0, QByteArray(), 0 };
            }
        }
        const int gapMs = 60;
        runLanes(cases.size(), [&cases](int index, const QString &address) {
            Case &c = cases[index];
            FakeModule fake(address);
            scriptWrites(fake, c.block, c.sizeTail, c.trailer, writeCuts(c.block, c.sizeTail, c.trailer, c.writes));
            fake.setPieceGap(gapMs);
            if (!fake.start())
                return;
            TCPThread worker;
            QElapsedTimer clock;
            clock.start();
            c.result = worker.UploadPlugConfig(address, 18, 18, c.data);
            c.lasted = clock.elapsed();
        });
        for (const Case &c : qAsConst(cases)) {
            const QByteArray what = c.sizeTail.toPercentEncoding() + " / " + c.trailer.toPercentEncoding() + ", block "
                + c.block.left(4).toHex() + ", writes " + QByteArray::number(c.writes) + ": "
                + QByteArray::number(c.result) + " after " + QByteArray::number(c.lasted) + " ms";
            if (c.writes == 0) {
                QVERIFY2(c.result == 1 && c.data == c.block, what.constData());
                // Four writes: the last leaves three gaps after the request; judged within polls.
                QVERIFY2(c.lasted < 3 * gapMs + UploadWait::replyWaitMs / 2, what.constData());
            } else {
                QVERIFY2(c.result == -1 && c.data.isEmpty(), what.constData());
            }
        }
    }

    // A module that pauses between its replies, as a network's delayed acknowledges make it. A
    // first reply that, with the "SIZE" reply's line end or zeros, fits another block is never
    // taken; with a read per reply the block is the replies' data, taken on the read that brings
    // the total, even where the bytes alone would fit another block as well.
    void blockUploadPausingModule_data()
    {
        QTest::addColumn<QByteArray>("sizeTail");
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QList<int>>("lengths");
        QTest::addColumn<int>("pause");
        QTest::addColumn<int>("result");
        QByteArray zeros = pattern(2004);
        zeros.replace(0, 4, QByteArray(4, '\0'));
        QTest::newRow("plain, last reply longer than the run")
            << QByteArray("end\r\n") << pattern(23) << QList<int> { 16, 7 } << 150 << 1;
        QTest::newRow("leading zero") << QByteArray("#end") << QByteArray(1, '\0') + pattern(30)
                                      << QList<int> { 16, 15 } << 200 << 1;
        // The bytes alone fit "\nABCD" with "E" beyond the total as well.
        for (const int pause : { 150, 300, 600 }) {
            QTest::newRow(("ABCD, then E after " + QByteArray::number(pause) + " ms").constData())
                << QByteArray("end\r\n") << QByteArray("ABCDE") << QList<int> { 4, 1 } << pause << 1;
        }
        QTest::newRow("plain, last reply no longer than the run")
            << QByteArray("end\r\n") << pattern(18) << QList<int> { 16, 2 } << 150 << 1;
        // The bytes alone fit "#endABCDEFGH" after a "SIZE" reply ending in zeros as well.
        QTest::newRow("a first reply of zeros")
            << QByteArray("end") << QByteArray(4, '\0') + "ABCDEFGH" << QList<int> { 4, 8 } << 150 << 1;
        // The first two replies fit a block with "#end" in it: it is not taken before the third.
        for (const int pause : { 250, 600 }) {
            QTest::newRow(("four zeros, then 1000 + 1000 + 4, " + QByteArray::number(pause) + " ms").constData())
                << QByteArray("#end") << zeros << QList<int> { 1000, 1000, 4 } << pause << 1;
        }
    }

    void blockUploadPausingModule()
    {
        QFETCH(QByteArray, sizeTail);
        QFETCH(QByteArray, block);
        QFETCH(QList<int>, lengths);
        QFETCH(int, pause);
        QFETCH(int, result);
        FakeModule fake("127.0.0.80");
        fake.setUploadBlock(18, 16, block);
        fake.setUploadSizeTail(sizeTail);
        fake.setUploadReplyLengths(lengths);
        fake.setUploadPauses(repeated(pause, lengths.size()));
        QVERIFY(fake.start());
        TCPThread worker;
        QByteArray data("kept");
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(worker.UploadPlugConfig("127.0.0.80", 18, 16, data), result);
        const qint64 lasted = clock.elapsed();
        QCOMPARE(data, result == 1 ? "kept" + block : QByteArray("kept"));
        // The fake notes a write once it is out: a block taken at once may be read first.
        QTRY_COMPARE(fake.uploadPieces().size(), lengths.size() + 1);
        // Taken within polls of the last reply, not after a reply wait.
        if (result == 1)
            QVERIFY2(
                lasted < lengths.size() * pause + UploadWait::replyWaitMs / 2, QByteArray::number(lasted).constData());
    }

    // Seeded uploads over the network with the module's own pauses (0 to 600 ms at some reply
    // ends): blocks plain, with a leading run, with copies of their trailer or with "end",
    // unequal replies, now and then a reply beyond the total. A success is always the exact
    // block, and plain blocks nearly always succeed. Most streams are judged without the
    // network in the codec tests; these go the whole way, eight modules at a time.
    void blockUploadRandom()
    {
        QRandomGenerator random(2031);
        const int rounds = 200;
        QList<UploadSample> samples;
        for (int round = 0; round < rounds; ++round)
            samples << UploadStreams::randomSample(random);
        QVector<int> results(rounds, 0);
        QVector<QByteArray> uploaded(rounds);
        QVector<qint64> lasted(rounds, 0);
        QElapsedTimer clock;
        clock.start();
        runLanes(rounds, [&](int round, const QString &address) {
            const UploadSample &s = samples.at(round);
            FakeModule fake(address);
            fake.setUploadBlock(18, 17, s.block);
            fake.setUploadTrailer(s.trailer);
            fake.setUploadSizeTail(s.sizeTail);
            fake.setUploadReplyLengths(s.replyLengths);
            fake.setUploadSurplus(s.surplus);
            fake.setUploadPauses(s.pauses);
            if (!fake.start())
                return;
            TCPThread worker;
            QByteArray data("kept");
            QElapsedTimer upload;
            upload.start();
            results[round] = worker.UploadPlugConfig(address, 18, 17, data);
            lasted[round] = upload.elapsed();
            uploaded[round] = data;
        });
        int failed = 0;
        int plain = 0;
        int plainFailed = 0;
        qint64 slowestPlain = 0;
        for (int round = 0; round < rounds; ++round) {
            const UploadSample &s = samples.at(round);
            const QByteArray what = "round " + QByteArray::number(round) + ": " + s.describe();
            if (results.at(round) == 1)
                QVERIFY2(uploaded.at(round) == "kept" + s.block, what.constData());
            else
                QVERIFY2(results.at(round) == -1 && uploaded.at(round) == "kept", what.constData());
            failed += results.at(round) == 1 ? 0 : 1;
            if (s.plain() && s.surplus.isEmpty()) {
                ++plain;
                plainFailed += results.at(round) == 1 ? 0 : 1;
                // Past the module's own pauses.
                slowestPlain = std::max(slowestPlain, lasted.at(round) - s.writeTimes().last());
            }
        }
        qInfo("%d of %d uploads failed, none wrong; plain blocks: %d of %d failed, the slowest done %lld ms after "
              "its last write; %lld ms",
            failed, rounds, plainFailed, plain, slowestPlain, clock.elapsed());
        QVERIFY(plain >= rounds / 6);
        QVERIFY(plainFailed * 100 <= plain * 2);
    }

    // Reads as a module writes them, one reply each, with the pauses that cost time or made
    // false verdicts when the bytes alone were judged: judged at the pace of one reply per read.
    // The first data reply follows the "SIZE" reply a poll later, or at once (`soon`): both then
    // come in the first poll, each its own read.
    void uploadReads_data()
    {
        QTest::addColumn<QByteArrayList>("writes");
        QTest::addColumn<QList<int>>("times");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<int>("settledBy");
        const QByteArray body = pattern(40);
        QByteArray zeros = pattern(2004);
        zeros.replace(0, 4, QByteArray(4, '\0'));
        for (const int soon : { 2, 30 }) {
            const QByteArray apart = ", " + QByteArray::number(soon) + " ms apart";
            for (const QByteArray &start : { QByteArray(1, '\0'), QByteArray("\r\n"), QByteArray(" ") }) {
                for (const QByteArray &tail : { QByteArray("#end"), QByteArray("end\r\n"), QByteArray("end ") }) {
                    const QByteArray block = start + body;
                    QTest::newRow(
                        ("block starting " + start.toHex() + ", size tail " + tail.toHex() + apart).constData())
                        << QByteArrayList { sizeReply(quint32(block.size()), tail), block.left(20) + "#end",
                               block.mid(20) + "#end" }
                        << QList<int> { 0, soon, 2 * soon } << 1 << block << 2 * soon + 20;
                }
            }
            for (const int pause : { 150, 300, 600 }) {
                QTest::newRow(("ABCD, then E after " + QByteArray::number(pause) + " ms" + apart).constData())
                    << QByteArrayList { sizeReply(5, "end\r\n"), "ABCD#end", "E#end" }
                    << QList<int> { 0, soon, soon + pause } << 1 << QByteArray("ABCDE") << soon + pause + 20;
            }
            for (const int pause : { 250, 600 }) {
                QTest::newRow(
                    ("four zeros, 1000 + 1000 + 4, " + QByteArray::number(pause) + " ms before the last" + apart)
                        .constData())
                    << QByteArrayList { sizeReply(2004, "#end"), zeros.left(1000) + "#end",
                           zeros.mid(1000, 1000) + "#end", zeros.mid(2000) + "#end" }
                    << QList<int> { 0, soon, 2 * soon, 2 * soon + pause } << 1 << zeros << 2 * soon + pause + 20;
            }
            // The module's reading fails after a reply wait of silence with 4 of 5 bytes.
            QTest::newRow(("ABCD, then E after more than a reply wait" + apart).constData())
                << QByteArrayList { sizeReply(5, "end "), "ABCD#end", "E#end" } << QList<int> { 0, soon, soon + 1300 }
                << -1 << QByteArray() << soon + UploadWait::replyWaitMs + 20;
        }
        // A "SIZE" reply read in two pieces, its end with a reply whose trailer "end\n" stalls
        // inside: the pieces show a module or network that stalls, so "\n" with the trailer
        // "\xa6end" is not taken a poll after them.
        const QByteArray sizeEndAndReply = QByteArray("\0\x01", 2) + "end\r\n" + char(0xa6) + "end";
        QTest::newRow("a stall after the \"SIZE\" reply's pieces")
            << QByteArrayList { QByteArray("SIZE\0\0", 6), sizeEndAndReply, "\n" } << QList<int> { 0, 25, 55 } << 1
            << QByteArray(1, char(0xa6)) << 140;
        // A stall inside the trailer of a last reply of one data byte: "i" with "endn", taken a
        // quiet poll after it. Its first part comes in the first poll, with the "SIZE" reply,
        // whose zero it may seem to close as a trailer: "\0" is never taken.
        QTest::newRow("a stall inside the last trailer")
            << QByteArrayList { sizeReply(1, QByteArray("end\0", 4)), "iend", "n" } << QList<int> { 0, 13, 430 } << 1
            << QByteArray("i") << 470;
    }

    void uploadReads()
    {
        QFETCH(QByteArrayList, writes);
        QFETCH(QList<int>, times);
        QFETCH(int, result);
        QFETCH(QByteArray, block);
        QFETCH(int, settledBy);
        QList<UploadRead> reads;
        for (int i = 0; i < writes.size(); ++i)
            reads << UploadRead { times.at(i), writes.at(i) };
        const UploadWait wait = runReads(reads);
        QVERIFY(wait.settled());
        QCOMPARE(wait.result(), result);
        QCOMPARE(wait.block(), block);
        QVERIFY2(wait.settledAt() <= settledBy, QByteArray::number(wait.settledAt()).constData());
    }

    // Seeded answers of every shape, with pauses now and then longer than a reply wait. Read a
    // reply at a time, a block is taken exactly, within two polls of its last reply, unless a pause
    // before one of its replies outlasted the reply wait, when the upload fails as the module's
    // own reading does; a block holding copies of its own trailer is exact or fails (its reads
    // look like replies a network joined), and so is a block in one reply whose trailer starts
    // with "end" followed by a reply beyond the total (the read may have ended one byte into it).
    // Cut and joined anywhere by the network, or stopped inside its writes by the module, an
    // upload gives the exact block or fails, never another.
    void uploadOracle()
    {
        QRandomGenerator random(4057);
        const int rounds = 3000;
        int literalTaken = 0;
        int literalSlowest = 0;
        int networkTaken[2] = { 0, 0 };
        for (int round = 0; round < rounds; ++round) {
            UploadSample s = UploadStreams::randomSample(random);
            bool longPause = false;
            if (random.bounded(6) == 0) {
                const int at = random.bounded(s.pauses.size());
                s.pauses[at] = random.bounded(UploadWait::replyWaitMs + 20, 1700);
                longPause = at < s.replyLengths.size();
            }
            const QByteArray what = "round " + QByteArray::number(round) + ": " + s.describe();

            const QList<UploadRead> literal = readPerWrite(s);
            const UploadWait one = runReads(literal);
            QVERIFY2(one.settled(), what.constData());
            if (one.result() == 1)
                QVERIFY2(one.block() == s.block, what.constData());
            if (longPause) {
                QVERIFY2(one.result() == -1, what.constData());
            } else if (!s.block.contains(s.trailer)
                && !(s.replyLengths.size() == 1 && s.trailer.startsWith("end") && !s.surplus.isEmpty())) {
                QVERIFY2(one.result() == 1, what.constData());
                const int last = literal.at(s.replyLengths.size()).atMs;
                // A poll more for a block in one reply whose trailer starts with "end".
                QVERIFY2(one.settledAt() <= last + 40, what.constData());
                literalSlowest = std::max(literalSlowest, int(one.settledAt() - last));
            }
            literalTaken += one.result() == 1 ? 1 : 0;

            for (const bool stalls : { false, true }) {
                const QList<UploadRead> cut = cutAndJoin(s, random, stalls);
                const UploadWait network = runReads(cut);
                QVERIFY2(network.settled(), what.constData());
                if (network.result() == 1) {
                    QByteArray reads;
                    for (const UploadRead &r : cut)
                        reads += QByteArray::number(r.atMs) + ":" + r.bytes.left(24).toHex() + " ";
                    QVERIFY2(network.block() == s.block,
                        (what + (stalls ? ", stalls" : "") + "; reads " + reads).constData());
                }
                networkTaken[stalls] += network.result() == 1 ? 1 : 0;
            }
        }
        qInfo("a read per reply: %d of %d taken, at most %d ms after the last reply; cut and joined: %d exact; "
              "with stalls: %d exact; the others failed, none wrong",
            literalTaken, rounds, literalSlowest, networkTaken[0], networkTaken[1]);
    }

    // A module that announces 1 MiB and then sends a bare trailer every 100 ms, for longer than
    // any upload may last: the upload ends, failed, while the module still talks.
    void blockUploadTimeLimit()
    {
        FakeModule fake("127.0.0.79");
        fake.setUploadAnnouncedSize(1 << 20);
        const int talks = 3 * UploadWait::longestMs / 100;
        fake.setUploadDataReplies(repeated(QByteArray("#end"), talks));
        fake.setUploadPauses(repeated(100, talks));
        QVERIFY(fake.start());
        TCPThread worker;
        QByteArray data;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(worker.UploadPlugConfig("127.0.0.79", 19, 16, data), -1);
        QVERIFY2(clock.elapsed() < 3 * UploadWait::longestMs, QByteArray::number(clock.elapsed()).constData());
        QVERIFY(data.isEmpty());
        QVERIFY(fake.uploadPieces().size() < talks);
    }

    void blockUploadWithoutSize()
    {
        FakeModule fake("127.0.0.76");
        fake.setSilent(true);
        QVERIFY(fake.start());
        TCPThread worker;
        QByteArray data;
        QCOMPARE(worker.UploadPlugConfig("127.0.0.76", 19, 16, data), -1);
        QVERIFY(data.isEmpty());
    }

    void udpDownload_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("result");
        QTest::newRow("OK after the first byte") << QByteArray("#OK\r\n") << 1;
        QTest::newRow("OK at the start") << QByteArray("OK\r\n") << -1;
        QTest::newRow("OK after a zero byte") << QByteArray("x\0OK", 4) << -1;
        QTest::newRow("zero byte after OK") << QByteArray("xOK\0", 4) << 1;
        QTest::newRow("no OK") << QByteArray("ERR") << -1;
    }

    void udpDownload()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, result);
        FakeModule fake("127.0.0.81");
        fake.setUdpDownloadReply(reply);
        QVERIFY(fake.start());
        TCPThread worker;
        const QByteArray data = pattern(300);
        QCOMPARE(worker.udp_DownPlugConfig("127:0:0:81", 19, 20, data), result);
        QCOMPARE(fake.datagrams(), QList<QByteArray> { head(0x43, 19, 20, 300) + data });
    }

    void udpDownloadOfNothingSendsNothing()
    {
        FakeModule fake("127.0.0.82");
        QVERIFY(fake.start());
        TCPThread worker;
        QCOMPARE(worker.udp_DownPlugConfig("127.0.0.82", 19, 20, QByteArray()), -1);
        // A later datagram arrives alone: nothing went before it.
        QCOMPARE(worker.udp_DownPlugConfig("127.0.0.82", 19, 20, "x"), 1);
        QCOMPARE(fake.datagrams(), QList<QByteArray> { head(0x43, 19, 20, 1) + "x" });
    }

    void udpUploadReplacesArray()
    {
        FakeModule fake("127.0.0.83");
        fake.setUploadBlock(19, 19, "live status");
        QVERIFY(fake.start());
        TCPThread worker;
        QByteArray data("old contents, longer than the reply");
        QCOMPARE(worker.udp_UploadPlugConfig("127.0.0.83", 19, 19, data), 1);
        QCOMPARE(data, QByteArray("live status"));
        QByteArray empty;
        QCOMPARE(worker.udp_UploadPlugConfig("127.0.0.83", 19, 19, empty), 1);
        QCOMPARE(fake.datagrams(),
            (QList<QByteArray> {
                head(0x55, 19, 19, 35) + "old contents, longer than the reply", head(0x55, 19, 19, 0) }));
    }

    void udpSilentModule()
    {
        FakeModule fake("127.0.0.84");
        fake.setSilent(true);
        QVERIFY(fake.start());
        TCPThread worker;
        QByteArray data;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(worker.udp_UploadPlugConfig("127.0.0.84", 19, 19, data), -1);
        QVERIFY(timer.elapsed() >= 1400);
        QCOMPARE(worker.udp_DownPlugConfig("127.0.0.84", 19, 20, "x"), -1);
        QCOMPARE(fake.datagrams().size(), 2);
    }

    // Only the target's datagram answers the request; another sender's is dropped and the wait goes on.
    void udpAcceptsOnlyTheTarget_data()
    {
        QTest::addColumn<bool>("targetAnswers");
        QTest::newRow("target answers later") << true;
        QTest::newRow("only the other host answers") << false;
    }

    void udpAcceptsOnlyTheTarget()
    {
        QFETCH(bool, targetAnswers);
        FakeModule fake("127.0.0.85");
        fake.setReplyDelay(700);
        fake.setSilent(!targetAnswers);
        fake.setUploadBlock(19, 19, "from the target");
        FakeModule other("127.0.0.86");
        QVERIFY(fake.start());
        QVERIFY(other.start());
        TCPThread worker;
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^warning: configuration datagram .* 127.0.0.86"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^warning: configuration datagram .* 127.0.0.86"));
        other.sendDatagram("#OK impostor", QHostAddress("127.0.0.1"), Endpoints::current().configLocalPort, 200);
        QByteArray data;
        QCOMPARE(worker.udp_UploadPlugConfig("127.0.0.85", 19, 19, data), targetAnswers ? 1 : -1);
        QCOMPARE(data, targetAnswers ? QByteArray("from the target") : QByteArray());
        other.sendDatagram("#OK impostor", QHostAddress("127.0.0.1"), Endpoints::current().configLocalPort, 200);
        QCOMPARE(worker.udp_DownPlugConfig("127.0.0.85", 19, 20, "x"), targetAnswers ? 1 : -1);
    }

    void udpPortTaken()
    {
        QUdpSocket holder;
        QVERIFY(holder.bind(
            QHostAddress::AnyIPv4, Endpoints::current().configLocalPort, QAbstractSocket::DontShareAddress));
        FakeModule fake("127.0.0.87");
        QVERIFY(fake.start());
        TCPThread worker;
        QByteArray data;
        QCOMPARE(worker.udp_UploadPlugConfig("127.0.0.87", 19, 19, data), -1);
        QCOMPARE(worker.udp_DownPlugConfig("127.0.0.87", 19, 20, "x"), -1);
        QVERIFY(fake.datagrams().isEmpty());
    }

    void networkSettings()
    {
        FakeModule fake("127.0.0.91");
        QVERIFY(fake.start());
        TCPThread worker;
        const QByteArray settings("\xC0\xA8\x01\x14\xC0\xA8\x01\x01\xFF\xFF\xFF\x00", 12);
        QCOMPARE(worker.DownIPConfig("127:0:0:91", settings), 0);
        QTRY_COMPARE(fake.received(FakeModule::CommandPort), "S\r\n" + settings);
        QCOMPARE(fake.networkSettings(), settings);
    }

    void networkSettingsFailures_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("skipAck");
        QTest::addColumn<bool>("hangUp");
        QTest::newRow("nobody there") << "127.0.0.93" << false << -1 << false;
        QTest::newRow("no greeting") << "127.0.0.92" << true << -1 << false;
        QTest::newRow("no acknowledge") << "127.0.0.92" << false << 0 << false;
    }

    void networkSettingsFailures()
    {
        QFETCH(QString, address);
        QFETCH(bool, silent);
        QFETCH(int, skipAck);
        QFETCH(bool, hangUp);
        FakeModule fake("127.0.0.92");
        fake.setSilent(silent);
        fake.setSkipAck(skipAck);
        if (hangUp)
            fake.setCloseAfterCommand('S');
        QVERIFY(fake.start());
        TCPThread worker;
        QCOMPARE(worker.DownIPConfig(address, QByteArray(12, '\x01')), -1);
        QVERIFY(fake.networkSettings().isEmpty());
    }

    void streamSwitches_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("curve on") << Operation([](TCPThread &w, const QString &ip) { w.CurveMonitor(ip, 3, 1); })
                                  << QByteArray("T\x03\x01", 3);
        QTest::newRow("curve off, period low byte")
            << Operation([](TCPThread &w, const QString &ip) { w.CurveMonitor(ip, 0x106, 0); })
            << QByteArray("T\x06\x00", 3);
        QTest::newRow("io monitor on") << Operation([](TCPThread &w, const QString &ip) { w.IOMonitor(ip, 1); })
                                       << QByteArray("D\x00\x01", 3);
        QTest::newRow("io monitor off") << Operation([](TCPThread &w, const QString &ip) { w.IOMonitor(ip, 0); })
                                        << QByteArray("D\x00\x00", 3);
        QTest::newRow("monitor switch") << Operation([](TCPThread &w, const QString &ip) {
            w.monitorIP = QString(ip).replace('.', ':');
            w.monitorArg1 = 0x101;
            w.monitorArg2 = 7;
            QSignalSpy finished(&w, &TCPThread::finished);
            w.Monitor();
            QCOMPARE(finished.count(), 1);
        }) << QByteArray("M\x01\x07", 3);
    }

    void streamSwitches()
    {
        QFETCH(Operation, operation);
        QFETCH(QByteArray, bytes);
        FakeModule fake("127.0.0.95");
        QVERIFY(fake.start());
        TCPThread worker;
        operation(worker, fake.address());
        QTRY_COMPARE(fake.received(FakeModule::CommandPort), bytes);
        QCOMPARE(fake.connectionCount(FakeModule::CommandPort), 1);
    }

    void streamSwitchesKeepTheAddressText()
    {
        FakeModule fake("127.0.0.96");
        QVERIFY(fake.start());
        TCPThread worker;
        worker.IOMonitor("127:0:0:96", 1);
        worker.CurveMonitor("127:0:0:96", 1, 1);
        QSignalSpy finished(&worker, &TCPThread::finished);
        worker.Monitor(); // no target set: nothing to reach, still finished
        QCOMPARE(finished.count(), 1);
        QCOMPARE(fake.connectionCount(FakeModule::CommandPort), 0);
    }
};

RIVUDO_TEST_MAIN(TestConfigBlocks)
#include "tst_configblocks.moc"
