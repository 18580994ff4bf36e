#include "ipv4text.h"
#include "networksettings.h"
#include "plugblock.h"
#include "testsupport.h"
#include "uploadreplycutter.h"
#include "uploadstreams.h"

#include <QRandomGenerator>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <functional>

namespace {

QByteArray sizeReply(quint32 total, const QByteArray &tail = "#end")
{
    QByteArray bytes("SIZE");
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((total >> shift) & 0xFF));
    return bytes + tail;
}

QByteArray filler(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + 5) & 0xFF);
    return bytes;
}

// Runs an upload's wait on reads that arrive at their times, polled every 20 ms as the upload
// polls (the request goes out at 0); closedAt >= 0: the module closes the link then.
UploadWait runUpload(const QList<UploadRead> &reads, qint64 maxSize = 1 << 20, int closedAt = -1)
{
    UploadWait wait(maxSize);
    int next = 0;
    for (qint64 now = 20; now <= 2 * UploadWait::longestMs; now += 20) {
        while (next < reads.size() && reads.at(next).atMs <= now) {
            wait.read(reads.at(next).bytes, reads.at(next).atMs);
            ++next;
        }
        if (closedAt >= 0 && closedAt <= now && next == reads.size()) {
            wait.closed(now);
            break;
        }
        if (wait.tick(now))
            break;
    }
    return wait;
}

// Streams whose data would start with a copy of the trailer, a reply beyond the total begun after
// it: "#end" closed by "#end"; "#endx" and "xendx" closed by "#end"; "endx" closed by "endx".
QList<QByteArray> trailerAtFirstDataByte()
{
    return { sizeReply(4, "end") + QByteArray("#end#end\0", 9),
        sizeReply(10, "end") + QByteArray("#endx#endxendx#end\0", 19), sizeReply(4, "end") + "endxendxy" };
}

QByteArray readsText(const QList<UploadRead> &reads)
{
    QByteArray text;
    for (const UploadRead &r : reads)
        text += QByteArray::number(r.atMs) + ":" + r.bytes.left(24).toHex() + (r.bytes.size() > 24 ? "..." : "") + " ";
    return text;
}

} // namespace

class TestCommCodecs : public QObject
{
    Q_OBJECT

private slots:
    void addressText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        QTest::newRow("plain") << "192.168.1.20"
                               << "192.168.1.20";
        QTest::newRow("leading zeros are decimal") << "010.001.000.255"
                                                   << "10.1.0.255";
        QTest::newRow("many zeros") << "0000127.0.0.0001"
                                    << "127.0.0.1";
        QTest::newRow("octet too big") << "192.168.1.256"
                                       << "";
        QTest::newRow("empty octet") << "192.168..20"
                                     << "";
        QTest::newRow("three parts") << "192.168.1"
                                     << "";
        QTest::newRow("five parts") << "192.168.1.2.3"
                                    << "";
        QTest::newRow("sign") << "192.168.1.+2"
                              << "";
        QTest::newRow("blank") << "192.168.1. 2"
                               << "";
        QTest::newRow("host name") << "localhost"
                                   << "";
        QTest::newRow("colons") << "192:168:1:20"
                                << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("unicode digit") << QString::fromUtf8("192.168.1.\xd9\xa2") << "";
    }

    void addressText()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        const QHostAddress parsed = ipv4FromText(text);
        QCOMPARE(parsed.isNull() ? QString() : parsed.toString(), address);
    }

    void block_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QByteArray>("block");
        QTest::newRow("address, gateway, mask")
            << "192.168.1.20"
            << "192.168.1.1"
            << "255.255.255.0" << QByteArray("\xC0\xA8\x01\x14\xC0\xA8\x01\x01\xFF\xFF\xFF\x00", 12);
        QTest::newRow("zero-padded entries")
            << "192.168.001.020"
            << "010.000.000.001"
            << "255.255.000.000" << QByteArray("\xC0\xA8\x01\x14\x0A\x00\x00\x01\xFF\xFF\x00\x00", 12);
        QTest::newRow("empty address") << ""
                                       << "192.168.1.1"
                                       << "255.255.255.0" << QByteArray();
        QTest::newRow("empty fields of an entry") << "..."
                                                  << "192.168.1.1"
                                                  << "255.255.255.0" << QByteArray();
        QTest::newRow("partial gateway") << "192.168.1.20"
                                         << "192.168.1."
                                         << "255.255.255.0" << QByteArray();
        QTest::newRow("mask with five parts") << "192.168.1.20"
                                              << "192.168.1.1"
                                              << "255.255.255.0.0" << QByteArray();
        QTest::newRow("octet out of range") << "192.168.1.300"
                                            << "192.168.1.1"
                                            << "255.255.255.0" << QByteArray();
    }

    void block()
    {
        QFETCH(QString, ip);
        QFETCH(QString, gateway);
        QFETCH(QString, mask);
        QFETCH(QByteArray, block);
        const QByteArray made = networkSettingsBlock(ip, gateway, mask);
        QCOMPARE(made, block);
        QVERIFY(made.isEmpty() || made.size() == 12);
    }

    void uploadSize_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<qint64>("total");
        QTest::newRow("size and trailer") << QByteArray("SIZE\x00\x00\x09\xC4#end", 11) << qint64(2500);
        QTest::newRow("zero") << QByteArray("SIZE\0\0\0\0#end", 12) << qint64(0);
        QTest::newRow("short reply counts missing bytes as 0") << QByteArray("SIZE\x01\x02") << qint64(0x01020000);
        QTest::newRow("SIZE anywhere") << QByteArray("xxxx\0\0\0\x05 SIZE", 13) << qint64(5);
        QTest::newRow("largest positive") << QByteArray("SIZE\x7F\xFF\xFF\xFF") << qint64(0x7FFFFFFF);
        QTest::newRow("negative") << QByteArray("SIZE\x80\0\0\0", 8) << qint64(-1);
        QTest::newRow("no SIZE") << QByteArray("SIZ\0\0\0\0\x05#end", 12) << qint64(-1);
        QTest::newRow("empty") << QByteArray() << qint64(-1);
    }

    void uploadSize()
    {
        QFETCH(QByteArray, reply);
        QFETCH(qint64, total);
        QCOMPARE(announcedBlockSize(reply), total);
    }
    // Bytes a module sent in answer to an upload, judged at once as one read: the verdict then,
    // and once they are known to be the whole stream.
    void uploadCut_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("now");
        QTest::addColumn<int>("atEnd");
        QTest::addColumn<QByteArray>("block");
        const int waiting = UploadReplyCutter::Waiting;
        const int taken = UploadReplyCutter::Taken;
        const int failed = UploadReplyCutter::Failed;
        const QByteArray block = filler(2500);
        const auto replies = [](const QByteArray &data, QList<int> lengths, const QByteArray &trailer) {
            QByteArray bytes;
            for (int at = 0, i = 0; at < data.size(); ++i) {
                const int length = lengths.value(i, lengths.last());
                bytes += data.mid(at, length) + trailer;
                at += length;
            }
            return bytes;
        };
        const QByteArray crlfSize = sizeReply(6, "end\r\n");
        QTest::newRow("one reply") << sizeReply(10) + "abcdefghij#end" << taken << taken << QByteArray("abcdefghij");
        QTest::newRow("three replies") << sizeReply(2500) + replies(block, { 1000 }, "#end") << taken << taken << block;
        QTest::newRow("replies of unequal lengths")
            << sizeReply(2500) + replies(block, { 3, 900, 1200, 397 }, "#end") << taken << taken << block;
        // "front" closed by "end.", then "one#" and the start of its trailer "end.": more replies
        // may follow.
        QTest::newRow("marker in the data")
            << sizeReply(12) + "frontend.one#end" << waiting << taken << QByteArray("frontend.one");
        for (const QByteArray &trailer :
            { QByteArray("end\n"), QByteArray("end\0", 4), QByteArray("\0end", 4), QByteArray("\nend") }) {
            QTest::newRow("trailer " + trailer.toPercentEncoding())
                << sizeReply(2500) + replies(block, { 1000 }, trailer) << taken << taken << block;
        }
        QTest::newRow("line end after the marker") << crlfSize + "ABCDEF#end" << taken << taken << QByteArray("ABCDEF");
        // The line end may also be the data's first bytes of a block one byte shorter, still coming.
        QTest::newRow("line end after the marker, data starting with one")
            << crlfSize + "\r\nCDEF#end" << waiting << taken << QByteArray("\r\nCDEF");
        // "\n" closed by "\xd0end" may be another block, a reply beyond the total begun.
        QTest::newRow("one reply whose trailer starts with the marker") << sizeReply(1, "end\r\n")
                + "\xd0"
                  "end\n" << waiting << taken << QByteArray("\xd0");
        // Replies of 2 and 2 bytes may go on; once nothing does, one block.
        QTest::newRow("trailer in the data, one reply")
            << sizeReply(8) + "ab#endcd#end" << waiting << taken << QByteArray("ab#endcd");
        // Replies of 2, 4 and 16 bytes, or 2, 18 and 2, or 10, 10 and 2.
        QTest::newRow("trailer in the data, three replies")
            << sizeReply(22) + "ab#endcdef#end0123456789#endxy#end" << waiting << failed << QByteArray();
        QTest::newRow("replies of 5 bytes, every reply ending in a line end") << sizeReply(15, "end\n")
                + "ABCDEend\nFGHIJend\nKLMNOend\n" << taken << taken << QByteArray("ABCDEFGHIJKLMNO");
        QTest::newRow("a reply beyond the total")
            << sizeReply(5) + "ABCDE#end" + "FG#end" << taken << taken << QByteArray("ABCDE");
        // "\0ABC" and then "D" beyond the total, or "ABCD" after a "SIZE" reply ending in a zero;
        // more bytes could still leave one of them.
        QTest::newRow("a reply beyond the total after a leading zero")
            << sizeReply(4) + QByteArray("\0ABC#end", 8) + "D#end" << waiting << failed << QByteArray();
        // A module that pauses: the "SIZE" reply's line end and the first reply make "\nABCD" ...
        QTest::newRow("paused module, first reply only")
            << sizeReply(5, "end\r\n") + "ABCD#end" << waiting << taken << QByteArray("\nABCD");
        // ... and with the second reply "ABCDE" fits, or "\nABCD" and "E" beyond the total.
        QTest::newRow("paused module, both replies")
            << sizeReply(5, "end\r\n") + "ABCD#end" + "E#end" << waiting << failed << QByteArray();
        // "\0\0\0\0" and "ABCDEFGH", or "#endABCDEFGH" after a "SIZE" reply ending in zeros.
        QTest::newRow("a shorter first reply of zeros") << sizeReply(12, "end") + QByteArray("\0\0\0\0#end", 8)
                + "ABCDEFGH#end" << waiting << failed << QByteArray();
        QByteArray zeros = filler(2004);
        zeros.replace(0, 4, QByteArray(4, '\0'));
        const QByteArray zeroStream = sizeReply(2004) + replies(zeros, { 1000, 1000, 4 }, "#end");
        QTest::newRow("block starting with four zeros, two replies of three") << zeroStream.left(
            zeroStream.size() - 8) << waiting << taken << zeros.left(1000) + "#end" + zeros.mid(1000, 1000);
        // After the zeros, 996 + 1000 + 4 bytes with one of the first two trailers kept as data.
        QTest::newRow("block starting with four zeros, all three replies")
            << zeroStream << waiting << failed << QByteArray();
        QTest::newRow("more than announced") << sizeReply(6) + "abcdefghij#end" << failed << failed << QByteArray();
        QTest::newRow("less than announced") << sizeReply(20) + "abcdefghij#end" << waiting << failed << QByteArray();
        QTest::newRow("reply without data") << sizeReply(5) + "#end" << waiting << failed << QByteArray();
        QTest::newRow("no marker yet") << QByteArray("SIZE\0\0\0\x05#en", 11) << waiting << failed << QByteArray();
        QTest::newRow("incomplete") << sizeReply(10) + "abcdefg" << waiting << failed << QByteArray();
        // "front" and "one\0\0\0\0" closed by "end." still to come, or "fron" and ".one\0\0\0\0"
        // closed by "tend".
        QTest::newRow("marker inside only")
            << sizeReply(12) + QByteArray("frontend.one\0\0\0\0", 16) << waiting << failed << QByteArray();
        QTest::newRow("announced 0") << sizeReply(0) << taken << taken << QByteArray();
        QTest::newRow("no SIZE") << QByteArray("SIZ\0\0\0\x05#endabcde#end", 17) << failed << failed << QByteArray();
        QTest::newRow("negative") << QByteArray("SIZE\x80\0\0\x05#endabcde#end", 17) << failed << failed
                                  << QByteArray();
        QTest::newRow("over the largest") << sizeReply(4097) + "a#end" << failed << failed << QByteArray();
        QTest::newRow("more bytes than replies can hold")
            << sizeReply(2) + QByteArray(11, 'x') << failed << failed << QByteArray();
        QTest::newRow("no marker in the first bytes") << QByteArray(256, 'x') << failed << failed << QByteArray();
        // The bytes of the three cases a read-per-reply reading got wrong.
        QTest::newRow("a copy of another trailer closes a shorter block")
            << sizeReply(8) + "abXendcdQend" + "Xend" << waiting << taken << QByteArray("abcdQend");
        QTest::newRow("the same bytes without the last trailer")
            << sizeReply(8) + "abXendcdQend" << waiting << taken << QByteArray("abXendcd");
        QTest::newRow("one reply, its trailer starting with the marker")
            << sizeReply(5) + "Helloend\r" << waiting << taken << QByteArray("Hello");
        // Its second reply may as well end inside "send\n", the third then starting with "end\n":
        // the same block.
        QTest::newRow("a text holding its trailer")
            << sizeReply(39) + "broker=10.0.0.1\nend\ntopic=plant/send\nend\nqos=1\nend\n"
            << taken << taken << QByteArray("broker=10.0.0.1\ntopic=plant/send\nqos=1\n");
        QTest::newRow("topic/#endpoint") << sizeReply(15) + "topic/#endpoint#end" << waiting << taken
                                         << QByteArray("topic/#endpoint");
        // The only reading is a block holding its own trailer at its first byte with a reply
        // beyond the total begun, which a module never sends.
        for (const QByteArray &stream : trailerAtFirstDataByte()) {
            QTest::newRow(("trailer at the first data byte, then a reply beyond the total, " + stream.mid(11).toHex())
                              .constData())
                << stream << failed << failed << QByteArray();
        }
    }

    void uploadCut()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, now);
        QFETCH(int, atEnd);
        QFETCH(QByteArray, block);
        UploadReplyCutter cutter(4096);
        QCOMPARE(int(cutter.feed(stream)), now);
        if (now == UploadReplyCutter::Taken)
            QCOMPARE(cutter.block(), block);
        QCOMPARE(int(cutter.finish()), atEnd);
        QCOMPARE(cutter.block(), block);
        if (atEnd == UploadReplyCutter::Failed)
            QVERIFY(!cutter.why().isEmpty());
        // The enumeration of every reading says the same.
        const UploadReadings all = UploadStreams::readings(stream, 4096, false);
        const UploadReadings whole = UploadStreams::readings(stream, 4096, true);
        QCOMPARE(int(all.verdict(false)), now);
        QCOMPARE(int(whole.verdict(true)), atEnd);
        if (atEnd == UploadReplyCutter::Taken)
            QCOMPARE(whole.blocks, QList<QByteArray> { block });
    }

    // Reads as they come, on the upload's clock: the three cases a reading of one reply per read
    // got wrong, the forms that reading made fail, and modules that pause. A block whose bytes
    // still admit another one when they stop is taken (or failed) a reply wait after its last
    // byte, or when the module closes the link.
    void uploadWait_data()
    {
        QTest::addColumn<QByteArrayList>("reads");
        QTest::addColumn<QList<int>>("times");
        QTest::addColumn<int>("closedAt"); // -1: the link stays open
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<int>("settledFrom");
        QTest::addColumn<int>("settledBy");
        const int wait = UploadWait::replyWaitMs;
        // Judged at the first poll a reply wait after the last read.
        const auto quietAfter = [wait](int last) { return last + wait + 20; };
        QTest::newRow("a copy of another trailer never closes the block")
            << QByteArrayList { sizeReply(8), "abXendcdQend", "Xend" } << QList<int> { 0, 10, 40 } << -1 << 1
            << QByteArray("abcdQend") << 40 + wait << quietAfter(40);
        QTest::newRow("the module that sent abXendcd")
            << QByteArrayList { sizeReply(8), "abXendcdQend" } << QList<int> { 0, 10 } << -1 << 1
            << QByteArray("abXendcd") << 10 + wait << quietAfter(10);
        QTest::newRow("a copy of the trailer in one write")
            << QByteArrayList { sizeReply(8), "ab#endcd#end" } << QList<int> { 0, 10 } << -1 << 1
            << QByteArray("ab#endcd") << 10 + wait << quietAfter(10);
        QTest::newRow("a text holding its trailer, a reply per read")
            << QByteArrayList { sizeReply(39), "broker=10.0.0.1\nend\n", "topic=plant/send\nend\n", "qos=1\nend\n" }
            << QList<int> { 0, 5, 25, 45 } << -1 << 1 << QByteArray("broker=10.0.0.1\ntopic=plant/send\nqos=1\n") << 45
            << quietAfter(45);
        for (const QByteArray &trailer : { QByteArray("#end"), QByteArray("\0end", 4), QByteArray("end\n") }) {
            QTest::newRow("reply 1 and the first byte of reply 2 in one read, trailer " + trailer.toPercentEncoding())
                << QByteArrayList { sizeReply(8), "ABCD" + trailer + "E", "FGH" + trailer } << QList<int> { 0, 10, 30 }
                << -1 << 1 << QByteArray("ABCDEFGH") << 30 << quietAfter(30);
        }
        QTest::newRow("a read ending inside a trailer")
            << QByteArrayList { sizeReply(8), "ABCD#en", "dEFGH#end" } << QList<int> { 0, 10, 30 } << -1 << 1
            << QByteArray("ABCDEFGH") << 30 << quietAfter(30);
        for (const QByteArray &start : { QByteArray(1, '\0'), QByteArray(2, '\0'), QByteArray("\r\n") }) {
            for (const int first : { 50, 300 }) {
                const QByteArray data = start + filler(400 - start.size());
                const QByteArray all = sizeReply(400) + data.left(200) + "#end" + data.mid(200) + "#end";
                const int cut = int(sizeReply(400).size()) + first + (first > 200 ? 4 : 0);
                QTest::newRow(("the \"SIZE\" reply and " + QByteArray::number(first) + " data bytes in one read, block "
                    + start.toHex())
                                  .constData())
                    << QByteArrayList { all.left(cut), all.mid(cut) } << QList<int> { 0, 10 } << -1 << 1 << data << 10
                    << quietAfter(10);
            }
        }
        for (const QByteArray &form : { QByteArray("end/#end"), QByteArray("#end/end\0", 9) }) {
            const QByteArray tail = form.left(form.indexOf('/'));
            const QByteArray trailer = form.mid(form.indexOf('/') + 1);
            QTest::newRow(
                "the whole upload in one read, " + tail.toPercentEncoding() + " / " + trailer.toPercentEncoding())
                << QByteArrayList { UploadStreams::stream(filler(2500), tail, trailer, 1000) } << QList<int> { 5 } << -1
                << 1 << filler(2500) << 5 << quietAfter(5);
        }
        QTest::newRow("one reply, its trailer starting with the marker, link closed after it")
            << QByteArrayList { sizeReply(5), "Helloend\r" } << QList<int> { 0, 10 } << 15 << 1 << QByteArray("Hello")
            << 15 << 40;
        QTest::newRow("one reply, its trailer starting with the marker, link kept")
            << QByteArrayList { sizeReply(5), "Helloend\r" } << QList<int> { 0, 10 } << -1 << 1 << QByteArray("Hello")
            << 10 + wait << quietAfter(10);
        QTest::newRow("link closed short of the total") << QByteArrayList { sizeReply(8), "ABCD#end" }
                                                        << QList<int> { 0, 10 } << 15 << -1 << QByteArray() << 15 << 40;
        QTest::newRow("topic/#endpoint") << QByteArrayList { sizeReply(15), "topic/#endpoint#end" }
                                         << QList<int> { 0, 10 } << -1 << 1 << QByteArray("topic/#endpoint")
                                         << 10 + wait << quietAfter(10);
        // Only "d" can follow "#en": the block is taken at the poll after it.
        QTest::newRow("a plain block is taken once nothing can change it")
            << QByteArrayList { sizeReply(10), "abcde#end", "fghij#en", "d" } << QList<int> { 0, 10, 30, 50 } << -1 << 1
            << QByteArray("abcdefghij") << 40 << 40;
        const QByteArray body = filler(40);
        for (const QByteArray &start : { QByteArray(1, '\0'), QByteArray("\r\n"), QByteArray(" ") }) {
            for (const QByteArray &tail : { QByteArray("#end"), QByteArray("end\r\n"), QByteArray("end ") }) {
                const QByteArray data = start + body;
                QTest::newRow(("block starting " + start.toHex() + ", size tail " + tail.toHex()).constData())
                    << QByteArrayList { sizeReply(quint32(data.size()), tail), data.left(20) + "#end",
                           data.mid(20) + "#end" }
                    << QList<int> { 0, 30, 60 } << -1 << 1 << data << 60 << quietAfter(60);
            }
        }
        for (const int pause : { 150, 600 }) {
            // "ABCDE", or "\nABCD" and "E" beyond the total.
            QTest::newRow(("ABCD, then E after " + QByteArray::number(pause) + " ms").constData())
                << QByteArrayList { sizeReply(5, "end\r\n"), "ABCD#end", "E#end" } << QList<int> { 0, 30, 30 + pause }
                << -1 << -1 << QByteArray() << 30 + pause + wait << quietAfter(30 + pause);
        }
        // The stream has ended a reply wait after "ABCD#end": " ABCD" is what it holds.
        QTest::newRow("ABCD, then E after more than a reply wait")
            << QByteArrayList { sizeReply(5, "end "), "ABCD#end", "E#end" } << QList<int> { 0, 30, 1330 } << -1 << 1
            << QByteArray(" ABCD") << 30 + wait << quietAfter(30);
        QTest::newRow("a stall after the \"SIZE\" reply's pieces")
            << QByteArrayList { QByteArray("SIZE\0\0", 6), QByteArray("\0\x01", 2) + "end\r\n" + char(0xa6) + "end",
                   "\n" }
            << QList<int> { 0, 25, 55 } << -1 << 1 << QByteArray(1, char(0xa6)) << 55 + wait << quietAfter(55);
        QTest::newRow("a stall inside the last trailer")
            << QByteArrayList { sizeReply(1, QByteArray("end\0", 4)), "iend", "n" } << QList<int> { 0, 13, 430 } << -1
            << 1 << QByteArray("i") << 430 + wait << quietAfter(430);
    }

    void uploadWait()
    {
        QFETCH(QByteArrayList, reads);
        QFETCH(QList<int>, times);
        QFETCH(int, closedAt);
        QFETCH(int, result);
        QFETCH(QByteArray, block);
        QFETCH(int, settledFrom);
        QFETCH(int, settledBy);
        QList<UploadRead> timed;
        for (int i = 0; i < reads.size(); ++i)
            timed << UploadRead { times.at(i), reads.at(i) };
        const UploadWait wait = runUpload(timed, 1 << 20, closedAt);
        QVERIFY(wait.settled());
        QCOMPARE(wait.result(), result);
        QCOMPARE(wait.block(), block);
        QVERIFY2(wait.settledAt() >= settledFrom && wait.settledAt() <= settledBy,
            QByteArray::number(wait.settledAt()).constData());
    }

    // Small streams of every shape, cut into reads anywhere: after every read the verdict is the
    // one an enumeration of every reading gives, and so is the verdict once the stream has ended.
    void uploadCutBruteForce()
    {
        QRandomGenerator random(43);
        static const char alphabet[] = { 'e', 'n', 'd', '#', '\0', '\r', '\n', ' ', 'a', 'X' };
        const QList<QByteArray> trailers
            = UploadStreams::trailers() + QList<QByteArray> { "Xend", "endX", "dend", "ende" };
        const QList<QByteArray> tails = UploadStreams::sizeTails();
        int reads = 0;
        int taken = 0;
        int takenAtEnd = 0;
        const auto judge = [&](const QByteArray &stream, const std::function<int()> &step) {
            UploadReplyCutter cutter(4096);
            for (int at = 0; at < stream.size() && cutter.state() == UploadReplyCutter::Waiting;) {
                at = std::min(int(stream.size()), at + step());
                cutter.feed(stream.mid(cutter.received().size(), at - cutter.received().size()));
                ++reads;
                const QByteArray what = "stream " + stream.left(at).toHex();
                const UploadReadings all = UploadStreams::readings(stream.left(at), 4096, false);
                QVERIFY2(!all.gaveUp, what.constData());
                QVERIFY2(int(cutter.state()) == int(all.verdict(false)), what.constData());
                if (cutter.state() == UploadReplyCutter::Taken)
                    QVERIFY2(cutter.block() == all.blocks.first(), what.constData());
                if (cutter.state() != UploadReplyCutter::Waiting)
                    continue;
                UploadReplyCutter ended = cutter;
                ended.finish();
                const UploadReadings whole = UploadStreams::readings(stream.left(at), 4096, true);
                QVERIFY2(int(ended.state()) == int(whole.verdict(true)), what.constData());
                if (ended.state() == UploadReplyCutter::Taken)
                    QVERIFY2(ended.block() == whole.blocks.first(), what.constData());
            }
            taken += cutter.state() == UploadReplyCutter::Taken ? 1 : 0;
            takenAtEnd += cutter.state() == UploadReplyCutter::Waiting && cutter.finish() == UploadReplyCutter::Taken;
        };
        // Streams that once got a wrong verdict, read in pieces of each size.
        for (const QByteArray &stream : trailerAtFirstDataByte()) {
            for (int size = 1; size <= stream.size(); ++size) {
                judge(stream, [size]() { return size; });
                if (QTest::currentTestFailed())
                    return;
            }
        }
        for (int round = 0; round < 8000; ++round) {
            const int size = random.bounded(1, 8);
            QByteArray data;
            for (int i = 0; i < size; ++i)
                data += alphabet[random.bounded(10)];
            const QByteArray trailer = trailers.at(random.bounded(trailers.size()));
            QByteArray stream = sizeReply(
                quint32(random.bounded(4) ? size : random.bounded(1, 9)), tails.at(random.bounded(tails.size())));
            for (int at = 0; at < size;) {
                const int length = random.bounded(1, size - at + 1);
                stream += data.mid(at, length) + trailer;
                at += length;
            }
            if (random.bounded(4) == 0)
                stream += data.left(random.bounded(1, size + 1)) + trailer;
            if (random.bounded(4) == 0)
                stream.chop(random.bounded(1, 5));

            judge(
                stream, [&random, &stream]() { return random.bounded(3) ? random.bounded(1, 6) : int(stream.size()); });
            if (QTest::currentTestFailed())
                return;
        }
        qInfo("%d reads judged alike, %d blocks taken at once, %d once the stream ended", reads, taken, takenAtEnd);
    }

    // Seeded modules of every shape the reply rules allow, their writes cut and joined anywhere by
    // the network (just after an "end" more often), with pauses of up to 600 ms between writes
    // and stalls inside them. The only outcomes: the block sent, or a failure where the whole
    // stream admits another block too (counted by the enumeration of every reading). With a gap
    // past the reply wait the stream has ended there: the upload gives what those bytes admit.
    void uploadWaitRandom_data()
    {
        QTest::addColumn<int>("typicalFrom");
        QTest::addColumn<int>("rounds");
        QTest::addColumn<bool>("gap");
        QTest::newRow("replies of 64 to 1000 bytes typically") << 64 << 3000 << false;
        QTest::newRow("replies down to one byte") << 1 << 1500 << false;
        QTest::newRow("a gap past the reply wait") << 64 << 600 << true;
    }

    void uploadWaitRandom()
    {
        QFETCH(int, typicalFrom);
        QFETCH(int, rounds);
        QFETCH(bool, gap);
        QRandomGenerator random(quint32(2043 + typicalFrom + (gap ? 7 : 0)));
        UploadChoices choices(random);
        int exact = 0;
        int failed = 0;
        int other = 0;
        int atOnce = 0;
        int withCopies = 0;
        int withSurplus = 0;
        qint64 slowest = 0;
        for (int round = 0; round < rounds; ++round) {
            const UploadSample s = UploadStreams::randomSample(choices, typicalFrom);
            const QByteArray stream = s.stream();
            const int gapAfter = gap ? random.bounded(1, stream.size()) : -1;
            const QList<UploadRead> reads
                = UploadStreams::randomReads(s, choices, gapAfter, UploadWait::replyWaitMs + random.bounded(40, 600));
            const UploadWait wait = runUpload(reads);
            const QByteArray what = "round " + QByteArray::number(round) + ": " + s.describe() + "; reads "
                + readsText(reads) + "; " + wait.why().toUtf8();
            QVERIFY2(wait.settled() && !wait.timedOut(), what.constData());
            withCopies += stream.mid(stream.indexOf("end", 8) + 3).count(s.trailer) > s.replies().size() - 1 ? 1 : 0;
            withSurplus += s.surplus.isEmpty() ? 0 : 1;
            if (gap) {
                // The stream ended at the gap: a block other than the one sent, or a failure, only
                // as the bytes before it, judged whole, give.
                const UploadReadings before = UploadStreams::readings(stream.left(gapAfter), 1 << 20, true);
                QVERIFY2(!before.gaveUp, what.constData());
                if (wait.result() == 1 && wait.block() == s.block) {
                    ++exact;
                } else if (wait.result() == 1) {
                    QVERIFY2(before.verdict(true) == UploadReadings::Taken && wait.block() == before.blocks.first(),
                        what.constData());
                    ++other;
                } else {
                    QVERIFY2(before.verdict(true) == UploadReadings::Failed, what.constData());
                    ++failed;
                }
                continue;
            }
            if (wait.result() == 1) {
                QVERIFY2(wait.block() == s.block, what.constData());
                ++exact;
                const int last = reads.last().atMs;
                atOnce += wait.settledAt() < last + UploadWait::replyWaitMs ? 1 : 0;
                slowest = std::max(slowest, wait.settledAt() - last);
                continue;
            }
            ++failed;
            const UploadReadings whole = UploadStreams::readings(stream, 1 << 20, true);
            QVERIFY2(!whole.gaveUp, what.constData());
            QVERIFY2(whole.blocks.size() > 1, what.constData());
        }
        if (gap)
            qInfo("%d rounds with a gap past the reply wait: %d gave the block sent, %d the other block the bytes "
                  "before the gap admit alone, %d failed",
                rounds, exact, other, failed);
        else
            qInfo("%d rounds (%d blocks holding copies of their trailer, %d with a reply beyond the total): %d exact "
                  "(%d before the stream ended, the slowest %lld ms after the last read), %d failed where the whole "
                  "stream admits another block, 0 wrong",
                rounds, withCopies, withSurplus, exact, atOnce, slowest, failed);
        QVERIFY(gap || exact > rounds / 2);
    }

    // A module that keeps talking without bringing a block ends the upload in bounded time:
    // at most a reply wait per announced byte and two more, never over 15 s.
    void uploadWaitLimit_data()
    {
        QTest::addColumn<quint32>("announced");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("everyMs");
        QTest::addColumn<int>("result");
        QTest::addColumn<qint64>("settledBy");
        QTest::newRow("1 MiB announced, a bare trailer every 100 ms")
            << quint32(1 << 20) << QByteArray("#end") << 100 << -1 << qint64(UploadWait::longestMs + 20);
        QTest::newRow("10 bytes announced, a bare trailer every 100 ms")
            << quint32(10) << QByteArray("#end") << 100 << -1 << qint64(12 * UploadWait::replyWaitMs + 20);
        // Ten replies in, "x#" and eight "#" closed by "endx", with a reply beyond the total begun,
        // fit too: the eleventh "x#end" ends that reading.
        QTest::newRow("10 bytes announced, one byte a second")
            << quint32(10) << QByteArray("x#end") << 1000 << 1 << qint64(11 * 1000 + 20);
        QTest::newRow("100 bytes announced, one byte a second")
            << quint32(100) << QByteArray("x#end") << 1000 << -1 << qint64(UploadWait::longestMs + 20);
    }

    void uploadWaitLimit()
    {
        QFETCH(quint32, announced);
        QFETCH(QByteArray, reply);
        QFETCH(int, everyMs);
        QFETCH(int, result);
        QFETCH(qint64, settledBy);
        QList<UploadRead> reads { { 0, sizeReply(announced) } };
        for (int at = everyMs; at < 60000; at += everyMs)
            reads << UploadRead { at, reply };
        const UploadWait wait = runUpload(reads, 1 << 20);
        QCOMPARE(wait.result(), result);
        QVERIFY2(wait.settledAt() <= settledBy, QByteArray::number(wait.settledAt()).constData());
        QVERIFY(wait.settledAt() <= UploadWait::longestMs + 20);
    }

    // Large blocks in many replies are judged once their bytes are in.
    void uploadLargeBlocks_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("reply");
        QTest::addColumn<QByteArray>("sizeTail");
        QTest::addColumn<QByteArray>("trailer");
        QTest::newRow("1 MiB in replies of 1000") << (1 << 20) << 1000 << QByteArray("#end") << QByteArray("#end");
        QTest::newRow("1 MiB, line ends") << (1 << 20) << 1000 << QByteArray("end\r\n") << QByteArray("end\n");
        QTest::newRow("64100 bytes, last reply 100")
            << 64100 << 1000 << QByteArray("end\r\n\0", 6) << QByteArray("\0end", 4);
        QTest::newRow("20000 bytes in replies of 16") << 20000 << 16 << QByteArray("#end") << QByteArray("#end");
    }

    void uploadLargeBlocks()
    {
        QFETCH(int, size);
        QFETCH(int, reply);
        QFETCH(QByteArray, sizeTail);
        QFETCH(QByteArray, trailer);
        const QByteArray block = filler(size);
        const QByteArray stream = UploadStreams::stream(block, sizeTail, trailer, reply);
        UploadReplyCutter cutter(1 << 20);
        for (int at = 0; at < stream.size() && cutter.state() == UploadReplyCutter::Waiting; at += 65536)
            cutter.feed(stream.mid(at, 65536));
        QCOMPARE(int(cutter.state()), int(UploadReplyCutter::Taken));
        QVERIFY(cutter.block() == block);
    }
};

RIVUDO_TEST_MAIN(TestCommCodecs)
#include "tst_commcodecs.moc"
