/*
 * Drives the main window and its scan dialog through Qt Test without a real network. Each test
 * builds a MainWindow over a temporary application folder (TempAppDir) and fills its module list
 * in one of two ways: feeding fake replies straight into the scan slots, or running a real scan
 * against FakeModule peers on local addresses. It then checks that the tree, the information
 * panel, the picture tabs and the page tabs all name the same frame. PromptRecorder collects the
 * dialogs run and the messages shown, and its onExec hook decides how a modal dialog ends, so it
 * must exist before any call that would open one. Other cases cover the stored language, layout at
 * given screen sizes, scrolling of the page area and the folder that file choosers start in.
 */
#include "caxexport.h"
#include "ecatmodbusconfig.h"
#include "fakemodule.h"
#include "firmwaredialog.h"
#include "firmwarefileform.h"
#include "general.h"
#include "ipaddress.h"
#include "ipmodfiy_dialog.h"
#include "mainwindow.h"
#include "modbusconfigfiles.h"
#include "modbusmonitor.h"
#include "module.h"
#include "moduleinfoform.h"
#include "moduleprms.h"
#include "moduleshowform.h"
#include "mqtt_subscribe_dialog.h"
#include "packageimport.h"
#include "pagelookup.h"
#include "platformlists.h"
#include "promptrecorder.h"
#include "savedialog.h"
#include "scandialog.h"
#include "serialpeer.h"
#include "submodule.h"
#include "tempappdir.h"
#include "tempctl_manual_dialog.h"
#include "tempctlform.h"
#include "testsupport.h"
#include "textroom.h"
#include "ui_firmwaredialog.h"
#include "ui_savedialog.h"
#include "xlsxsheet.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>
#include <memory>

namespace {
using TestSupport::child;
using TestSupport::textRoom;
QByteArray iniWithRange(const QString &start, const QString &end)
{
    return QStringLiteral("[scanip]\nStartIP=%1\nEndIP=%2\n").arg(start, end).toUtf8();
}

// The bytes that RVE-C100 (4), RV-DI16 (2) and RV-AI4 (5) read back from a parameter reply.
const QByteArray couplerParams = QByteArray::fromHex("01 0bb8 00"
                                                     "03 01"
                                                     "01 fffe 0064");

// Finds the General page among the pages frame built; tests compare it with the first page tab to
// learn whose pages are shown, and hold it in a QPointer to see it freed with its frame.
General *generalPage(moduleFrame *frame)
{
    return TestSupport::pageOf<General>(frame);
}

// Shows w at the size of a maximised window on a 1600 x 1000 desktop (the offscreen screen
// itself is smaller).
bool showAtDesktopSize(QWidget &w)
{
    // show then showNormal: the window starts maximised (see startsWithoutSettingsInChinese), so
    // its state is cleared first and the resize, not the small offscreen screen, sets the size.
    w.show();
    w.showNormal();
    w.resize(1600, 1000);
    // Waits until the platform has exposed the window, so later geometry, visibleRegion and grab()
    // see a laid-out window; false fails the caller's QVERIFY.
    return QTest::qWaitForWindowExposed(&w);
}

}

// QTest runs initTestCase and then each private slot in declaration order; the helpers are static
// so runScan can be handed to PromptRecorder::onExec as a plain function.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // Runs the scan dialog: presses start, waits for the scan's end, closes it.
    static int runScan(QDialog *dialog)
    {
        // onExec is called for whatever dialog would run; any dialog that is no SCANDialog is
        // rejected untouched.
        auto *scan = qobject_cast<SCANDialog *>(dialog);
        if (!scan)
            return QDialog::Rejected;
        // The spy exists before the start click, so an endscan emitted while the click is still
        // running is counted too.
        QSignalSpy ended(scan, &SCANDialog::endscan);
        child<QPushButton>(scan, "pushButton")->click();
        // A minute covers a range of silent addresses; a timeout only warns and still returns
        // Accepted, so the caller's checks on moduleList report what went missing.
        if (!ended.wait(60000))
            qWarning("scan did not end");
        return QDialog::Accepted;
    }

    // Feeds the replies of a fake module straight into the window's scan slots.
    static void feed(MainWindow &w, const FakeModule &fake, modulebase::CONNEST_TYPE type = modulebase::CONNEST_NET)
    {
        // Info reply first, then parameter reply: the parameter reply goes to the module the info
        // reply just listed, and when that info reply listed nothing the parameter reply changes
        // no module (see ignoredRepliesLeaveTheListIntact).
        w.Getmoduleinfo(fake.infoReply(), type);
        w.GetmoduleinfoPrm(fake.paramReply());
    }

    // The window after a scan, speaking language, at the size of a maximised window on a
    // 1600 x 1000 desktop.
    static bool showScannedAtDesktopSize(MainWindow &w, int language)
    {
        // Language from usrconf.ini first, scan in it, then switch; the events the switch posts
        // are handled before the window is shown so the layout is measured in the chosen language.
        w.applyStoredLanguage();
        scanWithoutNetwork(w);
        w.setLanguage(language);
        QCoreApplication::processEvents();
        return showAtDesktopSize(w);
    }

    // Where the tree's selection, the information panel, the picture and the pages do not all
    // name frame (and its module): empty when they agree.
    static QString disagreement(MainWindow &w, moduleFrame *frame)
    {
        // kind 1 marks a sub-module; a sub-module's module is its parentModule, and any other
        // frame is taken as the module itself.
        auto *sub = frame->kind == 1 ? static_cast<submodule *>(frame) : nullptr;
        ::module *m = sub ? sub->parentModule : static_cast<::module *>(frame);
        auto *tree = child<QTreeWidget>(&w, "treeWidget");
        auto *info = child<moduleinfoForm>(&w, "mouleparam");
        auto *pictures = child<QTabWidget>(&w, "tabWidget_main");
        auto *pages = child<QTabWidget>(&w, "tabWidget");
        auto *subType = child<QLineEdit>(info, "submoduletype");
        QStringList wrong;
        // Each mismatch adds its own name, so a failure message lists every part that disagrees,
        // not just the first.
        if (w.currentModule != m)
            wrong << QStringLiteral("current module");
        // The current item and the whole selection must both be exactly frame; a second item left
        // selected also counts as wrong.
        if (tree->currentItem() != frame || tree->selectedItems() != QList<QTreeWidgetItem *> { frame })
            wrong << QStringLiteral("tree selection");
        // Only one picture tab may be shown, the module's showForm; a selected sub-module shares
        // its parent's picture.
        if (pictures->count() != 1 || pictures->widget(0) != m->showForm.data())
            wrong << QStringLiteral("picture");
        // dynamic_cast yields null for a first tab that is no menubase, and pageList never holds
        // null, so such a tab counts as wrong.
        if (pages->count() == 0 || !frame->pageList.contains(dynamic_cast<menubase *>(pages->widget(0))))
            wrong << QStringLiteral("pages");
        // The panel names the module, its address and its shown name even while one of its
        // sub-modules is selected.
        if (info->module != m || child<QLineEdit>(info, "ipadd")->text() != m->ip
            || child<QLineEdit>(info, "moduletype")->text() != m->ModuleShowName)
            wrong << QStringLiteral("module information");
        // A sub-module fills and enables submoduletype with its shown name; a module must leave it
        // empty and disabled. The field's text goes into the message to show what was left behind.
        if (sub ? subType->text() != sub->ModuleShowName || !subType->isEnabled()
                : !subType->text().isEmpty() || subType->isEnabled())
            wrong << QStringLiteral("sub-module information \"%1\"").arg(subType->text());
        // Empty when all agree; otherwise e.g. "tree selection, picture", which QVERIFY2 prints.
        return wrong.join(QStringLiteral(", "));
    }

    static void scanWithoutNetwork(MainWindow &w)
    {
        // Let the start-up language change reach the window first, as the event loop would.
        QCoreApplication::processEvents();
        // Loads the module and sub-module type tables from the application folder;
        // TempAppDir(true) provides those files, TempAppDir(false) does not (see
        // missingSublistMapIsReportedAndTheDialogStillOpens).
        w.readDevicestype();
        w.readSublistmap();
        // Empties the list and turns the module buttons off; "eth" becomes each new module's
        // comstr, as scanRoadAgainstFakeModules checks.
        w.Startnewscan(QStringLiteral("eth"));
        FakeModule a(QStringLiteral("127.0.0.2"));
        a.setModuleType(QStringLiteral("RVE-C100"));
        a.setSubmoduleIds({ 101, 111 });
        a.setParamBytes(couplerParams);
        FakeModule b(QStringLiteral("127.0.0.4"));
        b.setModuleType(QStringLiteral("KTL-C10"));
        b.setSubmoduleIds({ 201 });
        b.setParamBytes(QByteArray::fromHex("00 01f4 02"));
        feed(w, a);
        feed(w, b);
        // Endscan selects, highlights and shows the first module listed; with nothing listed it
        // changes nothing.
        w.Endscan();
    }

private slots:
    void initTestCase()
    {
        // No local addresses and no serial ports by default, so the dialogs never see the
        // machine's own interfaces; cases that need a port set it and put the empty list back.
        PlatformLists::setLocalAddresses({});
        PlatformLists::setSerialPorts({});
    }

    void startsWithoutSettingsInChinese()
    {
        // true gives the folder the program's data files, false leaves them out; either way no
        // usrconf.ini is there until a case writes one.
        TempAppDir dir(true);
        QVERIFY(!dir.exists("/usrconf.ini"));
        MainWindow w;
        // With no stored setting the language falls back to 0, Chinese.
        w.applyStoredLanguage();
        w.show();
        QCOMPARE(w.language, 0);
        // The window opens maximised and frameless.
        QVERIFY(w.windowState() & Qt::WindowMaximized);
        QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(child<QComboBox>(&w, "comboBox")->currentIndex(), 0);
        // Save, download, CAx export and firmware need a listed module, so they start disabled;
        // opening, DHCP, scan, the next button and help do not.
        for (const char *name : { "pushButton_save", "pushButton_down", "pushButton_cax", "pushButton_Firmware" })
            QVERIFY2(!child<QPushButton>(&w, name)->isEnabled(), name);
        for (const char *name :
            { "pushButton_open", "pushButton_dhcp", "scanmodule", "pushButton_rev", "pushButton_help" })
            QVERIFY2(child<QPushButton>(&w, name)->isEnabled(), name);
        QVERIFY(child<QPushButton>(&w, "pushButton_import")->isHidden());
        QVERIFY(child<QPushButton>(&w, "pushButton_topology")->isHidden());
        // The Chinese tool tip shows the Chinese translation was loaded, not just the index set.
        QCOMPARE(child<QPushButton>(&w, "pushButton_save")->toolTip(), QString::fromUtf8("保存配置"));
        // Only starting the window writes no settings file.
        QVERIFY(!dir.exists("/usrconf.ini"));
    }

    // Only "0" and "1" are taken as stored; text, 2 and -1 all fall back to 0, Chinese.
    void startsWithStoredLanguage_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("saveTip");
        QTest::newRow("English") << QByteArray("1") << 1 << "Save";
        QTest::newRow("Chinese") << QByteArray("0") << 0 << QString::fromUtf8("保存配置");
        QTest::newRow("not a number") << QByteArray("en") << 0 << QString::fromUtf8("保存配置");
        QTest::newRow("out of range") << QByteArray("2") << 0 << QString::fromUtf8("保存配置");
        QTest::newRow("negative") << QByteArray("-1") << 0 << QString::fromUtf8("保存配置");
    }
    void startsWithStoredLanguage()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, language);
        QFETCH(QString, saveTip);
        TempAppDir dir(true);
        // The value goes in raw, so the "not a number" row stores the two letters as written.
        QVERIFY(dir.write("/usrconf.ini", "[language]\nInitlanguage=" + stored + "\n"));
        MainWindow w;
        w.applyStoredLanguage();
        // The language change reaches the window through queued events; without this the tool tip
        // would still be in the old language.
        QCoreApplication::processEvents();
        QCOMPARE(w.language, language);
        QCOMPARE(child<QComboBox>(&w, "comboBox")->currentIndex(), language);
        QCOMPARE(child<QPushButton>(&w, "pushButton_save")->toolTip(), saveTip);
        QString value;
        // readSetting returns true when the key exists; the value is then the language used, so a
        // stored "en", "2" or "-1" is rewritten as "0".
        QVERIFY(w.readSetting("language", "Initlanguage", value));
        QCOMPARE(value, QString::number(language));
    }

    void comboSwitchStoresTheIndex()
    {
        TempAppDir dir(true);
        MainWindow w;
        w.applyStoredLanguage();
        auto *combo = child<QComboBox>(&w, "comboBox");
        // Setting the combo's index is the user's path: it sets language, stores it and
        // retranslates the window.
        combo->setCurrentIndex(1);
        QCoreApplication::processEvents();
        QCOMPARE(w.language, 1);
        QString value;
        w.readSetting("language", "Initlanguage", value);
        QCOMPARE(value, QStringLiteral("1"));
        QCOMPARE(child<QPushButton>(&w, "pushButton_down")->toolTip(),
            QStringLiteral("<html><head/><body><p>Down Parameter</p></body></html>"));
        QCOMPARE(combo->toolTip(), QStringLiteral("Language Support"));
        // The English tab label holds a line break between its two words.
        QCOMPARE(child<QTabWidget>(&w, "tabWidget_3")->tabText(0), QStringLiteral("Module\nInformation"));

        combo->setCurrentIndex(0);
        QCoreApplication::processEvents();
        QCOMPARE(w.language, 0);
        w.readSetting("language", "Initlanguage", value);
        QCOMPARE(value, QStringLiteral("0"));
        QCOMPARE(child<QComboBox>(&w, "comboBox")->toolTip(), QString::fromUtf8("语言支持"));
    }

    void statusBarShowsVersionLogoAndCompany()
    {
        TempAppDir dir(true);
        // A 400 x 100 logo; the label shows it at 40 x 10, a tenth of each side.
        QImage logo(400, 100, QImage::Format_ARGB32);
        logo.fill(Qt::blue);
        QVERIFY(logo.save(dir.filePath("/logo/logo.png")));
        // One line per language: the text after "Chinese:" and after "English:" is the company
        // name, CRLF endings included.
        QVERIFY(dir.write(
            "/logo/logo.info", QString::fromUtf8("Chinese:示例  公司 \r\nEnglish: Example Ltd \r\n").toUtf8()));
        MainWindow w;
        w.applyStoredLanguage();
        // The version label is "Ver: V1.5,Build time:" then a yyyy.MM.dd hh:mm:ss time and one
        // trailing space.
        QVERIFY(QRegularExpression(
            QStringLiteral("^Ver: V1\\.5,Build time:\\d{4}\\.\\d{2}\\.\\d{2} \\d{2}:\\d{2}:\\d{2} $"))
                    .match(w.versionLabel->text())
                    .hasMatch());
        QLabel *logoLabel = child<QLabel>(&w, "logoLabel");
        QCOMPARE(logoLabel->pixmap(Qt::ReturnByValue).size(), QSize(40, 10));
        // The Chinese name is trimmed and its inner run of spaces made one: "示例  公司 " becomes "示例
        // 公司".
        QCOMPARE(w.companyLabel->text(), QString::fromUtf8("示例 公司"));
        w.setLanguage(1);
        QCoreApplication::processEvents();
        // The English name keeps its spaces: " Example Ltd \r\n" shows as " Example Ltd ", losing
        // only the line end.
        QCOMPARE(w.companyLabel->text(), QStringLiteral(" Example Ltd "));

        // Only the first line can hold the Chinese name.
        QVERIFY(dir.write("/logo/logo.info", QString::fromUtf8("English:Example Ltd\nChinese:示例\n").toUtf8()));
        QVERIFY(dir.write("/usrconf.ini", "[language]\nInitlanguage=0\n"));
        MainWindow chinese;
        chinese.applyStoredLanguage();
        QCoreApplication::processEvents();
        QCOMPARE(chinese.language, 0);
        // With "Chinese:" on the second line the Chinese name is found nowhere and the label stays
        // empty.
        QVERIFY(chinese.companyLabel->text().isEmpty());
    }

    void missingLogoFilesLeaveLabelsEmpty()
    {
        // No data files, so no logo.png and no logo.info for the status bar.
        TempAppDir dir(false);
        MainWindow w;
        w.applyStoredLanguage();
        QVERIFY(w.companyLabel->text().isEmpty());
        QLabel *logoLabel = child<QLabel>(&w, "logoLabel");
        QVERIFY(logoLabel->pixmap(Qt::ReturnByValue).isNull());
    }

    // addSpacingRows adds the backToBack column and its rows.
    void scanRoadAgainstFakeModules_data() { FakeModule::addSpacingRows(); }

    void scanRoadAgainstFakeModules()
    {
        QFETCH(bool, backToBack);
        TempAppDir dir(true);
        // .2 to .4 covers all three fakes, the unknown one in the middle.
        QVERIFY(dir.write("/usrconf.ini", iniWithRange("127.0.0.2", "127.0.0.4")));
        FakeModule a(QStringLiteral("127.0.0.2"));
        a.setModuleType(QStringLiteral("RVE-C100"));
        a.setSubmoduleIds({ 101, 111 });
        a.setParamBytes(couplerParams);
        // Answers like a module but with a type no table lists, so the scan must skip it.
        FakeModule unknown(QStringLiteral("127.0.0.3"));
        unknown.setModuleType(QStringLiteral("NOPE-1"));
        unknown.setParamBytes(QByteArray::fromHex("ffffffff"));
        FakeModule b(QStringLiteral("127.0.0.4"));
        b.setModuleType(QStringLiteral("KTL-C10"));
        b.setSubmoduleIds({ 201 });
        b.setParamBytes(QByteArray::fromHex("00 01f4 02"));
        for (FakeModule *fake : { &a, &unknown, &b }) {
            // Every fake in a row replies the same way, backToBack on or off.
            fake->setBackToBack(backToBack);
            // start begins answering on the fake's address; false fails the case before the window
            // is built.
            QVERIFY(fake->start());
        }

        MainWindow w;
        w.applyStoredLanguage();
        PromptRecorder prompts;
        // runScan presses start and waits for the end, so on_scanmodule_clicked returns only once
        // the scan has finished.
        prompts.onExec = &TestMainWindow::runScan;
        // invokeMethod reaches the private slot by name; with a direct connection it runs at once,
        // in this thread.
        QMetaObject::invokeMethod(&w, "on_scanmodule_clicked");

        // Two, not three: NOPE-1 is not listed.
        QCOMPARE(w.moduleList.size(), 2);
        module *first = w.moduleList.at(0);
        module *second = w.moduleList.at(1);
        QCOMPARE(first->name, QStringLiteral("RVE-C100"));
        QCOMPARE(first->ip, QStringLiteral("127.0.0.2"));
        QCOMPARE(first->comstr, QStringLiteral("eth"));
        QCOMPARE(first->connType, modulebase::CONNEST_NET);
        QCOMPARE(first->submodules.size(), 2);
        QCOMPARE(second->name, QStringLiteral("KTL-C10"));
        // The coupler keeps all 11 parameter bytes its three frames read, and the KTL-C10 its 4.
        QCOMPARE(first->getParamData(), couplerParams);
        QCOMPARE(second->getParamData(), QByteArray::fromHex("00 01f4 02"));

        auto *tree = child<QTreeWidget>(&w, "treeWidget");
        QCOMPARE(tree->topLevelItemCount(), 2);
        QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
        // A module's tree text is its type then its address in brackets.
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("RVE-C100(127.0.0.2)"));

        // After the scan the first module is current, highlighted and shown everywhere.
        QCOMPARE(w.currentModule, first);
        QCOMPARE(w.highlightedFrame, static_cast<moduleFrame *>(first));
        QVERIFY(first->highlighted);
        QVERIFY2(disagreement(w, first).isEmpty(), qPrintable(disagreement(w, first)));
        auto *pictures = child<QTabWidget>(&w, "tabWidget_main");
        QCOMPARE(pictures->count(), 1);
        QCOMPARE(pictures->widget(0), static_cast<QWidget *>(first->showForm.data()));
        auto *pages = child<QTabWidget>(&w, "tabWidget");
        QVERIFY(pages->count() >= 1);
        QCOMPARE(pages->widget(0), static_cast<QWidget *>(generalPage(first)));
        // The first page tab is titled in Chinese, the language the window started in.
        QCOMPARE(pages->tabText(0), QString::fromUtf8("基本设置"));
        auto *info = child<moduleinfoForm>(&w, "mouleparam");
        QCOMPARE(child<QLineEdit>(info, "ipadd")->text(), QStringLiteral("127.0.0.2"));

        for (const char *name : { "pushButton_save", "pushButton_down", "pushButton_cax", "pushButton_Firmware" })
            QVERIFY2(child<QPushButton>(&w, name)->isEnabled(), name);
        QString value;
        // The scan saves the range it used back to usrconf.ini.
        w.readSetting("scanip", "StartIP", value);
        QCOMPARE(value, QStringLiteral("127.0.0.2"));
        w.readSetting("scanip", "EndIP", value);
        QCOMPARE(value, QStringLiteral("127.0.0.4"));

        // A second scan empties the list and builds it anew, whatever was selected before.
        tree->setCurrentItem(first->submodules.at(1));
        // QPointer turns null once the widget is deleted, showing that the old module and its page
        // were freed, not kept.
        QPointer<QWidget> oldFirst = first;
        QPointer<menubase> oldPage = generalPage(first);
        // The new range is only .4, so only the KTL-C10 can be found.
        QVERIFY(dir.write("/usrconf.ini", iniWithRange("127.0.0.4", "127.0.0.4")));
        QMetaObject::invokeMethod(&w, "on_scanmodule_clicked");
        QVERIFY(oldFirst.isNull());
        QVERIFY(oldPage.isNull());
        QCOMPARE(w.moduleList.size(), 1);
        QCOMPARE(w.moduleList.first()->name, QStringLiteral("KTL-C10"));
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(pages->widget(0), static_cast<QWidget *>(generalPage(w.moduleList.first())));
        // The second scan shows its first module, whatever the tree held before.
        QVERIFY2(disagreement(w, w.moduleList.first()).isEmpty(), qPrintable(disagreement(w, w.moduleList.first())));
    }

    void cancellingTheScanKeepsTheModules()
    {
        TempAppDir dir(true);
        MainWindow w;
        w.applyStoredLanguage();
        scanWithoutNetwork(w);
        auto *tree = child<QTreeWidget>(&w, "treeWidget");
        // The second sub-module of the first module, RV-AI4.
        submodule *sub = w.moduleList.first()->submodules.at(1);
        tree->setCurrentItem(sub);
        // Selecting a sub-module in the tree gives it the border.
        QVERIFY(sub->highlighted);
        tree->setCurrentItem(w.moduleList.at(1));
        QCOMPARE(w.currentModule, w.moduleList.at(1));
        QVERIFY(w.moduleList.at(1)->highlighted);
        {
            // Scoped so this recorder, with no onExec, is gone before the next one is made.
            PromptRecorder prompts;
            QMetaObject::invokeMethod(&w, "on_scanmodule_clicked");
        }
        // Only opening the scan dialog, even closed unused, takes the border off the selected
        // module.
        QVERIFY(!w.moduleList.at(1)->highlighted);
        tree->setCurrentItem(sub);
        QVERIFY(sub->highlighted);
        PromptRecorder prompts; // closes the dialog unused
        QMetaObject::invokeMethod(&w, "on_scanmodule_clicked");
        // Only the scan dialog ran, and no message was shown.
        QCOMPARE(prompts.dialogsRun, QStringList { QStringLiteral("SCANDialog") });
        // A cancelled scan keeps both modules but shows the first again, as the end of a scan
        // would.
        QCOMPARE(w.moduleList.size(), 2);
        QCOMPARE(w.currentModule, w.moduleList.first());
        QCOMPARE(w.highlightedFrame, static_cast<moduleFrame *>(w.moduleList.first()));
        QVERIFY(w.moduleList.first()->highlighted);
        // The sub-module shown beside it in the picture loses its border, and its information goes.
        QVERIFY(!sub->highlighted);
        QVERIFY2(disagreement(w, w.moduleList.first()).isEmpty(), qPrintable(disagreement(w, w.moduleList.first())));
        QString value;
        w.readSetting("scanip", "StartIP", value);
        QCOMPARE(value, QStringLiteral("192.168.0.1"));
        w.readSetting("scanip", "EndIP", value);
        QCOMPARE(value, QStringLiteral("192.168.0.255"));
        QVERIFY(dir.read("/usrconf.ini").contains("Localip="));
    }

    void missingSublistMapIsReportedAndTheDialogStillOpens()
    {
        // Without data files Sublistmap.map is missing.
        TempAppDir dir(false);
        MainWindow w;
        w.applyStoredLanguage();
        PromptRecorder prompts;
        QMetaObject::invokeMethod(&w, "on_scanmodule_clicked");
        // Exactly one critical message, caption "Erro" and text "Missing file", and the scan
        // dialog opens anyway with nothing listed.
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.messages.first().icon, QMessageBox::Critical);
        QCOMPARE(prompts.lastCaption(), QStringLiteral("Erro"));
        QCOMPARE(prompts.lastText(), QStringLiteral("Missing file"));
        QCOMPARE(prompts.dialogsRun, QStringList { QStringLiteral("SCANDialog") });
        QVERIFY(w.moduleList.isEmpty());
    }

    void downloadButtonOpensTheDialogWithTheModules()
    {
        TempAppDir dir(true);
        MainWindow w;
        w.applyStoredLanguage();
        scanWithoutNetwork(w);
        PromptRecorder prompts;
        auto *down = child<QPushButton>(&w, "pushButton_down");
        QVERIFY(down->isEnabled());
        // The click opens the download dialog; the recorder closes it unused.
        down->click();
        QCOMPARE(prompts.dialogsRun, QStringList { QStringLiteral("DownDialog") });
        // A new scan start turns the module buttons off again; save keeps its state.
        w.Startnewscan(QStringLiteral("eth"));
        QVERIFY(!down->isEnabled());
        QVERIFY(!child<QPushButton>(&w, "pushButton_cax")->isEnabled());
        QVERIFY(!child<QPushButton>(&w, "pushButton_Firmware")->isEnabled());
        QVERIFY(child<QPushButton>(&w, "pushButton_save")->isEnabled());
    }

    void ignoredRepliesLeaveTheListIntact()
    {
        TempAppDir dir(true);
        // 998 names a sub-module type that no family describes.
        QVERIFY(dir.write(
            "/ModuleParameter/Sublistmap.map", dir.read("/ModuleParameter/Sublistmap.map") + ",[998:NOPE-SUB]"));
        MainWindow w;
        w.applyStoredLanguage();
        w.readDevicestype();
        w.readSublistmap();
        // A scan start turns the download button off; the first listed module turns it on again.
        w.Startnewscan(QStringLiteral("eth"));
        auto *down = child<QPushButton>(&w, "pushButton_down");
        QVERIFY(!down->isEnabled());

        FakeModule a(QStringLiteral("127.0.0.2"));
        a.setModuleType(QStringLiteral("RVE-C100"));
        // Only the first frame's bytes, no sub-modules.
        a.setParamBytes(QByteArray::fromHex("01 0bb8 00"));
        feed(w, a);
        QCOMPARE(w.moduleList.size(), 1);

        // Unknown module type, then a known module with an unknown sub-module type name:
        // neither is listed and their parameter replies change nobody.
        FakeModule unknown(QStringLiteral("127.0.0.3"));
        unknown.setModuleType(QStringLiteral("NOPE-1"));
        unknown.setParamBytes(QByteArray::fromHex("00 ffff 01"));
        feed(w, unknown);
        FakeModule badSub(QStringLiteral("127.0.0.5"));
        badSub.setModuleType(QStringLiteral("RVE-C100"));
        badSub.setSubmoduleIds({ 101, 998 });
        // Parameter bytes that would overwrite a module's data if they reached one.
        badSub.setParamBytes(QByteArray::fromHex("00 ffff 01"));
        feed(w, badSub);
        QCOMPARE(w.moduleList.size(), 1);
        // The listed coupler still holds its own bytes, untouched by the two ignored replies.
        QCOMPARE(w.moduleList.first()->getParamData(), QByteArray::fromHex("01 0bb8 00"));
        QCOMPARE(child<QTreeWidget>(&w, "treeWidget")->topLevelItemCount(), 1);

        // A reply without "moduletype" makes nothing but still turns the module buttons on.
        down->setEnabled(false);
        // No "moduletype" field in the reply at all.
        w.Getmoduleinfo("garbage#no#type", modulebase::CONNEST_NET);
        QCOMPARE(w.moduleList.size(), 1);
        QVERIFY(down->isEnabled());

        // Colons in the address fields become dots; a short parameter reply is harmless.
        FakeModule colons(QStringLiteral("127.0.0.6"));
        // A hand-made info reply: a NUL after the type, then fields split by '#', with addresses
        // written with colons and a SUBNUM that is no number.
        colons.setInfoReply(QByteArray("moduletype:KTL-C10") + QByteArray(1, '\0')
            + "junk#MAC:aa:bb#IP:127:0:0:6#MASK:255:0:0:0#GATEWAY:127:0:0:1#INLN:0#OTLN:0#PRLN:3#V2#V3#SUBNUM:x");
        // Three bytes only, shorter than the bytes a KTL-C10's page reads.
        colons.setParamReply("PRM");
        // Serial connection type, so the module must record CONNEST_COM.
        feed(w, colons, modulebase::CONNEST_COM);
        QCOMPARE(w.moduleList.size(), 2);
        module *m = w.moduleList.last();
        QCOMPARE(m->name, QStringLiteral("KTL-C10"));
        QCOMPARE(m->ip, QStringLiteral("127.0.0.6"));
        QCOMPARE(m->mask, QStringLiteral("255.0.0.0"));
        QCOMPARE(m->gateway, QStringLiteral("127.0.0.1"));
        // "SUBNUM:x" has no number, so subnum reads as 0.
        QCOMPARE(m->subnum, 0);
        QCOMPARE(m->connType, modulebase::CONNEST_COM);
        // Each listed module becomes current as it is added.
        QCOMPARE(w.currentModule, m);
    }

    void parameterReplyHandsOverTheMiddleBytes()
    {
        TempAppDir dir(true);
        MainWindow w;
        w.applyStoredLanguage();
        w.readDevicestype();
        w.readSublistmap();
        w.Startnewscan(QStringLiteral("eth"));
        FakeModule a(QStringLiteral("127.0.0.2"));
        a.setModuleType(QStringLiteral("KTL-C10"));
        w.Getmoduleinfo(a.infoReply(), modulebase::CONNEST_NET);
        // 20 bytes: bytes 4 to 15 go to the module, whose General page reads the first 3.
        w.GetmoduleinfoPrm(QByteArray::fromHex("aaaaaaaa 01 0102 0000000000000000 00 bbbbbbbb"));
        // Of the 12 bytes handed over (01 0102, then nine zero bytes), getParamData returns only
        // what the module's pages read: 01 0102.
        QCOMPARE(w.moduleList.first()->getParamData(), QByteArray::fromHex("01 0102"));
    }

    void selectingASubmoduleShowsItsPages()
    {
        TempAppDir dir(true);
        MainWindow w;
        w.applyStoredLanguage();
        scanWithoutNetwork(w);
        module *first = w.moduleList.first();
        submodule *sub = first->submodules.at(1);
        auto *tree = child<QTreeWidget>(&w, "treeWidget");
        // Selecting a sub-module keeps its parent as current module but moves the border to the
        // sub-module.
        tree->setCurrentItem(sub);
        QCOMPARE(w.currentModule, first);
        QCOMPARE(w.highlightedFrame, static_cast<moduleFrame *>(sub));
        QVERIFY(sub->highlighted);
        QVERIFY(!first->highlighted);
        auto *pages = child<QTabWidget>(&w, "tabWidget");
        QCOMPARE(pages->widget(0), static_cast<QWidget *>(generalPage(sub)));
        auto *info = child<moduleinfoForm>(&w, "mouleparam");
        // Sub-module 111 shows as RV-AI4.
        QCOMPARE(child<QLineEdit>(info, "submoduletype")->text(), QStringLiteral("RV-AI4"));

        module *second = w.moduleList.at(1);
        tree->setCurrentItem(second);
        QCOMPARE(w.currentModule, second);
        QCOMPARE(w.highlightedFrame, static_cast<moduleFrame *>(second));
        QVERIFY(!sub->highlighted);
        // Choosing a module disables the sub-module field again.
        QVERIFY(!child<QLineEdit>(info, "submoduletype")->isEnabled());
        QCOMPARE(pages->widget(0), static_cast<QWidget *>(generalPage(second)));
    }

    // Emptied as a new scan or an opened project does it after the user clicked through the
    // tree: modules expanded, one of them chosen. No item of a module already gone is reached
    // while the next one's sub-modules go.
    void emptyingAnExpandedTree()
    {
        TempAppDir dir(true);
        MainWindow w;
        w.applyStoredLanguage();
        scanWithoutNetwork(w);
        QList<module *> withSubmodules;
        // Modules with sub-modules; the tree has rows below them to remove.
        for (module *m : qAsConst(w.moduleList)) {
            if (!m->submodules.isEmpty())
                withSubmodules << m;
        }
        // scanWithoutNetwork gives two such modules, RVE-C100 with two sub-modules and KTL-C10
        // with one.
        QVERIFY(withSubmodules.size() >= 2);
        auto *tree = child<QTreeWidget>(&w, "treeWidget");
        // Expanded and with a current item, the tree's view holds state about rows that emptying
        // must drop.
        tree->expandAll();
        tree->setCurrentItem(withSubmodules.first());
        // Inside the tree's reset the modules before are freed already: a row named then makes
        // the view walk them (it crashed now and then).
        bool resetting = false;
        int namedInReset = 0;
        QAbstractItemModel *model = tree->model();
        // resetting is true only between modelAboutToBeReset and modelReset.
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [&] { resetting = true; });
        connect(model, &QAbstractItemModel::modelReset, this, [&] { resetting = false; });
        // A bool adds 1 when true, so namedInReset counts the rows-removed notices that come
        // during a reset.
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [&] { namedInReset += resetting; });
        w.clearModuleList();
        QCOMPARE(namedInReset, 0);
        // Disconnects the hooks so the scan below does not count.
        disconnect(model, nullptr, this, nullptr);
        QCOMPARE(tree->topLevelItemCount(), 0);
        // No current item may be left pointing at a freed frame.
        QVERIFY(!tree->currentItem());
        // The window can scan again once emptied.
        scanWithoutNetwork(w);
        QVERIFY(!w.moduleList.isEmpty());
    }

    void emptyingTheListForgetsEverything()
    {
        TempAppDir dir(true);
        MainWindow w;
        w.applyStoredLanguage();
        scanWithoutNetwork(w);
        // QPointers to a module's page and a sub-module's page, to see both freed.
        QPointer<menubase> page = generalPage(w.moduleList.first());
        QPointer<menubase> subPage = generalPage(w.moduleList.first()->submodules.first());
        w.clearModuleList();
        QVERIFY(w.moduleList.isEmpty());
        QVERIFY(!w.currentModule);
        QVERIFY(!w.highlightedFrame);
        QVERIFY(page.isNull());
        QVERIFY(subPage.isNull());
        QCOMPARE(child<QTabWidget>(&w, "tabWidget")->count(), 0);
        QCOMPARE(child<QTabWidget>(&w, "tabWidget_main")->count(), 0);
        QCOMPARE(child<QTreeWidget>(&w, "treeWidget")->topLevelItemCount(), 0);
        auto *info = child<moduleinfoForm>(&w, "mouleparam");
        // Restore and IP buttons are off once no module is listed.
        QVERIFY(!child<QPushButton>(info, "pushButton_2")->isEnabled());
        QVERIFY(!child<QPushButton>(info, "pushButton_IP")->isEnabled());
        // The panel must not reach a deleted module.
        child<QPushButton>(info, "pushButton_2")->click();
        // Ending a scan with nothing listed changes nothing.
        w.Endscan();
        QVERIFY(!w.currentModule);

        // Adding as a project read does: listed, not yet shown.
        w.familyMap.insert(QStringLiteral("KTL-C10"), QStringLiteral("KTL"));
        auto *m = new module(QStringLiteral("KTL-C10"), QStringLiteral("KTL"));
        w.addModule(m);
        QCOMPARE(w.moduleList.size(), 1);
        // addModule points highlightedFrame at the new module but gives it no border; showModule
        // then shows its pages.
        QCOMPARE(w.highlightedFrame, static_cast<moduleFrame *>(m));
        QVERIFY(!m->highlighted);
        w.showModule(m);
        QCOMPARE(child<QTabWidget>(&w, "tabWidget")->widget(0), static_cast<QWidget *>(generalPage(m)));
    }

    void languageSwitchRetranslatesPages()
    {
        TempAppDir dir(true);
        MainWindow w;
        w.applyStoredLanguage();
        scanWithoutNetwork(w);
        auto *pages = child<QTabWidget>(&w, "tabWidget");
        General *page = generalPage(w.moduleList.first());
        QCOMPARE(pages->tabText(0), QString::fromUtf8("基本设置"));
        // Changing the combo switches the language of the window and its pages.
        child<QComboBox>(&w, "comboBox")->setCurrentIndex(1);
        QCoreApplication::processEvents();
        QCOMPARE(pages->tabText(0), QStringLiteral("Basic Settings"));
        QCOMPARE(page->title, QStringLiteral("Basic Settings"));
        // The first parameter row of the module is retranslated as well.
        QCOMPARE(w.moduleList.first()->paramList.first()->label->text(), QStringLiteral("IP address mode"));
        // The panel's type field shows the module's shown name, which is not empty.
        QCOMPARE(child<QLineEdit>(&w, "moduletype")->text(), w.moduleList.first()->ModuleShowName);
        QVERIFY(!w.moduleList.first()->ModuleShowName.isEmpty());
        // The switch leaves the first module current, with no border.
        QCOMPARE(w.currentModule, w.moduleList.first());
        QVERIFY(!w.moduleList.first()->highlighted);
        // The scan button's tool tip follows as well.
        QCOMPARE(child<QPushButton>(&w, "scanmodule")->toolTip(),
            QStringLiteral("<html><head/><body><p>Scan Mode</p></body></html>"));
        child<QComboBox>(&w, "comboBox")->setCurrentIndex(0);
        QCoreApplication::processEvents();
        QCOMPARE(pages->tabText(0), QString::fromUtf8("基本设置"));
    }

    void languageSwitchLeavesTreeAndPagesAgreeing_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<int>("submodule"); // -1: the module itself
        // Rows differ in which frame is selected before the switch; "first module" is the case
        // where the switch changes nothing.
        QTest::newRow("second module") << 1 << -1;
        QTest::newRow("sub-module of the first") << 0 << 1;
        QTest::newRow("sub-module of the second") << 1 << 0;
        QTest::newRow("first module") << 0 << -1;
    }

    // The switch shows the first module; the tree must say so, not keep pointing at another.
    void languageSwitchLeavesTreeAndPagesAgreeing()
    {
        QFETCH(int, module);
        QFETCH(int, submodule);
        TempAppDir dir(true);
        MainWindow w;
        w.applyStoredLanguage();
        scanWithoutNetwork(w);
        auto *tree = child<QTreeWidget>(&w, "treeWidget");
        ::module *chosen = w.moduleList.at(module);
        // The module itself when submodule is -1, else one of its sub-modules.
        moduleFrame *frame = submodule < 0 ? static_cast<moduleFrame *>(chosen)
                                           : static_cast<moduleFrame *>(chosen->submodules.at(submodule));
        tree->setCurrentItem(frame);
        // The chosen frame carries the border before the switch.
        QVERIFY(frame->highlighted);

        child<QComboBox>(&w, "comboBox")->setCurrentIndex(1);
        QCoreApplication::processEvents();

        ::module *first = w.moduleList.first();
        // Whatever was selected, the switch shows the first module and makes the tree say so:
        // current item and single selection both.
        QCOMPARE(w.currentModule, first);
        QCOMPARE(tree->currentItem(), static_cast<QTreeWidgetItem *>(first));
        QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem *> { first });
        QCOMPARE(child<QTabWidget>(&w, "tabWidget")->widget(0), static_cast<QWidget *>(generalPage(first)));
        // The information panel follows: the module's, in the new language, and no sub-module's.
        QVERIFY2(disagreement(w, first).isEmpty(), qPrintable(disagreement(w, first)));
        // As the switch leaves it: no frame carries the border.
        QVERIFY(!frame->highlighted);
        QVERIFY(!first->highlighted);
        // Choosing another item afterwards still follows the user.
        tree->setCurrentItem(w.moduleList.at(1));
        QCOMPARE(w.currentModule, w.moduleList.at(1));
        QVERIFY(w.moduleList.at(1)->highlighted);
        // After the user chooses a frame again, all parts follow it; switching back to Chinese
        // again shows the first module.
        tree->setCurrentItem(frame);
        QVERIFY2(disagreement(w, frame).isEmpty(), qPrintable(disagreement(w, frame)));
        child<QComboBox>(&w, "comboBox")->setCurrentIndex(0);
        QCoreApplication::processEvents();
        QVERIFY2(disagreement(w, first).isEmpty(), qPrintable(disagreement(w, first)));
    }

    // Opening a project replaces the modules shown, whatever the user had selected: the first
    // module of the file is shown, selected and described, with no sub-module's information.
    void openedProjectLeavesTreePanelAndPagesAgreeing()
    {
        TempAppDir dir(true);
        MainWindow w;
        w.applyStoredLanguage();
        scanWithoutNetwork(w);
        // Selects a sub-module of the second module, so the opened file has to replace a
        // selection.
        child<QTreeWidget>(&w, "treeWidget")->setCurrentItem(w.moduleList.at(1)->submodules.first());
        // %1 type name, %2 the last digit of both MAC and address, %3 the sub-module count, %4 the
        // sub-module list.
        const QString module
            = QStringLiteral("<module name=\"%1\" mac=\"02:00:00:00:00:0%2\" ip=\"127.0.0.%2\" mask=\"255.0.0.0\" "
                             "gateway=\"127.0.0.1\" inlen=\"2\" outlen=\"2\" Paralen=\"0\" softwareVer=\"V1.00\" "
                             "backbusVer=\"V1.00\" subnum=\"%3\">%4</module>");
        const QString text = QStringLiteral("<root_info><modulelist>%1%2</modulelist></root_info>")
                                 .arg(module.arg("RVE-C100", "7", "1",
                                          "<submodulelist><submodule name=\"RV-DI16\" slot=\"1\" "
                                          "softwareVer=\"V1.00\"/></submodulelist>"),
                                     module.arg("KTL-C10", "8", "0", QString()));
        QVERIFY(dir.write("/opened.kdxml", text.toUtf8()));
        // Collects any message the loading shows.
        PromptRecorder prompts;
        w.loadProjectFile(dir.path() + "/opened.kdxml");
        QCOMPARE(w.moduleList.size(), 2);
        // The file's first module replaces the scanned ones and is the one shown.
        QCOMPARE(w.moduleList.first()->ip, QStringLiteral("127.0.0.7"));
        QVERIFY2(disagreement(w, w.moduleList.first()).isEmpty(), qPrintable(disagreement(w, w.moduleList.first())));
    }

    void qtTextsFollowTheLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("ok");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("Chinese") << 0 << QString::fromUtf8("确定") << QString::fromUtf8("取消");
        QTest::newRow("English") << 1 << "OK"
                                 << "Cancel";
    }

    // Qt's own standard buttons speak the program's language, not always English.
    void qtTextsFollowTheLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, ok);
        QFETCH(QString, cancel);
        TempAppDir dir(true);
        {
            MainWindow w;
            // Goes to the other language first, so each row reaches its language by a real change.
            w.setLanguage(1 - language);
            w.setLanguage(language);
            QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
            // The '&' of a mnemonic is dropped before comparing.
            QCOMPARE(box.button(QDialogButtonBox::Ok)->text().remove(QLatin1Char('&')), ok);
            QCOMPARE(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), cancel);
        }
        // The window takes Qt's translation with it.
        QDialogButtonBox after(QDialogButtonBox::Ok);
        QCOMPARE(after.button(QDialogButtonBox::Ok)->text().remove(QLatin1Char('&')), QStringLiteral("OK"));
    }

    void helpWithoutAnOpenerSaysWhereHelpIs_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::newRow("Chinese") << 0 << QString::fromUtf8("帮助文档")
                                 << QString::fromUtf8("没有可以打开帮助文件夹的程序。帮助文件在：\n%1");
        QTest::newRow("English") << 1 << "Help Documents"
                                 << "No program could open the help folder. The help files are in:\n%1";
    }

    void helpWithoutAnOpenerSaysWhereHelpIs()
    {
        QFETCH(int, language);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        TempAppDir dir(true);
        PromptRecorder prompts;
        QList<QUrl> opened;
        bool opens = true;
        // The opener records each URL and answers with opens; with false no program could open the
        // folder.
        PackageImport::setUrlOpener([&](const QUrl &url) {
            opened << url;
            return opens;
        });
        MainWindow w;
        w.setLanguage(language);
        auto *help = child<QPushButton>(&w, "pushButton_help");
        // The first click opens the help folder and shows no message.
        help->click();
        QCOMPARE(opened.size(), 1);
        QVERIFY(prompts.messages.isEmpty());

        opens = false;
        help->click();
        // The default opener is put back before the checks, so a failed check does not leave this
        // one for later cases.
        PackageImport::setUrlOpener({});
        QCOMPARE(opened.size(), 2);
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.messages.first().icon, QMessageBox::Information);
        QCOMPARE(prompts.lastCaption(), caption);
        // The message names the help folder under the application folder, with native separators.
        QCOMPARE(prompts.lastText(), text.arg(QDir::toNativeSeparators(dir.path() + "/helpfile/")));
        w.setLanguage(0);
    }

    // A laptop's screen: 1366 x 740 available. The window fits it, every page's buttons are in
    // sight without scrolling the page area, and the status bar, the module tree and the information
    // panel stay where they are meanwhile.
    void smallScreenReachesEveryControl_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("Chinese") << 0;
        QTest::newRow("English") << 1;
    }

    void smallScreenReachesEveryControl()
    {
        QFETCH(int, language);
        TempAppDir dir(true);
        const QRect area(0, 0, 1366, 740);
        // Makes the window take 1366 x 740 as its screen area.
        MainWindow::setScreenAreaOverride(area);
        // The destructor clears the override when the case ends, also when a failed QVERIFY
        // returns early.
        struct Restore
        {
            ~Restore() { MainWindow::setScreenAreaOverride(QRect()); }
        } restore;
        PromptRecorder prompts; // pages may warn about the fakes' empty parameter bytes
        MainWindow w;
        w.applyStoredLanguage();
        // A module of every kind of page: couplers, gateways, temperature control, remote
        // link, MQTT, with I/O, IO-Link and weighing sub-modules.
        QCoreApplication::processEvents();
        w.readDevicestype();
        w.readSublistmap();
        w.Startnewscan(QStringLiteral("eth"));
        // Each coupler kind once; only RVE-C100 and KTL-C10 carry sub-modules, six and two.
        const QList<QPair<QString, QList<int>>> kinds { { "RVE-C100", { 101, 102, 111, 112, 121, 131 } },
            { "RVE-C110", {} }, { "RVE-C150", {} }, { "RVE-C200", {} }, { "RVG-M300", {} }, { "RVG-E400", {} },
            { "RVT-C800", {} }, { "KTL-C10", { 201, 202 } } };
        int host = 2;
        for (const auto &kind : kinds) {
            FakeModule fake(QStringLiteral("127.0.0.%1").arg(host++));
            fake.setModuleType(kind.first);
            fake.setSubmoduleIds(kind.second);
            feed(w, fake);
        }
        w.Endscan();
        // Every kind is listed, so every page kind is built.
        QCOMPARE(w.moduleList.size(), kinds.size());
        w.setLanguage(language);
        w.show();
        w.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Restored, the window fits the screen area.
        QVERIFY2(area.contains(w.geometry()), qPrintable(QStringLiteral("%1x%2").arg(w.width()).arg(w.height())));
        // The least size the window asks for fits the area, so the resize below can reach it.
        QVERIFY(w.minimumSizeHint().width() <= area.width() && w.minimumSizeHint().height() <= area.height());
        w.resize(area.size());
        QCoreApplication::processEvents();
        QCOMPARE(w.size(), area.size());
        QVERIFY(w.statusBar()->isVisible());
        // The whole status bar lies inside the window.
        QVERIFY(w.rect().contains(QRect(w.statusBar()->mapTo(&w, QPoint(0, 0)), w.statusBar()->size())));

        auto *scroll = child<QScrollArea>(&w, "scrollArea_page");
        auto *tree = child<QTreeWidget>(&w, "treeWidget");
        auto *pages = child<QTabWidget>(&w, "tabWidget");
        auto *panel = child<QTabWidget>(&w, "tabWidget_3");
        // A widget's rectangle in window coordinates, to compare places before and after
        // scrolling.
        auto place = [&w](QWidget *widget) { return QRect(widget->mapTo(&w, QPoint(0, 0)), widget->size()); };
        const QRect treePlace = place(tree);
        QVERIFY(w.rect().contains(treePlace));
        // Buttons that could be seen only by scrolling the page area.
        QStringList scrolledTo;
        QList<moduleFrame *> frames;
        for (::module *m : qAsConst(w.moduleList)) {
            frames.append(m);
            for (submodule *s : m->submodules)
                frames.append(s);
        }
        int checked = 0;
        // The panel's top-left corner before any frame is chosen; it must stay there throughout.
        const QPoint panelCorner = place(panel).topLeft();
        for (moduleFrame *frame : qAsConst(frames)) {
            // Goes through every module and sub-module as a click on its tree item would.
            tree->setCurrentItem(frame);
            QCoreApplication::processEvents();
            QCOMPARE(place(tree), treePlace);
            for (int t = 0; t < pages->count(); ++t) {
                pages->setCurrentIndex(t);
                QCoreApplication::processEvents();
                const QList<QAbstractButton *> buttons = pages->widget(t)->findChildren<QAbstractButton *>();
                for (QAbstractButton *button : buttons) {
                    // Skips buttons hidden on the page and those inside a separate window.
                    if (!button->isVisibleTo(pages->widget(t)) || button->window() != &w)
                        continue;
                    // A button inside a page's own scrolling view is reached through that view:
                    // the view must be reachable.
                    QWidget *target = button;
                    // Walks up to the page, so target ends as the outermost scrolling view around
                    // the button.
                    for (QWidget *p = button->parentWidget(); p && p != pages->widget(t); p = p->parentWidget()) {
                        if (qobject_cast<QAbstractScrollArea *>(p))
                            target = p;
                    }
                    // The panel grows with the picture row a module needs, but never moves; it
                    // has its least height at the least and lies inside the window.
                    const QRect panelPlace = place(panel);
                    QCOMPARE(panelPlace.topLeft(), panelCorner);
                    QVERIFY(panelPlace.height() >= panel->minimumHeight());
                    QVERIFY(w.rect().contains(panelPlace));
                    // Scrolls as a person would, to the whole control (ensureWidgetVisible
                    // would settle for a view's current item).
                    const QSize shown = target->size().boundedTo(scroll->viewport()->size());
                    const QPoint centre
                        = target->mapTo(scroll->widget(), QPoint(shown.width() / 2, shown.height() / 2));
                    // (w + 1) / 2 rounds up, so an odd width such as 301 gives a margin of 151 and
                    // the whole width is asked for.
                    scroll->ensureVisible(centre.x(), centre.y(), (shown.width() + 1) / 2, (shown.height() + 1) / 2);
                    QCoreApplication::processEvents();
                    const QRect inViewport(target->mapTo(scroll->viewport(), QPoint(0, 0)),
                        target->size().boundedTo(scroll->viewport()->size()));
                    QVERIFY2(scroll->viewport()->rect().contains(inViewport),
                        qPrintable(QStringLiteral("%1 on %2 of %3 at %4,%5 %6x%7 outside the %8x%9 view")
                                       .arg(target->objectName(), pages->tabText(t), frame->text(0))
                                       .arg(inViewport.x())
                                       .arg(inViewport.y())
                                       .arg(inViewport.width())
                                       .arg(inViewport.height())
                                       .arg(scroll->viewport()->width())
                                       .arg(scroll->viewport()->height())));
                    // And the view itself lies inside the window.
                    const QRect view(scroll->viewport()->mapTo(&w, QPoint(0, 0)), scroll->viewport()->size());
                    QVERIFY(w.rect().contains(view));
                    // The tree and the information panel did not move with the page.
                    QCOMPARE(place(tree), treePlace);
                    QCOMPARE(place(panel), panelPlace);
                    QVERIFY(tree->isVisible() && panel->isVisible());
                    // A scroll value above 0 means the page area had to scroll to reach this
                    // control.
                    if (scroll->verticalScrollBar()->value() > 0)
                        scrolledTo << frame->text(0).section(QLatin1Char('('), 0, 0) + '/' + button->objectName();
                    ++checked;
                }
            }
        }
        // At least one button was checked, so the loops did not pass on empty pages.
        QVERIFY(checked > 0);
        // No page is taller than the page area: nothing needed scrolling to.
        QVERIFY2(scrolledTo.isEmpty(), qPrintable(scrolledTo.join(QLatin1Char('|'))));
        // Saves a picture beside the test binary for a person to look at.
        QVERIFY(w.grab().save(
            QCoreApplication::applicationDirPath() + QStringLiteral("/mainwindow_1366x740_%1.png").arg(language)));
    }

    // A window too short for the pages, after a scan of a temperature controller and a coupler
    // with two sub-modules, so the page area scrolls. The pages fit a laptop's screen, so here
    // each needs more than the window has, as a page with more fields than the screen would.
    static bool showShortAfterAScan(MainWindow &w)
    {
        w.applyStoredLanguage();
        QCoreApplication::processEvents();
        w.readDevicestype();
        w.readSublistmap();
        w.Startnewscan(QStringLiteral("eth"));
        // Temperature controller first, so moduleList.at(0) is it and the coupler at(1).
        FakeModule temp(QStringLiteral("127.0.0.3"));
        temp.setModuleType(QStringLiteral("RVT-C800"));
        feed(w, temp);
        FakeModule coupler(QStringLiteral("127.0.0.2"));
        coupler.setModuleType(QStringLiteral("RVE-C100"));
        coupler.setSubmoduleIds({ 101, 111 });
        coupler.setParamBytes(couplerParams);
        feed(w, coupler);
        w.Endscan();
        // Every page of every frame asks for 900 pixels against a 500 high window, so the page
        // area must scroll.
        for (::module *m : qAsConst(w.moduleList)) {
            QList<moduleFrame *> frames { m };
            for (submodule *s : m->submodules)
                frames << s;
            for (moduleFrame *frame : qAsConst(frames))
                for (menubase *page : qAsConst(frame->pageList))
                    page->setMinimumHeight(900);
        }
        w.show();
        w.showNormal();
        // Resizes after showNormal, since the window starts maximised.
        w.resize(900, 500);
        if (!QTest::qWaitForWindowExposed(&w))
            return false;
        QCoreApplication::processEvents();
        return true;
    }

    // The frame of the short window's tree: 0 the temperature controller, 1 the coupler, 2 and 3
    // its sub-modules.
    static moduleFrame *frameAt(MainWindow &w, int index)
    {
        // 0 and 1 are modules; 2 and 3 are the coupler's sub-modules 0 and 1.
        if (index < 2)
            return w.moduleList.at(index);
        return w.moduleList.at(1)->submodules.at(index - 2);
    }

    // Shows the short window's temperature page.
    static TempCtlForm *showTemperaturePage(MainWindow &w)
    {
        // Null when the controller built no temperature page.
        auto *page = TestSupport::pageOf<TempCtlForm>(w.moduleList.at(0));
        if (!page)
            return nullptr;
        // The frame first, so its pages are in the tab widget, then the page's tab.
        child<QTreeWidget>(&w, "treeWidget")->setCurrentItem(w.moduleList.at(0));
        QCoreApplication::processEvents();
        child<QTabWidget>(&w, "tabWidget")->setCurrentWidget(page);
        QCoreApplication::processEvents();
        return page;
    }

    // Whether x lies whole in the view of the page area.
    static bool inView(QScrollArea *scroll, QWidget *x)
    {
        // The whole of x, not just a part, must lie in the viewport.
        return scroll->viewport()->rect().contains(QRect(x->mapTo(scroll->viewport(), QPoint(0, 0)), x->size()));
    }

    // Selects frame in the tree as a click would and scrolls its page area to the middle.
    static int selectAndScrollToMiddle(MainWindow &w, moduleFrame *frame)
    {
        child<QTreeWidget>(&w, "treeWidget")->setCurrentItem(frame);
        QCoreApplication::processEvents();
        QScrollBar *bar = child<QScrollArea>(&w, "scrollArea_page")->verticalScrollBar();
        // Half the scroll range; returns the value reached, 0 when nothing can scroll.
        bar->setValue(bar->maximum() / 2);
        return bar->value();
    }

    void anotherFramesPagesStartAtTheTop_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // Each row leaves one frame for another, between modules and sub-modules both ways.
        QTest::newRow("temperature controller to coupler") << 0 << 1;
        QTest::newRow("coupler to temperature controller") << 1 << 0;
        QTest::newRow("coupler to its sub-module") << 1 << 2;
        QTest::newRow("sub-module to sub-module") << 2 << 3;
        QTest::newRow("sub-module to its coupler") << 3 << 1;
        QTest::newRow("sub-module to another module") << 2 << 0;
    }

    void anotherFramesPagesStartAtTheTop()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        TempAppDir dir(true);
        PromptRecorder prompts; // pages may warn about the fakes' empty parameter bytes
        MainWindow w;
        QVERIFY(showShortAfterAScan(w));
        auto *scroll = child<QScrollArea>(&w, "scrollArea_page");
        auto *pages = child<QTabWidget>(&w, "tabWidget");
        // The pages of the frame left behind were scrolled part-way down, with the focus in them.
        QVERIFY(selectAndScrollToMiddle(w, frameAt(w, from)) > 0);
        // The focus stays inside the old pages, so the switch cannot lean on a focus change to
        // scroll.
        pages->currentWidget()->setFocus();
        child<QTreeWidget>(&w, "treeWidget")->setCurrentItem(frameAt(w, to));
        QCoreApplication::processEvents();
        // The current page belongs to the frame chosen.
        QVERIFY(frameAt(w, to)->pageList.contains(dynamic_cast<menubase *>(pages->currentWidget())));
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
        QCOMPARE(scroll->horizontalScrollBar()->value(), 0);
        // The page tabs are in sight.
        const QRect tabs(pages->tabBar()->mapTo(scroll->viewport(), QPoint(0, 0)), pages->tabBar()->size());
        // Only the tab bar's top-left corner is checked to be in view.
        QVERIFY(scroll->viewport()->rect().contains(tabs.topLeft()));
        // And the new pages do scroll: the reset was not for want of anything to scroll.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
    }

    // The temperature page's button that opens its debug window is disabled while the window is
    // open; the focus leaving it must not scroll the page area to the next button, at the page's
    // foot, nor must the window's closing move the page.
    void debugWindowLeavesThePageWhereItWas()
    {
        TempAppDir dir(true);
        PromptRecorder prompts;
        MainWindow w;
        QVERIFY(showShortAfterAScan(w));
        auto *scroll = child<QScrollArea>(&w, "scrollArea_page");
        TempCtlForm *page = showTemperaturePage(w);
        QVERIFY(page);
        // Scrolled part-way: the opening button at the top of the view, the next one out of it.
        auto *opener = child<QPushButton>(page, "pushButton_manual");
        auto *after = child<QPushButton>(page, "pushButton_5");
        QScrollBar *bar = scroll->verticalScrollBar();
        // Scrolls so the opener is at the top of the view and the button at the foot below the
        // view.
        bar->setValue(opener->mapTo(scroll->widget(), QPoint(0, 0)).y());
        const int position = bar->value();
        QVERIFY(position > 0);
        QVERIFY(inView(scroll, opener));
        QVERIFY(!inView(scroll, after));

        // The click opens the debug window and disables the opener; the focus moves on to the next
        // button.
        QTest::mouseClick(opener, Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(!opener->isEnabled());
        QCOMPARE(w.focusWidget(), after);
        Tempctl_Manual_Dialog *window = nullptr;
        // The debug window is found as a visible top-level widget.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && qobject_cast<Tempctl_Manual_Dialog *>(top))
                window = qobject_cast<Tempctl_Manual_Dialog *>(top);
        QVERIFY(window);
        // The debug window is a child of the main window.
        QCOMPARE(window->parentWidget(), &w);
        // The focus move did not scroll the page area.
        QCOMPARE(bar->value(), position);

        // The QPointer turns null once closing has deleted the window.
        QPointer<QWidget> gone(window);
        window->close();
        QTRY_VERIFY(gone.isNull());
        QTRY_VERIFY(opener->isEnabled());
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), position);
        // Neither closing nor the main window becoming active again moves the page.
        w.activateWindow();
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), position);
    }

    // A user who tabs through the page still finds the focused control in sight.
    void tabbingBringsTheFocusIntoView()
    {
        TempAppDir dir(true);
        PromptRecorder prompts;
        MainWindow w;
        QVERIFY(showShortAfterAScan(w));
        auto *scroll = child<QScrollArea>(&w, "scrollArea_page");
        TempCtlForm *page = showTemperaturePage(w);
        QVERIFY(page);
        w.activateWindow();
        // Key clicks reach the focus only in the active window.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        scroll->verticalScrollBar()->setValue(0);
        auto *manual = child<QPushButton>(page, "pushButton_manual");
        auto *foot = child<QPushButton>(page, "pushButton_5");
        // A Tab reason, as if the user had tabbed to the button.
        manual->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), manual);
        // The foot button starts out of view, so the Tab has to scroll.
        QVERIFY(!inView(scroll, foot));
        QTest::keyClick(manual, Qt::Key_Tab);
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), foot);
        QVERIFY(scroll->verticalScrollBar()->value() > 0);
        QVERIFY(inView(scroll, foot));
    }

    // Where the screen holds the window's parts, nothing scrolls.
    void desktopScreenDoesNotScroll()
    {
        TempAppDir dir(true);
        MainWindow w;
        QVERIFY(showScannedAtDesktopSize(w, 0));
        QCoreApplication::processEvents();
        auto *scroll = child<QScrollArea>(&w, "scrollArea_page");
        QVERIFY(!scroll->verticalScrollBar()->isVisible());
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        // groupBox_3 fills the viewport exactly, with no room to scroll.
        QCOMPARE(child<QWidget>(&w, "groupBox_3")->size(), scroll->viewport()->size());
    }

    void fileChoosersStartInAFolderThatIsThere_data()
    {
        QTest::addColumn<bool>("hasDesktop");
        QTest::newRow("desktop") << true;
        QTest::newRow("no desktop") << false;
    }

    // A chooser told to start in a folder that is not there starts in its parent with the
    // folder's name typed as the file name: every chooser that starts on the desktop starts in
    // the home folder where there is no desktop.
    void fileChoosersStartInAFolderThatIsThere()
    {
        QFETCH(bool, hasDesktop);
        TempAppDir dir(true);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // Both variables are put back by Restore when the case ends, even early.
        const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
        struct Restore
        {
            QByteArray home, config;
            ~Restore()
            {
                qputenv("HOME", home);
                // An unset XDG_CONFIG_HOME is unset again, not set empty.
                if (config.isNull())
                    qunsetenv("XDG_CONFIG_HOME");
                else
                    qputenv("XDG_CONFIG_HOME", config);
            }
        } restore { oldHome, oldConfig };
        // A home and config folder of its own, so the desktop folder is looked up there and not in
        // the user's.
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
        if (hasDesktop)
            QVERIFY(QDir(home.path()).mkdir("Desktop"));
        const QString folder = hasDesktop ? home.path() + "/Desktop" : home.path();
        // defaultFolder is the desktop when it exists, else the home folder.
        QCOMPARE(Prompts::defaultFolder(), folder);

        PromptRecorder prompts;
        {
            // Each chooser is run and records its start in prompts.fileStarts, in call order.
            Mqtt_Subscribe_Dialog mqtt;
            QVERIFY(QMetaObject::invokeMethod(&mqtt, "on_pushButton_clicked"));
            QVERIFY(QMetaObject::invokeMethod(&mqtt, "on_pushButton_2_clicked"));
        }
        {
            ModbusMonitor monitor;
            QVERIFY(QMetaObject::invokeMethod(&monitor, "on_slave_pushButton_clicked"));
        }
        {
            EcatModbusConfig ecat;
            QVERIFY(QMetaObject::invokeMethod(&ecat, "on_pushButton_ESI_clicked"));
        }
        // Copies a template, so its chooser starts with the suggested name modbusconfig.xlsx.
        ModbusConfigFiles::copyTemplate("modbusconfig", dir.path() + "/Template/modbusconfig_Zh.xlsx",
            QStringLiteral("modbusconfig.xlsx"), QStringLiteral("*.xlsx"));
        XlsxSheet sheet;
        // The recorder chooses no file, so no workbook is read.
        QVERIFY(!ModbusConfigFiles::chooseWorkbook("modbusconfig", QStringLiteral("*.xlsx"), &sheet));
        // Exporting with no modules still asks where to save project.aml.
        Caxexport(QList<::module *>(), QStringLiteral("Profinet")).exportCaxFile();
        // Two MQTT choosers start in the folder, then the monitor's, ESI, template copy, workbook
        // and CAx export, some with a suggested file name.
        QCOMPARE(prompts.fileStarts,
            QStringList({ folder, folder, folder + "/vrg731x.txt", folder + "/Ethercatmodbusmaster.xml",
                folder + "/modbusconfig.xlsx", folder, folder + "/project.aml" }));
        SaveDialog save;
        // The save dialog's path field shows the same folder.
        QCOMPARE(save.form()->lineEdit_path->text(), folder);
    }

    void treeHoverColourIsReadable()
    {
        // Static because the handler is a lambda without captures, the only kind that converts to
        // a QtMessageHandler.
        static QStringList warnings;
        static QtMessageHandler previous = nullptr;
        warnings.clear();
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (type == QtWarningMsg)
                warnings << text;
            // Every message still reaches the handler that was there before.
            previous(type, context, text);
        });
        TempAppDir dir(true);
        MainWindow w;
        auto *tree = child<QTreeWidget>(&w, "treeWidget");
        QStyleOptionViewItem option;
        // A hovered, enabled, unselected 16 x 16 item of the tree, taking the tree's style.
        option.initFrom(tree);
        option.state |= QStyle::State_MouseOver | QStyle::State_Enabled;
        option.state &= ~QStyle::State_Selected;
        option.rect = QRect(0, 0, 16, 16);
        // Black underneath, so the hover colour's alpha shows in the result.
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            tree->style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, &painter, tree);
        }
        // The old handler is back before the checks, so a failure does not leave this one.
        qInstallMessageHandler(previous);
        // A QCss warning means the tree's style sheet did not parse.
        QVERIFY2(warnings.filter("QCss").isEmpty(), qPrintable(warnings.join('\n')));
        // White at alpha 100 over black.
        QCOMPARE(QColor(image.pixel(8, 8)), QColor(100, 100, 100));
    }

    void closingTheDialogStopsARunningScan()
    {
        TempAppDir dir(true);
        QVERIFY(dir.write("/usrconf.ini", iniWithRange("127.0.0.2", "127.0.0.60")));
        // Silent modules hold each address for the whole reply wait.
        std::vector<std::unique_ptr<FakeModule>> fakes;
        // Five silent fakes, from .2 to .6, keep the scan busy for the whole reply wait on each.
        for (int i = 2; i <= 6; ++i) {
            fakes.emplace_back(new FakeModule(QStringLiteral("127.0.0.%1").arg(i)));
            fakes.back()->setSilent(true);
            QVERIFY(fakes.back()->start());
        }
        MainWindow w;
        w.applyStoredLanguage();
        PromptRecorder prompts;
        bool stopped = false;
        bool reached = false;
        qint64 closeMs = -1;
        prompts.onExec = [&](QDialog *dialog) {
            auto *scan = qobject_cast<SCANDialog *>(dialog);
            child<QPushButton>(scan, "pushButton")->click();
            auto *progress = child<QProgressBar>(scan, "progressBar");
            // Waits until the scan has reached at least its first address; after 20 s the dialog
            // is rejected.
            if (!QTest::qWaitFor([&] { return progress->value() >= 1; }, 20000))
                return int(QDialog::Rejected);
            QElapsedTimer timer;
            timer.start();
            // Closes the dialog as the user would, timed to see the close does not wait for the
            // rest of the range.
            scan->reject();
            closeMs = timer.elapsed();
            reached = true;
            // Worker and thread both null means the scan was stopped and cleaned up inside
            // reject().
            stopped = scan->worker == nullptr && scan->thread == nullptr;
            // The dialog's own result, Rejected after reject().
            return scan->result();
        };
        QMetaObject::invokeMethod(&w, "on_scanmodule_clicked");
        QVERIFY(reached);
        QVERIFY(stopped);
        // Well under the time the 59 addresses would take.
        QVERIFY2(closeMs < 10000, qPrintable(QString::number(closeMs)));
        QVERIFY(w.moduleList.isEmpty());
    }

    void stopButtonEndsTheScan()
    {
        TempAppDir dir(true);
        PlatformLists::setLocalAddresses({});
        SCANDialog dialog;
        // 199 addresses, so a stopped scan ends well short of the end.
        dialog.setIPRange(QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.200"));
        FakeModule silent(QStringLiteral("127.0.0.2"));
        silent.setSilent(true);
        QVERIFY(silent.start());
        // qOverload picks the one-string startscan, which carries the connection type.
        QSignalSpy started(&dialog, qOverload<QString>(&SCANDialog::startscan));
        QSignalSpy ended(&dialog, &SCANDialog::endscan);
        child<QPushButton>(&dialog, "pushButton")->click();
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.first().first().toString(), QStringLiteral("eth"));
        // While a scan runs, stop is on and start is off.
        QVERIFY(child<QPushButton>(&dialog, "pushButton_2")->isEnabled());
        QVERIFY(!child<QPushButton>(&dialog, "pushButton")->isEnabled());
        // The scan clears the stop flag as it starts, so stop once it is at its first address.
        QTRY_VERIFY_WITH_TIMEOUT(child<QProgressBar>(&dialog, "progressBar")->value() >= 1, 20000);
        child<QPushButton>(&dialog, "pushButton_2")->click();
        QVERIFY(ended.wait(20000));
        QVERIFY(!dialog.worker);
        // The bar stops short of the range's end.
        QVERIFY(child<QProgressBar>(&dialog, "progressBar")->value() < 198);
        // The start button changes to its rescan text, in Chinese here and "Rescan" in English.
        QCOMPARE(child<QPushButton>(&dialog, "pushButton")->text(), QString::fromUtf8("重新开始"));
        QVERIFY(child<QPushButton>(&dialog, "pushButton")->isEnabled());
    }

    void reversedRangeTriesNoAddress()
    {
        TempAppDir dir(true);
        SCANDialog dialog;
        // Start after end: no address lies in between.
        dialog.setIPRange(QStringLiteral("127.0.0.20"), QStringLiteral("127.0.0.10"));
        QSignalSpy ended(&dialog, &SCANDialog::endscan);
        QSignalSpy replies(&dialog, &SCANDialog::Sendmodule);
        child<QPushButton>(&dialog, "pushButton")->click();
        QVERIFY(ended.wait(20000));
        // No address tried, no module sent and the bar stays at 0; endscan still comes.
        QCOMPARE(replies.count(), 0);
        QCOMPARE(child<QProgressBar>(&dialog, "progressBar")->value(), 0);
    }

    void addressesLoseTheirLeadingZeros()
    {
        TempAppDir dir(true);
        SCANDialog dialog;
        dialog.setIPRange(QStringLiteral("127.000.000.010"), QStringLiteral("127.000.000.009"));
        // The dialog keeps the start address as typed.
        QCOMPARE(dialog.getStartIP(), QStringLiteral("127.000.000.010"));
        QSignalSpy range(&dialog, qOverload<QString, QString>(&SCANDialog::startscan));
        QSignalSpy ended(&dialog, &SCANDialog::endscan);
        child<QPushButton>(&dialog, "pushButton")->click();
        QCOMPARE(range.count(), 1);
        QCOMPARE(range.first().at(0).toString(), QStringLiteral("127.0.0.10"));
        QCOMPARE(range.first().at(1).toString(), QStringLiteral("127.0.0.9"));
        // The range is reversed, so the scan ends at once.
        QVERIFY(ended.wait(20000));
    }

    void serialScanListsTheModule()
    {
        TempAppDir dir(true);
        // The other end of a serial port the dialog can open and talk to.
        SerialPeer peer;
        QVERIFY(peer.isOpen());
        FakeModule replies(QStringLiteral("127.0.0.9"));
        replies.setModuleType(QStringLiteral("KTL-C10"));
        replies.setSubmoduleIds({ 201 });
        // The "R" command answers with the module's info reply, "G" with a parameter reply framed
        // by "PRM:" and "#end".
        peer.addReply("R\r\n", replies.infoReply());
        peer.addReply("G\r\n", QByteArray("PRM:") + QByteArray::fromHex("01 0102 03") + "#end");
        // Only this port is listed, so the dialog offers it.
        PlatformLists::setSerialPorts({ peer.portName() });

        MainWindow w;
        w.applyStoredLanguage();
        PromptRecorder prompts;
        QStringList starts;
        QPair<int, int> progress { -1, -1 };
        prompts.onExec = [&](QDialog *dialog) {
            auto *scan = qobject_cast<SCANDialog *>(dialog);
            // Records the port each scan starts on.
            connect(scan, qOverload<QString>(&SCANDialog::startscan), [&](const QString &s) { starts << s; });
            auto *com = child<QRadioButton>(scan, "radioButton_com");
            // A disabled serial button means no port was offered; the dialog is rejected.
            if (!com->isEnabled())
                return int(QDialog::Rejected);
            com->click();
            QSignalSpy ended(scan, &SCANDialog::endscan);
            child<QPushButton>(scan, "pushButton")->click();
            // endscan may already have come during the click; only otherwise is it waited for.
            if (ended.count() != 1 && !ended.wait(20000))
                return int(QDialog::Rejected);
            auto *bar = child<QProgressBar>(scan, "progressBar");
            progress = { bar->value(), bar->maximum() };
            return int(QDialog::Accepted);
        };
        QMetaObject::invokeMethod(&w, "on_scanmodule_clicked");
        // The empty list is put back before the checks, so a failure does not leave the port
        // listed.
        PlatformLists::setSerialPorts({});

        QCOMPARE(starts, QStringList { peer.portName() });
        // The finished scan shows a full bar, as a network scan does.
        QCOMPARE(progress, qMakePair(100, 100));
        QCOMPARE(w.moduleList.size(), 1);
        module *m = w.moduleList.first();
        QCOMPARE(m->connType, modulebase::CONNEST_COM);
        QCOMPARE(m->comstr, peer.portName());
        QCOMPARE(m->getParamData(), QByteArray::fromHex("01 0102 03"));
        auto *info = child<moduleinfoForm>(&w, "mouleparam");
        // A serial module has no IP setting; restore stays on.
        QVERIFY(!child<QPushButton>(info, "pushButton_IP")->isEnabled());
        QVERIFY(child<QPushButton>(info, "pushButton_2")->isEnabled());
    }

    void scanDialogSpeaksTheCurrentLanguage()
    {
        TempAppDir dir(true);
        MainWindow w;
        // A dialog made after the switch speaks English.
        w.setLanguage(1);
        SCANDialog dialog;
        QCOMPARE(child<QPushButton>(&dialog, "pushButton")->text(), QStringLiteral("Scan"));
        QCOMPARE(child<QPushButton>(&dialog, "pushButton_2")->text(), QStringLiteral("stop"));
        QCOMPARE(child<QRadioButton>(&dialog, "radioButton_net")->text(), QStringLiteral("Net"));
        QCOMPARE(child<QLabel>(&dialog, "label")->text(), QStringLiteral("IP Range:"));
        // Reversed, so the scan ends at once and the rescan text shows.
        dialog.setIPRange(QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.2"));
        QSignalSpy ended(&dialog, &SCANDialog::endscan);
        child<QPushButton>(&dialog, "pushButton")->click();
        QVERIFY(ended.wait(20000));
        QCOMPARE(child<QPushButton>(&dialog, "pushButton")->text(), QStringLiteral("Rescan"));
        w.setLanguage(0);
    }

    // A port the system does not list (a simulator's pseudo-terminal) may be typed, so the serial
    // scan is offered with an empty list too; an empty port box starts nothing.
    void comButtonWithoutAListedPort()
    {
        TempAppDir dir(true);
        // A port is listed only while the dialog is built; the box still ends empty.
        PlatformLists::setSerialPorts({ QStringLiteral("/nonexistent/tty-rivudo") });
        SCANDialog dialog;
        PlatformLists::setSerialPorts({});
        auto *box = child<QComboBox>(&dialog, "comboBox");
        QCOMPARE(box->count(), 0);
        // The dialog starts on the network scan, with stop off.
        QCOMPARE(dialog.getConnType(), int(modulebase::CONNEST_NET));
        QVERIFY(!child<QPushButton>(&dialog, "pushButton_2")->isEnabled());
        auto *com = child<QRadioButton>(&dialog, "radioButton_com");
        // Serial scan is offered though no port is listed.
        QVERIFY(com->isEnabled());
        com->click();
        QSignalSpy started(&dialog, qOverload<QString>(&SCANDialog::startscan));
        child<QPushButton>(&dialog, "pushButton")->click();
        // An empty port box starts no scan, and start stays enabled.
        QCOMPARE(started.count(), 0);
        QVERIFY(child<QPushButton>(&dialog, "pushButton")->isEnabled());
    }

    void infoPanelGivesTheSubmoduleGroupItsRoom_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("Chinese") << 0;
        QTest::newRow("English") << 1;
    }

    // Maximised on a 1600 x 1000 desktop, the sub-module group of the information panel must
    // show its three fields, not shrink to a strip.
    void infoPanelGivesTheSubmoduleGroupItsRoom()
    {
        QFETCH(int, language);
        TempAppDir dir(true);
        MainWindow w;
        QVERIFY(showScannedAtDesktopSize(w, language));
        QCOMPARE(w.size(), QSize(1600, 1000));
        // The first sub-module, RV-DI16, fills the sub-module group.
        child<QTreeWidget>(&w, "treeWidget")->setCurrentItem(w.moduleList.first()->submodules.first());
        QCoreApplication::processEvents();

        QVERIFY(w.grab().save(
            QCoreApplication::applicationDirPath() + QStringLiteral("/mainwindow_1600x1000_%1.png").arg(language)));
        auto *info = child<moduleinfoForm>(&w, "mouleparam");
        auto *group = child<QGroupBox>(info, "groupBox");
        QVERIFY(group->isVisible());
        QVERIFY2(group->height() >= group->minimumSizeHint().height(),
            qPrintable(
                QStringLiteral("group %1 high, needs %2").arg(group->height()).arg(group->minimumSizeHint().height())));
        // The panel may scroll when the window is short; scrolled to, the group shows whole.
        auto *scroll = child<QScrollArea>(&w, "infoScrollArea");
        // Zero margins, so the check below sees the group itself, not a margin around it.
        scroll->ensureWidgetVisible(group, 0, 0);
        QCoreApplication::processEvents();
        // Its whole width is in view without scrolling sideways.
        QVERIFY(info->width() <= scroll->viewport()->width());
        QCOMPARE(group->visibleRegion().boundingRect(), group->rect());
        for (const char *name : { "submoduletype", "subfirmware", "subinfo" }) {
            auto *field = child<QLineEdit>(group, name);
            QVERIFY2(field->isVisible() && !field->visibleRegion().isEmpty(), name);
            // Each field is at least one text line high.
            QVERIFY2(field->height() >= field->fontMetrics().height(), name);
            // Wholly inside the group, not pushed under its lower edge.
            const QRect inGroup(field->mapTo(group, QPoint(0, 0)), field->size());
            QVERIFY2(group->rect().contains(inGroup), name);
            QVERIFY2(field->visibleRegion().boundingRect().height() == field->height(), name);
        }
        QCOMPARE(child<QLineEdit>(group, "submoduletype")->text(), QStringLiteral("RV-DI16"));
        // Nor may the group hide the button below it: it can be scrolled to as well.
        auto *restore = child<QPushButton>(info, "pushButton_2");
        // The restore button keeps its least height.
        QVERIFY(restore->height() >= restore->minimumSizeHint().height());
        scroll->ensureWidgetVisible(restore, 0, 0);
        QCoreApplication::processEvents();
        QCOMPARE(restore->visibleRegion().boundingRect(), restore->rect());
    }

    void namedTextsFitTheirWidgets_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("open");
        QTest::newRow("Chinese") << 0 << QString::fromUtf8("打开");
        QTest::newRow("English") << 1 << QStringLiteral("Connect");
    }

    void namedTextsFitTheirWidgets()
    {
        QFETCH(int, language);
        QFETCH(QString, open);
        TempAppDir dir(true);
        MainWindow w;
        QVERIFY(showScannedAtDesktopSize(w, language));

        // The text fits the widget, and the widget is not cut by the window or layout around it.
        auto fits = [](QWidget *widget, const QString &text, int room) {
            // Pixels the text needs in the widget's font, against room, the width textRoom gives
            // for text.
            const int needed = widget->fontMetrics().horizontalAdvance(text);
            if (needed > room) {
                qWarning("\"%s\" needs %d pixels, has %d", qPrintable(text), needed, room);
                return false;
            }
            // A widget cut by the window or its layout shows a visible region smaller than itself.
            if (widget->visibleRegion().boundingRect() != widget->rect()) {
                qWarning("\"%s\" is in a widget that is partly out of sight", qPrintable(text));
                return false;
            }
            return true;
        };

        // The language box, with either language's name current.
        auto *languages = child<QComboBox>(&w, "comboBox");
        QCOMPARE(languages->count(), 2);
        // Each language's name must fit while it is the current item.
        for (int i = 0; i < languages->count(); ++i)
            QVERIFY(fits(languages, languages->itemText(i), textRoom(languages)));

        // The address fields of the IP dialog, with the longest octets.
        module *m = w.moduleList.first();
        // Addresses whose octets reach three digits, up to 255.
        m->ip = QStringLiteral("127.0.0.2");
        m->mask = QStringLiteral("255.255.255.0");
        m->gateway = QStringLiteral("127.0.0.1");
        IPModfiy_Dialog ip(m, &w);
        ip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ip));
        const QList<IPAddress *> addresses = ip.findChildren<IPAddress *>();
        // Three address widgets: address, mask and gateway.
        QCOMPARE(addresses.size(), 3);
        for (IPAddress *address : addresses) {
            for (QLineEdit *octet : address->findChildren<QLineEdit *>()) {
                // "255" is the widest octet, so every octet field must hold it as well as its own
                // text.
                QVERIFY(fits(octet, QStringLiteral("255"), textRoom(octet)));
                QVERIFY(fits(octet, octet->text(), textRoom(octet)));
            }
        }
        QVERIFY(
            ip.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/ipdialog_%1.png").arg(language)));

        // The file cell of the firmware table.
        FirmwareDialog firmware(&w);
        firmware.setModuleList(w.moduleList);
        firmware.show();
        QVERIFY(QTest::qWaitForWindowExposed(&firmware));
        // Column 3 of the first row holds the firmware file cell.
        auto *cell = qobject_cast<FirmwareFileForm *>(firmware.form()->tableWidget->cellWidget(0, 3));
        QVERIFY(cell);
        auto *openButton = child<QPushButton>(cell, "pushButton_2");
        // The cell's open button, in the window's language.
        QCOMPARE(openButton->text(), open);
        for (QPushButton *button : cell->findChildren<QPushButton *>())
            QVERIFY(fits(button, button->text(), textRoom(button)));
        QVERIFY(firmware.grab().save(
            QCoreApplication::applicationDirPath() + QStringLiteral("/firmwaredialog_%1.png").arg(language)));
    }

    // Every example picture is wide enough for the name shown under it, so neighbouring names
    // in the picture row do not run together.
    void pictureNamesFitTheirPictures()
    {
        TempAppDir dir(true);
        MainWindow w;
        w.applyStoredLanguage();
        QCoreApplication::processEvents();
        w.readDevicestype();
        w.readSublistmap();
        w.Startnewscan(QStringLiteral("eth"));
        const QStringList couplers
            = { "RVE-C100", "RVE-C110", "RVE-C150", "RVE-C200", "RVG-M300", "RVG-E400", "RVT-C800" };
        for (int i = 0; i < couplers.size(); ++i) {
            FakeModule fake(QStringLiteral("127.0.0.%1").arg(i + 2));
            fake.setModuleType(couplers.at(i));
            // Only the first coupler gets the six sub-modules, so every picture kind is built
            // once.
            if (i == 0)
                fake.setSubmoduleIds({ 101, 102, 111, 112, 121, 131 });
            feed(w, fake);
        }
        w.Endscan();
        QCOMPARE(w.moduleList.size(), couplers.size());
        QCOMPARE(w.moduleList.first()->submodules.size(), 6);
        QVERIFY(showAtDesktopSize(w));

        QList<moduleFrame *> frames;
        for (module *m : qAsConst(w.moduleList)) {
            frames.append(m);
            for (submodule *s : m->submodules)
                frames.append(s);
        }
        for (moduleFrame *frame : qAsConst(frames)) {
            // Each frame's name label, under its picture.
            auto *name = child<QLabel>(frame, "name");
            QVERIFY(!name->text().isEmpty());
            // Pixels the name needs against the width the label has for text.
            const int needed = name->fontMetrics().horizontalAdvance(name->text());
            QVERIFY2(needed <= name->contentsRect().width(),
                qPrintable(QStringLiteral("%1 needs %2 pixels, has %3")
                               .arg(name->text())
                               .arg(needed)
                               .arg(name->contentsRect().width())));
        }
        // Shows the coupler with the sub-modules for the picture saved below.
        w.showModule(w.moduleList.first());
        QVERIFY(w.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/picture_row.png")));
    }

    void screenshotAfterAScan()
    {
        TempAppDir dir(true);
        MainWindow w;
        w.applyStoredLanguage();
        scanWithoutNetwork(w);
        w.show();
        // The offscreen screen is small; show the window at a desktop size instead.
        w.showNormal();
        // A desktop size the offscreen screen lacks, set after showNormal.
        w.resize(1280, 860);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/mainwindow_after_scan.png");
        QVERIFY(w.grab().save(path));
        qInfo("screenshot: %s", qPrintable(path));

        child<QComboBox>(&w, "comboBox")->setCurrentIndex(1);
        QCoreApplication::processEvents();
        // After the switch the first module is shown again, for the English picture.
        w.showModule(w.moduleList.first());
        QVERIFY(
            w.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/mainwindow_after_scan_en.png")));
        // Back to Chinese before the scan dialog is made, so its picture is in Chinese.
        child<QComboBox>(&w, "comboBox")->setCurrentIndex(0);

        SCANDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/scandialog.png")));
    }
};

RIVUDO_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
