/*
 * Edits the list of remote modules that the link block carries, as a tree: top-level rows are
 * modules and child rows are their sub-modules, and the cells hold the values that are written.
 * Each row can carry a pointer to a moduleslot entry. slotList holds the entries last recorded
 * from or into the block, and an icon compares the row with them: unchanged, modified, missing or
 * added. setParamData builds rows from the block. getParamData encodes the rows and makes them the
 * new record through rebuildSlotList. A scan merges module replies through getmoduleinfo and then
 * marks unseen rows; the device-list dialog's result is merged position by position in
 * mergeDevices. Every entry the page makes is adopted, so it is parented to the page.
 */
#include "ioutlinkform.h"

#include "apppaths.h"
#include "iolinkdevicelistdialog.h"
#include "ioutlinkblock.h"
#include "modulebase.h"
#include "moduleslot.h"
#include "prompts.h"
#include "scandialog.h"
#include "scanreply.h"
#include "rowmenu.h"
#include "ui_ioutlinkform.h"
#include "usrconf.h"

#include <QAction>
#include <QColor>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>

namespace {

// File names under the resource prefix used by setRowIcon. The chosen name is also kept in
// IconRole, so rowIcon can read a row's state back.
const QString iconOk = QStringLiteral("v.png");
const QString iconModified = QStringLiteral("modify.png");
const QString iconMissing = QStringLiteral("-.png");
const QString iconAdded = QStringLiteral("+.png");
const QColor duplicateColour(QStringLiteral("#EE6363"));

// Fields that follow field 10 (the sub-module count) of a module-information reply.
constexpr int scanReplyMinFields = 11;

} // namespace

IOutlinkForm::IOutlinkForm(QWidget *parent)
    : menubase(parent)
    , ui(new Ui::IOutlinkForm)
{
    ownsRest = true;
    buildUnlessDeferred();
}

void IOutlinkForm::buildPage()
{
    ui->setupUi(this);
    // Every column as wide as its header and its widest cell (a module row's name carries its
    // state icon and the tree's indentation), whatever the language and the names.
    ui->treeWidget->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A stretched last column would shrink below its header on a narrow window; the table
    // scrolls instead.
    ui->treeWidget->header()->setStretchLastSection(false);
    ui->treeWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->treeWidget, &QWidget::customContextMenuRequested, this, &IOutlinkForm::show_menu);
    // sublistMap maps sub-module type ids to names. typeIdByName and getmoduleinfo both depend on
    // it.
    readSublistmap();
}

IOutlinkForm::~IOutlinkForm()
{
    delete ui;
}

moduleslot *IOutlinkForm::adopt(moduleslot *entry)
{
    // The entry becomes a child of the page and lives as long as the page does. A null entry is
    // passed through unchanged.
    if (entry)
        entry->setParent(this);
    return entry;
}

moduleslot *IOutlinkForm::entryOf(QTreeWidgetItem *row)
{
    if (!row)
        return nullptr;
    // A row that was never given an entry holds no value here and yields null. Sub rows added by
    // addSubRow, addModuleRow or mergeDevices are such rows.
    return reinterpret_cast<moduleslot *>(row->data(NameColumn, EntryRole).value<quintptr>());
}

void IOutlinkForm::setEntry(QTreeWidgetItem *row, moduleslot *entry)
{
    row->setData(NameColumn, EntryRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry)));
}

void IOutlinkForm::setRowIcon(QTreeWidgetItem *row, const QString &name)
{
    row->setIcon(NameColumn, QIcon(QStringLiteral(":/new/prefix1/img/") + name));
    row->setData(NameColumn, IconRole, name);
}

QString IOutlinkForm::rowIcon(QTreeWidgetItem *row)
{
    return row ? row->data(NameColumn, IconRole).toString() : QString();
}

int IOutlinkForm::cellNumber(QTreeWidgetItem *row, int column)
{
    bool ok = false;
    // Text that is not a base-10 number, including an empty cell, counts as 0.
    const int n = row->text(column).toInt(&ok, 10);
    return ok ? n : 0;
}

quint32 IOutlinkForm::cellUnsigned(QTreeWidgetItem *row, int column)
{
    bool ok = false;
    // Read unsigned, so a scan cycle above INT_MAX survives the round trip through the cell.
    const quint32 n = row->text(column).toUInt(&ok, 10);
    return ok ? n : 0;
}

moduleslot *IOutlinkForm::entryFromRow(QTreeWidgetItem *row)
{
    // Builds a fresh entry from the cells alone. Slot, sub-slot and sizes keep their low 8 bits (a
    // slot of 300 becomes 44). typeId, parent and children are left to the caller.
    auto *entry = new moduleslot(row->text(NameColumn));
    entry->ip = row->text(IpColumn);
    entry->slot = cellNumber(row, SlotColumn) & 0xFF;
    entry->subSlot = cellNumber(row, SubSlotColumn) & 0xFF;
    entry->Inputsize = cellNumber(row, InputColumn) & 0xFF;
    entry->Outputsize = cellNumber(row, OutputColumn) & 0xFF;
    entry->Scantime = int(cellUnsigned(row, ScanColumn));
    return entry;
}

void IOutlinkForm::showEntry(QTreeWidgetItem *row, moduleslot *entry, bool module)
{
    row->setText(SlotColumn, QString::number(entry->slot));
    row->setText(SubSlotColumn, QString::number(entry->subSlot));
    row->setText(NameColumn, entry->name);
    row->setText(InputColumn, QString::number(entry->Inputsize));
    row->setText(OutputColumn, QString::number(entry->Outputsize));
    // Only module rows have address and scan-cycle cells; on sub rows these cells stay empty.
    if (module) {
        row->setText(IpColumn, entry->ip);
        // Scantime is shown as unsigned, so a cycle of 4294967295 kept as int -1 shows as
        // 4294967295 again.
        row->setText(ScanColumn, QString::number(quint32(entry->Scantime)));
    }
}

QTreeWidgetItem *IOutlinkForm::addModuleRow(QTreeWidget *tree, moduleslot *entry)
{
    auto *row = new QTreeWidgetItem(tree);
    setEntry(row, entry);
    showEntry(row, entry, true);
    // The sub rows get no entry of their own.
    for (moduleslot *child : qAsConst(entry->children))
        showEntry(new QTreeWidgetItem(row), child, false);
    return row;
}

// Sub rows carry their module's slot because records are grouped into modules by slot alone.
// Renumbering a module without its children would split them off when the block is read back.
void IOutlinkForm::setSlotText(QTreeWidgetItem *row, int slot)
{
    row->setText(SlotColumn, QString::number(slot));
    for (int j = 0; j < row->childCount(); ++j)
        row->child(j)->setText(SlotColumn, QString::number(slot));
}

void IOutlinkForm::numberSubRows(QTreeWidgetItem *row)
{
    // After a deletion the sub-slots are renumbered 1, 2, 3 … in row order, so no gap remains.
    for (int j = 0; j < row->childCount(); ++j)
        row->child(j)->setText(SubSlotColumn, QString::number(j + 1));
}

bool IOutlinkForm::markSharedAddresses(const QList<QTreeWidgetItem *> &rows, const QColor &colour)
{
    if (rows.isEmpty())
        return false;
    // The first row's name-column background serves as the normal brush to which no-longer-shared
    // addresses return.
    const QBrush normal = rows.first()->background(NameColumn);
    QHash<QString, QList<QTreeWidgetItem *>> byAddress;
    QStringList order;
    for (QTreeWidgetItem *row : rows) {
        const QString ip = row->text(IpColumn);
        // Rows without an address are neither coloured nor counted here; checkDuplicateIP handles
        // them.
        if (ip.isEmpty())
            continue;
        if (!byAddress.contains(ip))
            order.append(ip);
        byAddress[ip].append(row);
    }
    bool shared = false;
    for (const QString &ip : qAsConst(order)) {
        const QList<QTreeWidgetItem *> &holders = byAddress[ip];
        // For example, addresses A, B, A colour the first and third rows, restore the second, and
        // return true.
        shared = shared || holders.size() > 1;
        for (QTreeWidgetItem *row : holders)
            row->setBackground(IpColumn, holders.size() > 1 ? QBrush(colour) : normal);
    }
    return shared;
}

QList<QTreeWidgetItem *> IOutlinkForm::moduleRows() const
{
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < ui->treeWidget->topLevelItemCount(); ++i)
        rows.append(ui->treeWidget->topLevelItem(i));
    return rows;
}

QTreeWidgetItem *IOutlinkForm::addSubRow(
    QTreeWidgetItem *row, const QString &name, int slot, int subSlot, int in, int out)
{
    auto *sub = new QTreeWidgetItem(row);
    sub->setText(NameColumn, name);
    sub->setText(SlotColumn, QString::number(slot));
    sub->setText(SubSlotColumn, QString::number(subSlot));
    sub->setText(InputColumn, QString::number(in));
    sub->setText(OutputColumn, QString::number(out));
    return sub;
}

// Without an entry the icon stays as it is, because updateRowIcon needs one.
void IOutlinkForm::markModified(QTreeWidgetItem *row, moduleslot *entry)
{
    if (entry)
        entry->modified = true;
    updateRowIcon(row);
}

QByteArray IOutlinkForm::getParamData()
{
    // Built first, because the coupler's bytes may be asked for before the page was ever shown.
    ensureBuilt();
    // The cells a module row and a sub-module row have alike.
    const auto recordOf = [this](QTreeWidgetItem *row) {
        IoutlinkRecord r;
        r.name = row->text(NameColumn);
        r.slot = cellNumber(row, SlotColumn);
        r.subSlot = cellNumber(row, SubSlotColumn);
        r.Inputsize = cellNumber(row, InputColumn);
        r.Outputsize = cellNumber(row, OutputColumn);
        // A name missing from sublistMap gets IoutlinkNoTypeId.
        r.typeId = quint32(typeIdByName(r.name));
        return r;
    };
    QVector<IoutlinkStation> stations;
    const QList<QTreeWidgetItem *> rows = moduleRows();
    for (QTreeWidgetItem *row : rows) {
        IoutlinkStation station;
        station.module = recordOf(row);
        station.module.ip = row->text(IpColumn);
        station.module.Scantime = cellUnsigned(row, ScanColumn);
        for (int j = 0; j < row->childCount(); ++j)
            station.subs.append(recordOf(row->child(j)));
        stations.append(station);
    }
    const IoutlinkWrite written = encodeIoutlinkBlock(stations);
    // The cells now become the recorded state: every row gets a fresh entry and the unchanged
    // icon. This happens before refused rows are marked below; in the other order their modified
    // mark would be reset.
    rebuildSlotList();
    if (!written.refused.isEmpty()) {
        // Rows the block could not carry still differ from what was written.
        QStringList lines;
        for (const int i : written.refused) {
            // There is one station per module row, in the same order, so a refused index is also
            // that row's index.
            QTreeWidgetItem *row = rows.at(i);
            markModified(row, entryOf(row));
            lines << tr("%1（%2），槽 %3").arg(row->text(NameColumn), row->text(IpColumn), row->text(SlotColumn));
        }
        // Asked for while the coupler's bytes are being gathered: the box waits for the event loop.
        Prompts::warningLater(this, tr("错误"),
            tr("下列模块的槽号大于 %1，无法写入参数，已略去：\n%2")
                .arg(QString::number(IoutlinkLastSlot), lines.join(QLatin1Char('\n'))));
    }
    return written.block;
}

// Rows and entries are appended to those already present; neither the tree nor slotList is cleared
// here.
int IOutlinkForm::setParamData(QByteArray data)
{
    ensureBuilt();
    const QVector<IoutlinkRecord> records = decodeIoutlinkRecords(data);
    const QVector<int> owners = ioutlinkOwners(records);
    QTreeWidgetItem *currentRow = nullptr;
    moduleslot *currentEntry = nullptr;
    for (int i = 0; i < records.size(); ++i) {
        const IoutlinkRecord &rec = records.at(i);
        moduleslot *entry = adopt(new moduleslot(rec.name));
        entry->ip = rec.ip;
        entry->slot = rec.slot;
        entry->subSlot = rec.subSlot;
        entry->Inputsize = rec.Inputsize;
        entry->Outputsize = rec.Outputsize;
        entry->typeId = int(rec.typeId);
        entry->Scantime = int(rec.Scantime);
        QTreeWidgetItem *row;
        // A record that joins a module becomes a child row of the last module row. Its entry is
        // linked both ways with that module's entry.
        if (owners.at(i) >= 0 && currentRow) {
            row = new QTreeWidgetItem(currentRow);
            entry->parent = currentEntry;
            currentEntry->children.append(entry);
        } else {
            row = new QTreeWidgetItem(ui->treeWidget);
            // A module row read from the block matches what was recorded, so it starts unchanged.
            // Sub rows get no icon.
            setRowIcon(row, iconOk);
            row->setText(IpColumn, entry->ip);
            row->setText(ScanColumn, QString::number(rec.Scantime));
            currentRow = row;
            currentEntry = entry;
        }
        setEntry(row, entry);
        row->setText(SlotColumn, QString::number(rec.slot));
        row->setText(SubSlotColumn, QString::number(rec.subSlot));
        row->setText(NameColumn, rec.name);
        row->setText(InputColumn, QString::number(rec.Inputsize));
        row->setText(OutputColumn, QString::number(rec.Outputsize));
        slotList.append(entry);
    }
    // The whole size is reported as used, including a trailing part record that was not read.
    return data.size();
}

void IOutlinkForm::retranslate(int) { }

// Each call makes new adopted entries from the current cells, with type ids looked up by name. The
// recorded entries are left untouched.
QList<moduleslot *> IOutlinkForm::getSlotList()
{
    ensureBuilt();
    QList<moduleslot *> list;
    for (QTreeWidgetItem *row : moduleRows()) {
        moduleslot *entry = adopt(entryFromRow(row));
        entry->typeId = typeIdByName(entry->name);
        for (int j = 0; j < row->childCount(); ++j) {
            moduleslot *sub = adopt(entryFromRow(row->child(j)));
            sub->typeId = typeIdByName(sub->name);
            sub->parent = entry;
            entry->children.append(sub);
        }
        list.append(entry);
    }
    return list;
}

void IOutlinkForm::readSublistmap()
{
    // If the map cannot be read, type ids fall back to IoutlinkNoTypeId and scanned sub-modules
    // are skipped.
    if (!sublistMap.read())
        Prompts::critical(nullptr, QStringLiteral("Erro"), QStringLiteral("Missing file"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
}

// A linear search over the values. The first key in map order whose name matches wins.
int IOutlinkForm::typeIdByName(QString name) const
{
    for (auto it = sublistMap.cbegin(); it != sublistMap.cend(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    return int(IoutlinkNoTypeId);
}

void IOutlinkForm::readDeviceslist()
{
    if (!owner)
        return;
    // Fills catalogue from the device list chosen by the owner's family and name. Without an owner
    // the catalogue stays as it is.
    IoutlinkCatalogueReader::readDeviceslist(
        AppPaths::find(IoutlinkCatalogueReader::deviceslistPath(owner->Family, owner->name)), catalogue, this);
}

bool IOutlinkForm::readModuleDescription(moduleslot *entry)
{
    return IoutlinkCatalogueReader::readModuleDescription(entry);
}

void IOutlinkForm::rebuildSlotList()
{
    // Old entries are only dropped from the list. They stay children of the page, and rows they
    // were attached to get new ones just below.
    slotList.clear();
    for (QTreeWidgetItem *row : moduleRows()) {
        moduleslot *entry = adopt(entryFromRow(row));
        setEntry(row, entry);
        slotList.append(entry);
        setRowIcon(row, iconOk);
        for (int j = 0; j < row->childCount(); ++j) {
            QTreeWidgetItem *child = row->child(j);
            moduleslot *sub = adopt(entryFromRow(child));
            sub->parent = entry;
            entry->children.append(sub);
            setEntry(child, sub);
        }
    }
}

void IOutlinkForm::updateRowIcon(QTreeWidgetItem *row)
{
    moduleslot *entry = entryOf(row);
    if (!row || !entry)
        return;
    // A missing module shows as missing even when it was also modified.
    if (entry->removed)
        setRowIcon(row, iconMissing);
    else if (entry->modified)
        setRowIcon(row, iconModified);
    else
        setRowIcon(row, iconOk);
}

bool IOutlinkForm::checkDuplicateIP()
{
    const QList<QTreeWidgetItem *> rows = moduleRows();
    // Shared addresses are judged before the empty ones below are filled in.
    bool found = markSharedAddresses(rows, duplicateColour);
    const QStringList ownerParts = owner ? owner->ipAddress.split(QLatin1Char('.')) : QStringList();
    for (QTreeWidgetItem *row : rows) {
        if (!row->text(IpColumn).isEmpty())
            continue;
        found = true;
        row->setBackground(IpColumn, duplicateColour);
        if (ownerParts.size() >= 3) {
            row->setText(IpColumn,
                QStringList(ownerParts.mid(0, 3)).join(QLatin1Char('.')) + QLatin1Char('.')
                    + QString::number(cellNumber(row, SlotColumn)));
        }
    }
    return found;
}

bool IOutlinkForm::rowDiffers(moduleslot *entry, QTreeWidgetItem *row) const
{
    // A row without a recorded entry always counts as changed.
    if (!entry || !row)
        return true;
    // Slot and sub-slot are not compared, so renumbering alone does not mark a row as modified.
    return row->text(IpColumn) != entry->ip || cellUnsigned(row, ScanColumn) != quint32(entry->Scantime)
        || row->text(NameColumn) != entry->name || cellNumber(row, InputColumn) != entry->Inputsize
        || cellNumber(row, OutputColumn) != entry->Outputsize;
}

bool IOutlinkForm::subRowDiffers(moduleslot *entry, QTreeWidgetItem *row) const
{
    // A sub-module row without a recorded counterpart is a change.
    if (!entry || !row)
        return true;
    return row->text(NameColumn) != entry->name || cellNumber(row, InputColumn) != entry->Inputsize
        || cellNumber(row, OutputColumn) != entry->Outputsize;
}

void IOutlinkForm::show_menu(QPoint pos)
{
    // The menu's single action deletes the current row.
    popupRowMenu(ui->treeWidget, pos, tr("删除"), [this]() { delitem(false); });
}

void IOutlinkForm::delitem(bool)
{
    QTreeWidgetItem *row = ui->treeWidget->currentItem();
    if (!row)
        return;
    // The open editor goes with its row's cell; it must not report into a deleted row.
    if (m_cellEditor.discard())
        editorOpen = false;
    // Deleting a sub row renumbers its siblings. The module is marked modified only if sub rows
    // remain; deleting its last one leaves the mark as it was.
    QTreeWidgetItem *moduleRow = row->parent();
    delete row;
    if (moduleRow) {
        numberSubRows(moduleRow);
        moduleslot *entry = entryOf(moduleRow);
        if (moduleRow->childCount() > 0 && entry)
            entry->modified = true;
        updateRowIcon(moduleRow);
        return;
    }
    const QList<QTreeWidgetItem *> rows = moduleRows();
    // Deleting a module renumbers all modules 1, 2, 3 … and carries each new slot to its sub rows.
    for (int i = 0; i < rows.size(); ++i)
        setSlotText(rows.at(i), i + 1);
}

void IOutlinkForm::on_treeWidget_itemDoubleClicked(QTreeWidgetItem *item, int column)
{
    // Only one cell editor is open at a time; editorOpen is cleared when it finishes or is
    // discarded.
    if (editorOpen || !item)
        return;
    moduleslot *entry = entryOf(item);
    // Only module rows that carry an entry can be edited; sub rows and rows added without an entry
    // cannot.
    if (!entry || entry->parent || item->parent())
        return;
    if (m_cellEditor.open(ui->treeWidget, item, column, this, [this]() { editingfinishslot(); }))
        editorOpen = true;
}

void IOutlinkForm::editingfinishslot()
{
    // The cell the editor was opened in, not whatever row became current meanwhile.
    if (QTreeWidgetItem *row = m_cellEditor.finish()) {
        moduleslot *entry = entryOf(row);
        // Only a real difference from the recorded entry marks the row. Then the whole list's
        // addresses are judged again.
        if (rowDiffers(entry, row)) {
            markModified(row, entry);
            checkDuplicateIP();
        }
    }
    // Cleared even when the editor reports no row, so a later double click can open a new editor.
    editorOpen = false;
}

bool IOutlinkForm::writeSetting(QString group, QString key, QString value)
{
    if (key.isEmpty())
        return false;
    UsrConf::write(group, key, value);
    return true;
}

bool IOutlinkForm::readSetting(QString group, QString key, QString &value)
{
    // Cleared first, so a refused empty key leaves the caller with an empty value.
    value.clear();
    if (key.isEmpty())
        return false;
    UsrConf::read(group, key, value);
    return true;
}

void IOutlinkForm::on_pushButton_clicked()
{
    // The signals are connected before the dialog runs, because replies arrive during its modal
    // loop.
    auto *dialog = new SCANDialog(nullptr);
    connect(dialog, &SCANDialog::Sendmodule, this,
        [this](QByteArray info, modulebase::CONNEST_TYPE) { getmoduleinfo(info); });
    connect(dialog, &SCANDialog::SendmodulePrm, this, &IOutlinkForm::getmoduleinfoPrm);
    connect(dialog, qOverload<QString>(&SCANDialog::startscan), this, &IOutlinkForm::startnewscan);

    // The catalogue must be loaded before replies come, because getmoduleinfo looks each module
    // type up in it.
    readDeviceslist();
    const QString group = QStringLiteral("ioutlink_scanip");
    QString start, end;
    readSetting(group, QStringLiteral("StartIP"), start);
    readSetting(group, QStringLiteral("EndIP"), end);
    dialog->setIPRange(start, end);
    // Only modules reported by this scan count when markMissingRows runs after the dialog closes.
    scanList.clear();

    Prompts::exec(dialog);

    markMissingRows();
    writeSetting(group, QStringLiteral("StartIP"), dialog->getStartIP());
    writeSetting(group, QStringLiteral("EndIP"), dialog->getEndIP());
    delete dialog;
}

void IOutlinkForm::getmoduleinfo(QByteArray moduleinfo)
{
    // Every field read below must be there; a cut reply is not merged at all.
    if (moduleinfo.count('#') + 1 < scanReplyMinFields)
        return;
    const ScanReply reply = ScanReply::parse(moduleinfo);
    if (!reply.hasModuleType)
        return;
    // A module type that is not in the catalogue is ignored.
    moduleslot *c = catalogue.value(reply.typeName);
    if (!c)
        return;

    moduleslot *e = adopt(new moduleslot(c));
    e->ip = reply.ip;
    QTreeWidgetItem *row = nullptr;
    bool isNew = true;
    // Recorded modules first; then a row that an earlier scan added for the same address and
    // name, so that scanning again does not add the module twice.
    if (moduleslot *k = findKnownEntry(e)) {
        row = findRowByAddress(k);
        if (row) {
            e->deleteLater();
            e = k;
            isNew = false;
        }
    }
    if (isNew) {
        QTreeWidgetItem *same = findRowByAddress(e);
        moduleslot *sameEntry = entryOf(same);
        // Only an entry that is not recorded can be reused here, such as one added by an earlier
        // scan.
        if (same && sameEntry && !slotList.contains(sameEntry)) {
            e->deleteLater();
            e = sameEntry;
            row = same;
            isNew = false;
        }
    }
    // Changes to a module that this page has not recorded yet keep showing it as added.
    const bool unrecorded = !slotList.contains(e);
    if (isNew) {
        // Rows + 1, unless a coupler's list with gaps already uses that slot: modules are told
        // apart in the block by their slot alone.
        e->slot = ui->treeWidget->topLevelItemCount() + 1;
        // With rows at slots 1, 2 and 7 the new slot is max(4, 8) = 8.
        for (QTreeWidgetItem *other : moduleRows())
            e->slot = qMax(e->slot, cellNumber(other, SlotColumn) + 1);
        // A slot of 256 has no byte: the module is not added.
        if (!ioutlinkSlotFits(e->slot)) {
            // The list is full: nothing in it changes. Replies arrive while the scan runs, so the
            // box waits for the event loop rather than opening inside this one.
            Prompts::warningLater(this, tr("错误"),
                tr("模块 %1（%2）未添加：它的槽号将是 %3，而槽号最大为 %4。")
                    .arg(reply.typeName, reply.ip, QString::number(e->slot), QString::number(IoutlinkLastSlot)));
            e->deleteLater();
            return;
        }
        e->subSlot = 0;
        row = new QTreeWidgetItem(ui->treeWidget);
        row->setText(NameColumn, reply.typeName);
        row->setText(SlotColumn, QString::number(e->slot));
        row->setText(SubSlotColumn, QStringLiteral("0"));
        row->setText(IpColumn, e->ip);
        row->setText(InputColumn, QString::number(e->Inputsize));
        row->setText(OutputColumn, QString::number(e->Outputsize));
        row->setText(ScanColumn, QString::number(quint32(e->Scantime)));
        setRowIcon(row, iconAdded);
        setEntry(row, e);
    }
    scanList.append(e);

    // The module's place is its row's slot, which deleting rows may have renumbered.
    const int slot = cellNumber(row, SlotColumn);
    // Sub-module i gets sub-slot i + 1 even when earlier ones were skipped, so unknown ids leave
    // gaps in the numbering.
    for (int i = 0; i < reply.subs.size(); ++i) {
        const int id = reply.subs.at(i).typeId;
        if (!sublistMap.contains(id))
            continue;
        const QString name = sublistMap.value(id);
        moduleslot *d = c->findSubmodule(name);
        if (!d)
            continue;
        moduleslot *s = adopt(new moduleslot(d));
        s->subSlot = i + 1;
        s->slot = slot;
        // A newly added module takes every known sub-module as reported, without reading a module
        // description.
        if (isNew) {
            addSubRow(row, name, slot, i + 1, s->Inputsize, s->Outputsize);
            s->parent = e;
            e->children.append(s);
            e->modified = true;
            setRowIcon(row, iconAdded);
            scanList.append(s);
            continue;
        }
        // A sub-module of an existing module is merged only if its description can be read.
        if (!readModuleDescription(s)) {
            s->deleteLater();
            continue;
        }
        moduleslot *x = findChildEntry(e, s);
        QTreeWidgetItem *subRow = x ? findChildRow(row, x) : nullptr;
        // The same sub-module already at that sub-slot changes nothing, and the module keeps its
        // icon.
        if (x && subRow && x->name == name) {
            s->deleteLater();
            continue;
        }
        // An existing row at that sub-slot is relabelled in place. A new row is added otherwise,
        // and the entry joins the module only if no child entry already holds the sub-slot.
        if (subRow) {
            subRow->setText(NameColumn, name);
            subRow->setText(InputColumn, QString::number(s->Inputsize));
            subRow->setText(OutputColumn, QString::number(s->Outputsize));
        } else {
            addSubRow(row, name, slot, i + 1, s->Inputsize, s->Outputsize);
            if (!x) {
                s->parent = e;
                e->children.append(s);
            }
        }
        e->modified = true;
        // A module that is not yet recorded keeps showing as added, not as modified.
        setRowIcon(row, unrecorded ? iconAdded : iconModified);
        scanList.append(s);
    }
}

void IOutlinkForm::getmoduleinfoPrm(QByteArray) { }

void IOutlinkForm::startnewscan(QString)
{
    // A restarted scan judges the rows afresh.
    scanList.clear();
}

void IOutlinkForm::markMissingRows()
{
    for (QTreeWidgetItem *row : moduleRows()) {
        bool found = false;
        for (moduleslot *s : qAsConst(scanList)) {
            // A row is seen when some scanned entry has its name and address. Rows without an
            // entry are never marked.
            if (s->name == row->text(NameColumn) && s->ip == row->text(IpColumn)) {
                found = true;
                break;
            }
        }
        if (found)
            continue;
        if (moduleslot *entry = entryOf(row)) {
            entry->removed = true;
            updateRowIcon(row);
        }
    }
}

moduleslot *IOutlinkForm::findKnownEntry(moduleslot *e) const
{
    moduleslot *found = nullptr;
    // When several entries match, the last one wins, because the loop does not stop at the first;
    // the finders below work the same way.
    for (moduleslot *k : slotList) {
        if (k->ip == e->ip && k->name == e->name && k->Inputsize == e->Inputsize && k->Outputsize == e->Outputsize)
            found = k;
    }
    return found;
}

QTreeWidgetItem *IOutlinkForm::findRowByAddress(moduleslot *e) const
{
    QTreeWidgetItem *found = nullptr;
    for (QTreeWidgetItem *row : moduleRows()) {
        if (row->text(IpColumn) == e->ip && row->text(NameColumn) == e->name)
            found = row;
    }
    return found;
}

moduleslot *IOutlinkForm::findChildEntry(moduleslot *module, moduleslot *sub) const
{
    moduleslot *found = nullptr;
    for (moduleslot *child : module->children) {
        // Children are matched by sub-slot alone.
        if (child->subSlot == sub->subSlot)
            found = child;
    }
    return found;
}

QTreeWidgetItem *IOutlinkForm::findChildRow(QTreeWidgetItem *row, moduleslot *sub) const
{
    QTreeWidgetItem *found = nullptr;
    for (int j = 0; row && j < row->childCount(); ++j) {
        if (cellNumber(row->child(j), SubSlotColumn) == sub->subSlot)
            found = row->child(j);
    }
    return found;
}

void IOutlinkForm::on_pushButton_3_clicked()
{
    auto *dialog = new IOlinkDevicelistDialog(nullptr);
    QList<moduleslot *> devices;
    // The dialog gets copies built from the cells, not the recorded entries.
    for (QTreeWidgetItem *row : moduleRows()) {
        moduleslot *entry = adopt(entryFromRow(row));
        for (int j = 0; j < row->childCount(); ++j) {
            moduleslot *sub = adopt(entryFromRow(row->child(j)));
            sub->parent = entry;
            entry->children.append(sub);
        }
        devices.append(entry);
    }
    dialog->setDevices(devices);
    readDeviceslist();
    dialog->setCatalogue(catalogue);
    if (Prompts::exec(dialog) == QDialog::Accepted) {
        QList<moduleslot *> edited = dialog->getDevices();
        for (moduleslot *d : qAsConst(edited)) {
            // Entries the dialog hands back are adopted along with their children, so they live as
            // long as the page.
            adopt(d);
            for (moduleslot *child : qAsConst(d->children))
                adopt(child);
        }
        mergeDevices(edited);
        checkDuplicateIP();
    }
    delete dialog;
}

// Merges by position: the i-th device rewrites the i-th module row and its sub rows. Rows beyond
// the devices' count are deleted, and extra devices are added as new rows. With 3 rows and 2
// devices the third row goes.
void IOutlinkForm::mergeDevices(QList<moduleslot *> devices)
{
    // An editor still open holds text that never passed its validator; the merge rewrites its
    // cell and may delete its row, after which it could never report and the page would take
    // no further edit.
    if (m_cellEditor.discard())
        editorOpen = false;
    int i = 0;
    while (i < ui->treeWidget->topLevelItemCount()) {
        QTreeWidgetItem *p = ui->treeWidget->topLevelItem(i);
        moduleslot *e = entryOf(p);
        if (devices.isEmpty()) {
            // i is not advanced, because the next row has moved up to index i.
            delete p;
            continue;
        }
        moduleslot *d = devices.first();
        showEntry(p, d, true);
        // After the rewrite the row holds the device's values, so this compares them with what was
        // recorded for the row.
        if (rowDiffers(e, p))
            markModified(p, e);
        QList<moduleslot *> children = d->children;
        int j = 0;
        while (j < p->childCount()) {
            QTreeWidgetItem *r = p->child(j);
            if (!children.isEmpty()) {
                moduleslot *dc = children.takeFirst();
                showEntry(r, dc, false);
                // The recorded counterpart is the recorded module's child at the same position, if
                // there is one.
                moduleslot *recorded = e && j < e->children.size() ? e->children.at(j) : nullptr;
                if (subRowDiffers(recorded, r))
                    markModified(p, e);
                ++j;
            } else {
                // Deleting the row moves the next one to position j, so j stays where it is.
                delete r;
                markModified(p, e);
            }
        }
        if (!children.isEmpty()) {
            markModified(p, e);
            for (moduleslot *dc : qAsConst(children))
                showEntry(new QTreeWidgetItem(p), dc, false);
        }
        devices.removeFirst();
        ++i;
    }
    for (moduleslot *d : qAsConst(devices))
        setRowIcon(addModuleRow(ui->treeWidget, d), iconAdded);
}

void IOutlinkForm::additem(bool)
{
    auto *dialog = new IOlinkDevicelistDialog(nullptr);
    Prompts::exec(dialog);
    delete dialog;
}
