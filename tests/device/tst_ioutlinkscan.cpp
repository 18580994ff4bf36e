/*
 * Tests the remote-module list page of an RVE-C110 coupler. They check how answers from fake
 * modules on loopback addresses merge into the recorded rows, when replies or a full slot list are
 * refused, and that the list survives a download and a project file. Each test either runs a whole
 * scan through the scan dialog, with runScan pressing start and waiting for endscan, or calls
 * readDeviceslist and then passes one info reply straight to getmoduleinfo. table() turns the rows
 * into text so a whole list can be compared. The rows' icons are "+" for new, "-" for unanswered,
 * "modify" for changed and "v" for matching.
 */
#include "downdialog.h"
#include "fakemodule.h"
#include "familymap.h"
#include "ioutlinkblock.h"
#include "ioutlinkform.h"
#include "ioutlinktestdata.h"
#include "mainwindow.h"
#include "modalcloser.h"
#include "module.h"
#include "moduleslot.h"
#include "platformlists.h"
#include "projectfile.h"
#include "projectmodules.h"
#include "promptrecorder.h"
#include "scandialog.h"
#include "tempappdir.h"
#include "testsupport.h"
#include "ui_downdialog.h"
#include "ui_ioutlinkform.h"
#include <algorithm>

#include <QPushButton>
#include <QTreeWidget>
#include <memory>

namespace {
using TestSupport::child;

using IoutlinkTestData::linkPage;
using IoutlinkTestData::record;
using IoutlinkTestData::rowTexts;
using IoutlinkTestData::station;

// What the coupler's rows say, one line per row: icon, then the texts; sub-module rows indented.
QStringList table(QTreeWidget *tree)
{
    QStringList lines;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = tree->topLevelItem(i);
        lines << IOutlinkForm::rowIcon(row) + " " + rowTexts(row).join('|');
        for (int j = 0; j < row->childCount(); ++j)
            lines << "  " + rowTexts(row->child(j)).mid(0, 6).join('|');
    }
    return lines;
}

// Presses start in the scan dialog, waits for the scan's end and closes the dialog.
bool askedForInfo(const FakeModule &fake)
{
    // True once the fake has received any command that starts with 'R'. This shows the scan
    // reached that address and asked it for its details, even when its reply adds no row.
    const QList<QByteArray> sent = fake.commands();
    return std::any_of(sent.begin(), sent.end(), [](const QByteArray &c) { return c.startsWith('R'); });
}

// Installed as PromptRecorder::onExec, so it runs in place of each dialog's exec. A dialog that is
// not a SCANDialog is rejected untouched.
int runScan(QDialog *dialog)
{
    auto *scan = qobject_cast<SCANDialog *>(dialog);
    if (!scan)
        return QDialog::Rejected;
    QSignalSpy ended(scan, &SCANDialog::endscan);
    child<QPushButton>(scan, "pushButton")->click();
    // A scan that outlasts 60 s only logs a warning; the dialog still counts as accepted, so the
    // row comparisons that follow are what fail.
    if (!ended.wait(60000))
        qWarning("scan did not end");
    return QDialog::Accepted;
}

// The General block of RVE-C110 at its defaults.
const QByteArray couplerGeneral = QByteArray::fromHex("00 03e8 01");

// Two remote modules: KTL-C10 with KTL-D8 and RVE-C100 with RV-AI4.
QByteArray twoStations()
{
    // The 192.168.1.x addresses fall outside every scan range used here, so no fake ever answers
    // for these stations.
    return encodeIoutlinkBlock(
        { station(record("KTL-C10", "192.168.1.10", 1, 0, 0, 0, 0xFFFF, 20), { record("KTL-D8", "", 1, 1, 1, 1, 201) }),
            station(record("RVE-C100", "192.168.1.11", 2, 0, 2, 2, 0xFFFF, 1000),
                { record("RV-AI4", "", 2, 1, 8, 0, 111) }) })
        .block;
}

// KTL-C10 with KTL-D8 in slot 1 and RVE-C100 with RV-AI4 in the last slot there is, 255.
QByteArray fullList()
{
    // No slot is free after 255, so any module the scan adds beside these stations has to be
    // refused.
    return encodeIoutlinkBlock(
        { station(record("KTL-C10", "127.0.0.3", 1, 0, 0, 0, 0xFFFF, 20), { record("KTL-D8", "", 1, 1, 1, 1, 201) }),
            station(record("RVE-C100", "127.0.0.4", 255, 0, 2, 2, 0xFFFF, 10),
                { record("RV-AI4", "", 255, 1, 8, 0, 111) }) })
        .block;
}

} // namespace

// Each test builds its own coupler and page inside a fresh TempAppDir, so rows and settings from
// one test never reach another.
class TestIoutlinkScan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Sets both platform lists to empty once, before any test runs, so every test starts from
        // the same empty lists.
        PlatformLists::setLocalAddresses({});
        PlatformLists::setSerialPorts({});
    }

    void scanMergesNewChangedAndMissing()
    {
        TempAppDir dir(true);
        // The scan reads its address range from this section, here .2 to .6, and the test later
        // checks that the same range is still stored.
        QVERIFY(dir.write("/usrconf.ini", "[ioutlink_scanip]\nStartIP=127.0.0.2\nEndIP=127.0.0.6\n"));
        ::module coupler("RVE-C110", "RVE");
        coupler.setIP("127.0.0.1");
        IOutlinkForm *page = linkPage(&coupler);
        QVERIFY(page);
        // Recorded: KTL-C10 at .3 with KTL-D8; RVE-C100 at .9, which will not answer; RVE-C100 at .4
        // recorded with lengths other than its type's.
        page->setParamData(encodeIoutlinkBlock({ station(record("KTL-C10", "127.0.0.3", 1, 0, 0, 0, 0xFFFF, 20),
                                                     { record("KTL-D8", "", 1, 1, 1, 1, 201) }),
                                                   station(record("RVE-C100", "127.0.0.9", 2, 0, 2, 2, 0xFFFF, 10)),
                                                   station(record("RVE-C100", "127.0.0.4", 3, 0, 9, 9, 0xFFFF, 10)) })
                               .block);

        // Roles: added is an unrecorded RVE-C100, known is the recorded KTL-C10 with its
        // sub-modules reordered, relength answers for the row recorded with lengths 9/9, unknown
        // has a type outside the catalogue, and cut gives a short reply.
        FakeModule added("127.0.0.2"), known("127.0.0.3"), relength("127.0.0.4"), unknown("127.0.0.5"),
            cut("127.0.0.6");
        added.setModuleType("RVE-C100");
        // Id 999 matches no sub-module, so it adds no row. Sub-slots follow position in the list:
        // 101 takes sub-slot 1, and 111 takes sub-slot 3, not 2.
        added.setSubmoduleIds({ 101, 999, 111 });
        known.setModuleType("KTL-C10");
        known.setSubmoduleIds({ 202, 201 });
        relength.setModuleType("RVE-C100");
        unknown.setModuleType("NOPE-1");
        unknown.setSubmoduleIds({ 101 });
        // This reply has only four '#' fields, fewer than the ten the merge refuses below, so the
        // module is asked for its details but no row appears.
        cut.setInfoReply("moduletype:RVE-C100#MAC:02:00:00:00:00:06#IP:127:0:0:6#MASK:255.0.0.0");
        for (FakeModule *f : { &added, &known, &relength, &unknown, &cut })
            QVERIFY(f->start());

        PromptRecorder prompts;
        prompts.onExec = &runScan;
        page->on_pushButton_clicked();
        QCOMPARE(prompts.dialogsRun, QStringList({ "SCANDialog" }));
        QVERIFY(askedForInfo(added));
        QVERIFY(askedForInfo(cut));

        // Trace: .3 now reports 202 at sub-slot 1 and 201 at sub-slot 2, so its row is "modify".
        // Nothing answers at .9, so that row is "-". The 9/9 row at .4 stays "v", and .4 is also
        // added as a new row with its type's 2/2 lengths. New rows take slots 4 and 5, after the
        // highest recorded slot 3. NOPE-1 and the short reply add nothing.
        const QStringList expected {
            "modify.png KTL-C10|1|0|127.0.0.3|0|0|20",
            "  KTL-A2|1|1||4|0",
            "  KTL-D8|1|2||1|1",
            "-.png RVE-C100|2|0|127.0.0.9|2|2|10",
            "v.png RVE-C100|3|0|127.0.0.4|9|9|10",
            "+.png RVE-C100|4|0|127.0.0.2|2|2|10",
            "  RV-DI16|4|1||2|0",
            "  RV-AI4|4|3||8|0",
            "+.png RVE-C100|5|0|127.0.0.4|2|2|10",
        };
        QCOMPARE(table(page->ui->treeWidget), expected);
        // The changed sub-slot keeps its recorded entry; the new one is recorded under the module.
        moduleslot *ktl = IOutlinkForm::entryOf(page->ui->treeWidget->topLevelItem(0));
        // The KTL-C10 entry is flagged modified and ends with two children, the second at sub-slot
        // 2.
        QVERIFY(ktl->modified);
        QCOMPARE(ktl->children.size(), 2);
        QCOMPARE(ktl->children.at(1)->subSlot, 2);

        QString value;
        // The scan leaves the stored range as it was in usrconf.ini.
        page->readSetting("ioutlink_scanip", "StartIP", value);
        QCOMPARE(value, QStringLiteral("127.0.0.2"));
        page->readSetting("ioutlink_scanip", "EndIP", value);
        QCOMPARE(value, QStringLiteral("127.0.0.6"));

        // Scanning again merges into the rows the first scan added instead of adding them twice.
        page->on_pushButton_clicked();
        QCOMPARE(table(page->ui->treeWidget), expected);

        // Once recorded, the scan's modules are known ones.
        page->getParamData();
        known.setSubmoduleIds({ 202, 201 });
        // Id 102 is new, so the recorded RVE-C100 at slot 4 turns "modify" and gets RV-DO16 at
        // sub-slot 2, appended after its existing sub-rows.
        added.setSubmoduleIds({ 101, 102, 111 });
        page->on_pushButton_clicked();
        const QStringList afterWrite = table(page->ui->treeWidget);
        // The KTL-C10 answer is now the same as what was recorded, so its row returns to "v"; the
        // unanswered .9 row stays "-".
        QCOMPARE(afterWrite.at(0), QStringLiteral("v.png KTL-C10|1|0|127.0.0.3|0|0|20"));
        QCOMPARE(afterWrite.at(3), QStringLiteral("-.png RVE-C100|2|0|127.0.0.9|2|2|10"));
        QCOMPARE(afterWrite.mid(5, 4),
            QStringList({ "modify.png RVE-C100|4|0|127.0.0.2|2|2|10", "  RV-DI16|4|1||2|0", "  RV-AI4|4|3||8|0",
                "  RV-DO16|4|2||0|2" }));
    }

    void nothingAnswersMarksEveryRow()
    {
        TempAppDir dir(true);
        // No fake listens on .40 or .41, so the scan ends with no answers at all.
        QVERIFY(dir.write("/usrconf.ini", "[ioutlink_scanip]\nStartIP=127.0.0.40\nEndIP=127.0.0.41\n"));
        ::module coupler("RVE-C110", "RVE");
        IOutlinkForm *page = linkPage(&coupler);
        page->setParamData(twoStations());
        PromptRecorder prompts;
        prompts.onExec = &runScan;
        page->on_pushButton_clicked();
        QCOMPARE(IOutlinkForm::rowIcon(page->ui->treeWidget->topLevelItem(0)), QStringLiteral("-.png"));
        QCOMPARE(IOutlinkForm::rowIcon(page->ui->treeWidget->topLevelItem(1)), QStringLiteral("-.png"));
        // Besides the icon, the row's entry carries the removed flag.
        QVERIFY(IOutlinkForm::entryOf(page->ui->treeWidget->topLevelItem(1))->removed);
    }

    void repliesThatCannotBeMerged_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // Replies keyed "type:" rather than "moduletype:", with only ten '#' fields, or naming a
        // type outside the catalogue; each must leave both the tree and scanList empty.
        QTest::newRow("no module type") << QByteArray("type:RVE-C100#MAC:x#IP:127:0:0:8#a#b#c#d#e#f#g#SUBNUM:0");
        QTest::newRow("ten fields") << QByteArray("moduletype:RVE-C100#MAC:x#IP:127:0:0:8#a#b#c#d#e#f#g");
        QTest::newRow("not in the catalogue") << QByteArray("moduletype:RVE-C200#MAC:x#IP:127:0:0:8#a#b#c#d#e#f#g#"
                                                            "SUBNUM:0");
    }
    void repliesThatCannotBeMerged()
    {
        QFETCH(QByteArray, reply);
        TempAppDir dir(true);
        ::module coupler("RVE-C110", "RVE");
        IOutlinkForm *page = linkPage(&coupler);
        // Replies are passed straight to the page here, without a scan, after readDeviceslist has
        // run.
        page->readDeviceslist();
        page->getmoduleinfo(reply);
        QCOMPARE(page->ui->treeWidget->topLevelItemCount(), 0);
        QVERIFY(page->scanList.isEmpty());
    }

    void subModuleCountIsBoundByThePairs()
    {
        TempAppDir dir(true);
        ::module coupler("RVE-C110", "RVE");
        IOutlinkForm *page = linkPage(&coupler);
        page->readDeviceslist();
        // The reply holds zero bytes inside its type and IP fields, so its length is passed
        // explicitly: sizeof counts the string literal's closing zero, hence the - 1. The rows
        // show a clean name and 127.0.0.8.
        page->getmoduleinfo(
            QByteArray("moduletype:RVE-C100\0\0#MAC:x#IP:127:0:0:8\0#a#b#c#d#e#f#g#SUBNUM:9#ID:101#V1#ID:111",
                sizeof("moduletype:RVE-C100\0\0#MAC:x#IP:127:0:0:8\0#a#b#c#d#e#f#g#SUBNUM:9#ID:101#V1#ID:111") - 1));
        // SUBNUM claims 9, yet only two sub-module rows come out, at sub-slots 1 and 2, one for
        // each id present.
        QCOMPARE(table(page->ui->treeWidget),
            QStringList({ "+.png RVE-C100|1|0|127.0.0.8|2|2|10", "  RV-DI16|1|1||2|0", "  RV-AI4|1|2||8|0" }));
    }

    void newModuleTakesASlotNoRowHolds()
    {
        TempAppDir dir(true);
        ::module coupler("RVE-C110", "RVE");
        IOutlinkForm *page = linkPage(&coupler);
        // A coupler's list with a gap in its slots.
        page->setParamData(encodeIoutlinkBlock({ station(record("KTL-C10", "127.0.0.3", 1, 0, 0, 0, 0xFFFF, 20)),
                                                   station(record("KTL-C10", "127.0.0.4", 3, 0, 0, 0, 0xFFFF, 20)) })
                               .block);
        // The recorded slots are 1 and 3, leaving 2 empty.
        page->readDeviceslist();
        page->getmoduleinfo("moduletype:KTL-C10#MAC:x#IP:127:0:0:5#a#b#c#d#e#f#g#SUBNUM:1#ID:201#V1");
        // The new module takes slot 4, one past the highest slot, not the gap at 2; mid(2) skips
        // the two recorded rows.
        QCOMPARE(table(page->ui->treeWidget).mid(2),
            QStringList({ "+.png KTL-C10|4|0|127.0.0.5|0|0|20", "  KTL-D8|4|1||1|1" }));
        // Written and read back, it is still a module of its own.
        ::module again("RVE-C110", "RVE");
        IOutlinkForm *copy = linkPage(&again);
        copy->setParamData(page->getParamData());
        // Three top-level rows after the round trip show the new module was written as its own
        // station, not folded into another.
        QCOMPARE(copy->ui->treeWidget->topLevelItemCount(), 3);
    }

    // A coupler's list (or a project file) may hold a module in slot 255; a module the scan finds
    // beside it would need slot 256, which the block's one slot byte cannot carry.
    void fullListRefusesAScannedModule()
    {
        TempAppDir dir(true);
        QVERIFY(dir.write("/usrconf.ini", "[ioutlink_scanip]\nStartIP=127.0.0.3\nEndIP=127.0.0.5\n"));
        ::module coupler("RVE-C110", "RVE");
        coupler.setIP("127.0.0.1");
        IOutlinkForm *page = linkPage(&coupler);
        const QByteArray block = fullList();
        page->setParamData(block);
        const QStringList before = table(page->ui->treeWidget);
        // The third row is the RVE-C100 in slot 255, which blocks every later slot.
        QCOMPARE(before.at(2), QStringLiteral("v.png RVE-C100|255|0|127.0.0.4|2|2|10"));

        FakeModule first("127.0.0.3"), last("127.0.0.4"), added("127.0.0.5");
        first.setModuleType("KTL-C10");
        first.setSubmoduleIds({ 201 });
        last.setModuleType("RVE-C100");
        last.setSubmoduleIds({ 111 });
        added.setModuleType("KTL-C10");
        added.setSubmoduleIds({ 201 });
        for (FakeModule *f : { &first, &last, &added })
            QVERIFY(f->start());

        PromptRecorder prompts;
        prompts.onExec = &runScan;
        page->on_pushButton_clicked();
        // The refusal is queued while the scan runs; this shows it so PromptRecorder can count it.
        Prompts::showPending();
        QVERIFY(askedForInfo(added));
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.messages.first().caption, QStringLiteral("错误"));
        QCOMPARE(prompts.messages.first().text,
            QStringLiteral("模块 KTL-C10（127.0.0.5）未添加：它的槽号将是 256，而槽号最大为 255。"));
        // The refused module adds no row, and the recorded rows keep their icons.
        QCOMPARE(table(page->ui->treeWidget), before);

        // Saved and read back, the list is the one the coupler gave.
        QCOMPARE(page->getParamData().toHex(' '), block.toHex(' '));
        ::module again("RVE-C110", "RVE");
        IOutlinkForm *copy = linkPage(&again);
        copy->setParamData(page->getParamData());
        QCOMPARE(table(copy->ui->treeWidget), before);
        // Saving and reading the list back raises no second refusal.
        QVERIFY(prompts.messages.size() == 1);
    }

    // The refusal arrives while the scan dialog runs: a real box opens after the reply, on its own.
    void fullListRefusalIsARealBox()
    {
        TempAppDir dir(true);
        ::module coupler("RVE-C110", "RVE");
        IOutlinkForm *page = linkPage(&coupler);
        page->setParamData(fullList());
        page->readDeviceslist();
        const QStringList before = table(page->ui->treeWidget);
        // ModalCloser records and closes each modal box that opens. The box only appears after
        // getmoduleinfo returns, so its arrival is polled for up to 30 s.
        ModalCloser closer;
        page->getmoduleinfo("moduletype:KTL-C10#MAC:x#IP:127:0:0:5#a#b#c#d#e#f#g#SUBNUM:1#ID:201#V1");
        QCOMPARE(table(page->ui->treeWidget), before);
        QTRY_COMPARE_WITH_TIMEOUT(closer.closed.size(), 1, 30000);
        QCOMPARE(closer.closed.first().text,
            QStringLiteral("模块 KTL-C10（127.0.0.5）未添加：它的槽号将是 256，而槽号最大为 255。"));
        // deepest of 1 means no box was opened on top of another.
        QCOMPARE(closer.deepest, 1);
        QVERIFY(page->scanList.isEmpty());

        // With the English translation loaded, the same refusal comes out in English, which shows
        // the text goes through translation.
        TestSupport::Language english(QStringLiteral(":/res/language/en_US.qm"));
        page->getmoduleinfo("moduletype:KTL-C10#MAC:x#IP:127:0:0:5#a#b#c#d#e#f#g#SUBNUM:1#ID:201#V1");
        QTRY_COMPARE_WITH_TIMEOUT(closer.closed.size(), 2, 30000);
        QCOMPARE(closer.closed.last().caption, QStringLiteral("Error"));
        QCOMPARE(closer.closed.last().text,
            QStringLiteral(
                "Module KTL-C10 (127.0.0.5) was not added: it would take slot 256, and no slot is above 255."));
        QCOMPARE(table(page->ui->treeWidget), before);
    }

    void knownModuleWhoseRowWasDeletedComesBack()
    {
        TempAppDir dir(true);
        ::module coupler("RVE-C110", "RVE");
        IOutlinkForm *page = linkPage(&coupler);
        page->setParamData(encodeIoutlinkBlock({ station(record("KTL-C10", "127.0.0.3", 1, 0, 0, 0, 0xFFFF, 20)),
                                                   station(record("KTL-C10", "127.0.0.4", 2, 0, 0, 0, 0xFFFF, 20)) })
                               .block);
        page->readDeviceslist();
        page->ui->treeWidget->setCurrentItem(page->ui->treeWidget->topLevelItem(0));
        // Deleting the first row moves the .4 module down to slot 1, as the expected table shows.
        page->delitem(false);
        // The deleted module's reply comes back as a new "+" row in the next free slot, 2, with
        // its sub-module.
        page->getmoduleinfo("moduletype:KTL-C10#MAC:x#IP:127:0:0:3#a#b#c#d#e#f#g#SUBNUM:1#ID:201#V1");
        QCOMPARE(table(page->ui->treeWidget),
            QStringList(
                { "v.png KTL-C10|1|0|127.0.0.4|0|0|20", "+.png KTL-C10|2|0|127.0.0.3|0|0|20", "  KTL-D8|2|1||1|1" }));
    }

    void remoteListThroughParameterReplyAndDownload()
    {
        TempAppDir dir(true);
        FakeModule fake("127.0.0.7");
        fake.setModuleType("RVE-C110");
        fake.setParamBytes(couplerGeneral + twoStations());
        QVERIFY(fake.start());

        MainWindow w;
        w.readDevicestype();
        w.readSublistmap();
        // This call sequence feeds one module's info reply and then its parameter reply; after
        // Endscan, moduleList holds the single coupler, and its page is filled from the parameter
        // bytes.
        w.Startnewscan(QStringLiteral("eth"));
        w.Getmoduleinfo(fake.infoReply(), modulebase::CONNEST_NET);
        w.GetmoduleinfoPrm(fake.paramReply());
        w.Endscan();
        QCOMPARE(w.moduleList.size(), 1);
        IOutlinkForm *page = linkPage(w.moduleList.first());
        QVERIFY(page);
        QCOMPARE(table(page->ui->treeWidget),
            QStringList({ "v.png KTL-C10|1|0|192.168.1.10|0|0|20", "  KTL-D8|1|1||1|1",
                "v.png RVE-C100|2|0|192.168.1.11|2|2|1000", "  RV-AI4|2|1||8|0" }));

        // An edit travels with the download.
        page->ui->treeWidget->topLevelItem(1)->setText(3, "192.168.1.12");
        DownDialog d;
        d.setModuleList(w.moduleList);
        QTest::mouseClick(d.form()->pushButton, Qt::LeftButton);
        // The download button is disabled while a download runs, so waiting up to 30 s for it to
        // come back waits for the end of the transfer.
        QTRY_VERIFY_WITH_TIMEOUT(d.form()->pushButton->isEnabled(), 30000);
        QByteArray expected = couplerGeneral + twoStations();
        // The edit must change exactly one byte of the block: the one at 4 + 33 + 33 + 16 becomes
        // 12, the new last part of the address.
        expected[4 + 33 + 33 + 16] = char(12);
        QCOMPARE(fake.downloadedParams().toHex(' '), expected.toHex(' '));
        // A row edited and then downloaded still shows "v".
        QCOMPARE(IOutlinkForm::rowIcon(page->ui->treeWidget->topLevelItem(1)), QStringLiteral("v.png"));
    }

    void remoteListThroughTheProjectFile()
    {
        TempAppDir dir(true);
        FamilyMap families;
        QVERIFY(families.read());
        auto coupler = std::make_unique<::module>("RVE-C110", "RVE");
        coupler->setIP("10.1.1.1");
        coupler->setParamData(couplerGeneral + twoStations());
        // Writes the coupler into a project document and parses it back, as saving and reopening a
        // project would.
        const QString text = ProjectFile::documentXml(
            ProjectFile::fileInfoXml("me", "now", "remote"), ProjectModules::modulesXml({ coupler.get() }));
        const ProjectFile::ReadResult read = ProjectFile::read(text.toUtf8());
        QVERIFY(read.ok);
        ProjectFile::ModuleRecord record;
        for (const ProjectFile::Section &s : read.sections) {
            if (s.kind == ProjectFile::Section::Modules && !s.modules.isEmpty())
                record = s.modules.first();
        }
        QCOMPARE(record.name, QStringLiteral("RVE-C110"));
        // The parameters stored in the file are the exact bytes the coupler held.
        QCOMPARE(record.parameters, couplerGeneral + twoStations());
        std::unique_ptr<::module> opened(ProjectModules::buildModule(record, families));
        QVERIFY(opened);
        IOutlinkForm *page = linkPage(opened.get());
        QCOMPARE(table(page->ui->treeWidget),
            QStringList({ "v.png KTL-C10|1|0|192.168.1.10|0|0|20", "  KTL-D8|1|1||1|1",
                "v.png RVE-C100|2|0|192.168.1.11|2|2|1000", "  RV-AI4|2|1||8|0" }));
        // A module rebuilt from the file gives back the same bytes, so the rows lose nothing.
        QCOMPARE(opened->getParamData(), couplerGeneral + twoStations());
    }
};

RIVUDO_TEST_MAIN(TestIoutlinkScan)
#include "tst_ioutlinkscan.moc"
