/*
 * Unit tests for XlsxSheet reading the first worksheet of an xlsx workbook. They check cell
 * presence and text by 1-based row and column, typed values, row counts, failure on unreadable or
 * damaged files, and parsing of A1-style references. Each test loads either a fixture or a
 * workbook that writeXlsx builds in a temporary directory. A failed load must leave the sheet
 * empty with an error message, even after an earlier successful load. Number cells are also passed
 * through ModbusConfigFiles::number to check what an import makes of their text.
 */
#include "modbusconfigfiles.h"
#include "testsupport.h"
#include "xlsxsheet.h"
#include "xlsxwriter.h"

#include <QBuffer>

namespace {

// Absolute path of a fixture file; RIVUDO_SOURCE_DIR is a string literal joined to the directory
// literal at compile time.
QString fixture(const char *name)
{
    return QStringLiteral(RIVUDO_SOURCE_DIR "/tests/fixtures/xlsx/") + QLatin1String(name);
}

} // namespace

class TestXlsxSheet : public QObject
{
    Q_OBJECT

private slots:
    // Written by openpyxl: inline strings, numbers, booleans, absent cells, a second sheet.
    void independentWriter_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("text");
        QTest::newRow("header text") << 1 << 1 << true << "Slave";
        QTest::newRow("number") << 2 << 1 << true << "1";
        QTest::newRow("text of digits keeps its zero") << 2 << 2 << true << "03";
        QTest::newRow("chinese text") << 2 << 5 << true << QString::fromUtf8("温度");
        QTest::newRow("boolean true") << 2 << 6 << true << "true";
        QTest::newRow("boolean false") << 3 << 6 << true << "false";
        QTest::newRow("empty cell") << 3 << 5 << false << "";
        QTest::newRow("fraction") << 4 << 4 << true << "2.5";
        QTest::newRow("largest register") << 4 << 3 << true << "65535";
        QTest::newRow("empty row") << 5 << 1 << false << "";
        QTest::newRow("after the gap") << 6 << 1 << true << "after a gap";
        // Reads the same cell as the digits row, so it passes only while load returns the first
        // sheet's value for that cell.
        QTest::newRow("second sheet is not read") << 2 << 2 << true << "03";
    }
    void independentWriter()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(bool, present);
        QFETCH(QString, text);
        XlsxSheet sheet;
        QVERIFY2(sheet.load(fixture("mixed.xlsx")), qPrintable(sheet.error()));
        QCOMPARE(sheet.hasCell(row, column), present);
        QCOMPARE(sheet.text(row, column), text);
        // Row 5 is empty yet the count is 6, so gaps inside the sheet still count toward the last
        // row that holds a cell.
        QCOMPARE(sheet.rowCount(), 6);
    }

    // Laid out as Excel does: shared strings with rich and phonetic runs, first sheet not sheet1.xml.
    void sharedStrings_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("text");
        QTest::newRow("shared") << 1 << 1 << true << QString::fromUtf8("读保持寄存器");
        QTest::newRow("rich runs joined") << 1 << 2 << true << "Rich text";
        QTest::newRow("phonetic hint left out") << 1 << 3 << true << QString::fromUtf8("漢字");
        QTest::newRow("spaces kept") << 1 << 4 << true << "  padded  ";
        QTest::newRow("number") << 1 << 5 << true << "3.25";
        // A shared-string index past the end of the table leaves the cell absent, not present with
        // empty text.
        QTest::newRow("string index out of range") << 1 << 6 << false << "";
        QTest::newRow("formatted empty cell is absent") << 2 << 1 << false << "";
        // Column 27 is AA, so two-letter column references in cell tags must be decoded.
        QTest::newRow("formula text") << 3 << 27 << true << "formula text";
        QTest::newRow("error value") << 3 << 2 << true << "#DIV/0!";
    }
    void sharedStrings()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(bool, present);
        QFETCH(QString, text);
        XlsxSheet sheet;
        QVERIFY2(sheet.load(fixture("shared.xlsx")), qPrintable(sheet.error()));
        QCOMPARE(sheet.hasCell(row, column), present);
        QCOMPARE(sheet.text(row, column), text);
        QVERIFY(!sheet.hasCell(1, 1) || sheet.text(1, 1) != "12345");
    }

    // Number cells beyond any integer (written by make_number_cells.py) read as the number's own
    // text, which no import takes for an unsigned decimal.
    void numbersBeyondIntegers_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("imported");
        // texts and cells are parallel 19-entry arrays: cells[i] is what the fixture stores in row
        // i+1 and texts[i] is the text expected back, e.g. "1.0000000000000000e+20" reads as
        // "1e+20", "NaN" as "nan", "-0" as "0" and "12.0" as "12".
        const char *texts[] = { "1e+20", "-1e+20", "1e+20", "1e+300", "-1e+300", "nan", "nan", "inf", "inf", "-inf",
            "-inf", "1e+20", "9.22337203685478e+18", "-9.22337203685478e+18", "4294967296", "999999999999999", "1e+15",
            "0", "12" };
        const char *cells[] = { "1e+20", "-1e+20", "1E+20", "1e300", "-1e300", "NaN", "nan", "INF", "inf", "-INF",
            "-inf", "1.0000000000000000e+20", "9.2233720368547758e+18", "-9.2233720368547758e+18", "4294967296",
            "999999999999999", "1e15", "-0", "12.0" };
        // Only the last row (i == 18, stored "12.0" and read as "12") is expected to import as 12;
        // every other text must import as 0.
        for (int i = 0; i < int(sizeof texts / sizeof *texts); ++i)
            QTest::addRow("%s", cells[i]) << i + 1 << QString(texts[i]) << uint(i == 18 ? 12 : 0);
    }
    void numbersBeyondIntegers()
    {
        QFETCH(int, row);
        QFETCH(QString, text);
        QFETCH(uint, imported);
        XlsxSheet sheet;
        QVERIFY2(sheet.load(fixture("numbers.xlsx")), qPrintable(sheet.error()));
        QCOMPARE(sheet.rowCount(), 19);
        // Columns 1, 3 and 4 hold the same number in each row; each must come back as a double
        // with the same text, nan and inf included.
        for (int column : { 1, 3, 4 }) {
            QCOMPARE(sheet.value(row, column).type(), QVariant::Double);
            QCOMPARE(sheet.text(row, column), text);
            QCOMPARE(ModbusConfigFiles::number(sheet.text(row, column)), imported);
        }
        // The text cell in column 2 must survive unchanged beside the extreme numbers.
        QCOMPARE(sheet.text(row, 2), QString::fromUtf8("03 读保持寄存器"));
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("not a zip") << fixture("make_workbooks.py");
        QTest::newRow("broken zip") << fixture("broken.xlsx");
        QTest::newRow("missing") << fixture("no-such.xlsx");
    }
    void unreadableFiles()
    {
        QFETCH(QString, path);
        XlsxSheet sheet;
        // A successful load first, so the checks below prove that a failed load clears cells and
        // the row count left behind by an earlier one.
        QVERIFY(sheet.load(fixture("mixed.xlsx")));
        QVERIFY(!sheet.load(path));
        QVERIFY(!sheet.error().isEmpty());
        QVERIFY(!sheet.hasCell(1, 1));
        QCOMPARE(sheet.rowCount(), 0);
    }

    // A part that inflates to fewer bytes than its directory entry says, or whose checksum fails,
    // is damaged: the workbook is not read at all rather than read with cells missing.
    void damagedPart_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("damage");
        for (const char *part : { "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml", "xl/workbook.xml" }) {
            QTest::addRow("%s shorter than its entry", part) << part << int(XlsxDamage::LongerSize);
            QTest::addRow("%s fails its checksum", part) << part << int(XlsxDamage::WrongCrc);
        }
    }
    void damagedPart()
    {
        QFETCH(QString, part);
        QFETCH(int, damage);
        QTemporaryDir dir;
        const QString path = dir.filePath("t.xlsx");
        // A two-row workbook, loaded once before damage to prove it is readable; the same sheet
        // object is then reloaded so stale cells must be cleared.
        QVERIFY(writeXlsx(path, { { "Slave", "Function" }, { 1, "03 Read holding Reg" } }));
        XlsxSheet sheet;
        QVERIFY2(sheet.load(path), qPrintable(sheet.error()));
        QVERIFY(damageXlsxPart(path, part, XlsxDamage(damage)));
        QVERIFY(!sheet.load(path));
        QVERIFY(!sheet.error().isEmpty());
        // Cell 2,1 held the number 1 before the damage.
        QVERIFY(!sheet.hasCell(2, 1));
        QCOMPARE(sheet.rowCount(), 0);
    }

    void emptyWorkbook()
    {
        XlsxSheet sheet;
        QVERIFY(sheet.load(fixture("empty.xlsx")));
        QCOMPARE(sheet.rowCount(), 0);
    }

    void testWriterRoundTrip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("t.xlsx");
        // The null QVariant becomes no cell at all, "b & <c>" checks that XML special characters
        // round-trip, and 0.5 must read back as "0.5".
        QVERIFY(writeXlsx(path, { { "a", 1, true }, { QVariant(), "b & <c>", 0.5 } }));
        XlsxSheet sheet;
        QVERIFY2(sheet.load(path), qPrintable(sheet.error()));
        QCOMPARE(sheet.text(1, 1), QString("a"));
        QCOMPARE(sheet.value(1, 2).toDouble(), 1.0);
        QCOMPARE(sheet.value(1, 3), QVariant(true));
        QVERIFY(!sheet.hasCell(2, 1));
        QCOMPARE(sheet.text(2, 2), QString("b & <c>"));
        QCOMPARE(sheet.text(2, 3), QString("0.5"));
    }

    void references_data()
    {
        QTest::addColumn<QString>("ref");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::newRow("A1") << "A1" << 1 << 1;
        QTest::newRow("Z9") << "Z9" << 9 << 26;
        QTest::newRow("AA3") << "AA3" << 3 << 27;
        // The largest reference Excel allows, column 16384 and row 1048576; XFE below is one
        // column beyond it.
        QTest::newRow("XFD1048576") << "XFD1048576" << 1048576 << 16384;
        QTest::newRow("no row") << "AB" << 0 << 0;
        QTest::newRow("no column") << "12" << 0 << 0;
        QTest::newRow("column too far") << "XFE1" << 0 << 0;
        QTest::newRow("row zero") << "A0" << 0 << 0;
        QTest::newRow("sign") << "A-1" << 0 << 0;
    }
    void references()
    {
        QFETCH(QString, ref);
        QFETCH(int, row);
        QFETCH(int, column);
        int r = 0;
        int c = 0;
        // parseReference must return true exactly for the rows listed with a positive row; r and c
        // are compared only for those.
        QCOMPARE(XlsxSheet::parseReference(ref, &r, &c), row > 0);
        if (row > 0) {
            QCOMPARE(r, row);
            QCOMPARE(c, column);
        }
    }
};

RIVUDO_TEST_MAIN(TestXlsxSheet)
#include "tst_xlsxsheet.moc"
