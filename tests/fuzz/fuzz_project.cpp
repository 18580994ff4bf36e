// Project files come from anywhere the user picks; the reader must survive every byte string.
// What it reads is opened as the program opens a project: modules with their sub-modules and
// the program's pages are built from the records of the example descriptions and handed their
// parameter bytes. Saving those modules must give a file that opens, and opening and saving that
// one (in the other language), and that one again, must give the very same records, with every
// page of every module and sub-module holding the same block after each reopening: a block that
// shifts into its neighbour aborts the run.
#include "familymap.h"
#include "fuzzprogram.h"
#include "menubase.h"
#include "module.h"
#include "projectfile.h"
#include "projectmodules.h"
#include "submodule.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

FamilyMap families;
PromptRecorder *prompts = nullptr;

QList<ProjectFile::ModuleRecord> modulesOf(const ProjectFile::ReadResult &result)
{
    QList<ProjectFile::ModuleRecord> modules;
    for (const ProjectFile::Section &s : result.sections)
        modules += s.modules;
    return modules;
}

bool sameSubmodules(const QList<ProjectFile::SubmoduleRecord> &a, const QList<ProjectFile::SubmoduleRecord> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].slot != b[i].slot || a[i].softwareVer != b[i].softwareVer)
            return false;
    }
    return true;
}

bool sameRecord(const ProjectFile::ModuleRecord &a, const ProjectFile::ModuleRecord &b)
{
    return a.name == b.name && a.mac == b.mac && a.ip == b.ip && a.mask == b.mask && a.gateway == b.gateway
        && a.inlen == b.inlen && a.outlen == b.outlen && a.Paralen == b.Paralen && a.softwareVer == b.softwareVer
        && a.backbusVer == b.backbusVer && a.subnum == b.subnum && a.hasParameters == b.hasParameters
        && a.parameters == b.parameters && sameSubmodules(a.submodules, b.submodules);
}

// One page's block after opening: its module, its frame (the module or a sub-module's slot), its
// place among the frame's pages.
struct PageBlock
{
    QString where;
    QByteArray bytes;
};

// What opening records and saving them gave: the file's text, the types of the modules that were
// built, and every page's block once the modules were built.
struct Opened
{
    QString text;
    QStringList names;
    QList<PageBlock> pages;
};

void addPages(moduleFrame *frame, const QString &where, QList<PageBlock> *pages)
{
    const QList<menubase *> list = frame->livePages();
    for (int i = 0; i < list.size(); ++i)
        pages->append({ QStringLiteral("%1 page %2").arg(where).arg(i), list.at(i)->getParamData() });
}

// Opens the records as the program opens a project, then saves the modules as it saves one.
Opened openAndSave(const QList<ProjectFile::ModuleRecord> &records, int language)
{
    Opened opened;
    QList<module *> modules;
    for (const ProjectFile::ModuleRecord &record : records) {
        if (module *m = ProjectModules::buildModule(record, families)) {
            m->setLanguage(language);
            for (submodule *s : qAsConst(m->submodules))
                s->setLanguage(language);
            modules.append(m);
            opened.names.append(record.name);
        }
    }
    for (int i = 0; i < modules.size(); ++i) {
        const QString where = QStringLiteral("module %1 (%2)").arg(i).arg(modules[i]->name);
        addPages(modules[i], where, &opened.pages);
        for (submodule *s : qAsConst(modules[i]->submodules))
            addPages(s, QStringLiteral("%1 slot %2 (%3)").arg(where, s->slot, s->name), &opened.pages);
    }
    opened.text = ProjectFile::documentXml(
        ProjectFile::fileInfoXml(QStringLiteral("p"), QStringLiteral("t"), QStringLiteral("d")),
        ProjectModules::modulesXml(modules));
    qDeleteAll(modules);
    // What the modules handed to deleteLater goes now, as the program's event loop would do.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return opened;
}

[[noreturn]] void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "project round trip: %s %s\n", what, qPrintable(detail));
    __builtin_trap();
}

// Every page holds the same block in both openings.
void samePages(const Opened &a, const Opened &b)
{
    if (a.pages.size() != b.pages.size())
        fail("a reopened project has another number of pages");
    for (int i = 0; i < a.pages.size(); ++i) {
        if (a.pages[i].where != b.pages[i].where || a.pages[i].bytes != b.pages[i].bytes)
            fail("a page's block changed on reopening:",
                a.pages[i].where + " " + QString::fromLatin1(a.pages[i].bytes.toHex(' ')) + " -> " + b.pages[i].where
                    + " " + QString::fromLatin1(b.pages[i].bytes.toHex(' ')));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    prompts = startProgramForFuzzing(argc, argv);
    if (!families.read() || families.isEmpty())
        __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const ProjectFile::ReadResult result = ProjectFile::read(bytes);
    // What was read must write out again and read back to the same modules.
    QString text;
    for (const ProjectFile::Section &s : result.sections)
        for (const ProjectFile::ModuleRecord &m : s.modules)
            text += ProjectFile::moduleXml(m);
    const QString again = ProjectFile::documentXml(ProjectFile::fileInfoXml("p", "t", "d"), text);
    const ProjectFile::ReadResult back = ProjectFile::read(again.toUtf8());
    if (!back.ok)
        __builtin_trap();

    // Opened as read, saved; the saved file opened (in the other language) and saved; and that
    // one once more.
    const Opened once = openAndSave(modulesOf(result), 0);
    const ProjectFile::ReadResult saved = ProjectFile::read(once.text.toUtf8());
    const QList<ProjectFile::ModuleRecord> first = modulesOf(saved);
    if (!saved.ok || first.size() != once.names.size())
        fail("the saved project does not read back");
    for (int i = 0; i < first.size(); ++i) {
        if (first[i].name != once.names[i])
            fail("a saved module changed its type");
    }
    const Opened twice = openAndSave(first, 1);
    const QList<ProjectFile::ModuleRecord> second = modulesOf(ProjectFile::read(twice.text.toUtf8()));
    if (twice.names != once.names || second.size() != first.size())
        fail("the reopened project has other modules");
    for (int i = 0; i < first.size(); ++i) {
        if (!sameRecord(first[i], second[i]))
            fail("a module saved again has other bytes:",
                QString::fromLatin1(first[i].parameters.toHex(' ') + " -> " + second[i].parameters.toHex(' ')));
    }
    samePages(once, twice);
    const Opened thrice = openAndSave(second, 0);
    if (thrice.text != twice.text)
        fail("the project saved a third time differs");
    samePages(twice, thrice);
    prompts->messages.clear();
    prompts->dialogsRun.clear();
    prompts->menus.clear();
    return 0;
}
