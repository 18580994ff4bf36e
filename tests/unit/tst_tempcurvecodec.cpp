/*
 * Data-driven Qt tests for the temperature curve codec. They cover the request that lists wanted
 * curves, the command that switches the stream on or off, the splitting of a received byte buffer
 * into frames, and the parsing of one frame into samples. Each test slot reads the rows that its
 * `_data` slot adds through QFETCH and compares the codec's output with them. The cut test also
 * checks the bytes left in the buffer, which a caller keeps for the next read.
 */
#include "tempcurvecodec.h"
#include "testsupport.h"

namespace {
QByteArray hex(const char *text)
{
    // Spaces are removed first, so the hex rows below can be written with readable byte gaps.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}
using Curves = QList<quint16>;
using Samples = QList<QPair<int, double>>;
} // namespace

// QTest columns need a registered metatype, so without this the `QList<TempCurveChoice>` column
// would not compile.
Q_DECLARE_METATYPE(TempCurveChoice)

// The temperature curve request, the stream switch, the cutting of the received stream at its
// end bytes and the sample frames.
class TestTempCurveCodec : public QObject
{
    Q_OBJECT

private slots:
    void request_data()
    {
        QTest::addColumn<QList<TempCurveChoice>>("curves");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("no curve") << QList<TempCurveChoice>() << hex("A5 5A");
        // Each choice becomes four bytes, its three fields and then a zero byte, between the A5
        // head and the 5A end.
        QTest::newRow("curves 1 and 4: CH1 PV, CH2 SV")
            << QList<TempCurveChoice>({ { 0, 0, 1 }, { 3, 1, 2 } }) << hex("A5 00 00 01 00 03 01 02 00 5A");
        // The row name counts from one, so curve 16 is index 15 and CH9 is 8.
        QTest::newRow("curve 16: CH9 output") << QList<TempCurveChoice>({ { 15, 8, 3 } }) << hex("A5 0F 08 03 00 5A");
    }
    void request()
    {
        QFETCH(QList<TempCurveChoice>, curves);
        QFETCH(QByteArray, bytes);
        QCOMPARE(buildTempCurveRequest(curves), bytes);
    }

    void streamCommand()
    {
        // The first argument becomes the second byte, and true or false becomes 01 or 00.
        QCOMPARE(tempCurveStreamCommand(0, true), hex("54 00 01"));
        QCOMPARE(tempCurveStreamCommand(6, false), hex("54 06 00"));
    }

    void cut_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::addColumn<QByteArray>("left");
        QTest::newRow("nothing") << QByteArray() << QList<QByteArray>() << QByteArray();
        QTest::newRow("part frame waits") << hex("A5 02 00") << QList<QByteArray>() << hex("A5 02 00");
        QTest::newRow("one frame") << hex("A5 00 5A") << QList<QByteArray>({ hex("A5 00") }) << QByteArray();
        // Each 5A ends a frame and is dropped, and the A5 after the last 5A stays behind.
        QTest::newRow("two frames and a part")
            << hex("A5 00 5A A5 01 00 5A A5") << QList<QByteArray>({ hex("A5 00"), hex("A5 01 00") }) << hex("A5");
        QTest::newRow("end bytes alone make empty frames")
            << hex("5A 5A") << QList<QByteArray>({ QByteArray(), QByteArray() }) << QByteArray();
    }
    void cut()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QList<QByteArray>, frames);
        QFETCH(QByteArray, left);
        // The cut takes the buffer by reference and removes what it consumed, so the remainder is
        // compared afterwards.
        QByteArray buffer = stream;
        QCOMPARE(cutTempCurveFrames(buffer), frames);
        QCOMPARE(buffer, left);
    }

    void reply_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<Curves>("curves");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<Samples>("samples");
        // The frame is the head, a count of 2, and then a curve byte and a four-byte little-endian
        // value per sample. FA 00 00 00 is 250, which gives 25.0, and 2C 01 00 00 is 300, which
        // gives 30.0, so the length must be 2 + 5 × 2 = 12.
        QTest::newRow("two samples") << hex("A5 02 00 FA 00 00 00 03 2C 01 00 00") << Curves({ 0, 3 }) << true
                                     << Samples({ { 0, 25.0 }, { 3, 30.0 } });
        QTest::newRow("no curve, no sample") << hex("A5 00") << Curves() << true << Samples();
        // 01 FF FF FF is -255 as a signed value, which gives -25.5.
        QTest::newRow("negative value") << hex("A5 01 05 01 FF FF FF") << Curves({ 5 }) << true
                                        << Samples({ { 5, -25.5 } });
        // A frame longer than its count says holds bytes of another answer: none of it is read.
        QTest::newRow("bytes after the samples")
            << hex("A5 01 05 64 00 00 00 77 77") << Curves({ 5 }) << false << Samples();
        QTest::newRow("one byte after the samples")
            << hex("A5 02 00 FA 00 00 00 03 2C 01 00 00 00") << Curves({ 0, 3 }) << false << Samples();
        QTest::newRow("a byte after the count of none") << hex("A5 00 77") << Curves() << false << Samples();
        // An answer's first bytes, another answer whole behind them: read as one, its first sample
        // would take the second answer's head as its value.
        QTest::newRow("two answers interleaved")
            << hex("A5 02 00 FA A5 02 00 FA 00 00 00 03 2C 01 00 00") << Curves({ 0, 3 }) << false << Samples();
        QTest::newRow("sample of another curve skipped, next matched by position")
            << hex("A5 02 07 0A 00 00 00 03 14 00 00 00") << Curves({ 0, 3 }) << true << Samples({ { 3, 2.0 } });
        // One sample against two requested curves is rejected whole.
        QTest::newRow("count differs") << hex("A5 01 00 FA 00 00 00") << Curves({ 0, 3 }) << false << Samples();
        // FF is read as a signed count of -1.
        QTest::newRow("negative count") << hex("A5 FF") << Curves() << false << Samples();
        QTest::newRow("too short for its count")
            << hex("A5 02 00 FA 00 00 00 03 2C 01") << Curves({ 0, 3 }) << false << Samples();
        QTest::newRow("wrong head") << hex("A4 01 00 FA 00 00 00") << Curves({ 0 }) << false << Samples();
        // Pieces a 0x5A inside a value leaves: shorter than the head, nothing may be read past them.
        QTest::newRow("head byte alone") << hex("A5") << Curves() << false << Samples();
        QTest::newRow("empty") << QByteArray() << Curves() << false << Samples();
    }
    void reply()
    {
        QFETCH(QByteArray, frame);
        QFETCH(Curves, curves);
        QFETCH(bool, taken);
        QFETCH(Samples, samples);
        const TempCurveReply r = parseTempCurveReply(frame, curves);
        QCOMPARE(r.taken, taken);
        Samples got;
        // The samples are turned into plain pairs so QCOMPARE can compare them with the row's
        // list.
        for (const TempCurveSample &s : r.samples)
            got.append({ s.curve, s.value });
        QCOMPARE(got, samples);
    }
};

RIVUDO_TEST_MAIN(TestTempCurveCodec)
#include "tst_tempcurvecodec.moc"
