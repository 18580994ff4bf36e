/*
 * Builds the model of one module or sub-module type from its family's description file. The
 * constructor finds the family's parameter XML, and loadDescription turns the parsed description
 * into owned parameter and data-item objects, then createPages asks the page factory for one page
 * per menu key. Description and translation files are parsed through a static cache for each
 * result type, checked against the file's modification time and size. loadLanguage only rewrites
 * texts of parameters that loadDescription already built, so it must come after it. Pages are kept
 * both in pageList and as guarded pointers, so the destructor and livePages pass over pages
 * destroyed elsewhere.
 */
#include "modulebase.h"

#include "apppaths.h"
#include "descriptiontranslation.h"
#include "menubase.h"
#include "moduledescription.h"
#include "moduleprms.h"
#include "pagefactory.h"

#include <QDateTime>
#include <QTreeWidgetItem>
#include <QFileInfo>
#include <QHash>

namespace {

// A project or scan builds many modules of the same few types: each description and
// translation file is parsed once per type and reused while the file stays as it was.
template <class T> T readCached(const QString &path, const QString &name)
{
    // One cached parse, stored with the file's modification time and size at the moment it was
    // read.
    struct Entry
    {
        QDateTime modified;
        qint64 size = -1;
        T value;
    };
    static QHash<QString, Entry> cache;
    const QFileInfo file(path);
    // A path that is not a regular file is never cached: it is read again each time, so the
    // reader's own failure status is what the caller gets.
    if (!file.isFile())
        return T::read(path, name);
    // Path and type name together form the key, so one file describing several types caches each
    // type separately.
    const QString key = path + QLatin1Char('\n') + name;
    const auto it = cache.constFind(key);
    // A hit needs both the time and the size to match, so an edited file is parsed again; the
    // caller always gets a copy of the value.
    if (it != cache.constEnd() && it->modified == file.lastModified() && it->size == file.size())
        return it->value;
    // Inserting under the same key replaces a stale entry rather than adding a second one.
    Entry entry { file.lastModified(), file.size(), T::read(path, name) };
    cache.insert(key, entry);
    return entry.value;
}

} // namespace

modulebase::modulebase(QString name, QString family)
    : name(name)
    , ModuleShowName(name)
    , Family(family)
{
    // xmlPath must be set before loadDescription, which reads it.
    xmlPath = AppPaths::find(QStringLiteral("/ModuleParameter/%1/ModuleParameter.xml").arg(Family));
    loadDescription();
}

QString modulebase::treeName() const
{
    // modulebase is not itself a tree item: only a derived object that is also a QTreeWidgetItem
    // gives its column-0 text, and an empty text falls back to the shown name.
    if (const auto *item = dynamic_cast<const QTreeWidgetItem *>(this)) {
        const QString text = item->text(0);
        if (!text.isEmpty())
            return text;
    }
    return ModuleShowName;
}

modulebase::~modulebase()
{
    // Parameters and data items are owned and deleted here; pageList is only cleared, because the
    // pages are deleted through m_ownedPages, which skips any that died with their tab widget.
    qDeleteAll(paramList);
    paramList.clear();
    qDeleteAll(dataList);
    dataList.clear();
    pageList.clear();
    for (const QPointer<menubase> &page : m_ownedPages) {
        if (!page.isNull())
            delete page.data();
    }
    m_ownedPages.clear();
}

ValueItemList modulebase::readValueItems(QDomNode lists, QString target)
{
    ValueItemList items;
    for (QDomNode list = lists.firstChild(); !list.isNull(); list = list.nextSibling()) {
        // Every list whose ID matches contributes, so two lists with the same ID give their items
        // one after the other.
        if (list.toElement().attribute("ID").simplified() != target)
            continue;
        for (QDomElement e = list.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            // Each item is a new heap object whose TextId and text both start as the file's text,
            // so a translation can later find it by TextId.
            auto *item = new ValueItem;
            item->TextId = item->text = e.attribute("TextId").simplified();
            items.append({ item, ModuleDescription::toDecimal(e.attribute("Content")) });
        }
    }
    return items;
}

modulePrms *modulebase::findParam(QString name) const
{
    // The search runs from the end, so with duplicate names the last parameter wins.
    for (int i = paramList.size() - 1; i >= 0; --i) {
        if (paramList.at(i)->ParameterName == name)
            return paramList.at(i);
    }
    return nullptr;
}

QList<menubase *> modulebase::livePages()
{
    QList<menubase *> alive;
    for (const QPointer<menubase> &page : m_ownedPages) {
        if (!page.isNull())
            alive.append(page.data());
    }
    // pageList is rewritten only when some page has died; otherwise it is returned unchanged.
    if (alive.size() != m_ownedPages.size())
        pageList = alive;
    return pageList;
}

void modulebase::loadDescription()
{
    // Parameters from an earlier load are freed before the description is read again.
    qDeleteAll(paramList);
    paramList.clear();
    menuList.clear();

    const ModuleDescription d = readCached<ModuleDescription>(xmlPath, name);
    // On any other status the texts and limits keep their values and menuList stays empty, so
    // createPages makes no pages.
    if (d.status == ModuleDescription::Ok) {
        if (d.hasPixmap && !d.pixmapFile.isEmpty())
            Pixmap = AppPaths::find(QStringLiteral("/ModuleParameter/%1/%2").arg(Family, d.pixmapFile));
        else
            Pixmap = AppPaths::path(QStringLiteral("/ModuleParameter/%1/").arg(Family));
        Text = d.text;
        ModuleShowName = d.showName.isEmpty() ? name : d.showName;
        // Each optional value overwrites its field only when the description gives it; otherwise
        // the field's default of 0 stays.
        if (d.maxSlotNum)
            Maxslotnum = *d.maxSlotNum;
        if (d.maxInputSize)
            Maxinputsize = *d.maxInputSize;
        if (d.maxOutputSize)
            Maxoutputsize = *d.maxOutputSize;
        if (d.paramLen)
            paramLen = *d.paramLen;
        for (const moduleData &item : d.dataItems)
            dataList.append(new moduleData(item));
        for (const ModuleDescription::Param &p : d.params) {
            auto *prm = new modulePrms;
            prm->text = prm->ParameterName = p.ParameterName;
            prm->DataType = p.DataType;
            prm->min = p.min;
            prm->max = p.max;
            prm->DefaultValue = p.DefaultValue;
            // The current value starts at the default, which restoring defaults can later return
            // to.
            prm->value = p.DefaultValue;
            prm->ValueItemTarget = p.ValueItemTarget;
            for (const auto &entry : p.valueItems) {
                auto *item = new ValueItem;
                item->TextId = item->text = entry.first;
                prm->valueItems.append({ item, entry.second });
            }
            paramList.append(prm);
        }
        menuList = d.menuKeys;
    }
    createPages();
}

void modulebase::createPages()
{
    // A key the factory returns no page for is skipped, so pageList can be shorter than menuList.
    const QStringList keys = menuList;
    for (const QString &key : keys) {
        menubase *page = PageFactory::create(key, this);
        if (!page)
            continue;
        pageList.append(page);
        m_ownedPages.append(page);
    }
}

void modulebase::loadLanguage(int language)
{
    // Language 1 picks the English file; every other value picks the Chinese one.
    const QString file
        = language == 1 ? QStringLiteral("ModuleParameter_en.xml") : QStringLiteral("ModuleParameter_zh.xml");
    const DescriptionTranslation t = readCached<DescriptionTranslation>(
        AppPaths::find(QStringLiteral("/ModuleParameter/%1/%2").arg(Family, file)), name);
    // A missing or unreadable translation file leaves every text as it was.
    if (t.status != DescriptionTranslation::Ok)
        return;
    for (const DescriptionTranslation::Entry &entry : t.entries) {
        if (entry.kind == DescriptionTranslation::Entry::Text) {
            Text = entry.translation;
            continue;
        }
        // Entries are matched by the parameter's source name, and through findParam the last
        // parameter of that name gets the translation.
        modulePrms *prm = findParam(entry.srcText);
        if (!prm)
            continue;
        prm->text = entry.translation;
        if (prm->valueItems.isEmpty())
            continue;
        // Only lists whose ID equals the parameter's ValueItemTarget apply; each translated item
        // replaces the text of the first item with the same TextId, and items with no match are
        // ignored.
        for (const DescriptionTranslation::ItemList &list : t.itemLists) {
            if (list.id != prm->ValueItemTarget)
                continue;
            for (const auto &item : list.items) {
                for (auto &entry : prm->valueItems) {
                    if (entry.first->TextId == item.first) {
                        entry.first->text = item.second;
                        break;
                    }
                }
            }
        }
    }
}
