/*
 * Drives the DHCP host dialog through its table, file buttons and server start and stop. It runs
 * against a temporary application folder, a shell script installed as the server program, and a
 * fake module answering on the broadcast address. init builds each test's folder with the INI
 * template and a FakeModule carrying a FakeFactoryTool, and cleanup tears them down in reverse
 * order. Host pairs are stored in the usrconf.ini DHCP group before the dialog is constructed, so
 * its constructor loads them as rows. Server runs are checked through the INI the dialog writes,
 * the restarts and commands the fake tool records, and the state column the dialog fills from the
 * server log.
 */
#include "dhcpdialog.h"
#include "endpoints.h"
#include "factorybroadcast.h"
#include "fakefactorytool.h"
#include "fakemodule.h"
#include "ipaddress.h"
#include "macdialog.h"
#include "promptrecorder.h"
#include "tempappdir.h"
#include "testsupport.h"
#include "ui_dhcpdialog.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <memory>
#include <signal.h>

namespace {

// Loopback address the fake module binds to; initTestCase points the broadcast endpoint at it, so
// the dialog's broadcasts reach this one module.
const QString moduleAddress = QStringLiteral("127.0.0.95");

// Stands in for the server program: logs every host section of its INI as served (MAC in
// lower case, as some servers write it), then keeps running until it is ended.
const QByteArray serverScript = "#!/bin/sh\n"
                                "[ \"$1\" = \"-v\" ] || exit 3\n"
                                "mac=\n"
                                "while IFS= read -r line; do\n"
                                "  case \"$line\" in\n"
                                "    \"[\"*\"]\") mac=${line#[}; mac=${mac%]} ;;\n"
                                "    IP=*) echo \"Host $(echo \"$mac\" | tr A-Z a-z) ${line#IP=} served\" "
                                ">> log/OpenDHCPServer.log ;;\n"
                                "  esac\n"
                                "done < OpenDHCPServer.ini\n"
                                "echo 'Server ready' >> log/OpenDHCPServer.log\n"
                                "exec sleep 600\n";

// Contents of OpenDHCPServer.bck; serverMarksTheServedRows expects the written INI to be exactly
// this text followed by the host sections.
const QByteArray templateText = "[LOGGING]\nLogLevel=All\n";

// Column 2 holds each row's allocation state text, such as 未分配 or 分配成功.
QString state(dhcpDialog &d, int row)
{
    return d.form()->tableInfo->item(row, 2)->text();
}

// Column 0 holds the MAC editor widget; qobject_cast yields null if the cell holds anything else.
MACDialog *macEntry(dhcpDialog &d, int row)
{
    return qobject_cast<MACDialog *>(d.form()->tableInfo->cellWidget(row, 0));
}

// Column 1 holds the IP editor widget, looked up the same way as the MAC editor.
IPAddress *ipEntry(dhcpDialog &d, int row)
{
    return qobject_cast<IPAddress *>(d.form()->tableInfo->cellWidget(row, 1));
}

// Which of the dialog's controls take input, by name.
QMap<QString, bool> controls(dhcpDialog &d)
{
    QMap<QString, bool> enabled;
    // These seven object names are exactly the keys editingOrServing builds, so the two maps
    // compare equal only when every control's state matches.
    for (QWidget *w : QList<QWidget *> { d.form()->tableInfo, d.form()->AddmacButton, d.form()->DelmacButton,
             d.form()->StartButton, d.form()->StopButton, d.form()->LoadFileButton, d.form()->SaveFileButton })
        enabled.insert(w->objectName(), w->isEnabled());
    return enabled;
}

// Editing: everything but "关闭服务"; serving: "关闭服务" alone.
QMap<QString, bool> editingOrServing(bool serving)
{
    QMap<QString, bool> enabled;
    for (const char *name :
        { "tableInfo", "AddmacButton", "DelmacButton", "StartButton", "LoadFileButton", "SaveFileButton" })
        enabled.insert(QLatin1String(name), !serving);
    enabled.insert(QStringLiteral("StopButton"), serving);
    return enabled;
}

// Reads back every key of the DHCP group, so a test can compare the whole group and see that
// saving replaced earlier pairs instead of adding to them.
QMap<QString, QString> storedGroup(const QString &file)
{
    QMap<QString, QString> stored;
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup("DHCP");
    for (const QString &key : settings.childKeys())
        stored.insert(key, settings.value(key).toString());
    return stored;
}

} // namespace

class TestDhcpDialog : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TempAppDir> m_app;
    std::unique_ptr<FakeModule> m_fake;
    // Shared because addService takes a shared_ptr while the tests keep asking the tool for its
    // restarts and received commands.
    std::shared_ptr<FakeFactoryTool> m_tool;

    // The script goes under the .exe name and gets owner read, write and execute, which the "not
    // executable" case later takes back.
    void installServer()
    {
        QVERIFY(m_app->write("/OpenDHCPServer/OpenDHCPServer.exe", serverScript));
        QVERIFY(QFile::setPermissions(m_app->filePath("/OpenDHCPServer/OpenDHCPServer.exe"),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // Keys are written as DHCP/<key> with underscores where the dialog shows colons, e.g.
    // 00_1A_2B_3C_4D_5E appears as 00:1A:2B:3C:4D:5E; the settings object is destroyed at the end
    // of this function, before any dialog is built.
    void store(const QMap<QString, QString> &pairs)
    {
        QSettings settings(m_app->filePath("/usrconf.ini"), QSettings::IniFormat);
        for (auto it = pairs.begin(); it != pairs.end(); ++it)
            settings.setValue("DHCP/" + it.key(), it.value());
    }

private slots:
    void initTestCase() { Endpoints::current().broadcast = QHostAddress(moduleAddress); }

    void init()
    {
        // A fresh folder per test, with the template in place so a start can find it; only the
        // cases that remove it see it missing.
        m_app = std::make_unique<TempAppDir>();
        QVERIFY(m_app->write("/OpenDHCPServer/OpenDHCPServer.bck", templateText));
        m_fake = std::make_unique<FakeModule>(moduleAddress);
        m_tool = std::make_shared<FakeFactoryTool>(ModuleNetInfo());
        // The tool is added before start; a false return here fails the test before any dialog
        // exists.
        QVERIFY(m_fake->addService(m_tool));
        QVERIFY(m_fake->start());
    }

    void cleanup()
    {
        // The module is stopped first so nothing still serves the tool, and the folder goes last
        // because the tests' files live in it.
        m_fake.reset();
        m_tool.reset();
        m_app.reset();
    }

    void openingEmptiesTheLogAndLoadsTheRows()
    {
        QVERIFY(m_app->write("/OpenDHCPServer/log/OpenDHCPServer.log", "old lines\n"));
        store({ { "00_1A_2B_3C_4D_5E", "192.168.0.10" }, { "AA_BB", "10.0.0.2" }, { "11_22_33_44_55_66", "" } });
        dhcpDialog d;
        // Constructing the dialog alone empties the log written just before.
        QCOMPARE(m_app->read("/OpenDHCPServer/log/OpenDHCPServer.log"), QByteArray());
        // A hand-edited key with fewer parts fills the fields it has; an empty value is no row.
        QCOMPARE(d.form()->tableInfo->rowCount(), 2);
        // Underscores in the stored key become the colons of the MAC field.
        QCOMPARE(macEntry(d, 0)->getMAC(), QString("00:1A:2B:3C:4D:5E"));
        QCOMPARE(ipEntry(d, 0)->getIP(), QString("192.168.0.10"));
        QCOMPARE(macEntry(d, 1)->getMAC(), QString("AA:BB::::"));
        // A loaded row starts in the 未分配 state until a served line in the log marks it.
        QCOMPARE(state(d, 1), QString("未分配"));
        QVERIFY(d.form()->StartButton->isEnabled());
        QVERIFY(!d.form()->StopButton->isEnabled());

        // Loading again adds every pair once more.
        QTest::mouseClick(d.form()->LoadFileButton, Qt::LeftButton);
        // Two loadable pairs loaded twice make four rows.
        QCOMPARE(d.form()->tableInfo->rowCount(), 4);
    }

    void addAndDelete()
    {
        dhcpDialog d;
        QTest::mouseClick(d.form()->AddmacButton, Qt::LeftButton);
        QTest::mouseClick(d.form()->AddmacButton, Qt::LeftButton);
        QCOMPARE(d.form()->tableInfo->rowCount(), 2);
        QCOMPARE(ipEntry(d, 1)->getIP(), QString("192.168.0.1"));
        QCOMPARE(macEntry(d, 1)->getMAC(), QString(":::::"));
        d.form()->tableInfo->setCurrentCell(0, 0);
        QTest::mouseClick(d.form()->DelmacButton, Qt::LeftButton);
        // With the current cell in the MAC column the delete button leaves the count at 2; only a
        // current cell in the state column removes the row.
        QCOMPARE(d.form()->tableInfo->rowCount(), 2);
        d.form()->tableInfo->setCurrentCell(0, 2);
        QTest::mouseClick(d.form()->DelmacButton, Qt::LeftButton);
        QCOMPARE(d.form()->tableInfo->rowCount(), 1);
    }

    void exportWritesTheHostsAndTheSettings()
    {
        // This stored pair is replaced by the edited row when saving, which storedGroup checks
        // afterwards.
        store({ { "FF_FF_FF_FF_FF_FF", "10.9.9.9" } });
        dhcpDialog d;
        macEntry(d, 0)->setMAC("00:1a:2b:3c:4d:5e");
        ipEntry(d, 0)->setIP("192.168.0.10");
        PromptRecorder prompts;
        const QString file = m_app->filePath("/hosts.dhcfg");
        // The older, longer content must be gone after the save, so the file is truncated rather
        // than overwritten in place.
        QVERIFY(m_app->write("/hosts.dhcfg", "an older and much longer content\n\n\n"));
        prompts.fileAnswers << file;
        QTest::mouseClick(d.form()->SaveFileButton, Qt::LeftButton);
        // Saving writes the MAC in upper case, even though it was entered in lower case, and
        // follows each host with a blank line.
        QCOMPARE(m_app->read("/hosts.dhcfg"), QByteArray("[00:1A:2B:3C:4D:5E]\nIP=192.168.0.10\n\n"));
        QCOMPARE(storedGroup(m_app->filePath("/usrconf.ini")),
            (QMap<QString, QString> { { "00_1A_2B_3C_4D_5E", "192.168.0.10" } }));
        // A successful save shows no message box.
        QVERIFY(prompts.messages.isEmpty());

        // A cancelled chooser changes nothing.
        ipEntry(d, 0)->setIP("192.168.0.11");
        QTest::mouseClick(d.form()->SaveFileButton, Qt::LeftButton);
        QCOMPARE(storedGroup(m_app->filePath("/usrconf.ini")).value("00_1A_2B_3C_4D_5E"), QString("192.168.0.10"));
    }

    void serverMarksTheServedRows()
    {
        installServer();
        store({ { "00_1A_2B_3C_4D_5E", "192.168.0.10" }, { "AA_BB_CC_DD_EE_FF", "192.168.0.20" } });
        dhcpDialog d;
        QTest::mouseClick(d.form()->AddmacButton, Qt::LeftButton);
        // The added third row is filled by hand, so the INI must carry stored and hand-made rows
        // alike.
        macEntry(d, 2)->setMAC("12:34:56:78:9A:BC");
        ipEntry(d, 2)->setIP("192.168.0.30");
        QCOMPARE(controls(d), editingOrServing(false));
        QTest::mouseClick(d.form()->StartButton, Qt::LeftButton);
        QVERIFY(d.serverProcess());
        QCOMPARE(d.serverProcess()->state(), QProcess::Running);
        QCOMPARE(controls(d), editingOrServing(true));

        const QByteArray hosts = "[00:1A:2B:3C:4D:5E]\nIP=192.168.0.10\n[AA:BB:CC:DD:EE:FF]\nIP=192.168.0.20\n"
                                 "[12:34:56:78:9A:BC]\nIP=192.168.0.30\n";
        // The INI is the template followed by one section per row in table order, with no blank
        // lines between hosts.
        QCOMPARE(m_app->read("/OpenDHCPServer/OpenDHCPServer.ini"), templateText + hosts);
        QTRY_COMPARE_WITH_TIMEOUT(m_tool->restarts(), 1, 10000);
        // Starting the server sends exactly one Reset_module to the module's factory tool.
        QCOMPARE(m_tool->received(), QList<QByteArray> { "Reset_module" });

        // The script logs MACs in lower case, yet the dialog still matches them to upper-case
        // rows; row 2 is waited on with the longest timeout because the script logs hosts in INI
        // order.
        QTRY_COMPARE_WITH_TIMEOUT(state(d, 2), QString("分配成功"), 15000);
        QCOMPARE(state(d, 0), QString("分配成功"));
        QCOMPARE(state(d, 1), QString("分配成功"));
        // A served row's state cell also gets this background colour.
        QCOMPARE(d.form()->tableInfo->item(0, 2)->background().color(), QColor(155, 255, 255));
        // The dialog copies the server's log into the text box, including the line the script
        // writes after all hosts.
        QTRY_VERIFY(d.form()->textEdit->toPlainText().contains("Server ready"));
        QVERIFY(d.form()->textEdit->toPlainText().contains("Host 12:34:56:78:9a:bc 192.168.0.30 served"));
        QTest::mouseClick(d.form()->ClrinfoButton, Qt::LeftButton);
        QCOMPARE(d.form()->textEdit->toPlainText(), QString());

        QTest::mouseClick(d.form()->StopButton, Qt::LeftButton);
        // After stopping, the dialog no longer holds a process object.
        QVERIFY(!d.serverProcess());
        QCOMPARE(controls(d), editingOrServing(false));
    }

    void closingEndsTheServer()
    {
        installServer();
        // Heap-allocated so it can be destroyed while its server still runs.
        auto *d = new dhcpDialog;
        QTest::mouseClick(d->form()->StartButton, Qt::LeftButton);
        QVERIFY(d->serverProcess());
        const qint64 pid = d->serverProcess()->processId();
        QVERIFY(pid > 0);
        PromptRecorder prompts;
        delete d;
        QVERIFY(prompts.messages.isEmpty());
        // The program was ended and reaped.
        QCOMPARE(::kill(pid_t(pid), 0), -1);
    }

    void failedStartLeavesTheDialogAsItWas_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        // %1 is filled with the temporary folder's path by the test itself, since the path is only
        // known per run.
        const QString serverDir = QStringLiteral("%1/OpenDHCPServer/");
        QTest::newRow("no template") << "template"
                                     << "错误"
                                     << "打开失败\n" + serverDir + "OpenDHCPServer.bck\n";
        QTest::newRow("settings not writable") << "ini"
                                               << "错误"
                                               << "打开失败\n" + serverDir + "OpenDHCPServer.ini\n";
        QTest::newRow("no program") << "program"
                                    << "系统提示"
                                    << "命令：" + serverDir + "OpenDHCPServer.exe不存在！";
        QTest::newRow("program does not start") << "not executable"
                                                << "系统提示"
                                                << "服务打开失败！\n";
    }

    // A start that fails says why and leaves every control as it was, so the user mends the
    // cause and starts again; only a server that runs puts the dialog in its serving state.
    void failedStartLeavesTheDialogAsItWas()
    {
        QFETCH(QString, fault);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        // Only expected texts containing %1 get the folder path; the "服务打开失败" text has none.
        if (text.contains("%1"))
            text = text.arg(m_app->path());
        const QString serverFile = m_app->filePath("/OpenDHCPServer/OpenDHCPServer.exe");
        const QString iniFile = m_app->filePath("/OpenDHCPServer/OpenDHCPServer.ini");
        // Only the "program" case goes without the script; every other case installs it and then
        // breaks one thing.
        if (fault != "program")
            installServer();
        if (fault == "template")
            QVERIFY(QFile::remove(m_app->filePath("/OpenDHCPServer/OpenDHCPServer.bck")));
        if (fault == "ini")
            QVERIFY(QDir().mkpath(iniFile));
        if (fault == "not executable")
            QVERIFY(QFile::setPermissions(serverFile, QFile::ReadOwner | QFile::WriteOwner));
        store({ { "00_1A_2B_3C_4D_5E", "192.168.0.10" } });
        PromptRecorder prompts;
        dhcpDialog d;
        const QMap<QString, bool> before = controls(d);
        QCOMPARE(before, editingOrServing(false));

        QTest::mouseClick(d.form()->StartButton, Qt::LeftButton);
        // Exactly one message box per failed start.
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.lastCaption(), caption);
        // The box names what failed; the system's own words follow where it has any.
        QVERIFY2(prompts.lastText().startsWith(text), qPrintable(prompts.lastText()));
        // Where the expected text ends in a newline, the shown text must be longer, carrying the
        // system's reason; otherwise it must match exactly.
        if (text.endsWith('\n'))
            QVERIFY2(prompts.lastText().size() > text.size(), qPrintable(prompts.lastText()));
        else
            QCOMPARE(prompts.lastText(), text);
        QVERIFY(!d.serverProcess());
        QCOMPARE(controls(d), before);
        // The loaded row survives a failed start.
        QCOMPARE(d.form()->tableInfo->rowCount(), 1);
        // The restart order goes out only to a running server's modules.
        FactoryBroadcast::sendOnce("probe");
        // Had the failed start sent Reset_module, it would be received before the probe, so seeing
        // only the probe shows no restart order went out.
        QTRY_COMPARE(m_tool->received().size(), 1);
        QCOMPARE(m_tool->received(), QList<QByteArray> { "probe" });

        // Mended, the same dialog starts the server.
        if (fault == "template")
            QVERIFY(m_app->write("/OpenDHCPServer/OpenDHCPServer.bck", templateText));
        if (fault == "ini")
            QVERIFY(QDir(iniFile).removeRecursively());
        if (fault == "program")
            installServer();
        if (fault == "not executable")
            QVERIFY(QFile::setPermissions(serverFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QTest::mouseClick(d.form()->StartButton, Qt::LeftButton);
        // The count stays at 1: a successful start adds no message box.
        QCOMPARE(prompts.messages.size(), 1);
        QVERIFY(d.serverProcess());
        QCOMPARE(d.serverProcess()->state(), QProcess::Running);
        QCOMPARE(controls(d), editingOrServing(true));
        // The mended start sends its single restart order, as a first start does.
        QTRY_COMPARE_WITH_TIMEOUT(m_tool->restarts(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(state(d, 0), QString("分配成功"), 15000);
        QTest::mouseClick(d.form()->StopButton, Qt::LeftButton);
        QVERIFY(!d.serverProcess());
        QCOMPARE(controls(d), editingOrServing(false));
    }
};

RIVUDO_TEST_MAIN(TestDhcpDialog)
#include "tst_dhcpdialog.moc"
