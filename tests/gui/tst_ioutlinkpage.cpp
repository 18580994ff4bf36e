/*
 * Tests the I/O link page of a remote link coupler together with the device list dialog it opens.
 * Each test builds a fresh Fixture, reads an encoded block of module and sub-module records
 * through setParamData, and then acts on the page's tree or dialog. Writing through getParamData
 * clears every row's flags and rebuilds slotList from the rows. The edit button runs the dialog
 * and merges its table back into the page row by row, by position. Prompts and dialog runs go
 * through PromptRecorder, so no test waits on a modal window.
 */
#include "cataloginfoform.h"
#include "iolinkdevicelistdialog.h"
#include "ioutlinkblock.h"
#include "ioutlinkform.h"
#include "ioutlinktestdata.h"
#include "module.h"
#include "moduleslot.h"
#include "promptrecorder.h"
#include "tempappdir.h"
#include "testsupport.h"
#include "ui_cataloginfoform.h"
#include "ui_iolinkdevicelistdialog.h"
#include "ui_ioutlinkform.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>
#include <memory>

namespace {

// Background the page gives to address cells it marks; the dialog marks duplicate addresses with
// blue instead.
const QString red = QStringLiteral("#ee6363");
const QString blue = QStringLiteral("#b0c4de");

// Shortens IoutlinkTestData::record by fixing one argument at 0; scan defaults to 0, which the
// examples use for sub-modules.
IoutlinkRecord rec(const QString &name, const QString &ip, int slot, int subSlot, int in, int out, quint32 scan = 0)
{
    return IoutlinkTestData::record(name, ip, slot, subSlot, in, out, 0, scan);
}

using IoutlinkTestData::linkPage;
using IoutlinkTestData::rowTexts;
using IoutlinkTestData::station;

// Returns an empty string when the cell has no brush, and otherwise the colour as "#rrggbb". The
// tests can then tell a cell that was never marked from one whose mark was lifted back to the
// normal colour.
QString colourOf(QTreeWidgetItem *row, int column)
{
    const QBrush b = row->background(column);
    return b.style() == Qt::NoBrush ? QString() : b.color().name();
}

// A remote link coupler at 10.0.0.7 of the example set, with its page.
struct Fixture
{
    // Declared first, so the directory exists before the coupler and page are built and is
    // destroyed after them; editorWithoutCatalogue writes its catalogue file into it.
    TempAppDir dir { true };
    std::unique_ptr<::module> coupler;
    IOutlinkForm *page = nullptr;
    QTreeWidget *tree = nullptr;

    // linkPage may return null, so tree is set only when a page exists;
    // remoteLinkCouplerHasThePage checks this before the other tests rely on it.
    Fixture()
    {
        coupler.reset(new ::module("RVE-C110", "RVE"));
        coupler->setIP("10.0.0.7");
        page = linkPage(coupler.get());
        if (page)
            tree = page->ui->treeWidget;
    }
    // QTreeWidget returns null for an index past the last row, so a wrong count in a test shows up
    // as a null dereference.
    QTreeWidgetItem *row(int i) const { return tree->topLevelItem(i); }
};

// Type ids of the example sub-module map; couplers have none.
QVector<IoutlinkStation> withTypeIds(QVector<IoutlinkStation> stations)
{
    // Any name missing from the map gets 0xFFFF, so the coupler modules KTL-C10 and RVE-C100 end
    // up with 0xFFFF, matching what the page's typeIdByName returns for them.
    const QMap<QString, quint32> ids { { "KTL-D8", 201 }, { "KTL-A2", 202 }, { "RV-DI16", 101 }, { "RV-DO16", 102 },
        { "RV-AI4", 111 } };
    // The vector is taken by value, so the caller's stations stay unchanged and the tagged copy is
    // returned.
    for (IoutlinkStation &s : stations) {
        s.module.typeId = ids.value(s.module.name, 0xFFFF);
        for (IoutlinkRecord &sub : s.subs)
            sub.typeId = ids.value(sub.name, 0xFFFF);
    }
    return stations;
}

// Three modules: KTL-C10 with KTL-D8 and KTL-A2, RVE-C100 with three RV modules, KTL-C10 alone.
QByteArray threeStations()
{
    // The block holds eight records: three modules in slots 1 to 3 with scan cycles 20, 10 and 20,
    // plus two and three sub-modules. Sub-module records carry their module's slot and a subSlot
    // counting from 1.
    return encodeIoutlinkBlock(
        withTypeIds({ station(rec("KTL-C10", "10.0.0.1", 1, 0, 0, 0, 20),
                          { rec("KTL-D8", "", 1, 1, 1, 1), rec("KTL-A2", "", 1, 2, 4, 0) }),
            station(rec("RVE-C100", "10.0.0.2", 2, 0, 2, 2, 10),
                { rec("RV-DI16", "", 2, 1, 2, 0), rec("RV-DO16", "", 2, 2, 0, 2), rec("RV-AI4", "", 2, 3, 8, 0) }),
            station(rec("KTL-C10", "10.0.0.3", 3, 0, 0, 0, 20)) }))
        .block;
}

} // namespace

// Each slot below builds its own Fixture, so no test depends on the order in which the slots run.
class TestIoutlinkPage : public QObject
{
    Q_OBJECT

private slots:
    // The columns are name, slot, subSlot, address, the two lengths and the scan cycle, in that
    // order; the catalogue stays empty until readDeviceslist is called.
    void remoteLinkCouplerHasThePage()
    {
        Fixture f;
        QVERIFY(f.page);
        QCOMPARE(f.page->title, QStringLiteral("IoutlinkConfig"));
        QCOMPARE(f.tree->columnCount(), 7);
        QCOMPARE(f.tree->headerItem()->text(6), QString::fromUtf8("扫描周期"));
        QCOMPARE(f.page->typeIdByName("RV-AI4"), 111);
        QCOMPARE(f.page->typeIdByName("RVE-C100"), 0xFFFF);
        QVERIFY(f.page->catalogue.isEmpty());
    }

    // setParamData returns the number of bytes it used, so the whole block counts as read. The
    // rowTexts lists follow the column order, and sub-module rows leave the address and cycle
    // cells empty.
    void blockThroughThePage()
    {
        Fixture f;
        const QByteArray block = threeStations();
        QCOMPARE(f.page->setParamData(block), block.size());
        QCOMPARE(f.tree->topLevelItemCount(), 3);
        QCOMPARE(rowTexts(f.row(0)), QStringList({ "KTL-C10", "1", "0", "10.0.0.1", "0", "0", "20" }));
        QCOMPARE(rowTexts(f.row(1)->child(2)), QStringList({ "RV-AI4", "2", "3", "", "8", "0", "" }));
        QCOMPARE(f.row(1)->childCount(), 3);
        QCOMPARE(IOutlinkForm::rowIcon(f.row(1)), QStringLiteral("v.png"));
        // Every record read is recorded, sub-modules under their module's entry.
        QCOMPARE(f.page->slotList.size(), 8);
        // Each row carries its moduleslot. After reading, the three sub-module entries of row 1
        // hang under the module's entry, which is also their parent.
        moduleslot *second = IOutlinkForm::entryOf(f.row(1));
        QCOMPARE(second->children.size(), 3);
        QCOMPARE(second->children.at(0)->typeId, 101);
        QCOMPARE(IOutlinkForm::entryOf(f.row(1)->child(0))->parent, second);

        // The block goes back as read (type ids from the page's map, 0xFFFF for couplers).
        const QByteArray written = f.page->getParamData();
        // Comparing the hex forms makes a failure print the differing bytes rather than only
        // report a mismatch.
        QCOMPARE(written.toHex(' '), block.toHex(' '));
        // After writing, slotList holds only the three module entries; the eight entries held
        // after reading were one per record.
        QCOMPARE(f.page->slotList.size(), 3);
        // The coupler's parameter data is the page's block behind four leading bytes.
        QCOMPARE(f.coupler->getParamData().mid(4), block);

        // Reading appends to the rows already there.
        f.page->setParamData(block.left(33));
        QCOMPARE(f.tree->topLevelItemCount(), 4);
        QCOMPARE(f.page->setParamData(QByteArray()), 0);
        QCOMPARE(f.tree->topLevelItemCount(), 4);
        QCOMPARE(f.page->setParamData(QByteArray(40, '\0')), 40);
        QCOMPARE(f.tree->topLevelItemCount(), 5);
    }

    // Setting the flags by hand and refreshing the icons shows that modified gives modify.png and
    // removed gives -.png, before the write is checked.
    void writingResetsEveryRow()
    {
        Fixture f;
        f.page->setParamData(threeStations());
        IOutlinkForm::entryOf(f.row(0))->modified = true;
        IOutlinkForm::entryOf(f.row(1))->removed = true;
        f.page->updateRowIcon(f.row(0));
        f.page->updateRowIcon(f.row(1));
        QCOMPARE(IOutlinkForm::rowIcon(f.row(0)), QStringLiteral("modify.png"));
        QCOMPARE(IOutlinkForm::rowIcon(f.row(1)), QStringLiteral("-.png"));
        // The write does not drop the row flagged removed: all three rows remain, each reset to
        // v.png, and slotList lists their entries in row order.
        f.page->getParamData();
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(IOutlinkForm::rowIcon(f.row(i)), QStringLiteral("v.png"));
            moduleslot *e = IOutlinkForm::entryOf(f.row(i));
            QVERIFY(!e->modified && !e->removed);
            QCOMPARE(f.page->slotList.at(i), e);
        }
    }

    // getSlotList gives the module entries only, in row order, with each child linked back to its
    // module through parent. The coupler's collectSlotList reports the same three and leaves the
    // rows in place.
    void slotListForTheExport()
    {
        Fixture f;
        f.page->setParamData(threeStations());
        const QList<moduleslot *> list = f.page->getSlotList();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(1)->name, QStringLiteral("RVE-C100"));
        QCOMPARE(list.at(1)->ip, QStringLiteral("10.0.0.2"));
        QCOMPARE(list.at(1)->typeId, 0xFFFF);
        QCOMPARE(list.at(1)->children.size(), 3);
        QCOMPARE(list.at(1)->children.at(2)->typeId, 111);
        QCOMPARE(list.at(1)->children.at(2)->subSlot, 3);
        QCOMPARE(list.at(1)->children.at(2)->parent, list.at(1));
        QCOMPARE(f.coupler->collectSlotList(), 3);
        QCOMPARE(f.tree->topLevelItemCount(), 3);
    }

    // slotTexts lists each remaining row as "slot" or "slot:child slots" and is compared over all
    // rows. subSlotsOfSecond and iconOfSecond are checked only when a sub-module was deleted.
    void deletingRenumbers_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<int>("sub");
        QTest::addColumn<QStringList>("slotTexts");
        QTest::addColumn<QStringList>("subSlotsOfSecond");
        QTest::addColumn<QString>("iconOfSecond");
        QTest::newRow("module row 2 of 3") << 1 << -1 << QStringList({ "1:1,1", "2" }) << QStringList() << "";
        // Deleting the first module moves RVE-C100 to slot 1, and its three children follow to
        // slot 1; the last module becomes slot 2.
        QTest::newRow("module row 1 of 3")
            << 0 << -1 << QStringList({ "1:1,1,1", "2" }) << QStringList({ "1", "2", "3" }) << "v.png";
        // Whether the first or the last of three sub-modules goes, the two left are renumbered to
        // subSlots 1 and 2, and their module is marked modified.
        QTest::newRow("sub-module 1 of 3")
            << 1 << 0 << QStringList({ "1:1,1", "2:2,2", "3" }) << QStringList({ "1", "2" }) << "modify.png";
        QTest::newRow("sub-module 3 of 3")
            << 1 << 2 << QStringList({ "1:1,1", "2:2,2", "3" }) << QStringList({ "1", "2" }) << "modify.png";
    }
    void deletingRenumbers()
    {
        QFETCH(int, module);
        QFETCH(int, sub);
        QFETCH(QStringList, slotTexts);
        QFETCH(QStringList, subSlotsOfSecond);
        QFETCH(QString, iconOfSecond);
        Fixture f;
        f.page->setParamData(threeStations());
        // A negative sub picks the module row itself; otherwise the test picks that module's
        // child. delitem acts on the tree's current item.
        QTreeWidgetItem *target = sub < 0 ? f.row(module) : f.row(module)->child(sub);
        f.tree->setCurrentItem(target);
        f.page->delitem(false);
        QStringList got;
        for (int i = 0; i < f.tree->topLevelItemCount(); ++i) {
            // Column 1 is the slot, read from every row and child; column 2, the subSlot, is read
            // only for the changed module.
            QString s = f.row(i)->text(1);
            QStringList subSlots;
            for (int j = 0; j < f.row(i)->childCount(); ++j)
                subSlots << f.row(i)->child(j)->text(1);
            if (!subSlots.isEmpty())
                s += ":" + subSlots.join(',');
            got << s;
        }
        QCOMPARE(got, slotTexts);
        if (sub >= 0) {
            QStringList subSlots;
            for (int j = 0; j < f.row(module)->childCount(); ++j)
                subSlots << f.row(module)->child(j)->text(2);
            QCOMPARE(subSlots, subSlotsOfSecond);
            QCOMPARE(IOutlinkForm::rowIcon(f.row(module)), iconOfSecond);
        }
    }

    // Unlike removing one of three sub-modules, removing the only one leaves the module unflagged,
    // still showing v.png.
    void deletingTheOnlySubModuleKeepsTheFlags()
    {
        Fixture f;
        f.page->setParamData(encodeIoutlinkBlock(
            { station(rec("KTL-C10", "1.1.1.1", 1, 0, 0, 0, 5), { rec("KTL-D8", "", 1, 1, 1, 1) }) })
                                 .block);
        f.tree->setCurrentItem(f.row(0)->child(0));
        f.page->delitem(false);
        QCOMPARE(f.row(0)->childCount(), 0);
        QVERIFY(!IOutlinkForm::entryOf(f.row(0))->modified);
        QCOMPARE(IOutlinkForm::rowIcon(f.row(0)), QStringLiteral("v.png"));
        // Nothing current: nothing happens.
        f.tree->setCurrentItem(nullptr);
        f.page->delitem(false);
        QCOMPARE(f.tree->topLevelItemCount(), 1);
    }

    void contextMenuActsOnTheRowUnderTheCursor()
    {
        Fixture f;
        f.page->setParamData(threeStations());
        // The page must be shown and exposed before visualItemRect and the viewport size give real
        // positions for the menu points.
        f.page->resize(1000, 500);
        f.page->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.page));
        // Collapsing the tree leaves only the three module rows on screen, so a point two pixels
        // above the bottom of the 500 pixel page lies below all of them.
        f.tree->collapseAll();
        f.tree->setCurrentItem(f.row(0));
        // Below the last row there is nothing to act on.
        f.page->show_menu(QPoint(5, f.tree->viewport()->height() - 2));
        // No row under the cursor means no menu is created and the current row stays as it was.
        QVERIFY(!f.tree->findChild<QMenu *>());
        QCOMPARE(f.tree->currentItem(), f.row(0));

        // show_menu makes the row under the point current, so the single action of its menu
        // deletes that third module, leaving RVE-C100 as the last row.
        const QPoint onThird = f.tree->visualItemRect(f.row(2)).center();
        f.page->show_menu(onThird);
        auto *menu = f.tree->findChild<QMenu *>();
        QVERIFY(menu);
        QCOMPARE(f.tree->currentItem(), f.row(2));
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QString::fromUtf8("删除"));
        menu->actions().first()->trigger();
        QCOMPARE(f.tree->topLevelItemCount(), 2);
        QCOMPARE(f.row(1)->text(3), QStringLiteral("10.0.0.2"));
        // The menu is closed by hand because the test never runs its event loop.
        menu->close();
    }

    // normal is the brush colour of a cell that was never marked; after a duplicate is resolved
    // the address cells must return to it.
    void editingAddresses()
    {
        Fixture f;
        f.page->setParamData(threeStations());
        QTreeWidgetItem *second = f.row(1);
        const QString normal = colourOf(f.row(0), 0);

        // No editor on a sub-module row or a length column.
        f.page->on_treeWidget_itemDoubleClicked(second->child(0), 3);
        f.page->on_treeWidget_itemDoubleClicked(second, 4);
        QVERIFY(!f.page->editorOpen);

        f.page->on_treeWidget_itemDoubleClicked(second, 3);
        QVERIFY(f.page->editorOpen);
        auto *editor = qobject_cast<QLineEdit *>(f.tree->itemWidget(second, 3));
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("10.0.0.2"));
        QCOMPARE(editor->styleSheet(), QStringLiteral("QLineEdit {border: 0.5px solid rgb(255, 255, 255)}"));
        int pos = 0;
        QString bad = "10.0.0.256";
        // The validator rejects an octet above 255 outright rather than treating it as
        // intermediate input.
        QCOMPARE(editor->validator()->validate(bad, pos), QValidator::Invalid);
        // One editor at a time.
        f.page->on_treeWidget_itemDoubleClicked(f.row(0), 6);
        QVERIFY(!f.tree->itemWidget(f.row(0), 6));

        // The current row moving elsewhere does not strand the editor.
        f.tree->setCurrentItem(f.row(2), 0);
        editor->setText("10.0.0.1");
        emit editor->editingFinished();
        QVERIFY(!f.page->editorOpen);
        QVERIFY(!f.tree->itemWidget(second, 3));
        QCOMPARE(second->text(3), QStringLiteral("10.0.0.1"));
        QCOMPARE(IOutlinkForm::rowIcon(second), QStringLiteral("modify.png"));
        QCOMPARE(colourOf(f.row(0), 3), red);
        QCOMPARE(colourOf(second, 3), red);
        // Row 1 now matches row 0, so both address cells turn red, the edited row shows
        // modify.png, and checkDuplicateIP reports true.
        QVERIFY(f.page->checkDuplicateIP());

        // A third address lifts both marks.
        f.page->on_treeWidget_itemDoubleClicked(second, 3);
        editor = qobject_cast<QLineEdit *>(f.tree->itemWidget(second, 3));
        editor->setText("10.0.0.9");
        emit editor->editingFinished();
        QCOMPARE(colourOf(f.row(0), 3), normal);
        QCOMPARE(colourOf(second, 3), normal);
        QVERIFY(!f.page->checkDuplicateIP());

        // Empty text leaves the cell; the scan cycle editor takes only 1..999999.
        f.page->on_treeWidget_itemDoubleClicked(second, 6);
        editor = qobject_cast<QLineEdit *>(f.tree->itemWidget(second, 6));
        QString zero = "0";
        QCOMPARE(editor->validator()->validate(zero, pos), QValidator::Invalid);
        editor->clear();
        emit editor->editingFinished();
        QCOMPARE(second->text(6), QStringLiteral("10"));
    }

    // Every row sharing an address is marked, not just a pair; the row with its own address is
    // left with no brush at all.
    void threeRowsOfOneAddressAreAllMarked()
    {
        Fixture f;
        f.page->setParamData(encodeIoutlinkBlock(
            { station(rec("A", "1.1.1.1", 1, 0, 0, 0)), station(rec("B", "1.1.1.1", 2, 0, 0, 0)),
                station(rec("C", "1.1.1.1", 3, 0, 0, 0)), station(rec("D", "1.1.1.2", 4, 0, 0, 0)) })
                                 .block);
        QVERIFY(f.page->checkDuplicateIP());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(colourOf(f.row(i), 3), red);
        QCOMPARE(colourOf(f.row(3), 3), QString());
    }

    void emptyAddressTakesTheCouplersNetwork()
    {
        Fixture f;
        f.page->setParamData(encodeIoutlinkBlock({ station(rec("A", "1.1.1.1", 1, 0, 0, 0)) }).block);
        // Constructing the item with the tree as parent appends it as a second top-level row, with
        // slot 4 and an empty address. Q_UNUSED only silences the unused variable warning.
        auto *row = new QTreeWidgetItem(f.tree, QStringList({ "B", "4", "0", "", "0", "0", "10" }));
        Q_UNUSED(row);
        QVERIFY(f.page->checkDuplicateIP());
        QCOMPARE(f.row(1)->text(3), QStringLiteral("10.0.0.4"));
        QCOMPARE(colourOf(f.row(1), 3), red);
        QVERIFY(!f.page->checkDuplicateIP());
        QCOMPARE(colourOf(f.row(1), 3), QString());
    }

    void editorDialogTable()
    {
        Fixture f;
        f.page->setParamData(threeStations());
        // readDeviceslist loads the catalogue for this coupler, which offers the module types
        // KTL-C10 and RVE-C100.
        f.page->readDeviceslist();
        QCOMPARE(f.page->catalogue.keys(), QStringList({ "KTL-C10", "RVE-C100" }));
        PromptRecorder prompts;
        IOlinkDevicelistDialog d;
        QVERIFY(d.windowFlags() & Qt::FramelessWindowHint);
        QList<moduleslot *> devices;
        // entryFromRow builds a fresh entry from a row, so the test links the children to their
        // module itself. Parenting every entry to the dialog lets the dialog free them when it is
        // destroyed.
        for (int i = 0; i < 3; ++i) {
            moduleslot *e = IOutlinkForm::entryFromRow(f.row(i));
            for (int j = 0; j < f.row(i)->childCount(); ++j) {
                moduleslot *s = IOutlinkForm::entryFromRow(f.row(i)->child(j));
                s->parent = e;
                e->children.append(s);
                s->setParent(&d);
            }
            e->setParent(&d);
            devices << e;
        }
        d.setDevices(devices);
        d.setCatalogue(f.page->catalogue);
        QTreeWidget *rows = d.ui->treeWidget;
        // Three devices give a table of 33 rows, and the first empty row, index 3, starts as the
        // current row.
        QCOMPARE(rows->topLevelItemCount(), 33);
        QCOMPARE(rows->currentItem(), rows->topLevelItem(3));
        QCOMPARE(rows->headerItem()->text(6), QString::fromUtf8("扫描时间"));
        QCOMPARE(d.ui->treeWidgetsrc->topLevelItemCount(), 2);
        QTreeWidgetItem *ktlType = d.ui->treeWidgetsrc->topLevelItem(0);
        QCOMPARE(ktlType->text(0), QStringLiteral("KTL-C10"));

        // A single click on a catalogue type fills the sub-module list with its two sub-module
        // types and shows the type's name, description and image in the info widget.
        d.on_treeWidgetsrc_itemClicked(ktlType, 0);
        QCOMPARE(d.ui->treeWidget_sub->topLevelItemCount(), 2);
        QCOMPARE(d.ui->widget_info->ui->lineEdit_name->text(), QStringLiteral("KTL-C10"));
        QCOMPARE(d.ui->widget_info->ui->lineEdit_descriptions->text(), QString::fromUtf8("紧凑型以太网耦合器"));
        QVERIFY(!d.ui->widget_info->ui->label_img->pixmap(Qt::ReturnByValue).isNull());

        // A module type fills the current row: slot from its place, the type's lengths and cycle.
        d.on_treeWidgetsrc_itemDoubleClicked(ktlType, 0);
        // Row index 3 takes slot 4 from its place in the table; the lengths 0 and 0 and the cycle
        // of 20 come from the type, and the address is left empty.
        QCOMPARE(rowTexts(rows->topLevelItem(3)), QStringList({ "KTL-C10", "4", "0", "", "0", "0", "20" }));

        // Sub-module types: only under a module that lists them, and only up to its Maxslotnum (2).
        QTreeWidgetItem *d8 = d.ui->treeWidget_sub->topLevelItem(0);
        // The second KTL-D8 gets subSlot 2 and its module's slot 4; a third exceeds the limit of
        // two, so only a prompt appears, with no caption.
        d.on_treeWidget_sub_itemDoubleClicked(d8, 0);
        d.on_treeWidget_sub_itemDoubleClicked(d8, 0);
        QCOMPARE(rows->topLevelItem(3)->childCount(), 2);
        QCOMPARE(rowTexts(rows->topLevelItem(3)->child(1)), QStringList({ "KTL-D8", "4", "2", "", "1", "1", "" }));
        QVERIFY(prompts.messages.isEmpty());
        d.on_treeWidget_sub_itemDoubleClicked(d8, 0);
        QCOMPARE(rows->topLevelItem(3)->childCount(), 2);
        QCOMPARE(prompts.lastText(), QString::fromUtf8("超过了最大子槽数量"));
        QCOMPARE(prompts.lastCaption(), QString());

        rows->setCurrentItem(rows->topLevelItem(1));
        // Row 1 holds RVE-C100, which does not list KTL-D8, so its three children stay and the
        // prompt asks for a row to be chosen.
        d.on_treeWidget_sub_itemDoubleClicked(d8, 0);
        QCOMPARE(rows->topLevelItem(1)->childCount(), 3);
        QCOMPARE(prompts.lastText(), QString::fromUtf8("鼠标选择需要插入或者替换的行"));
        // A module type never lands on a sub-module row.
        rows->setCurrentItem(rows->topLevelItem(0)->child(0));
        // This is the third prompt: the sub-module row keeps KTL-D8 when a module type is aimed at
        // it.
        d.on_treeWidgetsrc_itemDoubleClicked(d.ui->treeWidgetsrc->topLevelItem(1), 0);
        QCOMPARE(rows->topLevelItem(0)->child(0)->text(0), QStringLiteral("KTL-D8"));
        QCOMPARE(prompts.messages.size(), 3);

        // Replacing a filled row keeps its sub-modules and clears its address.
        rows->setCurrentItem(rows->topLevelItem(0));
        // Replacing the filled row 0 with RVE-C100 takes the new type's lengths and cycle, clears
        // the address, and leaves the KTL-D8 and KTL-A2 children in place.
        d.on_treeWidgetsrc_itemDoubleClicked(d.ui->treeWidgetsrc->topLevelItem(1), 0);
        QCOMPARE(rowTexts(rows->topLevelItem(0)), QStringList({ "RVE-C100", "1", "0", "", "2", "2", "10" }));
        QCOMPARE(rows->topLevelItem(0)->childCount(), 2);

        // Clicking a configured row shows its type's sub-module types; an empty one shows none.
        d.on_treeWidget_itemClicked(rows->topLevelItem(0), 0);
        // Clicking the row now lists the four sub-module types of RVE-C100, while the empty row 10
        // lists none.
        QCOMPARE(d.ui->treeWidget_sub->topLevelItemCount(), 4);
        d.on_treeWidget_itemClicked(rows->topLevelItem(10), 0);
        QCOMPARE(d.ui->treeWidget_sub->topLevelItemCount(), 0);

        // Two filled rows of one address are marked; empty addresses never are.
        d.on_treeWidget_itemDoubleClicked(rows->topLevelItem(2), 3);
        auto *editor = qobject_cast<QLineEdit *>(rows->itemWidget(rows->topLevelItem(2), 3));
        QVERIFY(editor);
        editor->setText("10.0.0.2");
        emit editor->editingFinished();
        QCOMPARE(colourOf(rows->topLevelItem(1), 3), blue);
        QCOMPARE(colourOf(rows->topLevelItem(2), 3), blue);
        QCOMPARE(colourOf(rows->topLevelItem(0), 3), QString());
        QCOMPARE(colourOf(rows->topLevelItem(3), 3), QString());

        // Deleting module row 2 renumbers the filled rows before the first empty one.
        rows->setCurrentItem(rows->topLevelItem(1));
        // The table shrinks to 32 rows with no empty row added back. The filled rows get slots 1
        // to 3, the children follow, and the first empty row keeps a blank slot.
        d.delitem(false);
        QCOMPARE(rows->topLevelItemCount(), 32);
        QCOMPARE(rows->topLevelItem(1)->text(1), QStringLiteral("2"));
        QCOMPARE(rows->topLevelItem(2)->text(1), QStringLiteral("3"));
        QCOMPARE(rows->topLevelItem(2)->child(1)->text(1), QStringLiteral("3"));
        QCOMPARE(rows->topLevelItem(3)->text(1), QString());

        // A module placed after empty rows still gets the next free slot in the result.
        rows->setCurrentItem(rows->topLevelItem(20));
        // Placed at row index 20, the module shows slot 21 from its place. getDevices returns only
        // the four filled rows with slots 1 to 4 in order.
        d.on_treeWidgetsrc_itemDoubleClicked(ktlType, 0);
        QCOMPARE(rows->topLevelItem(20)->text(1), QStringLiteral("21"));
        const QList<moduleslot *> result = d.getDevices();
        QCOMPARE(result.size(), 4);
        QStringList slotTexts;
        for (moduleslot *e : result)
            slotTexts << QString::number(e->slot);
        QCOMPARE(slotTexts, QStringList({ "1", "2", "3", "4" }));
        // result.at(2) is the KTL-C10 placed at row index 3, with its two KTL-D8 children now in
        // slot 3 and subSlots 1 and 2.
        QCOMPARE(result.at(2)->children.size(), 2);
        QCOMPARE(result.at(2)->children.at(1)->slot, 3);
        QCOMPARE(result.at(2)->children.at(1)->subSlot, 2);
        QCOMPARE(result.at(2)->children.at(1)->parent, result.at(2));
        // The test frees the result itself, children before their module, since the entries are
        // not parented to the dialog.
        for (moduleslot *e : result) {
            qDeleteAll(e->children);
            delete e;
        }
    }

    void editButtonMergesByPosition()
    {
        Fixture f;
        f.page->setParamData(encodeIoutlinkBlock(
            { station(rec("KTL-C10", "10.0.0.1", 1, 0, 0, 0, 20)), station(rec("KTL-C10", "10.0.0.2", 2, 0, 0, 0, 20)),
                station(rec("RVE-C100", "10.0.0.3", 3, 0, 2, 2, 10), { rec("RV-DI16", "", 3, 1, 2, 0) }),
                station(rec("RVE-C100", "10.0.0.3", 4, 0, 2, 2, 10), { rec("RV-DI16", "", 4, 1, 2, 0) }) })
                                 .block);
        PromptRecorder prompts;
        // Cancel changes nothing.
        prompts.onExec = [](QDialog *) { return int(QDialog::Rejected); };
        f.page->on_pushButton_3_clicked();
        QCOMPARE(prompts.dialogsRun, QStringList({ "IOlinkDevicelistDialog" }));
        QCOMPARE(f.tree->topLevelItemCount(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(IOutlinkForm::rowIcon(f.row(i)), QStringLiteral("v.png"));

        // Deleting the first module shifts the later ones up one page row; the dialog's
        // empty fifth row is filled with a new module.
        prompts.onExec = [](QDialog *dialog) {
            auto *d = qobject_cast<IOlinkDevicelistDialog *>(dialog);
            QTreeWidget *rows = d->ui->treeWidget;
            rows->setCurrentItem(rows->topLevelItem(0));
            d->delitem(false);
            rows->setCurrentItem(rows->topLevelItem(3));
            d->on_treeWidgetsrc_itemDoubleClicked(d->ui->treeWidgetsrc->topLevelItem(0), 0);
            rows->setCurrentItem(rows->topLevelItem(4));
            d->on_treeWidgetsrc_itemDoubleClicked(d->ui->treeWidgetsrc->topLevelItem(1), 0);
            rows->setCurrentItem(rows->topLevelItem(4));
            d->on_treeWidgetsrc_itemClicked(d->ui->treeWidgetsrc->topLevelItem(1), 0);
            d->on_treeWidget_sub_itemDoubleClicked(d->ui->treeWidget_sub->topLevelItem(2), 0);
            d->accept();
            return d->result();
        };
        f.page->on_pushButton_3_clicked();
        QCOMPARE(f.tree->topLevelItemCount(), 5);
        // Row 1 took over the second module: only its address changed.
        QCOMPARE(rowTexts(f.row(0)), QStringList({ "KTL-C10", "1", "0", "10.0.0.2", "0", "0", "20" }));
        QCOMPARE(IOutlinkForm::rowIcon(f.row(0)), QStringLiteral("modify.png"));
        // Row 2 became RVE-C100 with its sub-module.
        QCOMPARE(rowTexts(f.row(1)), QStringList({ "RVE-C100", "2", "0", "10.0.0.3", "2", "2", "10" }));
        QCOMPARE(f.row(1)->childCount(), 1);
        QCOMPARE(rowTexts(f.row(1)->child(0)), QStringList({ "RV-DI16", "2", "1", "", "2", "0", "" }));
        QCOMPARE(IOutlinkForm::rowIcon(f.row(1)), QStringLiteral("modify.png"));
        // Row 3 held the same module in the same place and stays as it was.
        QCOMPARE(rowTexts(f.row(2)), QStringList({ "RVE-C100", "3", "0", "10.0.0.3", "2", "2", "10" }));
        QCOMPARE(IOutlinkForm::rowIcon(f.row(2)), QStringLiteral("v.png"));
        // Row 4: the old fourth module's row became the KTL-C10 placed in the dialog.
        QCOMPARE(rowTexts(f.row(3)), QStringList({ "KTL-C10", "4", "0", "10.0.0.4", "0", "0", "20" }));
        QCOMPARE(f.row(3)->childCount(), 0);
        QCOMPARE(IOutlinkForm::rowIcon(f.row(3)), QStringLiteral("modify.png"));
        QCOMPARE(colourOf(f.row(3), 3), red);
        // Row 5 is new, with its sub-module and an address in the coupler's network.
        QCOMPARE(rowTexts(f.row(4)), QStringList({ "RVE-C100", "5", "0", "10.0.0.5", "2", "2", "10" }));
        QCOMPARE(rowTexts(f.row(4)->child(0)), QStringList({ "RV-AI4", "5", "1", "", "8", "0", "" }));
        // A row with no counterpart on the page is added with +.png and its own entry.
        QCOMPARE(IOutlinkForm::rowIcon(f.row(4)), QStringLiteral("+.png"));
        QVERIFY(IOutlinkForm::entryOf(f.row(4)));
        // Rows 2 and 3 share an address.
        QCOMPARE(colourOf(f.row(1), 3), red);
        QCOMPARE(colourOf(f.row(2), 3), red);

        // The merged table is what the coupler sends.
        const QVector<IoutlinkRecord> sent = decodeIoutlinkRecords(f.page->getParamData());
        QCOMPARE(sent.size(), 8);
        QCOMPARE(ioutlinkOwners(sent), QVector<int>({ -1, -1, 1, -1, 3, -1, -1, 6 }));
    }

    // Modules are told apart in the block by their slot alone (here 1, 2, 1, 2, ...), so a list
    // may hold more modules than there are slots; deleting one renumbers the rest 1, 2, ... and
    // the last comes to slot 256, which no record can carry.
    void slotAboveTheLastIsNeverWritten()
    {
        Fixture f;
        QVector<IoutlinkStation> stations;
        // Station i gets slot 1 or 2 alternately and the address 10.0.(i/200).(i%200+1); i=256
        // gives 10.0.1.57.
        for (int i = 0; i < 257; ++i) {
            stations << station(rec(QStringLiteral("KTL-C10"),
                                    QStringLiteral("10.0.%1.%2").arg(i / 200).arg(i % 200 + 1), i % 2 + 1, 0, 0, 0, 20),
                { rec("KTL-D8", "", i % 2 + 1, 1, 1, 1) });
        }
        f.page->setParamData(encodeIoutlinkBlock(withTypeIds(stations)).block);
        QCOMPARE(f.tree->topLevelItemCount(), 257);
        f.tree->setCurrentItem(f.row(0));
        // Deleting the first row renumbers the 256 rows that remain to slots 1 to 256.
        f.page->delitem(false);
        QCOMPARE(f.row(255)->text(IOutlinkForm::SlotColumn), QStringLiteral("256"));

        PromptRecorder prompts;
        const QByteArray block = f.page->getParamData();
        // Called before the prompts are counted, so the message for the skipped module can be
        // checked.
        Prompts::showPending();
        // The first 255 modules as they stand, the last left out rather than written as slot 0.
        QVector<IoutlinkStation> kept;
        // Stations 1 to 255 keep their contents but take slots 1 to 255, as the page renumbered
        // them.
        for (int i = 1; i < 256; ++i) {
            IoutlinkStation s = stations.at(i);
            s.module.slot = i;
            s.subs[0].slot = i;
            kept << s;
        }
        QCOMPARE(block.toHex(' '), encodeIoutlinkBlock(withTypeIds(kept)).block.toHex(' '));
        QCOMPARE(prompts.messages.size(), 1);
        // The one message names the skipped module by type, address and slot: the former station
        // 256, now in slot 256.
        QCOMPARE(prompts.lastText(),
            QStringLiteral("下列模块的槽号大于 255，无法写入参数，已略去：\nKTL-C10（10.0.1.57），槽 256"));
        // The skipped row keeps its modify.png, moved from slot 1 to 256, while the written rows
        // are reset to v.png.
        QCOMPARE(IOutlinkForm::rowIcon(f.row(255)), QStringLiteral("modify.png"));
        QCOMPARE(IOutlinkForm::rowIcon(f.row(254)), QStringLiteral("v.png"));
    }

    void editorLeftOpenDoesNotOutliveTheMerge()
    {
        Fixture f;
        f.page->setParamData(threeStations());
        // An address typed only half way never reports completion, so its editor stays open.
        f.page->on_treeWidget_itemDoubleClicked(f.row(2), 3);
        auto *editor = qobject_cast<QLineEdit *>(f.tree->itemWidget(f.row(2), 3));
        QVERIFY(editor);
        editor->setText("10.0.");
        QVERIFY(f.page->editorOpen);

        PromptRecorder prompts;
        prompts.onExec = [](QDialog *dialog) {
            auto *d = qobject_cast<IOlinkDevicelistDialog *>(dialog);
            d->ui->treeWidget->setCurrentItem(d->ui->treeWidget->topLevelItem(2));
            d->delitem(false);
            d->accept();
            return d->result();
        };
        // Deleting the dialog's third row and accepting leaves the page with two rows. The merge
        // clears the open-editor state, so double-clicking the scan cycle afterwards opens a new
        // editor.
        f.page->on_pushButton_3_clicked();
        QCOMPARE(f.tree->topLevelItemCount(), 2);

        // The page still edits.
        QVERIFY(!f.page->editorOpen);
        f.page->on_treeWidget_itemDoubleClicked(f.row(0), 6);
        QVERIFY(f.page->editorOpen);
        QVERIFY(qobject_cast<QLineEdit *>(f.tree->itemWidget(f.row(0), 6)));
    }

    void editorWithoutCatalogue()
    {
        Fixture f;
        // The path joins the coupler's family and name; malformed XML there leaves the catalogue
        // empty.
        QVERIFY(f.dir.write("/ModuleParameter/RVE/RVE-C110_Deviceslist.xml", "<broken"));
        f.page->setParamData(threeStations());
        PromptRecorder prompts;
        int offered = -1;
        // The dialog is accepted without edits, after recording how many module types it offered.
        prompts.onExec = [&](QDialog *dialog) {
            auto *d = qobject_cast<IOlinkDevicelistDialog *>(dialog);
            offered = d->ui->treeWidgetsrc->topLevelItemCount();
            return int(QDialog::Accepted);
        };
        f.page->on_pushButton_3_clicked();
        // An unreadable catalogue offers no module types yet raises no prompt, and taking the
        // unchanged list over flags no row.
        QCOMPARE(offered, 0);
        QVERIFY(prompts.messages.isEmpty());
        QCOMPARE(f.tree->topLevelItemCount(), 3);
        // Taking the list over unchanged changes nothing.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(IOutlinkForm::rowIcon(f.row(i)), QStringLiteral("v.png"));
    }
};

RIVUDO_TEST_MAIN(TestIoutlinkPage)
#include "tst_ioutlinkpage.moc"
