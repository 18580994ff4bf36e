/*
 * Drives the main window's project save and open paths end to end. Modules are built from records
 * with ProjectModules::buildModule and added to the window, saved through the save dialog, and
 * read back with loadProjectFile; the results are then compared byte for byte and page block by
 * page block. A PromptRecorder answers dialogs through the std::function set on prompts.onExec
 * before the slot that opens them is invoked, and collects the message boxes in prompts.messages.
 * Each test gets a fresh TempAppDir in init that cleanup deletes, so paths from m_app hold only
 * within one test. FixedPage is registered for the General kind in initTestCase when no page is
 * registered for it.
 */
#include "downdialog.h"
#include "ecatmodbusconfigcodec.h"
#include "fakemodule.h"
#include "mainwindow.h"
#include "menubase.h"
#include "modalcloser.h"
#include "module.h"
#include "moduleprms.h"
#include "openinfodialog.h"
#include "pagefactory.h"
#include "platformlists.h"
#include "projectfile.h"
#include "projectmodules.h"
#include "promptrecorder.h"
#include "savedialog.h"
#include "scandialog.h"
#include "submodule.h"
#include "tempappdir.h"
#include "testsupport.h"
#include "ui_downdialog.h"
#include "ui_openinfodialog.h"
#include "ui_savedialog.h"

#include "projectrecords.h"

#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <csignal>
#include <sys/resource.h>

using namespace ProjectFile;

namespace {
using TestSupport::child;

// Stands in for the General page while none is registered: a block of the description's
// byte count, distinct per module type.
class FixedPage : public menubase
{
public:
    explicit FixedPage(QWidget *parent = nullptr)
        : menubase(parent)
    {
    }
    // Fills bytes with paramLen bytes, each the low byte of the hash of the module's name plus its
    // index, and returns 0. For example, with paramLen 3 and a hash whose low byte is 0x41, the
    // block is 41 42 43; a low byte of 0xFF wraps to 00 at the next index. The same name gives the
    // same block within one run.
    int attachModule(modulebase *m) override
    {
        // Kept so that setParamData can cut incoming data to this module's paramLen.
        owner = m;
        for (int i = 0; i < m->paramLen; ++i)
            bytes.append(char(qHash(m->name) + i));
        return 0;
    }
    QByteArray getParamData() override { return bytes; }
    int setParamData(QByteArray data) override
    {
        // Keeps at most paramLen bytes: a longer input is cut, a shorter one is kept as it is, and
        // the count kept is returned. Without an owner the block becomes empty.
        bytes = data.left(owner ? owner->paramLen : 0);
        return bytes.size();
    }
    QByteArray bytes;
};

// A coupler with sub-modules in slots 1 and 2, and a coupler with none. Several tests expect
// moduleList, the file and the download table in exactly this order.
QList<ModuleRecord> twoModules()
{
    return { record("KTL-C10", "192.168.0.1", { { "RV-DI16", "1", "V1.1" }, { "RV-AI4", "2", "V1.2" } }),
             record("RVE-C150", "192.168.0.10", {}) };
}

// Gives an empty array when the file cannot be opened, so callers test isEmpty to tell that a save
// wrote nothing.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString modfiydate(const QByteArray &file)
{
    const auto match = QRegularExpression("modfiydate =  \"([^\"]*)\"").match(QString::fromUtf8(file));
    return match.hasMatch() ? match.captured(1) : QString("<none>");
}

// Formats each module as its name, followed by its sub-modules as name@slot in brackets, e.g.
// KTL-C10[RV-DI16@1,RV-AI4@2]. A module without sub-modules is given by its bare name.
QStringList names(const QList<module *> &modules)
{
    QStringList out;
    for (module *m : modules) {
        QStringList subs;
        for (submodule *s : m->submodules)
            subs << s->name + "@" + s->slot;
        out << m->name + (subs.isEmpty() ? QString() : "[" + subs.join(",") + "]");
    }
    return out;
}

// Answers the save dialog with these entries and OK.
std::function<int(QDialog *)> saveAs(const QString &dir, const QString &name, const QString &producer,
                                     const QString &info, std::function<void()> afterOk = {})
{
    // Rejects any dialog that is not a SaveDialog. Otherwise it fills the four entries and clicks
    // pushButton_2, then runs afterOk after that click but before the window goes on. It returns
    // the dialog's own result, so the caller sees what the click set.
    return [=](QDialog *d) -> int {
        auto *save = qobject_cast<SaveDialog *>(d);
        if (!save)
            return QDialog::Rejected;
        save->form()->lineEdit_path->setText(dir);
        save->form()->lineEdit_name->setText(name);
        save->form()->lineEdit_producer->setText(producer);
        save->form()->textEdit_info->setPlainText(info);
        save->form()->pushButton_2->click();
        if (afterOk)
            afterOk();
        return save->result();
    };
}

// The issue's project as it was filed: an RVG-M300 in slot 1 of an RVG-E400, no parameter bytes.
const QByteArray gatewayInGateway = R"(<root_info><modulelist><module name="RVG-E400" subnum="1"><submodulelist>)"
                                    R"(<submodule name="RVG-M300" slot="1"/></submodulelist></module></modulelist>)"
                                    R"(</root_info>)";

// The values in paramList order; the data rows compare them with their expected lists.
QList<int> values(modulebase *m)
{
    QList<int> out;
    for (modulePrms *p : m->paramList)
        out << p->value;
    return out;
}

// The first live page with exactly this title, or null; callers check for null before using it.
menubase *pageTitled(modulebase *m, const QString &title)
{
    for (menubase *page : m->livePages()) {
        if (page->title == title)
            return page;
    }
    return nullptr;
}

// Every page's block of every module and sub-module, by where it is.
QStringList pageBlocks(const QList<module *> &modules)
{
    QStringList out;
    // One line per page, giving its index and its block as space-separated hex, so a failed
    // comparison names the page that differs.
    const auto add = [&out](moduleFrame *frame, const QString &where) {
        const QList<menubase *> pages = frame->livePages();
        for (int i = 0; i < pages.size(); ++i)
            out << QStringLiteral("%1 page %2: %3")
                       .arg(where)
                       .arg(i)
                       .arg(QString::fromLatin1(pages[i]->getParamData().toHex(' ')));
    };
    // Modules come in moduleList order, each followed by its sub-modules with their slot and name.
    // A change in order therefore also fails the comparison.
    for (int i = 0; i < modules.size(); ++i) {
        const QString where = QStringLiteral("%1 %2").arg(i).arg(modules[i]->name);
        add(modules[i], where);
        for (submodule *s : modules[i]->submodules)
            add(s, where + " slot " + s->slot + " " + s->name);
    }
    return out;
}

// Confirms the information dialog of an opened file; answers the save dialog with these entries.
std::function<int(QDialog *)> openOrSaveAs(const QString &dir, const QString &name)
{
    // Built once, with fixed producer and information texts, because only the name and folder vary
    // between the rounds.
    const auto save = saveAs(dir, name, "Li", "info");
    return [save](QDialog *d) -> int {
        // An opened file's information dialog is confirmed with pushButton. Every other dialog
        // goes to the save answer, which rejects anything that is not a SaveDialog.
        if (auto *info = qobject_cast<OpenInfoDialog *>(d)) {
            info->form()->pushButton->click();
            return info->result();
        }
        return save(d);
    };
}

} // namespace

class TestProjectRoad : public QObject
{
    Q_OBJECT

private:
    // Created in init and deleted in cleanup, so it is null outside a test.
    TempAppDir *m_app = nullptr;

    // The device descriptions are read only while familyMap is still empty, so a test can call
    // fill more than once. A failed QVERIFY here returns from fill only; the test is marked failed
    // but goes on.
    void fill(MainWindow &w, const QList<ModuleRecord> &records)
    {
        if (w.familyMap.isEmpty())
            w.readDevicestype();
        for (const ModuleRecord &r : records) {
            module *m = ProjectModules::buildModule(r, w.familyMap);
            QVERIFY2(m, qPrintable(r.name));
            w.addModule(m);
        }
    }

    // The default information holds &, <, a line break and placeholder-like text, so a save must
    // carry XML special characters and %-sequences through unchanged; roundTrip checks them as
    // shown.
    void save(MainWindow &w, PromptRecorder &prompts, const QString &name, const QString &producer = "Li",
              const QString &info = "a & b < c\n%2 %1")
    {
        prompts.onExec = saveAs(m_app->path(), name, producer, info);
        // The slot is invoked by name; invokeMethod returns false, and the check fails, if the
        // window has no such invokable method.
        QVERIFY(QMetaObject::invokeMethod(&w, "on_pushButton_save_clicked"));
    }

    // Writes a project file by hand and returns its path.
    QString writeProject(const QString &name, const QByteArray &text)
    {
        // The leading slash makes the name relative to the temporary application folder, for both
        // write and filePath.
        m_app->write("/" + name, text);
        return m_app->filePath("/" + name);
    }

private slots:
    void initTestCase()
    {
        // A General page already registered is kept. The static_cast gives the lambda menubase* as
        // its return type.
        if (!PageFactory::isRegistered(PageFactory::General))
            PageFactory::registerPage(PageFactory::General, [] { return static_cast<menubase *>(new FixedPage); });
    }

    void init() { m_app = new TempAppDir(true); }
    void cleanup()
    {
        delete m_app;
        m_app = nullptr;
    }

    void saveWritesTheModules()
    {
        PromptRecorder prompts;
        MainWindow w;
        fill(w, twoModules());
        QList<ModuleRecord> expected = twoModules();
        for (int i = 0; i < 2; ++i) {
            // Each block is read from the window after fill, so the expected file holds whatever
            // the General page produced for that module.
            expected[i].parameters = w.moduleList[i]->getParamData();
            QVERIFY(!expected[i].parameters.isEmpty());
        }
        save(w, prompts, "plant");
        QVERIFY(prompts.messages.isEmpty());
        const QByteArray file = readFile(m_app->filePath("/plant.kdxml"));
        // The expected text is rebuilt from the same records and blocks; the date comes from the
        // file itself, since it cannot be foreseen.
        const QString text = documentXml(fileInfoXml("Li", modfiydate(file), "a & b < c\n%2 %1"),
                                         moduleXml(expected[0]) + moduleXml(expected[1]));
        QCOMPARE(QString::fromUtf8(file), text);
        // The date must have a four-digit year, a dotted month and day, the time to milliseconds,
        // then one non-blank word.
        QVERIFY(QRegularExpression(R"(^\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d\.\d{3} \S+$)").match(modfiydate(file)).hasMatch());
    }

    void cancelledSaveWritesNothing()
    {
        PromptRecorder prompts;
        MainWindow w;
        fill(w, twoModules());
        // Rejecting the save dialog must leave the folder without any .kdxml file, and no other
        // dialog may run.
        prompts.onExec = [](QDialog *) { return int(QDialog::Rejected); };
        QVERIFY(QMetaObject::invokeMethod(&w, "on_pushButton_save_clicked"));
        QCOMPARE(prompts.dialogsRun, QStringList { "SaveDialog" });
        QCOMPARE(QDir(m_app->path()).entryList({ "*.kdxml" }), QStringList());
    }

    void failedSaveKeepsTheOldFile()
    {
        PromptRecorder prompts;
        MainWindow w;
        fill(w, twoModules());
        QVERIFY(m_app->write("/plant.kdxml", "old project"));
        // The old limit is saved so that it can be restored as soon as the slot returns.
        rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        // SIGXFSZ is ignored, so that a write past the limit fails with an error instead of ending
        // the test process.
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        // A full disk, simulated by a file size limit once the dialog has been answered.
        prompts.onExec = saveAs(m_app->path(), "plant", "Li", QString(4000, 'x'), [&] {
            rlimit small = old;
            small.rlim_cur = 64;
            setrlimit(RLIMIT_FSIZE, &small);
        });
        QVERIFY(QMetaObject::invokeMethod(&w, "on_pushButton_save_clicked"));
        // Restored before any QCOMPARE below, because a failed comparison returns early and would
        // leave the limit and the signal in place.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        // The old file must survive whole, and exactly one failure box must be shown, with this
        // caption and a text that starts this way.
        QCOMPARE(m_app->read("/plant.kdxml"), QByteArray("old project"));
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.lastCaption(), QString("失败"));
        QVERIFY(prompts.lastText().startsWith("保存失败"));
    }

    void roundTrip()
    {
        QByteArray first;
        QList<QByteArray> params;
        {
            PromptRecorder prompts;
            MainWindow w;
            fill(w, twoModules());
            for (module *m : w.moduleList)
                params << m->getParamData();
            save(w, prompts, "first");
            first = readFile(m_app->filePath("/first.kdxml"));
            QVERIFY(!first.isEmpty());
        }
        PromptRecorder prompts;
        MainWindow w;
        // Opening before any scan reads the description maps itself.
        QVERIFY(w.familyMap.isEmpty());
        QString shownProducer, shownDate, shownName, shownText;
        // Captures what the information dialog shows, then confirms it so that the project opens.
        prompts.onExec = [&](QDialog *d) -> int {
            auto *info = qobject_cast<OpenInfoDialog *>(d);
            if (!info)
                return QDialog::Rejected;
            shownName = info->form()->lineEdit_name->text();
            shownProducer = info->form()->lineEdit_producer->text();
            shownDate = info->form()->lineEdit_modfiy->text();
            shownText = info->form()->textBrowser->toPlainText();
            info->form()->pushButton->click();
            return info->result();
        };
        // The save button is disabled until a file with an information block has been opened.
        QVERIFY(!child<QPushButton>(&w, "pushButton_save")->isEnabled());
        w.loadProjectFile(m_app->filePath("/first.kdxml"));
        QCOMPARE(prompts.dialogsRun, QStringList { "OpenInfoDialog" });
        QCOMPARE(shownName, m_app->filePath("/first.kdxml"));
        QCOMPARE(shownProducer, QString("Li"));
        QCOMPARE(shownDate, modfiydate(first));
        QCOMPARE(shownText, QString("a & b < c\n%2 %1"));
        QVERIFY(child<QPushButton>(&w, "pushButton_save")->isEnabled());
        QCOMPARE(names(w.moduleList), QStringList({ "KTL-C10[RV-DI16@1,RV-AI4@2]", "RVE-C150" }));
        // Opening makes the first listed module the current one.
        QCOMPARE(w.currentModule, w.moduleList.first());
        QCOMPARE(child<QTreeWidget>(&w, "treeWidget")->topLevelItemCount(), 2);
        QCOMPARE(w.moduleList[0]->ip, QString("192.168.0.1"));
        QCOMPARE(w.moduleList[0]->submodules[1]->softwareVer, QString("V1.2"));
        QCOMPARE(w.moduleList[0]->getParamData(), params[0]);
        QCOMPARE(w.moduleList[1]->getParamData(), params[1]);

        save(w, prompts, "second");
        QByteArray second = readFile(m_app->filePath("/second.kdxml"));
        // The second save may differ only in its date, so the first save's date is put in before
        // the byte comparison.
        second.replace(modfiydate(second).toUtf8(), modfiydate(first).toUtf8());
        QCOMPARE(second, first);
    }

    // The coupler's table and each sub-module's block stay where they are, however often the
    // project is saved and opened again; a sub-module whose pages write another count than its
    // description gives is said at every opening.
    void gatewayInGatewayKeepsItsBytes_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<int>>("coupler"); // General: baud, parity, poll interval
        QTest::addColumn<QByteArray>("table"); // the EtherCAT table's block
        QTest::addColumn<QList<int>>("slot1"); // General: baud, parity, stop bits, frame gap, timeout
        // Guards the raw string above: any edit to the filed project changes its size and fails
        // here.
        QCOMPARE(gatewayInGateway.size(), 160);
        // A coupler filed without parameter bytes is expected to show the encoded default table,
        // with this product code and name.
        EcatBlock defaults;
        defaults.productCode = 0x73100001;
        defaults.productName = "VRG7310";
        QTest::newRow("as filed") << gatewayInGateway << QList<int> { 5, 0, 20 } << encodeEcatBlock(defaults)
                                  << QList<int> { 5, 0, 0, 5, 300 };

        EcatBlock table;
        table.stateWord = true;
        table.productCode = 0x12345678;
        table.productName = "Gate1";
        EcatRequestRow pump;
        pump.slave = 3;
        pump.length = 2;
        pump.reg = 0x0102;
        pump.name = "Pump1_ID_3";
        EcatRequestRow coil;
        coil.slave = 4;
        coil.code = 5;
        coil.bitAccess = 1;
        coil.pollTime = 500;
        coil.name = "Write_Single_Coil_ID_4";
        table.rows = { pump, coil };
        ModuleRecord r = record("RVG-E400", "127.0.0.4", { { "RVG-M300", "1", "V1.00" } });
        r.hasParameters = true;
        // Coupler values, then the table block, then slot 1's values; fromHex skips the spaces.
        // Traced: 03 01 0064 gives 3, 1, 100, and 02 02 01 000a 01f4 gives 2, 2, 1, 10, 500, which
        // is seven bytes for slot 1.
        r.parameters
            = QByteArray::fromHex("03 01 0064") + encodeEcatBlock(table) + QByteArray::fromHex("02 02 01 000a 01f4");
        QTest::newRow("with a table and values of its own")
            << ("<root_info><modulelist>" + moduleXml(r) + "</modulelist></root_info>").toUtf8()
            << QList<int> { 3, 1, 100 } << encodeEcatBlock(table) << QList<int> { 2, 2, 1, 10, 500 };
    }

    void gatewayInGatewayKeepsItsBytes()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<int>, coupler);
        QFETCH(QByteArray, table);
        QFETCH(QList<int>, slot1);
        PromptRecorder prompts;
        MainWindow w;
        const QString mismatch = QString::fromUtf8("插槽1的RVG-M300：描述文件规定7字节，页面写出9字节");
        // Checks one opening: the module and sub-module shape, the values, the table block, and
        // exactly one new message. A failed check returns from the lambda only, hence the
        // currentTestFailed checks after each call.
        const auto opened = [&](const QString &path) {
            const int before = prompts.messages.size();
            w.loadProjectFile(path);
            QCOMPARE(names(w.moduleList), QStringList { "RVG-E400[RVG-M300@1]" });
            module *gateway = w.moduleList.first();
            QCOMPARE(values(gateway), coupler);
            QCOMPARE(values(gateway->submodules.first()), slot1);
            menubase *ecat = pageTitled(gateway, "Modbus配置");
            QVERIFY(ecat);
            QCOMPARE(ecat->getParamData().toHex(' '), table.toHex(' '));
            // Said in the window each time, with the sub-module, its slot and both counts.
            QCOMPARE(prompts.messages.size(), before + 1);
            QCOMPARE(prompts.lastCaption(), QString::fromUtf8("参数长度不符"));
            QVERIFY2(prompts.lastText().contains(mismatch), qPrintable(prompts.lastText()));
        };
        opened(writeProject("filed.kdxml", file));
        if (QTest::currentTestFailed())
            return;
        // The blocks after the first opening are the reference that every later opening must
        // match.
        const QStringList pages = pageBlocks(w.moduleList);
        QByteArray first;
        // Four rounds of saving, comparing with the first save (dates swapped) and reopening, so a
        // drift that only shows after repeated rounds still fails.
        for (int round = 0; round < 4; ++round) {
            const QString name = QStringLiteral("round%1").arg(round);
            prompts.onExec = openOrSaveAs(m_app->path(), name);
            const int said = prompts.messages.size();
            QVERIFY(QMetaObject::invokeMethod(&w, "on_pushButton_save_clicked"));
            // Already said when the project opened; a save repeats no box.
            QCOMPARE(prompts.messages.size(), said);
            QByteArray saved = readFile(m_app->filePath("/" + name + ".kdxml"));
            QVERIFY(!saved.isEmpty());
            // Empty until the first round has saved; from then on, every round is compared with
            // that file.
            if (first.isEmpty())
                first = saved;
            saved.replace(modfiydate(saved).toUtf8(), modfiydate(first).toUtf8());
            QCOMPARE(saved, first);
            opened(m_app->filePath("/" + name + ".kdxml"));
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(pageBlocks(w.moduleList), pages);
        }
    }

    // Every project of the reader's fuzz corpus, opened and saved in the window, opened and saved
    // again: the same file, and the same block on every page after each opening.
    void corpusProjectsReopenAsSaved_data()
    {
        QTest::addColumn<QString>("path");
        const QDir corpus(QStringLiteral(RIVUDO_SOURCE_DIR "/tests/fuzz/corpus/project"));
        const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
        // A data function's failed QVERIFY stops the test, so fewer than ten corpus files fail it
        // instead of passing with too few rows.
        QVERIFY(files.size() >= 10);
        for (const QString &f : files)
            QTest::newRow(qPrintable(f)) << corpus.filePath(f);
    }

    void corpusProjectsReopenAsSaved()
    {
        QFETCH(QString, path);
        PromptRecorder prompts;
        MainWindow w;
        prompts.onExec = openOrSaveAs(m_app->path(), "once");
        w.loadProjectFile(path);
        // Taken after the first opening. Each later opening must give the same blocks, and the
        // second save must match the first save byte for byte.
        const QStringList opened = pageBlocks(w.moduleList);
        QVERIFY(QMetaObject::invokeMethod(&w, "on_pushButton_save_clicked"));
        const QByteArray once = readFile(m_app->filePath("/once.kdxml"));
        QVERIFY(!once.isEmpty());
        w.loadProjectFile(m_app->filePath("/once.kdxml"));
        QCOMPARE(pageBlocks(w.moduleList), opened);
        prompts.onExec = openOrSaveAs(m_app->path(), "twice");
        QVERIFY(QMetaObject::invokeMethod(&w, "on_pushButton_save_clicked"));
        QByteArray twice = readFile(m_app->filePath("/twice.kdxml"));
        twice.replace(modfiydate(twice).toUtf8(), modfiydate(once).toUtf8());
        QCOMPARE(twice, once);
        w.loadProjectFile(m_app->filePath("/twice.kdxml"));
        QCOMPARE(pageBlocks(w.moduleList), opened);
    }

    // A scan builds the module too: a sub-module whose pages write another count than its
    // description gives is said once the reply handler is done; one that agrees says nothing.
    void scannedSubmoduleOfAnotherCountIsSaid_data()
    {
        QTest::addColumn<int>("typeId");
        QTest::addColumn<bool>("said");
        QTest::newRow("RVG-M300 in a slot") << 996 << true;
        QTest::newRow("RV-DI16 in a slot") << 101 << false;
    }

    void scannedSubmoduleOfAnotherCountIsSaid()
    {
        QFETCH(int, typeId);
        QFETCH(bool, said);
        // Appends a map entry, so that type id 996 is known as RVG-M300 to this window's
        // sub-module list.
        QVERIFY(m_app->write(
            "/ModuleParameter/Sublistmap.map", m_app->read("/ModuleParameter/Sublistmap.map") + ",[996:RVG-M300]"));
        PromptRecorder prompts;
        MainWindow w;
        w.readDevicestype();
        w.readSublistmap();
        w.Startnewscan(QStringLiteral("eth"));
        FakeModule fake(QStringLiteral("127.0.0.2"));
        fake.setModuleType(QStringLiteral("RVE-C100"));
        fake.setSubmoduleIds({ typeId });
        w.Getmoduleinfo(fake.infoReply(), modulebase::CONNEST_NET);
        // The reply handler alone has added the module; the message is expected only after
        // processEvents below.
        QCOMPARE(w.moduleList.size(), 1);
        // Not from inside the reply handler: the box waits for the event loop.
        QCOMPARE(prompts.messages.size(), 0);
        QCoreApplication::processEvents();
        w.Endscan();
        if (!said) {
            QCOMPARE(prompts.messages.size(), 0);
            return;
        }
        // Waits, with QTRY's default timeout, for the box that the event loop delivers.
        QTRY_COMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.lastCaption(), QString::fromUtf8("参数长度不符"));
        QVERIFY2(prompts.lastText().contains(
                     QString::fromUtf8("RVE-C100(127.0.0.2) 插槽1的RVG-M300：描述文件规定7字节，页面写出9字节")),
            qPrintable(prompts.lastText()));
    }

    // The same with the real boxes: the box asked for from the reply handler opens once the
    // handler has returned, and the scan ends with the module listed.
    void scannedMismatchInARealBox()
    {
        PlatformLists::setLocalAddresses({});
        // Limits the scan range to the fake's address and the next one, so the scan ends quickly.
        QVERIFY(m_app->write("/usrconf.ini", "[scanip]\nStartIP=127.0.0.2\nEndIP=127.0.0.3\n"));
        QVERIFY(m_app->write(
            "/ModuleParameter/Sublistmap.map", m_app->read("/ModuleParameter/Sublistmap.map") + ",[996:RVG-M300]"));
        FakeModule fake(QStringLiteral("127.0.0.2"));
        fake.setModuleType(QStringLiteral("RVE-C100"));
        fake.setSubmoduleIds({ 101, 996 });
        // The fake must be listening before the scan starts, or the scan finds no module.
        QVERIFY(fake.start());
        MainWindow w;
        ModalCloser closer;
        bool started = false;
        // Starts the scan only at the first sight of the scan dialog: ending the scan rejects the
        // dialog, and its pushButton is clicked to start. Message boxes are answered with OK, and
        // any other dialog is rejected.
        closer.answer = [&started](QWidget *window) {
            if (auto *scan = qobject_cast<SCANDialog *>(window)) {
                if (started)
                    return;
                started = true;
                connect(scan, &SCANDialog::endscan, scan, &QDialog::reject);
                child<QPushButton>(scan, "pushButton")->click();
            } else if (auto *box = qobject_cast<QMessageBox *>(window)) {
                box->button(QMessageBox::Ok)->click();
            } else if (auto *dialog = qobject_cast<QDialog *>(window)) {
                dialog->reject();
            }
        };
        QVERIFY(QMetaObject::invokeMethod(&w, "on_scanmodule_clicked"));
        QVERIFY(started);
        // Slot 1 holds the sub-module of id 101, slot 2 the remapped one; the text below therefore
        // names slot 2.
        QCOMPARE(names(w.moduleList), QStringList { "RVE-C100[RV-DI16@1,RVG-M300@2]" });
        // Each box is answered at the first look, so it is listed once.
        QList<ModalCloser::Box> boxes;
        // Recounts the message boxes in closer.closed on each call, so QTRY can poll it until the
        // box has been seen.
        const auto boxesShown = [&]() {
            boxes.clear();
            for (const ModalCloser::Box &b : qAsConst(closer.closed)) {
                if (b.className == QLatin1String("QMessageBox"))
                    boxes << b;
            }
            return boxes.size();
        };
        // The scan may end before the event loop came round to the box: it opens right after.
        QTRY_COMPARE_WITH_TIMEOUT(boxesShown(), 1, 15000);
        QCOMPARE(boxes.first().caption, QString::fromUtf8("参数长度不符"));
        QVERIFY2(boxes.first().text.contains(QString::fromUtf8("插槽2的RVG-M300：描述文件规定7字节，页面写出9字节")),
            qPrintable(boxes.first().text));
    }

    void cancelledOpenKeepsTheModules_data()
    {
        QTest::addColumn<bool>("modulesFirst");
        QTest::newRow("information first") << false;
        QTest::newRow("modules first") << true;
    }

    void cancelledOpenKeepsTheModules()
    {
        QFETCH(bool, modulesFirst);
        PromptRecorder prompts;
        MainWindow w;
        // One module before opening; a cancelled open must leave exactly this object, neither
        // deleted nor replaced.
        fill(w, { record("KTL-C10", "10.0.0.1", {}) });
        QPointer<module> kept = w.moduleList.first();
        QString modules;
        for (const ModuleRecord &r : twoModules())
            modules += moduleXml(r);
        const QString info = fileInfoXml("Li", "t", "d");
        QString text = documentXml(info, modules);
        // Puts the module list before the information block, to check that cancelling still drops
        // the modules read ahead of it.
        if (modulesFirst)
            text = "<root_info><modulelist>" + modules + "</modulelist>" + info + "</root_info>";
        // pushButton_2 cancels the information dialog; the dialog's own result is returned.
        prompts.onExec = [](QDialog *d) -> int {
            auto *dialog = qobject_cast<OpenInfoDialog *>(d);
            if (dialog)
                dialog->form()->pushButton_2->click();
            return d->result();
        };
        w.loadProjectFile(writeProject("p.kdxml", text.toUtf8()));
        QCOMPARE(prompts.dialogsRun, QStringList { "OpenInfoDialog" });
        QVERIFY(kept);
        QCOMPARE(w.moduleList, QList<module *> { kept.data() });
        QCOMPARE(child<QTreeWidget>(&w, "treeWidget")->topLevelItemCount(), 1);
        QVERIFY(!child<QPushButton>(&w, "pushButton_save")->isEnabled());
    }

    void readerTolerance_data()
    {
        QTest::addColumn<QByteArray>("modules");
        QTest::addColumn<QStringList>("expected");
        // A valid module placed after the faulty ones, so each row shows whether reading goes on
        // past them.
        const QByteArray tail = R"(<module name="RV-DO16" subnum="0"><Parameters data=""/></module>)";
        // Three sub-modules stored, two listed: only the listed ones are built, at their own
        // slots.
        QTest::newRow("fewer sub-modules than stored")
            << R"(<module name="KTL-C10" subnum="3"><submodulelist><submodule name="RV-DI16" slot="1"/>)"
               R"(<submodule name="RV-AI4" slot="4"/></submodulelist><Parameters data="00 "/></module>)" + tail
            << QStringList { "KTL-C10[RV-DI16@1,RV-AI4@4]", "RV-DO16" };
        // One unknown sub-module drops its whole coupler; the next module still loads.
        QTest::newRow("unknown sub-module type")
            << R"(<module name="KTL-C10" subnum="2"><submodulelist><submodule name="RV-DI16" slot="1"/>)"
               R"(<submodule name="NO-SUCH" slot="2"/></submodulelist></module>)" + tail
            << QStringList { "RV-DO16" };
        // An unknown module type is skipped, and the modules after it are kept.
        QTest::newRow("unknown module type")
            << R"(<module name="NO-SUCH" subnum="0"/><module name="KTL-C10" subnum="0"/>)" + tail
            << QStringList { "KTL-C10", "RV-DO16" };
        QTest::newRow("no information block") << tail << QStringList { "RV-DO16" };
    }

    void readerTolerance()
    {
        QFETCH(QByteArray, modules);
        QFETCH(QStringList, expected);
        PromptRecorder prompts;
        MainWindow w;
        // No information block, so no dialog runs; a tolerated fault raises no message either.
        w.loadProjectFile(writeProject("p.kdxml", "<root_info><modulelist>" + modules + "</modulelist></root_info>"));
        QVERIFY(prompts.messages.isEmpty());
        QVERIFY(prompts.dialogsRun.isEmpty());
        QCOMPARE(names(w.moduleList), expected);
        QCOMPARE(w.currentModule, w.moduleList.first());
        // Without an information block the save button keeps its state.
        QVERIFY(!child<QPushButton>(&w, "pushButton_save")->isEnabled());
    }

    void badFileKeepsTheModules_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("hand-broken") << QByteArray(R"(<root_info><modulelist><module name="KTL-C10"></modulelist>)");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("missing") << QByteArray("<missing>");
        // Well-formed, but padded past what any project needs.
        QTest::newRow("too large") << QByteArray("<huge>");
    }

    void badFileKeepsTheModules()
    {
        QFETCH(QByteArray, content);
        PromptRecorder prompts;
        MainWindow w;
        fill(w, { record("KTL-C10", "10.0.0.1", {}) });
        QPointer<module> kept = w.moduleList.first();
        // "<missing>" and "<huge>" are markers rather than contents: one points at a file never
        // written, the other is replaced below.
        QString path = content == "<missing>" ? m_app->filePath("/nothing.kdxml") : writeProject("b.kdxml", content);
        if (content == "<huge>") {
            // A valid project followed by 64 blocks of 1048576 spaces, 67108864 bytes in all, so
            // only its size makes it bad.
            path = writeProject(
                "b.kdxml", R"(<root_info><modulelist><module name="RV-DO16"/></modulelist></root_info>)");
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            const QByteArray blanks(1024 * 1024, ' ');
            for (int i = 0; i < 64; ++i)
                QCOMPARE(file.write(blanks), qint64(blanks.size()));
        }
        w.loadProjectFile(path);
        // Every bad file gives exactly this one failure box, and the module already listed stays.
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.lastCaption(), QString("失败"));
        QCOMPARE(prompts.lastText(), QString("非法文件"));
        QVERIFY(prompts.dialogsRun.isEmpty());
        QVERIFY(kept);
        QCOMPARE(w.moduleList, QList<module *> { kept.data() });
    }

    void openedModulesSpeakTheCurrentLanguage()
    {
        PromptRecorder prompts;
        MainWindow w;
        w.setLanguage(1);
        const ModuleRecord coupler = twoModules().first();
        w.loadProjectFile(writeProject(
            "p.kdxml", ("<root_info><modulelist>" + moduleXml(coupler) + "</modulelist></root_info>").toUtf8()));
        QCOMPARE(names(w.moduleList), QStringList { "KTL-C10[RV-DI16@1,RV-AI4@2]" });
        module *opened = w.moduleList.first();
        QCOMPARE(opened->language, 1);
        for (submodule *s : opened->submodules)
            QCOMPARE(s->language, 1);

        // Standalone modules built from the same description in both languages give the expected
        // texts.
        module english(coupler.name, w.familyMap.value(coupler.name));
        english.setLanguage(1);
        module chinese(coupler.name, w.familyMap.value(coupler.name));
        chinese.setLanguage(0);
        QStringList shown, inEnglish, inChinese;
        for (int i = 0; i < opened->paramList.size(); ++i) {
            shown << opened->paramList.at(i)->text;
            inEnglish << english.paramList.at(i)->text;
            inChinese << chinese.paramList.at(i)->text;
        }
        // Fails if the description's texts are the same in both languages, since the comparison
        // below would then prove nothing.
        QVERIFY(inEnglish != inChinese);
        QCOMPARE(shown, inEnglish);
    }

    void openButtonAsksForAFile()
    {
        PromptRecorder prompts;
        MainWindow w;
        // One queued answer: the first click opens this file. The second click finds none left and
        // counts as a cancelled chooser, so the list stays.
        prompts.fileAnswers << writeProject("p.kdxml", R"(<root_info><modulelist><module name="RV-DO16"/></modulelist></root_info>)");
        QTest::mouseClick(child<QPushButton>(&w, "pushButton_open"), Qt::LeftButton);
        QCOMPARE(names(w.moduleList), QStringList { "RV-DO16" });
        QTest::mouseClick(child<QPushButton>(&w, "pushButton_open"), Qt::LeftButton); // chooser cancelled
        QCOMPARE(names(w.moduleList), QStringList { "RV-DO16" });
    }

    void downloadButtonListsTheModules()
    {
        PromptRecorder prompts;
        MainWindow w;
        fill(w, twoModules());
        QStringList rows;
        // Reads each row's address from column 1 of the download dialog's table, then rejects the
        // dialog.
        prompts.onExec = [&](QDialog *d) -> int {
            if (auto *down = qobject_cast<DownDialog *>(d)) {
                for (int row = 0; row < down->form()->tableWidget->rowCount(); ++row)
                    rows << down->form()->tableWidget->item(row, 1)->text();
            }
            return QDialog::Rejected;
        };
        QVERIFY(QMetaObject::invokeMethod(&w, "on_pushButton_down_clicked"));
        QCOMPARE(rows, QStringList({ "192.168.0.1", "192.168.0.10" }));
    }
};

RIVUDO_TEST_MAIN(TestProjectRoad)
#include "tst_projectroad.moc"
