/*
 * Tests the I/O monitor codec: how raw values print for each data type, the type table, how output
 * points pack into a poll frame, how a module reply decodes against a slot layout, and how replies
 * are cut out of a received byte stream. PointList lays out points the way the I/O page does, with
 * a separate running byte offset for each direction, and moduleReply builds reply frames whose
 * image length may differ from the layout's. The cutter tests feed bytes both all at once and one
 * at a time, and the buffer passed to cutIoReplies keeps only what still waits for more bytes.
 */
#include "iomonitorcodec.h"
#include "iopoint.h"
#include "testsupport.h"

// Points built the way the I/O page keeps them: one per (direction, type, swap) entry.
struct PointSpec
{
    // Indexes PointList's two offset counters, so it must be 0 or 1; in the poll tests only points
    // with 1 end up in the frame.
    int direction;
    int dataType;
    bool swap;
    // Value packed into the poll for an output point.
    qint32 writeValue;
};
// Registers PointSpec with the meta-type system so QList<PointSpec> can be a QTest data column and
// be read back with QFETCH.
Q_DECLARE_METATYPE(PointSpec)

class PointList
{
public:
    explicit PointList(const QList<PointSpec> &specs)
    {
        // Inputs and outputs each count their own offsets, so in "inputs not sent" both points get
        // number 0.
        int next[2] = { 0, 0 };
        for (const PointSpec &s : specs) {
            auto *p = new IoPoint;
            p->direction = s.direction;
            p->dataType = s.dataType;
            p->size = ioDataTypeSize(s.dataType);
            p->swap = s.swap;
            p->writeValue = s.writeValue;
            // A point's number is the byte offset reached so far in its direction: a DINT then a
            // SINT output get 0 and 4.
            p->number = next[s.direction];
            next[s.direction] += p->size;
            // Runs only after number, size and the other fields are set on the point.
            p->updateAddress();
            points.append(p);
        }
    }
    // The list owns the points it allocated and deletes them with itself.
    ~PointList() { qDeleteAll(points); }
    QList<IoPoint *> points;
};

// A reply carrying image as the module builds it: A5, the image's length, the image, on the serial
// link its check, 5A.
QByteArray moduleReply(const QByteArray &image, bool serial)
{
    QByteArray reply;
    // The length goes high byte first, so a three-byte image gives 00 03 after the A5.
    reply.append(char(0xA5)).append(char(image.size() >> 8)).append(char(image.size() & 0xFF)).append(image);
    if (serial) {
        // The check covers head, length and image but not the end byte, and is appended high byte
        // first.
        const quint16 ck = ioCheckSum(reply);
        reply.append(char(ck >> 8)).append(char(ck & 0xFF));
    }
    return reply.append(char(0x5A));
}

class TestIoMonitorCodec : public QObject
{
    Q_OBJECT
private slots:
    void valueText_data()
    {
        QTest::addColumn<quint32>("value");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("text");
        // 200 read as SINT is 200 - 256 = -56 in decimal, while the hex and binary rows show the
        // raw byte c8.
        QTest::newRow("SINT 200 dec") << 200u << int(IoSINT) << 0 << "-56";
        QTest::newRow("SINT 200 hex") << 200u << int(IoSINT) << 1 << "c8";
        QTest::newRow("SINT 200 bin") << 200u << int(IoSINT) << 2 << "2#11001000";
        QTest::newRow("USINT 255") << 255u << int(IoUSINT) << 0 << "255";
        // Only the type's width is read: 0xFFFF as INT is -1, but as UINT it is 65535.
        QTest::newRow("INT -1") << 0xFFFFu << int(IoINT) << 0 << "-1";
        QTest::newRow("UINT 65535") << 0xFFFFu << int(IoUINT) << 0 << "65535";
        QTest::newRow("UDINT max") << 0xFFFFFFFFu << int(IoUDINT) << 0 << "4294967295";
        QTest::newRow("DINT -1 dec") << 0xFFFFFFFFu << int(IoDINT) << 0 << "-1";
        // DINT hex keeps the sign: 0xFFFFFFFF is -1 and 0xFFFFFF00 is -256, which is -0x100 and
        // prints as "-100".
        QTest::newRow("DINT -1 hex") << 0xFFFFFFFFu << int(IoDINT) << 1 << "-1";
        QTest::newRow("DINT -256 hex") << 0xFFFFFF00u << int(IoDINT) << 1 << "-100";
        QTest::newRow("UDINT hex") << 0xDEADBEEFu << int(IoUDINT) << 1 << "deadbeef";
        // Zero in binary is written as "2#0", with no padding to the type's width.
        QTest::newRow("zero bin") << 0u << int(IoUINT) << 2 << "2#0";
    }
    void valueText()
    {
        QFETCH(quint32, value);
        QFETCH(int, type);
        QFETCH(int, format);
        QFETCH(QString, text);
        QCOMPARE(ioValueText(value, type, format), text);
    }

    void typeTable()
    {
        // The four lists are indexed by type number in the order USINT, UINT, UDINT, SINT, INT,
        // DINT, so IoDataTypeCount must not exceed their six entries.
        const QStringList names = { "USINT", "UINT", "UDINT", "SINT", "INT", "DINT" };
        const QList<int> sizes = { 1, 2, 4, 1, 2, 4 };
        // The expected signed minima are -127 and -32767 for SINT and INT but INT_MIN for DINT,
        // and UDINT's maximum is capped at INT_MAX because these functions return int.
        const QList<int> mins = { 0, 0, 0, -127, -32767, INT_MIN };
        const QList<int> maxs = { 255, 65535, INT_MAX, 127, 32767, INT_MAX };
        for (int t = 0; t < IoDataTypeCount; ++t) {
            QCOMPARE(ioDataTypeName(t), names[t]);
            QCOMPARE(ioDataTypeSize(t), sizes[t]);
            QCOMPARE(ioModifyMinimum(t), mins[t]);
            QCOMPARE(ioModifyMaximum(t), maxs[t]);
        }
    }

    void pollFrames_data()
    {
        QTest::addColumn<QList<PointSpec>>("specs");
        QTest::addColumn<int>("outputLength");
        QTest::addColumn<QByteArray>("poll");
        // Without swap a UINT goes low byte first, so 0x1234 becomes 34 12; with swap it becomes
        // 12 34.
        QTest::newRow("UINT") << QList<PointSpec> { { 1, IoUINT, false, 0x1234 } } << 2
                              << QByteArray::fromHex("a500023412"
                                                     "5a");
        QTest::newRow("UINT swapped") << QList<PointSpec> { { 1, IoUINT, true, 0x1234 } } << 2
                                      << QByteArray::fromHex("a500021234"
                                                             "5a");
        // Only the output's 09 is sent, and the frame's length field is 1.
        QTest::newRow("inputs not sent") << QList<PointSpec> { { 0, IoUSINT, false, 7 }, { 1, IoUSINT, false, 9 } } << 1
                                         << QByteArray::fromHex("a50001095a");
        // DINT -2 packs as fe ff ff ff and the SINT -1 right after it as ff, five bytes in all.
        QTest::newRow("DINT and SINT low bits") << QList<PointSpec> { { 1, IoDINT, false, -2 },
            { 1, IoSINT, false, -1 } } << 5 << QByteArray::fromHex("a50005feffffffff5a");
        QTest::newRow("UDINT swapped") << QList<PointSpec> { { 1, IoUDINT, true, 0x01020304 } } << 4
                                       << QByteArray::fromHex("a50004010203045a");
        // outputLength sets the frame's length: a shorter run of points is padded with zero bytes
        // up to it.
        QTest::newRow("short run padded") << QList<PointSpec> { { 1, IoUSINT, false, 0x11 } } << 3
                                          << QByteArray::fromHex("a50003110000"
                                                                 "5a");
        // A longer run is cut to it: 0x44332211 packs as 11 22 33 44 and only 11 22 stay.
        QTest::newRow("long run cut") << QList<PointSpec> { { 1, IoUDINT, false, 0x44332211 } } << 2
                                      << QByteArray::fromHex("a5000211225a");
    }
    void pollFrames()
    {
        QFETCH(QList<PointSpec>, specs);
        QFETCH(int, outputLength);
        QFETCH(QByteArray, poll);
        PointList list(specs);
        // packIoOutputs gives the image bytes and buildIoPoll wraps them in A5, length and 5A.
        QCOMPARE(buildIoPoll(packIoOutputs(list.points, outputLength)), poll);
    }

    void plainPoll()
    {
        // An empty image still makes a full frame with length 0.
        QCOMPARE(buildIoPoll(QByteArray()), QByteArray::fromHex("a500005a"));
        // Serial framing adds one byte before the poll and two bytes after it, as the expected
        // bytes show.
        QCOMPARE(frameSerialIoPoll(buildIoPoll(QByteArray())), QByteArray::fromHex("44a500005afebd"));
    }

    void decode_data()
    {
        QTest::addColumn<bool>("swap");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("serial");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QList<quint32>>("values");
        // The image 11 22 33 is read against slots of one and two bytes.
        const QByteArray reply = QByteArray::fromHex("a5000311223"
                                                     "35a");
        // The two-byte slot is read low byte first, 22 33 giving 0x3322; with swap it gives
        // 0x2233.
        QTest::newRow("plain") << false << reply << false << true << true << QList<quint32> { 0x11, 0x3322 };
        QTest::newRow("swapped") << true << reply << false << true << true << QList<quint32> { 0x11, 0x2233 };
        // The length field, not the end byte, bounds the image, so the 5a bytes inside it decode
        // as values.
        QTest::newRow("5A in the data") << false << QByteArray::fromHex("a500035a5a335a") << false << true << true
                                        << QList<quint32> { 0x5a, 0x335a };
        // Length 1 covers only the first slot, so the second is left out: the reply is valid but
        // not complete.
        QTest::newRow("short: cut point left out")
            << false << QByteArray::fromHex("a50003115a") << false << true << false << QList<quint32> { 0x11 };
        QTest::newRow("no head") << false
                                 << QByteArray::fromHex("b5000311223"
                                                        "35a")
                                 << false << false << false << QList<quint32> {};
        QTest::newRow("too short") << false << QByteArray::fromHex("a55a") << false << false << false
                                   << QList<quint32> {};
        // The serial form keeps the same head, length and image, then adds the check over those
        // six bytes and the end byte.
        QByteArray serial = reply.left(6);
        const quint16 ck = ioCheckSum(serial);
        serial.append(char(ck >> 8)).append(char(ck & 0xff)).append(char(0x5a));
        QTest::newRow("serial, check stripped")
            << false << serial << true << true << true << QList<quint32> { 0x11, 0x3322 };
        QByteArray bad = serial;
        // Index 7 is the check's low byte, so flipping one bit there makes the reply invalid, with
        // no values at all.
        bad[7] = char(bad[7] ^ 1);
        QTest::newRow("serial, bad check") << false << bad << true << false << false << QList<quint32> {};
    }
    void decode()
    {
        QFETCH(bool, swap);
        QFETCH(QByteArray, reply);
        QFETCH(bool, serial);
        QFETCH(bool, valid);
        QFETCH(bool, complete);
        QFETCH(QList<quint32>, values);
        // The slot sizes 1 and 2 match the widths of the expected values, and only the second
        // slot's swap varies by row.
        const QVector<IoSlot> layout = { { 1, false }, { 2, swap } };
        const IoReplyValues got = decodeIoReply(reply, layout, serial);
        QCOMPARE(got.valid, valid);
        QCOMPARE(got.complete, complete);
        QCOMPARE(got.values.toList(), values);
    }

    // What a valid reply carries, against a layout of three bytes: a reply of another size is
    // told, whatever of it the layout could read.
    void imageSize_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<bool>("serial");
        QTest::addColumn<bool>("matches");
        for (const bool serial : { false, true }) {
            const char *link = serial ? "serial" : "udp";
            QTest::addRow("%s, listed size", link) << QByteArray::fromHex("112233") << serial << true;
            QTest::addRow("%s, shorter", link) << QByteArray::fromHex("11") << serial << false;
            QTest::addRow("%s, longer", link) << QByteArray::fromHex("1122334455") << serial << false;
            QTest::addRow("%s, one byte longer", link) << QByteArray::fromHex("11223344") << serial << false;
            QTest::addRow("%s, empty", link) << QByteArray() << serial << false;
        }
    }
    void imageSize()
    {
        QFETCH(QByteArray, image);
        QFETCH(bool, serial);
        QFETCH(bool, matches);
        // The layout totals three bytes, while imageBytes reports the reply's own length field and
        // matches is true only when the two agree; every row stays valid, even the empty image.
        const IoReplyValues got = decodeIoReply(moduleReply(image, serial), { { 1, false }, { 2, false } }, serial);
        QVERIFY(got.valid);
        QCOMPARE(got.imageBytes, image.size());
        QCOMPARE(got.matches, matches);
    }

    void cutter_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("serial");
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<QByteArray>("rest");
        const QByteArray r1 = QByteArray::fromHex("a50003112233"
                                                  "5a");
        // r2 has a 5a inside its image, so its end is found through the length field.
        const QByteArray r2 = QByteArray::fromHex("a500035a445a"
                                                  "5a");
        QTest::newRow("one") << r1 << false << QList<QByteArray> { r1 } << QByteArray();
        QTest::newRow("two back to back") << r1 + r2 << false << QList<QByteArray> { r1, r2 } << QByteArray();
        // A frame still missing its end stays in the buffer, whole, for the next call.
        QTest::newRow("part waits") << r1.left(5) << false << QList<QByteArray> {} << r1.left(5);
        QTest::newRow("noise before") << QByteArray::fromHex("00ff") + r1 << false << QList<QByteArray> { r1 }
                                      << QByteArray();
        // Bytes with no head before them are dropped, and the buffer ends up empty.
        QTest::newRow("only noise") << QByteArray::fromHex("0011225a") << false << QList<QByteArray> {} << QByteArray();
        const QByteArray shortReply = QByteArray::fromHex("a50003115a");
        QTest::newRow("short then whole")
            << shortReply + r1 << false << QList<QByteArray> { shortReply, r1 } << QByteArray();
        // s1 is r1 in serial form: the same first six bytes, then the check and the end byte.
        QByteArray s1 = r1.left(6);
        const quint16 ck = ioCheckSum(s1);
        s1.append(char(ck >> 8)).append(char(ck & 0xff)).append(char(0x5a));
        QTest::newRow("serial") << s1 + s1 << true << QList<QByteArray> { s1, s1 } << QByteArray();
        // A coupler whose sub-modules are not those listed answers with a longer image: its reply
        // is taken whole, to its own end, and the next one after it.
        const QByteArray longer = QByteArray::fromHex("112233445566");
        QTest::newRow("udp, longer image")
            << moduleReply(longer, false) << false << QList<QByteArray> { moduleReply(longer, false) } << QByteArray();
        QTest::newRow("udp, longer image then the listed one")
            << moduleReply(longer, false) + r1 << false << QList<QByteArray> { moduleReply(longer, false), r1 }
            << QByteArray();
        QTest::newRow("serial, longer image")
            << moduleReply(longer, true) << true << QList<QByteArray> { moduleReply(longer, true) } << QByteArray();
        QTest::newRow("serial, longer image then the listed one")
            << moduleReply(longer, true) + s1 << true << QList<QByteArray> { moduleReply(longer, true), s1 }
            << QByteArray();
        // The whole serial reply is 12 bytes (3 + 6 + 2 + 1), so its first 10 bytes wait in the
        // buffer.
        QTest::newRow("serial, part of a longer image waits")
            << moduleReply(longer, true).left(10) << true << QList<QByteArray> {} << moduleReply(longer, true).left(10);
        // A longer image with 0x5A where the listed one ends: the reply is the longer one, whole.
        const QByteArray udpLonger = moduleReply(QByteArray::fromHex("1122335a5566"), false);
        QTest::newRow("udp, longer image with an end byte where the listed one ends")
            << udpLonger << false << QList<QByteArray> { udpLonger } << QByteArray();
        // The stray 00 between the two replies is dropped.
        QTest::newRow("udp, listed reply, a stray byte, the next reply")
            << r1 + QByteArray::fromHex("00") + r1 << false << QList<QByteArray> { r1, r1 } << QByteArray();
        // This image puts a 5a at index 8, where a nine-byte listed serial reply would end.
        const QByteArray serialLonger = moduleReply(QByteArray::fromHex("11223344555a77"), true);
        QTest::newRow("serial, longer image with an end byte where the listed one ends")
            << serialLonger << true << QList<QByteArray> { serialLonger } << QByteArray();
        // A stray head holds back no whole reply behind it.
        QTest::newRow("udp, stray head before a reply")
            << QByteArray::fromHex("a502") + r1 << false << QList<QByteArray> { r1 } << QByteArray();
        QTest::newRow("serial, stray head before a reply")
            << QByteArray::fromHex("a502") + s1 << true << QList<QByteArray> { s1 } << QByteArray();
        QByteArray broken = moduleReply(longer, true);
        // size - 2 is the check's low byte, just before the end byte.
        broken[broken.size() - 2] = char(broken.at(broken.size() - 2) ^ 1);
        QTest::newRow("serial, longer image with a broken check before a reply")
            << broken + s1 << true << QList<QByteArray> { s1 } << QByteArray();
        // This frame differs from the valid short serial reply a5000111ff495a only in the check's
        // low byte.
        QTest::newRow("serial, shorter image with a broken check before a reply")
            << QByteArray::fromHex("a5000111ff485a") + s1 << true << QList<QByteArray> { s1 } << QByteArray();
    }
    void cutter()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, serial);
        QFETCH(QList<QByteArray>, replies);
        QFETCH(QByteArray, rest);
        QByteArray buffer = input;
        // 3 is the layout's image length in bytes, which the cutter is told.
        QCOMPARE(cutIoReplies(buffer, 3, serial), replies);
        QCOMPARE(buffer, rest);
    }

    // A reply is taken the moment its end byte arrives, however the bytes come in: a shorter
    // reply must not wait for the next one. On the serial link the check keeps a 0x5A among the
    // data from ending a whole reply early; on UDP a datagram ending in one is a reply of its own.
    void cutterByteByByte_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("serial");
        QTest::addColumn<QList<QByteArray>>("replies");
        const QByteArray whole = QByteArray::fromHex("a50003112233"
                                                     "5a");
        const QByteArray shortReply = QByteArray::fromHex("a5000244555a");
        const QByteArray shortSerial = QByteArray::fromHex("a5000111ff495a");
        // Every image byte here is 5a, so only the check keeps the reply from ending at the first
        // of them.
        QByteArray serialWhole = QByteArray::fromHex("a500035a5a5a");
        const quint16 ck = ioCheckSum(serialWhole);
        serialWhole.append(char(ck >> 8)).append(char(ck & 0xff)).append(char(0x5a));
        QTest::newRow("whole then short") << whole + shortReply << false << QList<QByteArray> { whole, shortReply };
        QTest::newRow("short then whole") << shortReply + whole << false << QList<QByteArray> { shortReply, whole };
        QTest::newRow("two short") << shortReply + shortReply << false << QList<QByteArray> { shortReply, shortReply };
        // Fed byte by byte on UDP, the first 5a after the head ends a reply, and the 5a bytes
        // after it have no head, so they are dropped.
        QTest::newRow("5A in the data, udp")
            << QByteArray::fromHex("a500035a5a5a5a") << false << QList<QByteArray> { QByteArray::fromHex("a500035a") };
        QTest::newRow("serial short") << shortSerial << true << QList<QByteArray> { shortSerial };
        QTest::newRow("serial short then whole")
            << shortSerial + serialWhole << true << QList<QByteArray> { shortSerial, serialWhole };
        QTest::newRow("serial 5A in the data") << serialWhole << true << QList<QByteArray> { serialWhole };
        const QByteArray longer = QByteArray::fromHex("1122334455667788");
        QTest::newRow("udp longer") << moduleReply(longer, false) << false
                                    << QList<QByteArray> { moduleReply(longer, false) };
        QTest::newRow("udp longer then whole")
            << moduleReply(longer, false) + whole << false << QList<QByteArray> { moduleReply(longer, false), whole };
        QTest::newRow("serial longer") << moduleReply(longer, true) << true
                                       << QList<QByteArray> { moduleReply(longer, true) };
        QTest::newRow("serial longer then whole") << moduleReply(longer, true) + serialWhole << true
                                                  << QList<QByteArray> { moduleReply(longer, true), serialWhole };
    }
    void cutterByteByByte()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, serial);
        QFETCH(QList<QByteArray>, replies);
        QByteArray buffer;
        QList<QByteArray> got;
        // Each byte is appended and the cutter runs again, as with a stream arriving one byte at a
        // time.
        for (char c : input) {
            buffer.append(c);
            const QList<QByteArray> now = cutIoReplies(buffer, 3, serial);
            got += now;
            // Each reply leaves with its own last byte: nothing of it waits for more.
            if (!now.isEmpty())
                QVERIFY(buffer.isEmpty());
        }
        QCOMPARE(got, replies);
    }

    // Read whole, a shorter reply is taken at once and nothing waits in the buffer.
    void shortRepliesAtOnce_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("serial");
        QTest::addColumn<int>("image");
        QTest::newRow("udp, 2 of 3 bytes") << QByteArray::fromHex("a5000244555a") << false << 3;
        // The same two-byte reply is taken at once whether the layout expects 3 or 5 bytes.
        QTest::newRow("udp, 2 of 5 bytes") << QByteArray::fromHex("a5000244555a") << false << 5;
        // A zero-length image is taken as a reply too.
        QTest::newRow("udp, none of 3 bytes") << QByteArray::fromHex("a500005a") << false << 3;
        QTest::newRow("serial, 1 of 3 bytes") << QByteArray::fromHex("a5000111ff495a") << true << 3;
        QTest::newRow("serial, 1 of 5 bytes") << QByteArray::fromHex("a5000111ff495a") << true << 5;
    }
    void shortRepliesAtOnce()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, serial);
        QFETCH(int, image);
        QByteArray buffer = input;
        QCOMPARE(cutIoReplies(buffer, image, serial), QList<QByteArray> { input });
        QCOMPARE(buffer, QByteArray());
        // The points it holds wholly get their values.
        const IoReplyValues v = decodeIoReply(input, { { 1, false }, { 2, false } }, serial);
        QVERIFY(v.valid);
        QVERIFY(!v.complete);
    }
};

// TestIoMonitorCodec is declared in this .cpp with Q_OBJECT, so the moc output included after this
// line supplies its meta-object, which QtTest needs to find the private slots.
RIVUDO_TEST_MAIN(TestIoMonitorCodec)
#include "tst_iomonitorcodec.moc"
