/*
 * Tests the coupler's binary plug frames. PlugFrame::build and checkSum are checked against
 * hand-written byte rows, and SerialFrame::at is checked as a recogniser with and without a known
 * frame size. takeAll, take and cut are checked at pulling frames out of a receive buffer. Each
 * `_data` slot fills rows that the test slot of the same name fetches, and frames handed back
 * never include the closing 0x5A. The last two tests tie takeAll to PlugFrame::maxBuffer, bounding
 * both its work and what it keeps.
 */
#include "plugframe.h"
#include "serialframe.h"
#include "testsupport.h"

#include <QElapsedTimer>

namespace {

// Removes the spaces before decoding, so each row can be written as spaced byte pairs, the way the
// bytes appear on the wire.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The I/O monitor's serial reply: head, image length, image, check, end.
QByteArray ioReply(const QByteArray &image)
{
    // For a 3-byte image this gives 9 bytes: A5, 00 03, the image, two check bytes, then 5A.
    QByteArray reply(1, char(0xA5));
    reply.append(char(image.size() >> 8)).append(char(image.size() & 0xFF)).append(image);
    // The check covers the head, the length and the image, and is appended high byte first.
    const quint16 check = SerialFrame::checkOf(reply.constData(), reply.size());
    return reply.append(char(check >> 8)).append(char(check & 0xFF)).append(char(0x5A));
}

} // namespace

class TestPlugFrame : public QObject
{
    Q_OBJECT

private slots:
    void build_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("frame");
        // In every row the check bytes, read as one big-endian number, plus the sum of the bytes
        // before them make 0x10000. For example, A5+15+0A+01+00 = 0xC5, and 0xFF3B + 0xC5 =
        // 0x10000.
        QTest::newRow("device info port 0") << 0x15 << 0x0A << hex("00") << hex("A5 15 0A 00 00 00 01 00 FF 3B");
        QTest::newRow("device info port 3") << 0x15 << 0x0A << hex("03") << hex("A5 15 0A 00 00 00 01 03 FF 38");
        QTest::newRow("get port 1") << 0x15 << 0x04 << hex("01") << hex("A5 15 04 00 00 00 01 01 FF 40");
        QTest::newRow("set port reply") << 0x15 << 0x03 << hex("00 00") << hex("A5 15 03 00 00 00 02 00 00 FF 41");
        QTest::newRow("weigh read channel 0") << 0x14 << 0x00 << hex("00") << hex("A5 14 00 00 00 00 01 00 FF 46");
        // With no payload the length field is all zero, and the check is 0x10000 - (A5+14) =
        // 0xFF47.
        QTest::newRow("empty payload") << 0x14 << 0x00 << QByteArray() << hex("A5 14 00 00 00 00 00 FF 47");
        // Only the low byte of 0x10A reaches the frame, so the result equals the "device info port
        // 0" row.
        QTest::newRow("command modulo 256") << 0x15 << 0x10A << hex("00") << hex("A5 15 0A 00 00 00 01 00 FF 3B");
    }
    void build()
    {
        QFETCH(int, type);
        QFETCH(int, command);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, frame);
        const QByteArray built = PlugFrame::build(quint8(type), command, payload);
        // Compared as spaced hex so that a failing row prints readable bytes; checkSum must then
        // accept every frame build produced.
        QCOMPARE(built.toHex(' '), frame.toHex(' '));
        QVERIFY(PlugFrame::checkSum(built));
    }

    // The one recogniser of the coupler's binary frames, for plug frames and I/O replies alike,
    // with and without the size the frame is known to have.
    void recogniser_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("knownSize");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("checked");
        // The Match kinds are held as int so the rows can carry them as plain data columns.
        const int none = SerialFrame::Match::None;
        const int part = SerialFrame::Match::Part;
        const int whole = SerialFrame::Match::Whole;
        const QByteArray weigh = PlugFrame::build(0x14, 0x00, hex("00 00 00 03 E8 00 00 00 00 00 00 03 E8"));
        // The size counts the frame without its end byte, hence weigh.size() and not weigh.size()
        // + 1.
        QTest::newRow("weighing frame") << weigh + char(0x5A) << 0 << whole << weigh.size() << true;
        QTest::newRow("weighing frame by its length")
            << weigh + char(0x5A) << weigh.size() << whole << weigh.size() << true;
        QTest::newRow("frame without its end byte yet") << weigh << 0 << part << 0 << false;
        QTest::newRow("frame of known size without its end byte yet") << weigh << weigh.size() << part << 0 << false;
        // A payload that holds 0x5A: no shorter run passes the check, and the length agrees.
        const QByteArray inside = PlugFrame::build(0x14, 0x00, hex("00 5A 5A 00"));
        QTest::newRow("end byte inside a frame") << inside + char(0x5A) << 0 << whole << inside.size() << true;
        QTest::newRow("end byte inside a frame, by its length")
            << inside + char(0x5A) << inside.size() << whole << inside.size() << true;
        // A 3-byte image makes a 9-byte reply, which is size 8 without the end byte.
        QTest::newRow("I/O reply") << ioReply(hex("01 02 03")) << 0 << whole << 8 << true;
        QTest::newRow("I/O reply of an image that starts like a frame")
            << ioReply(hex("A5 14 00 00 00 03 F0 00")) + "x" << 0 << whole << 13 << true;
        // An empty image still makes 6 bytes: head, length, check and end, so size 5.
        QTest::newRow("empty image") << ioReply(QByteArray()) << 0 << whole << 5 << true;
        QByteArray bad = ioReply(hex("01 02 03"));
        // Index 3 is the first image byte, so the stored check no longer matches.
        bad[3] = 9;
        QTest::newRow("check fails") << bad << 0 << part << 0 << false;
        // Of a given size a frame is whole at its end byte, its check told apart.
        QTest::newRow("check fails, size known") << bad << 8 << whole << 8 << false;
        // A size of 7 points at the check's low byte rather than an end byte, so nothing matches.
        QTest::newRow("size known, no end byte there") << ioReply(hex("01 02 03")) << 7 << none << 0 << false;
        QTest::newRow("text") << QByteArray("moduletype:X#end") << 0 << none << 0 << false;
        QTest::newRow("head alone") << hex("A5") << 0 << part << 0 << false;
    }
    void recogniser()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, knownSize);
        QFETCH(int, kind);
        QFETCH(int, size);
        QFETCH(bool, checked);
        // Each row runs twice, the second time behind two lead bytes with the offset set to 2, so
        // the result must not depend on where the frame starts.
        for (const QByteArray &before : { QByteArray(), QByteArray("xy") }) {
            const SerialFrame::Match m = SerialFrame::at(before + bytes, before.size(), knownSize);
            QCOMPARE(int(m.kind), kind);
            QCOMPARE(m.size, size);
            QCOMPARE(m.checked, checked);
        }
    }

    void checkSumRejectsShortCandidates()
    {
        QVERIFY(!PlugFrame::checkSum(QByteArray()));
        QVERIFY(!PlugFrame::checkSum(hex("00")));
        QVERIFY(!PlugFrame::checkSum(hex("00 00")));
        // Three zero bytes are the shortest candidate that passes: a sum of 0 and a check of 0000.
        QVERIFY(PlugFrame::checkSum(hex("00 00 00")));
        // The check sum is one 16-bit number, not two bytes added separately.
        QVERIFY(!PlugFrame::checkSum(hex("A5 15 0A 00 00 00 01 00 3B FF")));
    }

    void take_data()
    {
        const QByteArray reply = hex("A5 15 03 00 00 00 02 00 00 FF 41");
        const QByteArray other = PlugFrame::build(0x15, 0x0A, hex("01 02 03"));
        // 0x5A inside the payload; no shorter prefix passes the check sum.
        const QByteArray inner = PlugFrame::build(0x14, 0x00, hex("00 5A 5A 01"));
        QByteArray corrupt = other;
        // Bumping the last check byte makes this frame fail, so the recogniser must move on to the
        // good reply after it.
        corrupt[corrupt.size() - 1] = char(corrupt.at(corrupt.size() - 1) + 1);

        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::addColumn<QByteArray>("left");
        QTest::newRow("one reply") << reply + hex("5A") << QList<QByteArray> { reply } << QByteArray();
        QTest::newRow("two back to back")
            << reply + hex("5A") + other + hex("5A") << QList<QByteArray> { reply, other } << QByteArray();
        QTest::newRow("leftovers before")
            << hex("00 11") + reply + hex("5A") << QList<QByteArray> { reply } << QByteArray();
        // With no end byte yet nothing is taken, and the reply stays whole for the next read.
        QTest::newRow("separator missing") << reply << QList<QByteArray>() << reply;
        QTest::newRow("separator inside payload") << inner + hex("5A") << QList<QByteArray> { inner } << QByteArray();
        QTest::newRow("corrupt then good")
            << corrupt + hex("5A") + reply + hex("5A") << QList<QByteArray> { reply } << QByteArray();
        QTest::newRow("lone head") << hex("A5") << QList<QByteArray>() << hex("A5");
        // There is no head anywhere, so every byte is dropped, unlike the lone head kept in the
        // next-to-last row.
        QTest::newRow("noise only is dropped") << hex("00 11 5A 22") << QList<QByteArray>() << QByteArray();
        // The first four bytes of the next frame stay buffered for a later read.
        QTest::newRow("part of the next frame stays")
            << reply + hex("5A") + other.left(4) << QList<QByteArray> { reply } << other.left(4);
    }
    void take()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(QList<QByteArray>, frames);
        QFETCH(QByteArray, left);
        QCOMPARE(PlugFrame::takeAll(buffer), frames);
        QCOMPARE(buffer.toHex(' '), left.toHex(' '));
    }

    void takeLeavesBufferWithoutFrame()
    {
        QByteArray buffer = hex("00 11 A5 15");
        // take hands back nothing here and leaves even the leading 00 11 in place.
        QVERIFY(PlugFrame::take(buffer).isEmpty());
        QCOMPARE(buffer, hex("00 11 A5 15"));
    }

    void arrivesInPieces()
    {
        // A payload of forty 0x5A bytes offers many false end bytes. Fed one byte at a time,
        // takeAll must still hand back exactly one frame and leave the buffer empty.
        const QByteArray reply = PlugFrame::build(0x15, 0x0A, QByteArray(40, '\x5A'));
        const QByteArray wire = reply + hex("5A");
        QByteArray buffer;
        QList<QByteArray> got;
        for (char c : wire) {
            buffer.append(c);
            got += PlugFrame::takeAll(buffer);
        }
        QCOMPARE(got, QList<QByteArray> { reply });
        QVERIFY(buffer.isEmpty());
    }

    void cutTriesOnlyTheFirstHead()
    {
        const QByteArray reply = hex("A5 15 03 00 00 00 02 00 00 FF 41");
        QCOMPARE(PlugFrame::cut(hex("00") + reply + hex("5A")), reply);
        // The head at offset 0 is followed by 00 5A, which fails the check. cut gives up there
        // instead of trying the reply's own head further on.
        QVERIFY(PlugFrame::cut(hex("A5 00 5A") + reply + hex("5A")).isEmpty());
    }

    // Heads that never find a separator must not make every read search the whole buffer once
    // per head; a reply behind them still comes through, with the noise.
    void headNoiseStaysCheap()
    {
        const QByteArray reply = hex("A5 15 03 00 00 00 02 00 00 FF 41");
        const QByteArray piece(64, char(0xA5));
        QByteArray buffer;
        QElapsedTimer clock;
        clock.start();
        // maxBuffer / 64 pieces fill the buffer up to maxBuffer rounded down to a multiple of 64,
        // calling takeAll after each piece.
        for (int i = 0; i < PlugFrame::maxBuffer / piece.size(); ++i) {
            buffer += piece;
            QVERIFY(PlugFrame::takeAll(buffer).isEmpty());
        }
        buffer += reply + hex("5A");
        QCOMPARE(PlugFrame::takeAll(buffer), QList<QByteArray> { reply });
        QVERIFY(buffer.isEmpty());
        // A wall-clock bound of 10 s on the whole loop; the elapsed time is printed if it is
        // exceeded.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    }

    void noiseIsBounded()
    {
        // Ten bytes past maxBuffer, all heads: takeAll must find no frame and empty the buffer
        // rather than keep it.
        QByteArray buffer(PlugFrame::maxBuffer + 10, char(0xA5));
        QVERIFY(PlugFrame::takeAll(buffer).isEmpty());
        QVERIFY(buffer.isEmpty());
    }
};

RIVUDO_TEST_MAIN(TestPlugFrame)
#include "tst_plugframe.moc"
