/*
 * Shared helpers for the test programs. init re-executes the process with the loopback guard
 * preloaded and with sanitizer and Qt platform defaults set, then registers resources and built-in
 * pages. useLoopbackEndpoints, run once the application exists, gives every endpoint its own
 * loopback port reserved through freePort. The other functions drive widgets the way a person
 * would: they find named children, type keys, click buttons and wait on focus or signals.
 * ScaleOnPeer joins a pseudo-terminal peer, a fake weighing device and a page built by scalePage.
 */
#include "testsupport.h"

#include <QAbstractSpinBox>
#include <QElapsedTimer>

#include "platformlists.h"

#include "builtinpages.h"
#include "endpoints.h"
#include "ipaddress.h"
#include "resourceinit.h"
#include "scandialog.h"
#include "weigh_form.h"
#include "weighing_factory_calibform.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QUdpSocket>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

bool loopGuardActive()
{
    // The symbol is looked up across every loaded object without being called. A non-null result
    // counts as the guard being present.
    return dlsym(RTLD_DEFAULT, "rivudo_loopguard_active") != nullptr;
}

void init(int argc, char **argv)
{
    Q_UNUSED(argc);
    if (!loopGuardActive()) {
        // Started by hand: start again with the guard preloaded.
        if (std::getenv("RIVUDO_LOOPGUARD_TRIED")) {
            std::fprintf(stderr, "loopback guard could not be loaded from %s\n", RIVUDO_LOOPGUARD_PATH);
            std::exit(2);
        }
        setenv("RIVUDO_LOOPGUARD_TRIED", "1", 1);
        QByteArray preload = RIVUDO_LOOPGUARD_PATH;
        // The guard goes first and any existing preloads are kept after it. For example, an old
        // value "a.so" becomes "<guard>:a.so".
        if (const char *old = std::getenv("LD_PRELOAD"); old && *old)
            preload += QByteArray(":") + old;
        setenv("LD_PRELOAD", preload.constData(), 1);
        // This AddressSanitizer option turns off its check that its runtime comes first in the
        // load order, which the preloaded guard would break. Existing options are kept in front.
        QByteArray asan = "verify_asan_link_order=0";
        if (const char *old = std::getenv("ASAN_OPTIONS"); old && *old)
            asan = QByteArray(old) + ":" + asan;
        setenv("ASAN_OPTIONS", asan.constData(), 1);
        // Set only when unset, so a caller's own choice wins.
        if (!std::getenv("LSAN_OPTIONS"))
            setenv("LSAN_OPTIONS", "suppressions=" RIVUDO_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0", 1);
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The same binary is re-run with the original arguments, and the loader reads the new
        // LD_PRELOAD at start. execv returns only on failure.
        execv("/proc/self/exe", argv);
        std::perror("execv");
        std::exit(2);
    }
    rivudoInitResources();
    // As the program does at start-up; a test may register its own pages over them.
    registerBuiltinPages();
}

QString sourceDataDir()
{
    return QStringLiteral(RIVUDO_SOURCE_DIR "/data");
}

namespace {

    // Binds the port on an address no test uses and keeps it bound until the process ends. Test
    // processes running side by side then never hand out the same port, and the kernel gives no
    // explicitly bound port to an outgoing connection.
    bool reservePort(quint16 port)
    {
        // On success the descriptor is left open and never closed, so the reservation lasts until
        // exit. SOCK_CLOEXEC keeps it from reaching child processes.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_in sa {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(0x7F006401); // 127.0.100.1
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) != 0) {
            ::close(fd);
            return false;
        }
        return true;
    }

} // namespace

// The kernel picks an ephemeral TCP port, then the same number must also bind for UDP on any IPv4
// address and be reserved. The server and UDP socket close at the end of each iteration, so only
// the reservation remains. After 50 failed tries the result is 0.
quint16 freePort()
{
    // A port free for TCP and UDP alike on loopback.
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0))
            continue;
        const quint16 port = server.serverPort();
        QUdpSocket udp;
        if (udp.bind(QHostAddress::AnyIPv4, port) && reservePort(port))
            return port;
    }
    return 0;
}

void useLoopbackEndpoints()
{
    Endpoints &e = Endpoints::current();
    QSet<quint16> taken;
    // Ports already handed out in this call are drawn again, so the twelve endpoint ports are
    // distinct.
    auto next = [&taken]() {
        quint16 port = freePort();
        while (taken.contains(port))
            port = freePort();
        taken.insert(port);
        return port;
    };
    e.commandPort = next();
    e.firmwarePort = next();
    e.configLocalPort = next();
    e.configModulePort = next();
    e.factoryLocalPort = next();
    e.factoryModulePort = next();
    e.modbusMonLocalPort = next();
    e.modbusMonModulePort = next();
    e.ioMonLocalPort = next();
    e.ioMonModulePort = next();
    e.tempLocalPort = next();
    e.tempModulePort = next();
    // A broadcast on the loopback network keeps discovery traffic on the machine.
    e.broadcast = QHostAddress(QStringLiteral("127.255.255.255"));
    // Nor may a test open the machine's serial lines, or another test's pseudo-terminals, unless
    // it names them.
    PlatformLists::setSerialPorts({});
}

void typeAddress(IPAddress *entry, const QString &address)
{
    const QStringList octets = address.split(QLatin1Char('.'));
    const char *fields[] = { "txtIP1", "txtIP2", "txtIP3", "txtIP4" };
    for (int i = 0; i < 4; ++i) {
        auto *field = child<QLineEdit>(entry, fields[i]);
        field->clear();
        QTest::keyClicks(field, octets.at(i));
    }
}

bool focusInActiveWindow(QWidget *window, QWidget *field)
{
    window->show();
    QApplication::setActiveWindow(window);
    // Focus arrives through events, so after activation the code polls every 10 ms for up to five
    // seconds. It fails at once on an inactive window or a null field.
    if (!QTest::qWaitForWindowActive(window) || !field)
        return false;
    field->setFocus();
    QElapsedTimer clock;
    clock.start();
    while (!field->hasFocus() && clock.elapsed() < 5000)
        QTest::qWait(10);
    return field->hasFocus();
}

void typeKeys(QWidget *field, const QString &keys)
{
    // The word "down" is a command, not text to type.
    if (keys == QLatin1String("down")) {
        QTest::keyClick(field, Qt::Key_Down);
        return;
    }
    // Selecting everything first makes the typed keys replace the number instead of inserting into
    // it.
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(field))
        spin->selectAll();
    QTest::keyClicks(field, keys);
}

bool sendInReads(SerialPeer &peer, const QList<QByteArray> &pieces, int timeoutMs)
{
    for (const QByteArray &piece : pieces) {
        peer.send(piece);
        // Blocked here, the reader cannot look at the port before the whole piece is there.
        if (!peer.waitForPortInput(timeoutMs))
            return false;
        // The next piece goes out only once the port holds no unread input, which means the reader
        // has consumed this piece.
        if (!QTest::qWaitFor([&peer] { return !peer.waitForPortInput(0); }, timeoutMs))
            return false;
    }
    return true;
}

bool scanOverSerial(QDialog *dialog, const QString &path)
{
    auto *scan = qobject_cast<SCANDialog *>(dialog);
    if (!scan)
        return false;
    auto *com = child<QRadioButton>(scan, "radioButton_com");
    if (!com->isEnabled())
        return false;
    com->click();
    child<QComboBox>(scan, "comboBox")->setEditText(path);
    QSignalSpy ended(scan, &SCANDialog::endscan);
    child<QPushButton>(scan, "pushButton")->click();
    // An endscan emitted synchronously by the click is already counted before wait starts. wait
    // then times out, but the count of 1 still counts as success.
    return ended.wait(60000) || ended.count() == 1;
}

int serialScan(QDialog *dialog, const QString &path)
{
    auto *scan = qobject_cast<SCANDialog *>(dialog);
    // The scan runs only for a scan dialog whose serial choice is enabled. The warning fires only
    // when a started scan did not end.
    if (scan && child<QRadioButton>(scan, "radioButton_com")->isEnabled() && !scanOverSerial(dialog, path))
        qWarning("scan did not end");
    return QDialog::Rejected;
}

std::unique_ptr<WeighLinkPage> scalePage(modulebase *owner, bool factory, QPushButton **button)
{
    std::unique_ptr<WeighLinkPage> page;
    if (factory)
        page.reset(new weighing_Factory_calibForm);
    else
        page.reset(new Weigh_Form);
    page->attachModule(owner);
    page->show();
    if (factory)
        page->resetPage();
    *button = child<QPushButton>(page.get(), factory ? "pushButton" : "pushButton_conset");
    return page;
}

ScaleOnPeer::ScaleOnPeer(bool factory)
{
    // Member order builds peer before owner, so owner already holds the peer's port name. The
    // device is attached before the page links.
    peer.addDevice(device);
    page = scalePage(&owner, factory, &button);
}

const char ioModuleDescription[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<ModuleParameter>
  <ModuleList>
    <Module ModuleName="IO-1" ModuleShowName="IO-1" Text="test">
      <Param Len="0"/>
      <menu><Page menuname="I/O"/></menu>
    </Module>
  </ModuleList>
</ModuleParameter>
)";

} // namespace TestSupport
