#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include "fakeweighing.h"
#include "modulebase.h"
#include "serialpeer.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>
#include <memory>

class QPushButton;
class WeighLinkPage;

class IPAddress;
class QDialog;

namespace TestSupport {

// Runs once before the tests: makes sure the loopback guard is loaded (re-executing the test
// with it when started by hand), registers the resources and keeps the protocol endpoints on
// loopback.
void init(int argc, char **argv);

// True when the loopback guard is active in this process.
bool loopGuardActive();

// The repository's own data/ folder, for tests that read the example description set.
QString sourceDataDir();

// A free TCP (and UDP) port on 127.0.0.1, kept from every other test process while this one runs.
quint16 freePort();

// Moves every endpoint to free ports and the broadcast to 127.255.255.255 so nothing leaves
// the machine and test runs do not collide.
void useLoopbackEndpoints();

// The named child of parent; a missing one ends the test at once, since every later step
// would only fail more obscurely.
template <class T> T *child(QObject *parent, const char *name)
{
    T *c = parent->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Types an address into the four fields of an address entry, as a person does.
void typeAddress(IPAddress *entry, const QString &address);

// Shows window as the active one and gives field the focus; false when either does not happen.
bool focusInActiveWindow(QWidget *window, QWidget *field);
// What a person does in a table's field: "down" steps it with the arrow key, anything else
// replaces a number box's text by typing it.
void typeKeys(QWidget *field, const QString &keys);

// The scan dialog's serial scan as a person runs it: " USB" chosen, path typed into the port box,
// start pressed, then wait for the end. For a prompt recorder's onExec; always Rejected, and
// nothing is scanned when the dialog offers no serial scan.
int serialScan(QDialog *dialog, const QString &path);
// The same on a scan dialog the test holds; false when the scan did not end within a minute.
bool scanOverSerial(QDialog *dialog, const QString &path);

// Sends pieces from peer one after the other, each once the port's reader on this thread has read
// the one before: the reads are cut exactly there, however slow the machine, and no time passes
// for the reader between two pieces. False when a piece was not read within timeoutMs.
bool sendInReads(SerialPeer &peer, const QList<QByteArray> &pieces, int timeoutMs = 10000);

// A weighing module reached over the serial port at port.
struct SerialScale : modulebase
{
    explicit SerialScale(const QString &port)
        : modulebase("RV-WT2", "RVW")
    {
        connType = CONNEST_COM;
        comstr = port;
    }
};

// The weighing or the factory page of owner, shown and ready to link: its link button is
// returned in button.
std::unique_ptr<WeighLinkPage> scalePage(modulebase *owner, bool factory, QPushButton **button);

// A weighing module answering on a pseudo-terminal, and its weighing or factory page shown and
// ready to link.
struct ScaleOnPeer
{
    explicit ScaleOnPeer(bool factory);
    SerialPeer peer;
    std::shared_ptr<FakeWeighing> device = std::make_shared<FakeWeighing>();
    SerialScale owner { peer.portName() };
    QPushButton *button = nullptr;
    std::unique_ptr<WeighLinkPage> page;
};

// A module description with one I/O module, "IO-1", whose one page is the I/O monitor.
extern const char ioModuleDescription[];

// Installs a compiled translation for the life of the object (none for an empty name).
class Language
{
public:
    explicit Language(const QString &qm)
    {
        if (!qm.isEmpty() && m_translator.load(qm))
            QCoreApplication::installTranslator(&m_translator);
    }
    ~Language() { QCoreApplication::removeTranslator(&m_translator); }
    Language(const Language &) = delete;
    Language &operator=(const Language &) = delete;

private:
    QTranslator m_translator;
};

// Periods of the event loop's own clock: a timer of periodMs counted from construction. A page's
// timer and this one run in the same loop, so a loaded machine delays both alike: a test that
// bounds a page's pace in these ticks judges what happened, not how fast the machine was.
class LoopTicks
{
public:
    explicit LoopTicks(int periodMs)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_count; });
        m_timer.start(periodMs);
    }
    int count() const { return m_count; }

private:
    QTimer m_timer;
    int m_count = 0;
};

} // namespace TestSupport

// Like QTEST_MAIN, with the guard, resources and loopback endpoints in place.
#define RIVUDO_TEST_MAIN(TestObject)                                                                                   \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        TestSupport::init(argc, argv);                                                                                 \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestSupport::useLoopbackEndpoints();                                                                           \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }

#endif
