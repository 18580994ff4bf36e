/*
 * Checks the ioutlink block codec and the device-list catalogue reader. encodeIoutlinkBlock turns
 * stations, each a module record plus its sub-module records, into 33-byte records and reports the
 * indices of the stations it left out. decodeIoutlinkRecords reads such bytes back, and
 * ioutlinkOwners maps each record to the index of its module record. The catalogue tests write
 * description files into a TempAppDir and read a device list into an IoutlinkCatalogue with
 * IoutlinkCatalogueReader::readDeviceslist. They then check the moduleslot entries it creates as
 * children of an owner QObject.
 */
#include "apppaths.h"
#include "ioutlinkblock.h"
#include "ioutlinkcatalogue.h"
#include "ioutlinktestdata.h"
#include "moduleslot.h"
#include "tempappdir.h"
#include "testsupport.h"

#include <QObject>

// QTest::addColumn and QFETCH only carry types known to the meta-type system, so the station
// vector needs this declaration.
Q_DECLARE_METATYPE(QVector<IoutlinkStation>)

namespace {

using IoutlinkTestData::record;

// Builds the 16-byte name field that opens every 33-byte record: the given bytes followed by zero
// padding. Callers pass at most 16 bytes, so the padding count never goes negative.
QByteArray nameField(const QByteArray &latin1)
{
    return latin1 + QByteArray(16 - latin1.size(), '\0');
}

// A description family with two module types and a device list of the coupler CPL-1.
void writeFamilies(TempAppDir &dir)
{
    // The family file is untidy on purpose. It has a name and pixmap with surrounding blanks, a
    // Text with runs of blanks, and one module with two Data elements. REM-B has a non-numeric
    // Maxinputsize and no Data at all, and each sub-module type gives a single size.
    dir.write("/ModuleParameter/G/ModuleParameter.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ModuleParameter><ModuleList>"
        "<Module ModuleName=\" REM-A \" Pixmap=\" x.png \" Text=\"  remote   A \" Maxslotnum=\"2\" Scantime=\"250\">"
        "<DataItems/><Data Inputsize=\"4\" Outputsize=\"6\"/><Data Inputsize=\"9\" Outputsize=\"9\"/></Module>"
        "<Module ModuleName=\"REM-B\" Pixmap=\"b.png\" Maxinputsize=\"abc\"/>"
        "<Module ModuleName=\"SUB-1\" Pixmap=\"s1.png\"><Data Inputsize=\"2\"/></Module>"
        "<Module ModuleName=\"SUB-2\" Pixmap=\"s2.png\"><Data Outputsize=\"1\"/></Module>"
        "</ModuleList></ModuleParameter>");
}

} // namespace

class TestIoutlinkCodec : public QObject
{
    Q_OBJECT

private slots:
    void writesBlocks_data()
    {
        QTest::addColumn<QVector<IoutlinkStation>>("stations");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QVector<int>>("refused");

        IoutlinkStation one;
        one.module = record("RVE-C100", "192.168.1.10", 1, 0, 2, 2, 0xFFFF, 1000);
        one.subs = { record("RV-DI16", "10.0.0.1", 1, 1, 2, 0, 101, 77), record("RV-AI4", "", 1, 2, 8, 0, 111, 0) };
        QTest::newRow("module with two sub-modules")
            << QVector<IoutlinkStation> { one }
            << nameField("RVE-C100") + QByteArray::fromHex("0a01a8c0 01 00 02 02 02 ffff0000 e8030000")
                + nameField("RV-DI16") + QByteArray::fromHex("00000000 01 01 02 00 00 65000000 00000000")
                + nameField("RV-AI4") + QByteArray::fromHex("00000000 01 02 08 00 00 6f000000 00000000")
            << QVector<int>();

        IoutlinkStation a, b;
        a.module = record("A", "1.2.3.4", 1, 0, 1, 1, 7, 10);
        // B's count byte is 1 for its one sub-module and 999999 is written as 3f 42 0f 00; A, with
        // no sub-modules, gets count 0.
        b.module = record("B", "5.6.7.8", 2, 0, 0, 0, 0xFFFF, 999999);
        b.subs = { record("S", "", 2, 1, 3, 4, 9, 0) };
        QTest::newRow("several modules") << QVector<IoutlinkStation> { a, b }
                                         << nameField("A")
                + QByteArray::fromHex("04030201 01 00 01 01 00 07000000 0a000000") + nameField("B")
                + QByteArray::fromHex("08070605 02 00 00 00 01 ffff0000 3f420f00") + nameField("S")
                + QByteArray::fromHex("00000000 02 01 03 04 00 09000000 00000000")
                                         << QVector<int>();

        IoutlinkStation fifteen, sixteen, twenty, wide;
        // A name keeps at most 15 bytes, so the field always ends in a zero: 16 and 20 characters
        // are both cut to ABCDEFGHIJKLMNO. Characters outside Latin-1 turn into '?', so é模块
        // becomes e9 followed by two question marks.
        fifteen.module = record("ABCDEFGHIJKLMNO", "0.0.0.0", 1, 0, 0, 0, 0, 0);
        sixteen.module = record("ABCDEFGHIJKLMNOP", "0.0.0.0", 2, 0, 0, 0, 0, 0);
        twenty.module = record("ABCDEFGHIJKLMNOPQRST", "0.0.0.0", 3, 0, 0, 0, 0, 0);
        wide.module = record(QString::fromUtf8("é模块"), "0.0.0.0", 4, 0, 0, 0, 0, 0);
        const QByteArray rest = QByteArray::fromHex("00000000 00 00 00 00 00 00000000 00000000");
        // Byte 4 after the name is the slot, the only field in which these records differ.
        auto withSlot = [&](int slot) {
            QByteArray r = rest;
            r[4] = char(slot);
            return r;
        };
        QTest::newRow("names at the length limit") << QVector<IoutlinkStation> { fifteen, sixteen, twenty, wide }
                                                   << nameField("ABCDEFGHIJKLMNO") + withSlot(1)
                + nameField("ABCDEFGHIJKLMNO") + withSlot(2) + nameField("ABCDEFGHIJKLMNO") + withSlot(3)
                + nameField("\xe9??") + withSlot(4) << QVector<int>();

        IoutlinkStation bits, badIp, fewParts, words;
        // Each address octet and each one-byte field keeps only its low 8 bits: 300 gives 2c, 257
        // gives 01, 0x102 gives 02, 0x1ff gives ff and 0x100 gives 00.
        bits.module = record("X", "256.257.1.300", 1, 0x102, 0x1ff, 0x100, 0x12345678, 0xffffffff);
        // An address with three or five dot-separated parts is written as zeros. An empty part
        // among four counts as 0, so 1..2.3 becomes 03 02 00 01.
        badIp.module = record("Y", "1.2.3", 2, 0, 0, 0, 0, 0);
        fewParts.module = record("Z", "1..2.3", 3, 0, 0, 0, 0, 0);
        words.module = record("W", "a.b.c.d.e", 4, 0, 0, 0, 0, 0);
        QTest::newRow("low bits and malformed addresses")
            << QVector<IoutlinkStation> { bits, badIp, fewParts, words }
            << nameField("X") + QByteArray::fromHex("2c010100 01 02 ff 00 00 78563412 ffffffff") + nameField("Y")
                + QByteArray::fromHex("00000000 02 00 00 00 00 00000000 00000000") + nameField("Z")
                + QByteArray::fromHex("03020001 03 00 00 00 00 00000000 00000000") + nameField("W")
                + QByteArray::fromHex("00000000 04 00 00 00 00 00000000 00000000")
            << QVector<int>();

        // Records are grouped by their slot byte, so a slot without a byte of its own never has its
        // low bits written: its station is left out whole and named.
        IoutlinkStation last, over, overSub, negative;
        last.module = record("L", "0.0.0.1", 255, 0, 0, 0, 0, 0);
        last.subs = { record("LS", "", 255, 1, 0, 0, 0, 0) };
        over.module = record("O", "0.0.0.2", 256, 0, 0, 0, 0, 0);
        over.subs = { record("OS", "", 256, 1, 0, 0, 0, 0) };
        overSub.module = record("P", "0.0.0.3", 3, 0, 0, 0, 0, 0);
        overSub.subs = { record("PS", "", 3, 1, 0, 0, 0, 0), record("PT", "", 0x103, 2, 0, 0, 0, 0) };
        negative.module = record("N", "0.0.0.4", -1, 0, 0, 0, 0, 0);
        QByteArray lastBytes = nameField("L") + rest + nameField("LS") + rest;
        lastBytes[16] = char(1);
        lastBytes[20] = char(255);
        lastBytes[24] = char(1);
        lastBytes[33 + 20] = char(255);
        lastBytes[33 + 21] = char(1);
        QTest::newRow("slots above 255") << QVector<IoutlinkStation> { over, last, overSub, negative } << lastBytes
                                         << QVector<int> { 0, 2, 3 };

        QTest::newRow("empty") << QVector<IoutlinkStation>() << QByteArray() << QVector<int>();
    }
    void writesBlocks()
    {
        QFETCH(QVector<IoutlinkStation>, stations);
        QFETCH(QByteArray, bytes);
        QFETCH(QVector<int>, refused);
        const IoutlinkWrite written = encodeIoutlinkBlock(stations);
        // Comparing hex forms makes a failure print the differing bytes.
        QCOMPARE(written.block.toHex(' '), bytes.toHex(' '));
        QCOMPARE(written.refused, refused);
    }

    void readsRecords_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QVector<int>>("owners");

        const QByteArray tail = QByteArray::fromHex("00 00 00 00 00000000 00000000");
        // Builds one raw 33-byte record from a name, four raw address bytes and a slot, with every
        // later field zero. Inside this function it hides IoutlinkTestData::record.
        auto record = [&](const QByteArray &name, const QByteArray &ip, int slot) {
            return nameField(name) + ip + char(slot) + tail;
        };
        const QByteArray five = record("M1", QByteArray::fromHex("0a01a8c0"), 1) + record("S1", QByteArray(4, 0), 1)
            + record("M2", QByteArray::fromHex("01000000"), 2) + record("S2", QByteArray(4, 0), 2)
            + record("S3", QByteArray(4, 0), 2);
        QTest::newRow("slots 1 1 2 2 2") << five << QStringList { "M1", "S1", "M2", "S2", "S3" }
                                         << QStringList { "192.168.1.10", "0.0.0.0", "0.0.0.1", "0.0.0.0", "0.0.0.0" }
                                         << QVector<int> { -1, 0, -1, 2, 2 };
        // Two whole records plus 32 bytes: a part shorter than 33 bytes is dropped rather than
        // read.
        QTest::newRow("trailing part record left out")
            << five.left(66) + QByteArray(32, '\x7f') << QStringList { "M1", "S1" }
            << QStringList { "192.168.1.10", "0.0.0.0" } << QVector<int> { -1, 0 };
        QTest::newRow("shorter than one record") << five.left(32) << QStringList() << QStringList() << QVector<int>();
        QTest::newRow("empty") << QByteArray() << QStringList() << QStringList() << QVector<int>();
        QByteArray full(33, '\0');
        full.replace(0, 16, "ABCDEFGHIJKLMNOP");
        QTest::newRow("name without zero stays in its field")
            << full << QStringList { "ABCDEFGHIJKLMNOP" } << QStringList { "0.0.0.0" } << QVector<int> { -1 };
        QByteArray midZero = record("AB", QByteArray(4, 0), 3);
        // Z sits after the name's zero to show that reading stops there. Byte 16, the first
        // address byte, reads back as the last octet 255.
        midZero[3] = 'Z';
        midZero[16] = char(0xff);
        // The first four bytes are replaced so the name reads as Latin-1 é and t, ended by a zero.
        QTest::newRow("name ends at the first zero, Latin-1")
            << QByteArray("\xe9t\0Z", 4) + midZero.mid(4) << QStringList { QString::fromLatin1("\xe9t") }
            << QStringList { "0.0.0.255" } << QVector<int> { -1 };
    }
    void readsRecords()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, names);
        QFETCH(QStringList, addresses);
        QFETCH(QVector<int>, owners);
        const QVector<IoutlinkRecord> records = decodeIoutlinkRecords(bytes);
        QStringList gotNames, gotAddresses;
        for (const IoutlinkRecord &r : records) {
            gotNames << r.name;
            gotAddresses << r.ip;
        }
        QCOMPARE(gotNames, names);
        QCOMPARE(gotAddresses, addresses);
        QCOMPARE(ioutlinkOwners(records), owners);
    }

    void readsEveryField()
    {
        const QByteArray bytes
            = nameField("RVE-C100") + QByteArray::fromHex("0a01a8c0 05 06 07 08 09 78563412 e8030000");
        // Every field has its own distinct value, so a swapped offset shows. Encoding the decoded
        // record must give back the same 33 bytes.
        const IoutlinkRecord r = decodeIoutlinkRecords(bytes).value(0);
        QCOMPARE(r.ip, QStringLiteral("192.168.1.10"));
        QCOMPARE(r.slot, 5);
        QCOMPARE(r.subSlot, 6);
        QCOMPARE(r.Inputsize, 7);
        QCOMPARE(r.Outputsize, 8);
        QCOMPARE(r.subCount, 9);
        QCOMPARE(r.typeId, quint32(0x12345678));
        QCOMPARE(r.Scantime, quint32(1000));
        QCOMPARE(encodeIoutlinkRecord(r), bytes);
    }

    void readsCatalogue()
    {
        TempAppDir dir;
        writeFamilies(dir);
        dir.write("/ModuleParameter/H/ModuleParameter.xml", "<not xml");
        // Blanks are trimmed from REM-A's name and family. Its empty and unknown NOPE sub-module
        // names are skipped. The nameless entry is dropped, as are MISSING, which G lacks, and
        // REM-X, whose family H has a file that is not XML. REM-B keeps its listed sub-module
        // order.
        dir.write("/ModuleParameter/F/CPL-1_Deviceslist.xml",
            "<?xml version=\"1.0\"?><List>"
            "<D Name=\" REM-A \" Family=\" G \"><S SubName=\"SUB-1\" Family=\"G\"/><S SubName=\"\" Family=\"G\"/>"
            "<S SubName=\"NOPE\" Family=\"G\"/><S SubName=\"SUB-2\" Family=\"G\"/></D>"
            "<D Name=\"\" Family=\"G\"><S SubName=\"SUB-2\" Family=\"G\"/></D>"
            "<D Name=\"MISSING\" Family=\"G\"/>"
            "<D Name=\"REM-X\" Family=\"H\"/>"
            "<D Name=\"REM-B\" Family=\"G\"><S SubName=\"SUB-2\" Family=\"G\"/><S SubName=\"SUB-1\" Family=\"G\"/></D>"
            "</List>");
        QObject owner;
        IoutlinkCatalogue catalogue;
        QCOMPARE(IoutlinkCatalogueReader::deviceslistPath("F", "CPL-1"),
            QStringLiteral("/ModuleParameter/F/CPL-1_Deviceslist.xml"));
        // The unreadable H family file does not make the whole read fail.
        QVERIFY(IoutlinkCatalogueReader::readDeviceslist(
            AppPaths::find(IoutlinkCatalogueReader::deviceslistPath("F", "CPL-1")), catalogue, &owner));
        QCOMPARE(catalogue.keys(), QStringList({ "REM-A", "REM-B" }));

        moduleslot *a = catalogue.value("REM-A");
        QCOMPARE(a->Family, QStringLiteral("G"));
        // Runs of blanks in Text collapse to one, and the pixmap is trimmed and resolved inside
        // the family's directory. The first Data element supplies the sizes, and the second one
        // (9, 9) is ignored.
        QCOMPARE(a->Text, QStringLiteral("remote A"));
        QCOMPARE(a->Pixmap, dir.path() + "/ModuleParameter/G/x.png");
        QCOMPARE(a->Maxslotnum, 2);
        // Without a Maxinputsize attribute the entry gets 255.
        QCOMPARE(a->Maxinputsize, 255);
        QCOMPARE(a->Scantime, 250);
        QCOMPARE(a->Inputsize, 4);
        QCOMPARE(a->Outputsize, 6);
        QVERIFY(!a->parent);
        QCOMPARE(a->children.size(), 2);
        QCOMPARE(a->children.at(0)->name, QStringLiteral("SUB-1"));
        QCOMPARE(a->children.at(0)->Inputsize, 2);
        QCOMPARE(a->children.at(0)->Scantime, 10);
        QCOMPARE(a->children.at(0)->parent, a);
        QCOMPARE(a->children.at(1)->name, QStringLiteral("SUB-2"));
        QCOMPARE(a->children.at(1)->Outputsize, 1);

        moduleslot *b = catalogue.value("REM-B");
        // REM-B's non-numeric Maxinputsize gives 0, its missing Data gives sizes 0, and its
        // missing Scantime gives 10.
        QCOMPARE(b->Maxinputsize, 0);
        QCOMPARE(b->Inputsize, 0);
        QCOMPARE(b->Scantime, 10);
        QCOMPARE(b->children.size(), 2);
        // A sub-module type under two module types is two entries.
        QVERIFY(b->children.at(1) != a->children.at(0));
        QCOMPARE(b->children.at(1)->parent, b);
        // Six entries in all, two modules and four sub-modules, each a child of owner.
        QCOMPARE(owner.findChildren<moduleslot *>().size(), 6);
    }

    void laterListingReplacesAndTypesStay()
    {
        TempAppDir dir;
        writeFamilies(dir);
        dir.write("/list.xml",
            "<L><D Name=\"REM-A\" Family=\"G\"><S SubName=\"SUB-1\" Family=\"G\"/></D>"
            "<D Name=\"REM-A\" Family=\"G\"><S SubName=\"SUB-2\" Family=\"G\"/></D></L>");
        QObject owner;
        IoutlinkCatalogue catalogue;
        QVERIFY(IoutlinkCatalogueReader::readDeviceslist(dir.filePath("/list.xml"), catalogue, &owner));
        // The second REM-A entry in the same file replaces the first.
        QCOMPARE(catalogue.size(), 1);
        QCOMPARE(catalogue.value("REM-A")->children.size(), 1);
        QCOMPARE(catalogue.value("REM-A")->children.at(0)->name, QStringLiteral("SUB-2"));
        // The replaced entry and its sub-module type are gone.
        QCOMPARE(owner.findChildren<moduleslot *>().size(), 2);

        dir.write("/list2.xml", "<L><D Name=\"REM-B\" Family=\"G\"/></L>");
        QVERIFY(IoutlinkCatalogueReader::readDeviceslist(dir.filePath("/list2.xml"), catalogue, &owner));
        // A later read adds to the catalogue without clearing what earlier reads left.
        QCOMPARE(catalogue.keys(), QStringList({ "REM-A", "REM-B" }));

        dir.write("/broken.xml", "<L><D Name=");
        // Unparsable and absent files both return false and leave the entries untouched.
        QVERIFY(!IoutlinkCatalogueReader::readDeviceslist(dir.filePath("/broken.xml"), catalogue, &owner));
        QVERIFY(!IoutlinkCatalogueReader::readDeviceslist(dir.filePath("/absent.xml"), catalogue, &owner));
        QCOMPARE(catalogue.keys(), QStringList({ "REM-A", "REM-B" }));
    }

    void exampleCouplerCatalogue()
    {
        TempAppDir dir(true);
        QObject owner;
        IoutlinkCatalogue catalogue;
        // Reads the RVE-C110 device list found through AppPaths::find. Sub-modules keep the
        // listing's order, and the pixmap path must name an existing file.
        QVERIFY(IoutlinkCatalogueReader::readDeviceslist(
            AppPaths::find(IoutlinkCatalogueReader::deviceslistPath("RVE", "RVE-C110")), catalogue, &owner));
        QCOMPARE(catalogue.keys(), QStringList({ "KTL-C10", "RVE-C100" }));
        moduleslot *ktl = catalogue.value("KTL-C10");
        QCOMPARE(ktl->Scantime, 20);
        QCOMPARE(ktl->Maxslotnum, 2);
        QStringList subs;
        for (moduleslot *s : ktl->children)
            subs << s->name;
        QCOMPARE(subs, QStringList({ "KTL-D8", "KTL-A2" }));
        QCOMPARE(catalogue.value("RVE-C100")->children.size(), 4);
        QVERIFY(QFile::exists(catalogue.value("RVE-C100")->Pixmap));
    }
};

RIVUDO_TEST_MAIN(TestIoutlinkCodec)
#include "tst_ioutlinkcodec.moc"
