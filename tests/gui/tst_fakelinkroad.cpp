// The README's serial road across restarts of the fake: started with --serial-link it keeps one
// path for its pseudo-terminal, so the path typed into the program once stays good when the fake
// is stopped and started again.
#include "endpoints.h"
#include "mainwindow.h"
#include "menubase.h"
#include "module.h"
#include "platformlists.h"
#include "promptrecorder.h"
#include "scandialog.h"
#include "submodule.h"
#include "tempappdir.h"
#include "testsupport.h"
#include "weigh_form.h"
#include "weighingconfig.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <csignal>
#include <sys/types.h>

using TestSupport::child;
using TestSupport::serialScan;

namespace {

// The README's command that keeps a path, its program left out; empty when there is none.
QStringList readmeLinkCommand()
{
    QFile readme(QStringLiteral(RIVUDO_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    for (const QString &line : QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'))) {
        const QString command = line.trimmed();
        if (!command.startsWith(QLatin1String("build-test/bin/fakemodule ")) || !command.contains("--serial-link"))
            continue;
        QStringList args = QProcess::splitCommand(command);
        args.removeFirst();
        return args;
    }
    return {};
}

// The fake started with a kept path: the README's options, its own address and path, its
// network ports moved for the test.
class LinkedFake
{
public:
    LinkedFake(const QString &address, const QString &link, QStringList args = {})
    {
        if (args.isEmpty())
            args = QStringList { "--address", "", "--firmware-port", "", "--submodules", "121,131", "--serial-link",
                "" };
        const Endpoints &e = Endpoints::current();
        const auto set = [&args](const QString &option, const QString &value) {
            const int at = args.indexOf(option);
            if (at >= 0 && at + 1 < args.size())
                args[at + 1] = value;
            else
                args << option << value;
        };
        set("--address", address);
        set("--serial-link", link);
        set("--firmware-port", QString::number(e.firmwarePort));
        set("--command-port", QString::number(e.commandPort));
        set("--config-port", QString::number(e.configModulePort));
        set("--io-monitor-port", QString::number(e.ioMonModulePort));
        set("--comm-monitor-port", QString::number(e.modbusMonModulePort));
        set("--temp-port", QString::number(e.tempModulePort));
        m_args = args;
    }
    ~LinkedFake() { kill(); }

    // Starts it; false when it did not say its terminal and its link.
    bool start()
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/fakemodule"), m_args);
        if (!m_process.waitForStarted(10000))
            return false;
        QByteArray said;
        QElapsedTimer clock;
        clock.start();
        while (!said.contains("\nlink ") || !said.endsWith('\n')) {
            if (clock.elapsed() > 30000 || m_process.state() != QProcess::Running) {
                m_process.waitForFinished(10000);
                errors = m_process.readAllStandardError();
                return false;
            }
            m_process.waitForReadyRead(100);
            said += m_process.readAllStandardOutput();
        }
        for (const QByteArray &line : said.split('\n')) {
            if (line.startsWith("serial "))
                pty = QString::fromLocal8Bit(line.mid(7));
            if (line.startsWith("link "))
                linkLine = QString::fromLocal8Bit(line.mid(5));
        }
        return !pty.isEmpty();
    }

    // Ctrl+C, as a person stops it.
    bool interrupt()
    {
        if (m_process.state() == QProcess::NotRunning)
            return true;
        ::kill(pid_t(m_process.processId()), SIGINT);
        return m_process.waitForFinished(10000);
    }

    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    QProcess m_process;
    QString pty;
    QString linkLine;
    QByteArray errors; // what it said on stderr when it did not start

private:
    QStringList m_args;
};

// Where path leads as a symbolic link, or empty when it is none.
QString linkTarget(const QString &path)
{
    const QFileInfo info(path);
    return info.isSymLink() ? info.symLinkTarget() : QString();
}

modulebase *byName(module *coupler, const QString &name)
{
    for (submodule *sub : coupler->submodules) {
        if (sub->name == name)
            return sub;
    }
    return nullptr;
}

// Selects owner in the tree and shows its page captioned title, as a user clicks them.
menubase *showPage(MainWindow &w, modulebase *owner, const QString &title)
{
    child<QTreeWidget>(&w, "treeWidget")->setCurrentItem(dynamic_cast<QTreeWidgetItem *>(owner));
    auto *tabs = child<QTabWidget>(&w, "tabWidget");
    for (menubase *page : owner->pageList) {
        if (page->title != title)
            continue;
        const int index = tabs->indexOf(page);
        if (index < 0)
            return nullptr;
        if (tabs->currentIndex() == index)
            tabs->setCurrentIndex(index == 0 ? 1 : 0);
        page->ensureBuilt();
        tabs->setCurrentIndex(index);
        return page;
    }
    return nullptr;
}

// The vendor a visible port frame of the IO-Link information page shows, or empty.
QString shownVendor(menubase *info)
{
    for (QWidget *frame : info->findChildren<QWidget *>()) {
        if (!frame->objectName().startsWith(QLatin1String("InfoCtrl_")))
            continue;
        auto *label = frame->findChild<QLabel *>(QStringLiteral("labelVendor_Name"));
        if (label && label->isVisible() && !label->text().isEmpty())
            return label->text();
    }
    return QString();
}

void clearVendors(menubase *info)
{
    for (QLabel *label : info->findChildren<QLabel *>(QStringLiteral("labelVendor_Name")))
        label->clear();
}

} // namespace

class TestFakeLinkRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        PlatformLists::setLocalAddresses({});
        PlatformLists::setSerialPorts({});
    }

    // Started as the README says, the path typed once leads to the fake after every restart: the
    // IO-Link pages carry on by themselves, the weighing page at the user's click.
    void onePathAcrossRestarts()
    {
        const QStringList readme = readmeLinkCommand();
        QVERIFY(readme.contains("--serial-link"));
        QTemporaryDir links;
        QVERIFY(links.isValid());
        const QString path = links.filePath(QStringLiteral("rivudo-fake"));
        // What a fake killed without a chance to tidy up leaves: a link to a terminal long gone.
        QVERIFY(QFile::link(QStringLiteral("/dev/pts/999999"), path));

        LinkedFake fake(QStringLiteral("127.0.0.13"), path, readme);
        QVERIFY(fake.start());
        QCOMPARE(linkTarget(path), fake.pty);
        QCOMPARE(fake.linkLine, path + " -> " + fake.pty);

        TempAppDir dir(true);
        MainWindow w;
        w.applyStoredLanguage();
        w.show();
        PromptRecorder prompts;
        prompts.onExec = [&path](QDialog *d) { return serialScan(d, path); };
        QMetaObject::invokeMethod(&w, "on_scanmodule_clicked");
        prompts.onExec = nullptr;
        QCOMPARE(w.moduleList.size(), 1);
        module *coupler = w.moduleList.first();
        QCOMPARE(coupler->comstr, path);
        modulebase *master = byName(coupler, QStringLiteral("RV-IOL4"));
        modulebase *scale = byName(coupler, QStringLiteral("RV-WT2"));
        QVERIFY(master && scale);

        menubase *info = showPage(w, master, QString::fromUtf8("信息显示"));
        QVERIFY(info);
        QTRY_COMPARE_WITH_TIMEOUT(shownVendor(info), QStringLiteral("Example Sensors"), 15000);
        auto *weigh = qobject_cast<Weigh_Form *>(showPage(w, scale, QString::fromUtf8("称重配置")));
        QVERIFY(weigh && weigh->channelMap.value(0));
        auto *net = child<QLineEdit>(weigh->channelMap.value(0), "lineEdit_net");
        auto *button = child<QPushButton>(weigh, "pushButton_conset");
        net->clear();
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!net->text().isEmpty(), 15000);

        for (int restart = 0; restart < 2; ++restart) {
            // Stopped: its link goes with it, and the page says the line is lost.
            QVERIFY(fake.interrupt());
            QVERIFY(!QFileInfo(path).isSymLink());
            QTRY_COMPARE_WITH_TIMEOUT(button->text(), QString::fromUtf8("重新连接"), 15000);

            // Started again with the same option: the same path leads to its new terminal.
            QVERIFY(fake.start());
            QCOMPARE(linkTarget(path), fake.pty);
            info = showPage(w, master, QString::fromUtf8("信息显示"));
            clearVendors(info);
            QTRY_COMPARE_WITH_TIMEOUT(shownVendor(info), QStringLiteral("Example Sensors"), 15000);
            showPage(w, scale, QString::fromUtf8("称重配置"));
            net->clear();
            button->click();
            button->click();
            QTRY_VERIFY_WITH_TIMEOUT(!net->text().isEmpty(), 15000);
            QCOMPARE(button->text(), QString::fromUtf8("连接成功"));
        }
        QCOMPARE(prompts.messages.size(), 0);
    }

    // The link is the last started fake's: an earlier one stopping leaves it, and a name that is
    // no link is never replaced.
    void theLinkIsTheLastFakes()
    {
        QTemporaryDir links;
        QVERIFY(links.isValid());
        const QString path = links.filePath(QStringLiteral("rivudo-fake"));
        LinkedFake first(QStringLiteral("127.0.0.14"), path);
        QVERIFY(first.start());
        LinkedFake second(QStringLiteral("127.0.0.15"), path);
        QVERIFY(second.start());
        QVERIFY(second.pty != first.pty);
        QCOMPARE(linkTarget(path), second.pty);
        QVERIFY(first.interrupt());
        QCOMPARE(linkTarget(path), second.pty);
        second.m_process.terminate();
        QVERIFY(second.m_process.waitForFinished(10000));
        QVERIFY(!QFileInfo(path).isSymLink());

        const QString file = links.filePath(QStringLiteral("notes"));
        QFile notes(file);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("keep me");
        notes.close();
        LinkedFake refused(QStringLiteral("127.0.0.16"), file);
        QVERIFY(!refused.start());
        QCOMPARE(refused.m_process.state(), QProcess::NotRunning);
        QCOMPARE(refused.m_process.exitCode(), 2);
        QVERIFY2(refused.errors.contains("--serial-link: cannot make " + QFile::encodeName(file)),
            refused.errors.constData());
        QVERIFY(notes.open(QIODevice::ReadOnly));
        QCOMPARE(notes.readAll(), QByteArray("keep me"));
    }
};

RIVUDO_TEST_MAIN(TestFakeLinkRoad)
#include "tst_fakelinkroad.moc"
