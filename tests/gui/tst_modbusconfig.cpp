/*
 * Drives the Modbus request page through its table and its serialized block. The tests check how
 * rows are read, renumbered and written back, how the slot and image limits warn and cut back
 * edits, and how workbook import and template export behave. Each test builds a Page, which holds
 * a modbusconfig with chosen limits and reaches into its cells. PromptRecorder takes the page's
 * message boxes and file-dialog answers, and Prompts::showPending releases warnings the page holds
 * back until the call that raised them returns. A block is a run of six-byte records: a row byte
 * that is ignored on read and written back as the row index, then slave, function code, a two-byte
 * register and a length.
 */
#include "modalcloser.h"
#include "modbusconfig.h"
#include "modbusconfigcodec.h"
#include "promptrecorder.h"
#include "tempappdir.h"
#include "testsupport.h"
#include "ui_modbusconfig.h"
#include "xlsxwriter.h"

#include <QComboBox>
#include <QPointer>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

// Lets QTest carry lists of sheet rows as a data column in importKeepsTableOnBadFile_data;
// QTest::addColumn needs the type registered with the meta-type system.
Q_DECLARE_METATYPE(QList<QList<QVariant>>)

namespace {

// Builds a path into the source tree's xlsx fixture folder by joining the RIVUDO_SOURCE_DIR string
// literal to the folder at compile time.
QString fixture(const QString &name)
{
    return QStringLiteral(RIVUDO_SOURCE_DIR "/tests/fixtures/xlsx/") + name;
}

// Owns one page and gives the tests short ways into its cells: column 0 slave, 1 function box, 2
// register, 3 length, 4 input address text, 5 output address text.
struct Page
{
    // The limits are written straight into the page's fields before any row is added, so every
    // later renumbering checks against them; the defaults are 16 rows and 256 bytes per image.
    Page(int rowLimit = 16, int in = 256, int out = 256)
    {
        page.Maxslotnum = rowLimit;
        page.Maxinputsize = in;
        page.Maxoutputsize = out;
    }
    QTableWidget *table() const { return page.ui->tableWidget; }
    // qobject_cast gives null when the cell holds no widget or one of another type.
    QComboBox *function(int row) const { return qobject_cast<QComboBox *>(table()->cellWidget(row, 1)); }
    QSpinBox *spin(int row, int column) const { return qobject_cast<QSpinBox *>(table()->cellWidget(row, column)); }
    QString text(int row, int column) const { return table()->item(row, column)->text(); }
    // Joins the slot, input and output sum fields as slots/input/output, the form every totals
    // comparison uses.
    QString totals() const
    {
        return page.ui->lineEdit_sumslots->text() + "/" + page.ui->lineEdit_suminsize->text() + "/"
            + page.ui->lineEdit_sumoutsize->text();
    }
    modbusconfig page;
};

} // namespace

class TestModbusConfig : public QObject
{
    Q_OBJECT
private slots:
    // An empty page serializes to nothing and takes an empty block by consuming zero bytes; the
    // sums read 0 until a renumbering runs, after which each image counts its two leading bytes.
    void emptyPage()
    {
        Page p;
        QCOMPARE(p.page.title, QStringLiteral("Modbus配置"));
        QCOMPARE(p.totals(), QStringLiteral("0/0/0"));
        QCOMPARE(p.page.getParamData(), QByteArray());
        QCOMPARE(p.page.setParamData(QByteArray()), 0);
        p.page.updateAddresses();
        QCOMPARE(p.totals(), QStringLiteral("0/2/2"));
    }

    // Rows are given as the block a device sends: slave, code, register, length per record.
    void renumbering_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QStringList>("inTexts");
        QTest::addColumn<QStringList>("outTexts");
        QTest::addColumn<QString>("totals");
        // Nine coils round up to two bytes, so the row spans input bytes 3 and 4 and the input
        // total is 2 + 2 = 4; eight coils fit in one byte, giving 3 and a total of 3.
        QTest::newRow("01 x9") << QByteArray::fromHex("000101000009") << QStringList { "3...4" } << QStringList { "" }
                               << "1/4/2";
        QTest::newRow("01 x8") << QByteArray::fromHex("000101000008") << QStringList { "3" } << QStringList { "" }
                               << "1/3/2";
        // Code 03 with two registers takes four input bytes (3...6), code 16 with three registers
        // takes six output bytes (3...8), and code 04 goes on in the input image at 7; each image
        // is numbered on its own.
        QTest::newRow("03 x2, 16 x3, 04 x1")
            << QByteArray::fromHex("000103000002"
                                   "010110000003"
                                   "020104000001")
            << QStringList { "3...6", "", "7...8" } << QStringList { "", "3...8", "" } << "3/8/8";
        // Seventeen coils written by code 15 need three bytes (3...5), code 05 takes one byte at 6
        // and code 06 two bytes at 7...8, while the input image stays at its two-byte base.
        QTest::newRow("15 x17, 05, 06") << QByteArray::fromHex("00010f000011"
                                                               "010105000001"
                                                               "020106000001")
                                        << QStringList { "", "", "" } << QStringList { "3...5", "6", "7...8" }
                                        << "3/2/8";
    }
    void renumbering()
    {
        QFETCH(QByteArray, block);
        QFETCH(QStringList, inTexts);
        QFETCH(QStringList, outTexts);
        QFETCH(QString, totals);
        PromptRecorder prompts;
        Page p;
        // setParamData returns how many bytes it consumed, so a well-formed block must be taken in
        // full.
        QCOMPARE(p.page.setParamData(block), block.size());
        QCOMPARE(p.table()->rowCount(), inTexts.size());
        for (int row = 0; row < inTexts.size(); ++row) {
            QCOMPARE(p.text(row, 4), inTexts.at(row));
            QCOMPARE(p.text(row, 5), outTexts.at(row));
        }
        QCOMPARE(p.totals(), totals);
        // Releasing held-back warnings before the check shows that none of these layouts goes past
        // the default 256-byte images.
        Prompts::showPending();
        QVERIFY(prompts.messages.isEmpty());
        // Every record here already carries its row index in the first byte, so the round trip
        // gives the block back unchanged.
        QCOMPARE(p.page.getParamData(), block);
    }

    void readBlock()
    {
        Page p;
        // The first record asks slave 7 with code 06 at register 0x1234 for length 1; the second
        // carries row byte ff, and the last two bytes are too short to form a record.
        const QByteArray block = QByteArray::fromHex("000706123401"
                                                     "ff0103000a05"
                                                     "0203");
        // All 14 bytes count as consumed, even though the last two make no row.
        QCOMPARE(p.page.setParamData(block), block.size());
        QCOMPARE(p.table()->rowCount(), 2);
        QCOMPARE(p.spin(0, 0)->value(), 7);
        QCOMPARE(p.function(0)->currentData().toInt(), 6);
        QCOMPARE(p.spin(0, 2)->value(), 0x1234);
        QCOMPARE(p.spin(0, 3)->value(), 1);
        QVERIFY(p.spin(0, 3)->isEnabled()); // a stored length is editable whatever the code
        QCOMPARE(p.spin(1, 0)->value(), 1);
        QCOMPARE(p.function(1)->currentData().toInt(), 3);
        QCOMPARE(p.spin(1, 2)->value(), 10);
        QCOMPARE(p.spin(1, 3)->value(), 5);
        // The ff row byte comes back as 01, the row's index.
        QCOMPARE(p.page.getParamData(),
            QByteArray::fromHex("000706123401"
                                "010103000a05"));

        // A block is appended to the rows already there.
        QCOMPARE(p.page.setParamData(QByteArray::fromHex("00090f000010")), 6);
        QCOMPARE(p.table()->rowCount(), 3);
        // The appended record becomes row 2, so bytes 12 onward carry index 02.
        QCOMPARE(p.page.getParamData().mid(12), QByteArray::fromHex("02090f000010"));
    }

    void unknownCodeReadsAs01()
    {
        Page p;
        // Code 07 is not in the function box, so the row falls back to the first entry, code 01,
        // and is written back as 01.
        p.page.setParamData(QByteArray::fromHex("000107000004"));
        QCOMPARE(p.function(0)->currentIndex(), 0);
        QCOMPARE(p.page.getParamData(), QByteArray::fromHex("000101000004"));
    }

    void functionChange()
    {
        Page p;
        p.page.additem(false);
        p.page.additem(false);
        QCOMPARE(p.table()->rowCount(), 2);
        p.spin(0, 3)->setValue(9);
        p.spin(1, 3)->setValue(7);
        // Nine coils in row 0 take input bytes 3 and 4, so row 1 starts at 5.
        QCOMPARE(p.text(1, 4), QStringLiteral("5"));
        // The table's current row is row 1; the change of row 0's box acts on row 0.
        p.table()->setCurrentCell(1, 0);
        // Code 05 forces length 1 and locks the field; row 0 moves to the output image at byte 3,
        // so row 1 now starts the input image at 3.
        p.function(0)->setCurrentIndex(4); // 05
        QCOMPARE(p.spin(0, 3)->value(), 1);
        QVERIFY(!p.spin(0, 3)->isEnabled());
        QCOMPARE(p.spin(1, 3)->value(), 7);
        QCOMPARE(p.text(0, 5), QStringLiteral("3"));
        QCOMPARE(p.text(1, 4), QStringLiteral("3"));
        // Code 03 unlocks the length but keeps its value of 1, one register of two bytes, so row 0
        // spans 3...4 and row 1 starts at 5 again.
        p.function(0)->setCurrentIndex(2); // 03
        QCOMPARE(p.spin(0, 3)->value(), 1);
        QVERIFY(p.spin(0, 3)->isEnabled());
        QCOMPARE(p.text(0, 4), QStringLiteral("3...4"));
        QCOMPARE(p.text(1, 4), QStringLiteral("5"));
    }

    void deleteRenumbers()
    {
        Page p;
        // After the current row 0 is deleted, the one-register row moves up, spans 3...4 and is
        // written with index 00.
        p.page.setParamData(QByteArray::fromHex("000103000002"
                                                "000103000001"));
        p.table()->setCurrentCell(0, 0);
        p.page.delitem(false);
        QCOMPARE(p.table()->rowCount(), 1);
        QCOMPARE(p.text(0, 4), QStringLiteral("3...4"));
        QCOMPARE(p.page.getParamData(), QByteArray::fromHex("000103000001"));
        // With no current row, delitem removes nothing.
        p.table()->setCurrentCell(-1, -1);
        p.page.delitem(false);
        QCOMPARE(p.table()->rowCount(), 1);
    }

    void slotLimit()
    {
        PromptRecorder prompts;
        Page p(4);
        for (int i = 0; i < 4; ++i)
            p.page.additem(false);
        QVERIFY(prompts.messages.isEmpty());
        // A fifth row is refused with a single error box, and the table keeps its four rows.
        p.page.additem(false);
        QCOMPARE(p.table()->rowCount(), 4);
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.lastCaption(), QStringLiteral("错误"));
        QCOMPARE(prompts.lastText(), QStringLiteral("超出了槽数量"));
        // The four-argument additem reports the full table by returning -1.
        QCOMPARE(p.page.additem(1, 3, 0, 1), -1);
    }

    void inputOverflow()
    {
        PromptRecorder prompts;
        Page p(16, 10, 10);
        // Only inputs: the output image, which has no rows, must not warn.
        p.page.setParamData(QByteArray::fromHex("000103000003"));
        // Warnings of a renumbering open once the call that caused it is over.
        Prompts::showPending();
        QVERIFY(prompts.messages.isEmpty());
        p.page.additem(false); // starts at 9: still below the limit
        Prompts::showPending();
        QVERIFY(prompts.messages.isEmpty());
        p.page.additem(false); // starts at 10
        Prompts::showPending();
        QVERIFY(!prompts.messages.isEmpty());
        QCOMPARE(prompts.lastText(), QStringLiteral("超出了输入数据长度"));
        // The row that reached the limit stays in the table with its default length of one.
        QCOMPARE(p.table()->rowCount(), 3);
        QCOMPARE(p.spin(2, 3)->value(), 1);
    }

    // An overflow cuts back the row whose field changed, whichever row is current.
    void overflowResetsTheEditedRow_data()
    {
        QTest::addColumn<int>("current");
        QTest::newRow("other row current") << 1;
        QTest::newRow("edited row current") << 0;
        QTest::newRow("no current row") << -1;
    }
    void overflowResetsTheEditedRow()
    {
        QFETCH(int, current);
        PromptRecorder prompts;
        Page p(16, 5, 100);
        // The coil row takes input byte 3 and the two registers take 4...7; both rows start below
        // the limit of 5, so loading warns of nothing, which shows the limit is checked against
        // where a row starts.
        p.page.setParamData(QByteArray::fromHex("000101000001"
                                                "000103000002"));
        Prompts::showPending();
        QVERIFY(prompts.messages.isEmpty());
        p.table()->setCurrentCell(current, current < 0 ? -1 : 0);
        // Seventeen coils take three bytes and push row 1's start to 6, past the limit; the edited
        // row 0 is set back to length 1 and both rows renumber as before.
        p.spin(0, 3)->setValue(17);
        Prompts::showPending();
        QVERIFY(!prompts.messages.isEmpty());
        QCOMPARE(prompts.lastText(), QStringLiteral("超出了输入数据长度"));
        QCOMPARE(p.spin(0, 3)->value(), 1);
        QCOMPARE(p.spin(1, 3)->value(), 2);
        QCOMPARE(p.text(0, 4), QStringLiteral("3"));
        QCOMPARE(p.text(1, 4), QStringLiteral("4...7"));
        QCOMPARE(p.page.getParamData(),
            QByteArray::fromHex("000101000001"
                                "010103000002"));
    }

    // The overflow warnings of an edit made in a field of the shown table open as real boxes,
    // which take the focus from that field while they are open.
    void overflowFromAFieldInARealBox_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<int>("inLimit");
        QTest::addColumn<int>("outLimit");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QByteArray>("after");
        const QString in = QStringLiteral("超出了输入数据长度");
        const QString out = QStringLiteral("超出了输出数据长度");
        QTest::newRow("length typed") << QByteArray::fromHex("000101000001"
                                                             "000103000002")
                                      << 5 << 100 << 3 << "17" << QStringList { in }
                                      << QByteArray::fromHex("000101000001"
                                                             "010103000002");
        // Loaded under the quiet recorder, the two code-16 rows already go past the output limit
        // of 3, so the typed edit brings warnings for both images, in the order listed.
        QTest::newRow("length typed, both images over") << QByteArray::fromHex("000101000001"
                                                                               "000103000002"
                                                                               "000110000001"
                                                                               "000110000001")
                                                        << 5 << 3 << 3 << "17" << QStringList { out, in, out }
                                                        << QByteArray::fromHex("000101000001"
                                                                               "010103000002"
                                                                               "020110000001"
                                                                               "030110000001");
        // Stepping row 0 from code 02 to 03 with the down key turns eight inputs into eight
        // registers, 16 bytes, so row 1 would start at 19; the length is cut back to 1 and the row
        // stays at code 03.
        QTest::newRow("function stepped") << QByteArray::fromHex("000102000008"
                                                                 "000103000001")
                                          << 5 << 100 << 1 << "down" << QStringList { in }
                                          << QByteArray::fromHex("000103000001"
                                                                 "010103000001");
    }
    void overflowFromAFieldInARealBox()
    {
        QFETCH(QByteArray, block);
        QFETCH(int, inLimit);
        QFETCH(int, outLimit);
        QFETCH(int, column);
        QFETCH(QString, keys);
        QFETCH(QStringList, boxes);
        QFETCH(QByteArray, after);
        Page p(16, inLimit, outLimit);
        {
            // Takes any warnings from loading, which may already be over a limit, and goes out of
            // scope before typing so that the edit's warnings open as real boxes.
            PromptRecorder quiet;
            p.page.setParamData(block);
        }
        p.page.resize(800, 400);
        // A QPointer turns null if the field is deleted, and the check after the boxes close
        // relies on that.
        QPointer<QWidget> field = p.table()->cellWidget(0, column);
        QVERIFY(TestSupport::focusInActiveWindow(&p.page, field));

        ModalCloser closer;
        TestSupport::typeKeys(field, keys);
        // Polls until the expected number of boxes has been closed, letting the event loop run in
        // between.
        QTRY_COMPARE(closer.closed.size(), boxes.size());
        QStringList texts;
        for (const ModalCloser::Box &box : qAsConst(closer.closed))
            texts << box.text;
        QCOMPARE(texts, boxes);
        // A depth of 1 expects the boxes to have opened one at a time, none while another was
        // still open.
        QCOMPARE(closer.deepest, 1);
        QVERIFY(field);
        QCOMPARE(p.page.getParamData(), after);
    }

    void outputOverflowWithoutCurrentRow()
    {
        PromptRecorder prompts;
        Page p(16, 100, 3);
        // Two one-register code-16 rows take output bytes 3...4 and 5...6 against a limit of 3;
        // with no current row, a renumbering still warns and deletes nothing.
        p.page.setParamData(QByteArray::fromHex("000110000001"
                                                "000110000001"));
        p.table()->setCurrentCell(-1, -1);
        p.page.updateAddresses();
        Prompts::showPending();
        QCOMPARE(prompts.lastText(), QStringLiteral("超出了输出数据长度"));
        QCOMPARE(p.table()->rowCount(), 2);
    }

    void importWorkbook()
    {
        PromptRecorder prompts;
        Page p(10);
        // The row set before the import is replaced, not kept: the table ends with only the three
        // imported rows.
        p.page.setParamData(QByteArray::fromHex("000101000001"));
        prompts.fileAnswers.enqueue(fixture("modbus_zh.xlsx"));
        p.page.on_pushButton_clicked();
        // Heading and English rows are skipped; the row without a length ends the import.
        QCOMPARE(p.table()->rowCount(), 3);
        // Slave 3 with code 03 at register 100 for 10 registers, slave 1 with code 05 at register
        // 0xffff, and slave 1 with code 16 for 2 registers; inputs 2 + 20 = 22 and outputs 2 + 1 +
        // 4 = 7 give the totals.
        QCOMPARE(p.page.getParamData(),
            QByteArray::fromHex("00030300640a"
                                "010105ffff01"
                                "020110000002"));
        // Code 05 locks its length field, while code 03 leaves it editable.
        QVERIFY(!p.spin(1, 3)->isEnabled());
        QVERIFY(p.spin(0, 3)->isEnabled());
        QCOMPARE(p.totals(), QStringLiteral("3/22/7"));
    }

    // Number cells no integer can hold, as a workbook may carry them: each reads as a cell whose
    // text is not a number would (0, then brought into the field's range).
    void importNumberBeyondEveryField_data() { addNumberCellsBeyondIntegers(); }
    void importNumberBeyondEveryField()
    {
        QFETCH(QByteArray, cell);
        // Writes one data row with the same value in slave, register and length, imports it into a
        // fresh page, and folds bytes, totals and box count into one string; a failed write
        // returns a marker unlike any import result.
        const auto imported = [](const QVariant &number) {
            QTemporaryDir dir;
            const QString path = dir.filePath("t.xlsx");
            if (!writeXlsx(path, { { number, "03 读保持寄存器", number, number } }))
                return QString("not written");
            PromptRecorder prompts;
            Page p;
            prompts.fileAnswers.enqueue(path);
            p.page.on_pushButton_clicked();
            Prompts::showPending();
            return QString::fromLatin1(p.page.getParamData().toHex()) + " " + p.totals() + " "
                + QString::number(prompts.messages.size());
        };
        const QString asText = imported(QStringLiteral("no number"));
        // Text that is not a number gives slave 1, register 0 and length 0, totals 1/2/2 and no
        // box.
        QCOMPARE(asText, QStringLiteral("000103000000 1/2/2 0"));
        QCOMPARE(imported(cell), asText);
    }

    void importLimitedBySlots()
    {
        PromptRecorder prompts;
        Page p(3);
        prompts.fileAnswers.enqueue(fixture("modbus_zh.xlsx"));
        p.page.on_pushButton_clicked();
        // Sheet rows 1 and 2 only: the heading and one request.
        QCOMPARE(p.table()->rowCount(), 1);
        Prompts::showPending();
        QVERIFY(prompts.messages.isEmpty());
    }

    // A workbook that gives no row leaves the table and its bytes as they were, and says so
    // (a cancelled dialog says nothing).
    void importKeepsTableOnBadFile_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QList<QList<QVariant>>>("sheet");
        QTest::addColumn<int>("damage");
        QTest::addColumn<QString>("message");
        const QString noRows = QStringLiteral("Excel文件中没有可导入的行，表格未改变");
        const QString unreadable = QStringLiteral("Excel文件无法读取，表格未改变");
        const QList<QList<QVariant>> none;
        QTest::newRow("cancelled") << QString() << none << -1 << QString();
        QTest::newRow("not a workbook") << fixture("broken.xlsx") << none << -1 << unreadable;
        QTest::newRow("missing") << fixture("no-such-file.xlsx") << none << -1 << unreadable;
        QTest::newRow("serial gateway workbook") << fixture("mscom_zh.xlsx") << none << -1 << noRows;
        QTest::newRow("empty sheet") << fixture("empty.xlsx") << none << -1 << noRows;
        QTest::newRow("heading only") << QStringLiteral("written")
                                      << QList<QList<QVariant>> { { "从机地址", "功能码", "寄存器地址", "数据长度" } }
                                      << -1 << noRows;
        QTest::newRow("other language") << QStringLiteral("written")
                                        << QList<QList<QVariant>> { { "Slave", "Fun Code", "Reg", "Len" },
                                               { 1, "03 Read holding Reg", 0, 2 } }
                                        << -1 << noRows;
        QTest::newRow("first row incomplete")
            << QStringLiteral("written")
            << QList<QList<QVariant>> { { 1, "03 读保持寄存器", 0 }, { 1, "03 读保持寄存器", 0, 2 } } << -1 << noRows;
        // Rows the table would take, in a workbook whose shared strings are damaged.
        const QList<QList<QVariant>> good { { 1, "03 读保持寄存器", 0, 2 } };
        QTest::newRow("shared strings cut short")
            << QStringLiteral("written") << good << int(XlsxDamage::LongerSize) << unreadable;
        QTest::newRow("shared strings fail their checksum")
            << QStringLiteral("written") << good << int(XlsxDamage::WrongCrc) << unreadable;
    }
    void importKeepsTableOnBadFile()
    {
        QFETCH(QString, answer);
        QFETCH(QList<QList<QVariant>>, sheet);
        QFETCH(int, damage);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const bool written = answer == QLatin1String("written");
        answer = importFixture(answer, dir.path(), sheet, damage);
        // In the written cases the returned path must be set, or the test would only repeat the
        // cancelled dialog.
        QVERIFY(!written || !answer.isEmpty());
        PromptRecorder prompts;
        Page p;
        // The second record's row byte is already 01, so getParamData gives this block back
        // unchanged, and any change the import made would show in the comparison.
        const QByteArray block = QByteArray::fromHex("000101000001"
                                                     "010210000004");
        p.page.setParamData(block);
        p.page.updateAddresses();
        // The totals are taken after a renumbering, so they match the state the import must leave
        // alone.
        const QString totals = p.totals();
        prompts.fileAnswers.enqueue(answer);
        p.page.on_pushButton_clicked();
        QCOMPARE(p.page.getParamData(), block);
        QCOMPARE(p.table()->rowCount(), 2);
        QCOMPARE(p.totals(), totals);
        QCOMPARE(prompts.messages.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            QCOMPARE(prompts.lastCaption(), QStringLiteral("错误"));
            QCOMPARE(prompts.lastText(), message);
        }
    }

    void templateCopy_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("source");
        // Language 0 picks the Chinese template and 1 the English one.
        QTest::newRow("Chinese") << 0 << "/Template/modbusconfig_Zh.xlsx";
        QTest::newRow("English") << 1 << "/Template/modbusconfig_En.xlsx";
    }
    void templateCopy()
    {
        QFETCH(int, language);
        QFETCH(QString, source);
        TempAppDir dir;
        dir.write("/Template/modbusconfig_Zh.xlsx", "zh");
        dir.write("/Template/modbusconfig_En.xlsx", "en");
        PromptRecorder prompts;
        Page p;
        p.page.language = language;
        const QString target = dir.filePath("/out.xlsx");
        // The older, longer content checks that the copy replaces the whole file rather than
        // writing over its start.
        dir.write("/out.xlsx", "old content that is longer");
        prompts.fileAnswers.enqueue(target);
        p.page.on_pushButton_2_clicked();
        QVERIFY(prompts.messages.isEmpty());
        QCOMPARE(dir.read("/out.xlsx"), dir.read(source));
        // The template itself stays in place after it is copied.
        QVERIFY(dir.exists(source));
    }

    void templateFailures()
    {
        TempAppDir dir;
        PromptRecorder prompts;
        Page p;
        // Cancelled: nothing happens.
        prompts.fileAnswers.enqueue(QString());
        p.page.on_pushButton_2_clicked();
        QVERIFY(prompts.messages.isEmpty());
        // No template exists yet, so the copy fails with the missing-template message.
        prompts.fileAnswers.enqueue(dir.filePath("/out.xlsx"));
        p.page.on_pushButton_2_clicked();
        QCOMPARE(prompts.lastText(), QStringLiteral("模板文件丢失，创建文件失败"));
        dir.write("/Template/modbusconfig_Zh.xlsx", "zh");
        // With the template now present, a target in a folder that does not exist fails with the
        // plain creation error and leaves the template untouched.
        prompts.fileAnswers.enqueue(dir.filePath("/no/such/folder/out.xlsx"));
        p.page.on_pushButton_2_clicked();
        QCOMPARE(prompts.lastText(), QStringLiteral("创建文件失败"));
        QCOMPARE(dir.read("/Template/modbusconfig_Zh.xlsx"), QByteArray("zh"));
    }
};

// Expands to the test runner's main for this class; the moc include below builds the Q_OBJECT code
// for a class declared in a .cpp file.
RIVUDO_TEST_MAIN(TestModbusConfig)
#include "tst_modbusconfig.moc"
