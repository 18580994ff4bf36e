/*
 * Drives the IO-Link master's port-setting and parameter-table panels through their widgets, and
 * checks the frames that reach a fake master on a serial peer, how the panels show the replies,
 * and their texts in both languages. master() builds a coupler with an IO-Link submodule on the
 * peer's port; the page factory registered in initTestCase attaches that submodule's pages, and
 * each panel is reached by object name once built. The link that carries the frames is
 * IoLink_Module's single instance, which cleanup deletes along with the module, peer and fake, so
 * each test starts with no link. Tests that never call master() use bare panels, where no link
 * exists and queued() reads zero, to check entry errors and how replies are shown. DRAINED waits
 * for a count of requests at the fake and an empty link queue before a reply's effect is judged,
 * and LinkTicks runs the link's timer ticks itself to time when queued frames leave for the wire.
 */
#include "builtinpages.h"
#include "fakeiolinkmaster.h"
#include "iolink_module.h"
#include "iolinkparamform.h"
#include "iolinkparamframe_ctrl.h"
#include "iolinkparamtable.h"
#include "iolinkportsetcodec.h"
#include "iolinkportsetform.h"
#include "iolinkportsetframe_ctrl.h"
#include "module.h"
#include "pagelookup.h"
#include "promptrecorder.h"
#include "seriallink.h"
#include "serialpeer.h"
#include "serialportregistry.h"
#include "submodule.h"
#include "tempappdir.h"
#include "testsupport.h"
#include "uartthread.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTranslator>

#include <memory>

using TestSupport::child;

namespace {

// The tests below use the pages' widgets, which a page builds at its first show.
template <class T> T *pageOf(const modulebase *owner)
{
    return TestSupport::builtPageOf<T>(owner);
}
using TestSupport::Language;

// Spaces are dropped before decoding, so frames can be written as spaced byte pairs: hex("01 02 05
// 00") gives four bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Space-separated two-digit upper-case hex pairs counting up from 00: pairs(3) is "00 01 02". The
// mask keeps each pair two digits past 255, so pairs(257) ends in "FF 00". The counts used (234,
// 235, 64, 65) sit on either side of the panels' byte limits.
QString pairs(int count)
{
    QStringList p;
    for (int i = 0; i < count; ++i)
        p << QString::asprintf("%02X", i & 0xFF);
    return p.join(QLatin1Char(' '));
}

// Installs a compiled translation for the life of the object.
// The log's lines with their colours.
QStringList logLines(QWidget *frame)
{
    // Each non-empty block of the panel's log becomes its text with the stamp cut off and the
    // colour tag appended, so whole lines such as "... [black]" can be compared.
    QStringList lines;
    const QTextDocument *doc = child<QTextEdit>(frame, "textEditInfo")->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        // Empty blocks are skipped, so a fresh log gives an empty list rather than one empty line.
        if (b.text().isEmpty())
            continue;
        // Only the first fragment's colour is read; a colour that is neither red nor black shows
        // as [?], which no expected line contains, so it fails the comparison.
        const QColor colour = b.begin().fragment().charFormat().foreground().color();
        // The time stamp "MM-dd hh:mm:ss  " leads every line.
        const QString text = b.text();
        // The stamp is 16 characters: five for MM-dd, a space, eight for hh:mm:ss and two spaces,
        // hence mid(16). A line without the stamp is marked so that any comparison with it fails
        // visibly.
        const bool stamped = QRegularExpression("^\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  ").match(text).hasMatch();
        lines << (stamped ? text.mid(16) : "[unstamped] " + text)
                + (colour == Qt::red          ? " [red]"
                        : colour == Qt::black ? " [black]"
                                              : " [?]");
    }
    return lines;
}

QLineEdit *line(QWidget *frame, const char *name)
{
    return child<QLineEdit>(frame, name);
}

// A real mouse press, so the button's clicked signal runs as it would for a user.
void click(QWidget *frame, const char *name)
{
    QTest::mouseClick(child<QPushButton>(frame, name), Qt::LeftButton);
}

// Zero when no IO-Link link exists, as is the case for bare panels made without master(); the
// entry-error checks rely on this to show that nothing was queued.
int queued()
{
    IoLink_Module *link = IoLink_Module::existingInstance();
    return link ? link->sendQueue.size() : 0;
}

// Columns 2, 3 and 4 of each row hold line-edit cell widgets for index, subindex and data; column
// 1 holds the row's test button and column 0 the result.
QLineEdit *cell(IoLinkParamFrame_Ctrl *frame, int row, int column)
{
    return qobject_cast<QLineEdit *>(child<QTableWidget>(frame, "tableWidget")->cellWidget(row, column));
}

// A row's result is a plain table item in column 0, not a cell widget.
QTableWidgetItem *result(IoLinkParamFrame_Ctrl *frame, int row)
{
    return child<QTableWidget>(frame, "tableWidget")->item(row, 0);
}

// Empty text gives an empty string with no colour tag, so a row without a word compares equal to
// QString().
QString resultText(IoLinkParamFrame_Ctrl *frame, int row)
{
    QTableWidgetItem *item = result(frame, row);
    const QColor colour = item->foreground().color();
    return item->text().isEmpty() ? QString()
                                  : item->text()
            + (colour == Qt::red          ? " [red]"
                    : colour == Qt::black ? " [black]"
                                          : " [?]");
}

QStringList rowTexts(IoLinkParamFrame_Ctrl *frame, int row)
{
    return { cell(frame, row, 2)->text(), cell(frame, row, 3)->text(), cell(frame, row, 4)->text() };
}

void setRow(IoLinkParamFrame_Ctrl *frame, int row, const QString &index, const QString &sub, const QString &data)
{
    cell(frame, row, 2)->setText(index);
    cell(frame, row, 3)->setText(sub);
    cell(frame, row, 4)->setText(data);
}

// Keeps only the requests with one command, in the order the fake lists them, so position n is the
// n-th request of that kind.
QList<FakeIoLinkMaster::Request> requestsOf(const FakeIoLinkMaster &fake, int command)
{
    QList<FakeIoLinkMaster::Request> out;
    for (const FakeIoLinkMaster::Request &r : fake.requests())
        if (r.command == command)
            out << r;
    return out;
}

// Runs each tick of the IO-Link link itself, so as to see what that one tick did: how many
// frames the link took from its queue, and how many left for the wire meanwhile (once watch() has
// been given the link's serial link). Each tick's span is kept on a clock of its own.
class LinkTicks : public QObject
{
public:
    // queued is the queue size as the tick began, taken the frames the tick removed, left the
    // requestSent signals during it, watched whether left was being counted yet, and the two times
    // bound the tick's span in nanoseconds on the filter's own clock.
    struct Tick
    {
        int queued = 0;
        int taken = 0;
        int left = 0;
        bool watched = false;
        qint64 beginNs = 0;
        qint64 endNs = 0;
    };

    // The clock starts with the object, so all spans share one origin. The filter sees every event
    // the link gets, but acts only on timer events.
    explicit LinkTicks(IoLink_Module *link)
        : m_link(link)
    {
        m_clock.start();
        link->installEventFilter(this);
    }
    // The link can be gone first (deleting a page takes it with it), so the guarded pointer is
    // checked before removing the filter.
    ~LinkTicks() override
    {
        if (m_link)
            m_link->removeEventFilter(this);
    }
    // Counts each requestSent from now on; ticks recorded before this call carry watched false,
    // and their left count means nothing.
    void watch(SerialLink *uart)
    {
        connect(uart, &SerialLink::requestSent, this, [this] { ++m_left; });
        m_watched = true;
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Events for other objects and non-timer events pass on untouched.
        if (watched != m_link || event->type() != QEvent::Timer)
            return false;
        Tick t;
        t.queued = m_link->sendQueue.size();
        t.watched = m_watched;
        const int leftBefore = m_left;
        t.beginNs = m_clock.nsecsElapsed();
        // QObject::event is public: the link's own tick runs here, and the event goes no further.
        static_cast<QObject *>(m_link)->event(event);
        t.endNs = m_clock.nsecsElapsed();
        // If the link deleted itself during its tick, the guarded pointer reads null and the queue
        // counts as empty, so taken becomes the whole queue.
        t.taken = t.queued - (m_link ? m_link->sendQueue.size() : 0);
        t.left = m_left - leftBefore;
        ticks << t;
        // Returning true stops the event here, so the link's tick never runs twice for one timer
        // event.
        return true;
    }

    QList<Tick> ticks;

private:
    // Guarded, so a link deleted mid-test leaves a null pointer, not a dangling one.
    QPointer<IoLink_Module> m_link;
    QElapsedTimer m_clock;
    int m_left = 0;
    bool m_watched = false;
};

} // namespace

Q_DECLARE_METATYPE(QStringList)

// Waits until n requests have reached the master and nothing is left in the link's queue.
#define DRAINED(n)                                                                                                     \
    do {                                                                                                               \
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->requests().size(), n, 10000);                                                \
        QTRY_COMPARE_WITH_TIMEOUT(queued(), 0, 10000);                                                                 \
    } while (0)

class TestIoLinkFrames : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempAppDir> m_app;
    // The peer stands in for the serial line. The fake master is added to it as a device, and the
    // test reads the fake's request log and sets its replies.
    std::unique_ptr<SerialPeer> m_peer;
    std::shared_ptr<FakeIoLinkMaster> m_fake;
    std::unique_ptr<module> m_module;

    // A coupler on the serial peer with the example IO-Link master in slot 1, its pages made
    // and attached by the page factory.
    submodule *master()
    {
        // A new peer and fake per test, so each test's request log starts empty.
        m_peer.reset(new SerialPeer);
        m_fake = std::make_shared<FakeIoLinkMaster>();
        m_peer->addDevice(m_fake);
        m_module = std::make_unique<module>("RVE-C100", "RVE");
        submodule *sub = m_module->addSubmodule("RV-IOL4", "RVIOL", 1);
        // The coupler owns the serial connection; the port name is set before shareConnection so
        // the shared connection names the peer's port.
        m_module->connType = modulebase::CONNEST_COM;
        m_module->comstr = m_peer->portName();
        m_module->shareConnection();
        // Once the submodule's own port string is cleared, only the coupler names a port.
        sub->comstr.clear();
        // Language 0 gives the Chinese texts that the expected strings below are written in.
        sub->setLanguage(0);
        return sub;
    }
    // A port's panel as the user finds it once its tab has been shown (a page builds a panel at
    // its first show).
    IoLinkPortSetFrame_Ctrl *portSetFrame(int port)
    {
        // Panels are children of the page and are named with the port number, 0 to 3 here.
        auto *page = pageOf<IoLinkPortSetform>(m_module->submodules.first());
        auto *frame = child<IoLinkPortSetFrame_Ctrl>(page, QString("portSetframeFrame_Ctrl_%1").arg(port).toLatin1());
        // ensureBuilt fills in a panel that has not been shown yet, so its widgets can be found
        // and clicked.
        frame->ensureBuilt();
        return frame;
    }
    IoLinkParamFrame_Ctrl *paramFrame(int port)
    {
        auto *page = pageOf<IoLinkParamForm>(m_module->submodules.first());
        auto *frame = child<IoLinkParamFrame_Ctrl>(page, QString("paramframe_ctrl_%1").arg(port).toLatin1());
        frame->ensureBuilt();
        return frame;
    }
private slots:
    void initTestCase()
    {
        // One application directory for the whole run; registering the built-in pages lets the
        // page factory attach them to the submodule made in master().
        m_app.reset(new TempAppDir(true));
        registerBuiltinPages();
    }
    void cleanup()
    {
        // The module goes first, then the link's single instance, then the peer and fake it talked
        // to. Deleting the link here makes the next test's master() start with no link, so
        // queued() and existingInstance() see only that test's traffic.
        m_module.reset();
        IoLink_Module::deleteInstance();
        m_peer.reset();
        m_fake.reset();
    }

    void freshPortSetFrame()
    {
        // A panel made directly, with no page and no link: INACTIVE disables the SDCI fields,
        // every number reads 0 and the log starts empty.
        IoLinkPortSetFrame_Ctrl frame;
        QCOMPARE(child<QComboBox>(&frame, "comboBox_Fun")->currentText(), QString("INACTIVE"));
        QCOMPARE(child<QComboBox>(&frame, "comboBoxSafeMode")->currentText(), QString("保持"));
        for (const char *name :
            { "lineEditVID", "lineEditDevID", "lineEditIoCircle", "lineEditInputLength", "lineEditOutputLength" }) {
            QVERIFY2(!line(&frame, name)->isEnabled(), name);
            QCOMPARE(line(&frame, name)->text(), QString("0"));
        }
        QVERIFY(!child<QComboBox>(&frame, "comboBoxValidate")->isEnabled());
        QVERIFY(!child<QComboBox>(&frame, "comboBox_Enable")->isEnabled());
        QVERIFY(line(&frame, "lineEditPin2")->isHidden());
        QCOMPARE(child<QLabel>(&frame, "labelInputLenth")->text(), QString("0"));
        QCOMPARE(child<QLabel>(&frame, "labelOutputLenth")->text(), QString("0"));
        QVERIFY(logLines(&frame).isEmpty());
        QCOMPARE(frame.objectName(), QString("IoLinkPortSetFrame_Ctrl"));
    }

    void functionRule_data()
    {
        // function is the comboBox_Fun index, as the row names give it: 1 SDCI, 2 DI, 3 DO_NPN, 4
        // DO_PNP, 0 INACTIVE.
        QTest::addColumn<int>("function");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("vendor");
        QTest::addColumn<QString>("inputLabel");
        QTest::addColumn<QString>("outputLabel");
        // Only SDCI keeps the typed vendor ID and the validation choice; each other function
        // resets them to 0 and disables the fields.
        QTest::newRow("SDCI keeps the fields") << 1 << true << "12"
                                               << "4"
                                               << "1";
        // DI and the two DO rows show fixed lengths on their labels, whatever was typed for SDCI.
        QTest::newRow("DI") << 2 << false << "0"
                            << "2"
                            << "0";
        QTest::newRow("DO_NPN") << 3 << false << "0"
                                << "0"
                                << "2";
        QTest::newRow("DO_PNP") << 4 << false << "0"
                                << "0"
                                << "2";
        QTest::newRow("INACTIVE") << 0 << false << "0"
                                  << "0"
                                  << "0";
    }
    void functionRule()
    {
        QFETCH(int, function);
        QFETCH(bool, enabled);
        QFETCH(QString, vendor);
        QFETCH(QString, inputLabel);
        QFETCH(QString, outputLabel);

        // Starts from SDCI with values typed in, so each switch has something to clear or keep.
        IoLinkPortSetFrame_Ctrl frame;
        auto *fun = child<QComboBox>(&frame, "comboBox_Fun");
        fun->setCurrentIndex(1);
        line(&frame, "lineEditVID")->setText("12");
        line(&frame, "lineEditInputLength")->setText("2");
        line(&frame, "lineEditOutputLength")->setText("1");
        child<QComboBox>(&frame, "comboBoxValidate")->setCurrentIndex(1);
        // This label confirms that the SDCI state took effect before the switch is made.
        QCOMPARE(child<QLabel>(&frame, "labelInputLenth")->text(), QString("4"));
        fun->setCurrentIndex(function);

        QCOMPARE(line(&frame, "lineEditVID")->isEnabled(), enabled);
        QCOMPARE(child<QComboBox>(&frame, "comboBox_Enable")->isEnabled(), enabled);
        QCOMPARE(line(&frame, "lineEditVID")->text(), vendor);
        QCOMPARE(child<QComboBox>(&frame, "comboBoxValidate")->currentIndex(), enabled ? 1 : 0);
        QCOMPARE(child<QLabel>(&frame, "labelInputLenth")->text(), inputLabel);
        QCOMPARE(child<QLabel>(&frame, "labelOutputLenth")->text(), outputLabel);
    }

    // Each entry error names itself, selects its field and sends nothing.
    void entryErrors_data()
    {
        // Each entry is name=text. The name data stands for the ISDU data box; any other name is a
        // line edit's object name.
        QTest::addColumn<QStringList>("fields"); // name=text pairs
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("selected");

        QTest::newRow("pin-4 filter typed in hex") << QStringList { "lineEditPin4=1a" } << "pushButtonSetInput"
                                                   << "输入错误，输入不能为空且为10进制!"
                                                   << "lineEditPin4";
        QTest::newRow("pin-2 empty") << QStringList { "lineEditPin2=  " } << "pushButtonSetInput"
                                     << "输入错误，输入不能为空且10进制!"
                                     << "lineEditPin2";
        QTest::newRow("vendor empty") << QStringList { "lineEditVID= " } << "btnSetLinkPort"
                                      << "Vendor_ID输入错误，输入不能为空且为16进制!"
                                      << "lineEditVID";
        QTest::newRow("device not hex") << QStringList { "lineEditDevID=xyz" } << "btnSetLinkPort"
                                        << "DevID输入错误，输入不能为空且为16进制!"
                                        << "lineEditDevID";
        QTest::newRow("cycle empty") << QStringList { "lineEditIoCircle=  " } << "btnSetLinkPort"
                                     << "IoCircle输入错误，需要0到255的10进制数!"
                                     << "lineEditIoCircle";
        QTest::newRow("input length 33") << QStringList { "lineEditInputLength=33" } << "btnSetLinkPort"
                                         << "InputLength输入错误，需要0到32的10进制数!"
                                         << "lineEditInputLength";
        QTest::newRow("output length 40") << QStringList { "lineEditOutputLength=40" } << "btnSetLinkPort"
                                          << "OutputLength输入错误，需要0到32的10进制数!"
                                          << "lineEditOutputLength";
        // Both fields are bad, and the warning names the device ID, so the device ID is checked
        // before the cycle.
        QTest::newRow("first failing line wins")
            << QStringList { "lineEditIoCircle=  ", "lineEditDevID=  " } << "btnSetLinkPort"
            << "DevID输入错误，输入不能为空且为16进制!"
            << "lineEditDevID";
        QTest::newRow("ISDU read, index empty") << QStringList { "lineEditIndex=  " } << "btnIsDURead"
                                                << "索引输入错误，输入不能为空且为16进制!"
                                                << "lineEditIndex";
        QTest::newRow("ISDU read, subindex empty") << QStringList { "lineEditSubIndex=  " } << "btnIsDURead"
                                                   << "子索引输入错误，输入不能为空且为16进制!"
                                                   << "lineEditSubIndex";
        QTest::newRow("ISDU write, index not hex") << QStringList { "lineEditIndex=g" } << "btnIsDUWrite"
                                                   << "索引输入错误，输入不能为空且为16进制!"
                                                   << "lineEditIndex";
        // The write path's subindex warning has different text from the read path's.
        QTest::newRow("ISDU write, subindex not hex") << QStringList { "lineEditSubIndex=zz" } << "btnIsDUWrite"
                                                      << "子索引输入错误，为16进制!"
                                                      << "lineEditSubIndex";
        // The data box takes two-digit hex pairs separated by single spaces; each of the next
        // three rows breaks one of these rules.
        const QString format = "输入数据格式不对! 请按字节输入16进制中间用空格隔开,且不能为空!";
        QTest::newRow("four digits") << QStringList { "data=0102" } << "btnIsDUWrite" << format << "data";
        QTest::newRow("two spaces") << QStringList { "data=01  02" } << "btnIsDUWrite" << format << "data";
        QTest::newRow("single digit before a pair")
            << QStringList { "data=1 02" } << "btnIsDUWrite" << format << "data";
        // One pair over the 234-byte limit of an ISDU write; isduThroughTheMaster writes exactly
        // 234 and is accepted.
        QTest::newRow("235 pairs") << QStringList { "data=" + pairs(235) } << "btnIsDUWrite"
                                   << "输入数据不能超过234个"
                                   << "data";
    }
    void entryErrors()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, button);
        QFETCH(QString, warning);
        QFETCH(QString, selected);

        // The recorder catches prompts, so the warning can be read instead of shown.
        PromptRecorder prompts;
        IoLinkPortSetFrame_Ctrl frame;
        frame.port = 2;
        // SDCI enables the port fields, which stay disabled under INACTIVE, as freshPortSetFrame
        // shows.
        child<QComboBox>(&frame, "comboBox_Fun")->setCurrentIndex(1);
        for (const QString &f : fields) {
            // section splits at the first '=' only; the text is everything after it.
            const QString name = f.section('=', 0, 0);
            const QString text = f.section('=', 1);
            if (name == "data")
                child<QTextEdit>(&frame, "textEditData")->setPlainText(text);
            else
                line(&frame, name.toLatin1())->setText(text);
        }
        click(&frame, button.toLatin1());
        // Exactly one prompt: checking stops at the first error.
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.lastCaption(), QString("error"));
        QCOMPARE(prompts.lastText(), warning);
        // The whole text must be selected, so the user can retype it straight away.
        if (selected == "data") {
            auto *box = child<QTextEdit>(&frame, "textEditData");
            QCOMPARE(box->textCursor().selectedText(), box->toPlainText());
        } else {
            QVERIFY(line(&frame, selected.toLatin1())->hasSelectedText());
            QCOMPARE(line(&frame, selected.toLatin1())->selectedText(), line(&frame, selected.toLatin1())->text());
        }
        // No link exists for a bare panel, so 0 shows that nothing reached a queue.
        QCOMPARE(queued(), 0);
    }

    // I/O parameters go to the master and come back; a filter the device reported above 99 is
    // sent back unchanged.
    void ioParamsThroughTheMaster()
    {
        master();
        IoLinkPortSetFrame_Ctrl *frame = portSetFrame(1);
        child<QComboBox>(frame, "comboBoxSafeMode")->setCurrentIndex(2);
        line(frame, "lineEditPin4")->setText("5");
        // The bytes the fake then stores for port 1 begin with the port and carry the chosen safe
        // mode 2 and filter 5.
        click(frame, "pushButtonSetInput");
        DRAINED(1);
        QCOMPARE(m_fake->requests().at(0).command, int(IOLINK_SET_IOPARAM));
        QCOMPARE(m_fake->ioParams(1), hex("01 02 05 00"));
        // The success line appears only once the reply is back, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(logLines(frame), QStringList { "输入输出参数设置成功 [black]" }, 5000);

        // 0xC8 is 200, shown in the pin-4 field, and 09 lands in pin-2. The second byte puts the
        // safe-mode combo at index 0.
        m_fake->setIoParams(1, hex("01 03 C8 09"));
        click(frame, "pushButtonRefresInput");
        DRAINED(2);
        QTRY_COMPARE_WITH_TIMEOUT(line(frame, "lineEditPin4")->text(), QString("200"), 5000);
        QCOMPARE(line(frame, "lineEditPin2")->text(), QString("9"));
        QCOMPARE(child<QComboBox>(frame, "comboBoxSafeMode")->currentIndex(), 0);
        QCOMPARE(logLines(frame).last(), QString("读取输入输出参数成功! [black]"));

        // A status of 1 from the fake turns the next set into a red failure. Its payload carries
        // 200 back unchanged, though that is above 99, with the safe mode now at index 0.
        m_fake->setStatus(1);
        click(frame, "pushButtonSetInput");
        DRAINED(3);
        QCOMPARE(m_fake->requests().at(2).payload, hex("01 00 C8 09"));
        QTRY_COMPARE_WITH_TIMEOUT(logLines(frame).last(), QString("输入输出参数设置失败 [red]"), 5000);
        // Other ports' frames saw nothing.
        QVERIFY(logLines(portSetFrame(0)).isEmpty());
    }

    void portConfigThroughTheMaster()
    {
        master();
        IoLinkPortSetFrame_Ctrl *frame = portSetFrame(1);
        child<QComboBox>(frame, "comboBox_Fun")->setCurrentIndex(1);
        line(frame, "lineEditVID")->setText("123");
        line(frame, "lineEditDevID")->setText("abcdef");
        line(frame, "lineEditIoCircle")->setText("10");
        child<QComboBox>(frame, "comboBoxValidate")->setCurrentIndex(1);
        line(frame, "lineEditInputLength")->setText("2");
        line(frame, "lineEditOutputLength")->setText("1");
        // The peer's received bytes are the whole frame on the line, so this comparison fixes the
        // encoding of every field typed above, the validation choice and both lengths included.
        click(frame, "btnSetLinkPort");
        DRAINED(1);
        QCOMPARE(m_peer->received(), "C" + hex("A5 15 03 00 00 00 0D 01 01 23 01 EF CD AB 00 0A 01 02 01 00 FC 9B"));
        QTRY_COMPARE_WITH_TIMEOUT(logLines(frame), QStringList { "IoLink端口设置成功 [black]" }, 5000);

        // What the device reports is shown as it is, out-of-range choices as the first entries.
        m_fake->setPortConfig(2, hex("02 07 1A 00 23 01 00 00 FF 02 21 05 02"));
        // A second port, whose report is shown on its own panel.
        IoLinkPortSetFrame_Ctrl *frame2 = portSetFrame(2);
        click(frame2, "pushButtonRefreshLinkPort");
        DRAINED(2);
        QTRY_COMPARE_WITH_TIMEOUT(line(frame2, "lineEditVID")->text(), QString("001A"), 5000);
        // A reported value outside a combo's range selects the combo's first entry instead of
        // being refused.
        QCOMPARE(child<QComboBox>(frame2, "comboBox_Fun")->currentIndex(), 0);
        QCOMPARE(child<QComboBox>(frame2, "comboBoxValidate")->currentIndex(), 0);
        QCOMPARE(child<QComboBox>(frame2, "comboBox_Enable")->currentIndex(), 0);
        // The vendor ID is shown as four hex digits and the device ID as eight, zero-padded.
        QCOMPARE(line(frame2, "lineEditDevID")->text(), QString("00000123"));
        QCOMPARE(line(frame2, "lineEditIoCircle")->text(), QString("255"));
        // Lengths are shown as reported, even 33, which is past the 32 the set path accepts.
        QCOMPARE(line(frame2, "lineEditInputLength")->text(), QString("33"));
        QCOMPARE(line(frame2, "lineEditOutputLength")->text(), QString("5"));
        QVERIFY(!line(frame2, "lineEditVID")->isEnabled());
        // With the function at index 0, INACTIVE, the length label reads 0 whatever lengths were
        // reported.
        QCOMPARE(child<QLabel>(frame2, "labelInputLenth")->text(), QString("0"));
        QCOMPARE(logLines(frame2), QStringList { "读取端口参数成功! [black]" });

        // A length the device reported beyond 32 is refused on the way back.
        PromptRecorder prompts;
        click(frame2, "btnSetLinkPort");
        QCOMPARE(prompts.lastText(), QString("InputLength输入错误，需要0到32的10进制数!"));
        // Refused before anything reaches the queue.
        QCOMPARE(queued(), 0);

        // Port 3 reports a state in which the enable combo lands on index 1 and the labels read 3
        // and 6.
        m_fake->setPortConfig(3, hex("03 04 00 00 00 00 00 00 00 00 03 04 01"));
        click(portSetFrame(3), "pushButtonRefreshLinkPort");
        DRAINED(3);
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(portSetFrame(3), "labelOutputLenth")->text(), QString("6"), 5000);
        QCOMPARE(child<QLabel>(portSetFrame(3), "labelInputLenth")->text(), QString("3"));
        QCOMPARE(child<QComboBox>(portSetFrame(3), "comboBox_Enable")->currentIndex(), 1);
    }

    void isduThroughTheMaster()
    {
        master();
        IoLinkPortSetFrame_Ctrl *frame = portSetFrame(0);
        auto *data = child<QTextEdit>(frame, "textEditData");
        line(frame, "lineEditIndex")->setText("10");
        line(frame, "lineEditSubIndex")->setText("");
        // The empty subindex and data are filled with 00 before sending, and the filled values
        // stay in the fields.
        click(frame, "btnIsDUWrite");
        QCOMPARE(line(frame, "lineEditSubIndex")->text(), QString("00"));
        QCOMPARE(data->toPlainText(), QString("00"));
        DRAINED(1);
        // The request has a fixed length: six leading bytes, then 233 zeros, whatever data was
        // given.
        QCOMPARE(m_fake->requests().at(0).payload, hex("00 10 00 00 01 00") + QByteArray(233, '\0'));
        QTRY_COMPARE_WITH_TIMEOUT(logLines(frame), QStringList { "设置ISDU成功 [black]" }, 5000);

        // Surrounding spaces and lower case are accepted; the fake stores AA BB under port 0,
        // index 0x10, subindex 3.
        data->setPlainText("  aa BB  ");
        line(frame, "lineEditSubIndex")->setText("3");
        click(frame, "btnIsDUWrite");
        DRAINED(2);
        QCOMPARE(m_fake->isdu(0, 0x10, 3), hex("AA BB"));

        // The box is cleared first, so the text that follows can only have come from the reply.
        data->clear();
        click(frame, "btnIsDURead");
        DRAINED(3);
        // A read request is four bytes, with no data area.
        QCOMPARE(m_fake->requests().at(2).payload, hex("00 10 00 03"));
        QTRY_COMPARE_WITH_TIMEOUT(data->toPlainText(), QString("AA BB"), 5000);
        QCOMPARE(logLines(frame).last(), QString("读取ISDU数据成功 [black]"));

        // Exactly 234 pairs, the limit that entryErrors exceeds by one, are written whole.
        data->setPlainText(pairs(234));
        click(frame, "btnIsDUWrite");
        DRAINED(4);
        QCOMPARE(m_fake->isdu(0, 0x10, 3), hex(pairs(234).toLatin1()));

        // The master knows nothing under index 0x20: the box empties and the failure is red.
        line(frame, "lineEditIndex")->setText("20");
        click(frame, "btnIsDURead");
        DRAINED(5);
        QTRY_COMPARE_WITH_TIMEOUT(logLines(frame).last(), QString("读取ISDU数据失败 8011 [red]"), 5000);
        QCOMPARE(data->toPlainText(), QString());

        // A write failure prints the status as a decimal number: 32785 is set, and 32785 is shown.
        m_fake->setStatus(32785);
        data->setPlainText("01");
        click(frame, "btnIsDUWrite");
        DRAINED(6);
        QTRY_COMPARE_WITH_TIMEOUT(logLines(frame).last(), QString("设置ISDU失败 32785 [red]"), 5000);
    }

    void isduReadReplies_data()
    {
        // count is the number of bytes the reply claims. The data always holds 234 bytes, so the
        // box shows the first count pairs, capped at 234: 250 shows 234.
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << 0 << "";
        QTest::newRow("two") << 2 << "00 01";
        QTest::newRow("beyond the field") << 250 << pairs(234);
    }
    void isduReadReplies()
    {
        QFETCH(int, count);
        QFETCH(QString, shown);
        IoLinkPortSetFrame_Ctrl frame;
        // A previous value that each reply must replace, even with an empty text.
        child<QTextEdit>(&frame, "textEditData")->setPlainText("FF");
        IoLinkIsduReadReply reply;
        reply.count = quint8(count);
        reply.data = hex(pairs(234).toLatin1());
        frame.showIsduRead(reply.encode());
        QCOMPARE(child<QTextEdit>(&frame, "textEditData")->toPlainText(), shown);
        QCOMPARE(logLines(&frame), QStringList { "读取ISDU数据成功 [black]" });
        // A short payload is no reply.
        frame.showIsduRead(reply.encode().left(200));
        // Still one line: the short payload adds nothing to the log.
        QCOMPARE(logLines(&frame).size(), 1);
    }

    void logKeepsTheLast100Lines()
    {
        IoLinkPortSetFrame_Ctrl frame;
        for (int i = 1; i <= 101; ++i)
            frame.appendLog(QString("line %1").arg(i), i % 2 == 0);
        const QStringList lines = logLines(&frame);
        QCOMPARE(lines.size(), 100);
        QCOMPARE(lines.first(), QString("line 2 [red]"));
        QCOMPARE(lines.last(), QString("line 101 [black]"));
    }

    void portSetTexts()
    {
        IoLinkPortSetFrame_Ctrl frame;
        auto *fun = child<QComboBox>(&frame, "comboBox_Fun");
        // Values and a log line are set before the language switch, to show what retranslate
        // resets and what it keeps.
        fun->setCurrentIndex(1);
        child<QComboBox>(&frame, "comboBoxSafeMode")->setCurrentIndex(1);
        line(&frame, "lineEditVID")->setText("AB");
        line(&frame, "lineEditInputLength")->setText("3");
        line(&frame, "lineEditIndex")->setText("FF");
        frame.appendLog("kept", false);
        {
            // The translator is installed only within this block. retranslate reads it while it is
            // there, and the texts it sets remain afterwards.
            Language en(":/res/language/en_US.qm");
            frame.retranslate(1);
        }
        QCOMPARE(child<QGroupBox>(&frame, "groupBoxIo")->title(), QString("Input/output Parameter"));
        QCOMPARE(child<QGroupBox>(&frame, "groupBoxInfo")->title(), QString("Description"));
        QCOMPARE(child<QPushButton>(&frame, "btnSetLinkPort")->text(), QString("Setting"));
        QCOMPARE(child<QComboBox>(&frame, "comboBoxSafeMode")->itemText(0), QString("Last Value"));
        QCOMPARE(child<QComboBox>(&frame, "comboBoxValidate")->itemText(0), QString("Un Check"));
        QCOMPARE(child<QLabel>(&frame, "labelFun")->text(), QString("Function："));
        const QList<QLabel *> labels = frame.findChildren<QLabel *>();
        QVERIFY(std::any_of(
            labels.begin(), labels.end(), [](QLabel *l) { return l->text() == "Pin4 Input Filter(ms):\t"; }));
        // retranslate puts every line edit back to 0 and clears the length label, but keeps both
        // combo choices and the log.
        for (const char *name : { "lineEditPin4", "lineEditPin2", "lineEditIndex", "lineEditSubIndex", "lineEditVID",
                 "lineEditDevID", "lineEditIoCircle", "lineEditInputLength", "lineEditOutputLength" })
            QCOMPARE(line(&frame, name)->text(), QString("0"));
        QCOMPARE(child<QLabel>(&frame, "labelInputLenth")->text(), QString("0"));
        QCOMPARE(fun->currentIndex(), 1);
        QCOMPARE(child<QComboBox>(&frame, "comboBoxSafeMode")->currentIndex(), 1);
        QCOMPARE(logLines(&frame), QStringList { "kept [black]" });

        // Prompts and the failure line raised while English is installed come out in English.
        PromptRecorder prompts;
        line(&frame, "lineEditIndex")->clear();
        {
            Language en(":/res/language/en_US.qm");
            click(&frame, "btnIsDURead");
            child<QTextEdit>(&frame, "textEditData")->setPlainText("0");
            line(&frame, "lineEditIndex")->setText("1");
            click(&frame, "btnIsDUWrite");
            IoLinkIsduReadReply failed;
            failed.errorCode = 0x8011;
            frame.showIsduRead(failed.encode());
        }
        QCOMPARE(
            prompts.messages.at(0).text, QString("Index input error, the input cannot be empty and is 16 decimal!"));
        QCOMPARE(prompts.messages.at(1).text,
            QString("Wrong input data format! Please enter 16 by space space space space space and cannot be empty!"));
        QCOMPARE(logLines(&frame).last(), QString("Read the ISDU data fail8011 [red]"));

        {
            // Back to Chinese with language 0.
            Language zh(":/res/language/zh_CN.qm");
            frame.retranslate(0);
        }
        QCOMPARE(child<QLabel>(&frame, "labelFun")->text(), QString("功能:"));
        QCOMPARE(child<QLabel>(&frame, "labelIoCircle")->text(), QString("周期:"));
        QCOMPARE(child<QLabel>(&frame, "labelDataInputLen")->text(), QString("数据输入长度"));
        QCOMPARE(child<QGroupBox>(&frame, "groupBoxIo")->title(), QString("输入输出参数"));
    }

    // Saving an empty table saves 20 zero rows in one burst that the link's queue takes whole.
    void saveEmptyTable()
    {
        master();
        IoLinkParamFrame_Ctrl *frame = paramFrame(2);
        click(frame, "btnSave");
        // Save fills the empty fields of every row with 00 before anything is sent.
        for (int row = 0; row < 20; ++row)
            QCOMPARE(rowTexts(frame, row), QStringList({ "00", "00", "00" }));
        DRAINED(20);
        const QList<FakeIoLinkMaster::Request> saves = requestsOf(*m_fake, IOLINK_SAVE_PARAM);
        QCOMPARE(saves.size(), 20);
        for (int row = 0; row < 20; ++row) {
            // Each payload is port 2, the row number, four fixed bytes for an all-zero row, then
            // 64 zero data bytes: 70 bytes in all.
            QCOMPARE(saves.at(row).payload,
                QByteArray(1, 2) + QByteArray(1, char(row)) + hex("00 00 00 01") + QByteArray(64, '\0'));
        }
        // Row 19 is answered last, so its word arriving means all 20 are in; the loop then checks
        // the rest without waiting.
        QTRY_COMPARE_WITH_TIMEOUT(resultText(frame, 19), QString("保存成功 [black]"), 5000);
        for (int row = 0; row < 20; ++row)
            QCOMPARE(resultText(frame, row), QString("保存成功 [black]"));
    }

    // Saving a table writes its 20 rows one a tick whatever the master does with them, and every
    // row ends in a word: its result where the master answers (each row 300 ms late, in order),
    // the wait that ran out where it answers nothing.
    void saveGoesOutOneRowATick_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::addColumn<QString>("word");
        QTest::newRow("master answers each row 300 ms late") << true << "保存成功 [black]";
        // The silent master shows the link's 2000 ms reply wait running out on every row.
        QTest::newRow("master silent") << false << "IO-Link主站在2000毫秒内未应答 [red]";
    }
    void saveGoesOutOneRowATick()
    {
        QFETCH(bool, answers);
        QFETCH(QString, word);
        master();
        FakeMisbehaviour misbehaviour;
        // Each answer comes 300 ms late, longer than the link's pace between writes, so rows are
        // sent while earlier ones still wait.
        misbehaviour.delayMs = 300;
        misbehaviour.silent = !answers;
        m_fake->setMisbehaviour(misbehaviour);
        IoLinkParamFrame_Ctrl *frame = paramFrame(2);
        IoLink_Module *link = IoLink_Module::existingInstance();
        QVERIFY(link);
        // Installed before the save, so every tick of the save is recorded.
        LinkTicks ticks(link);
        // A first request opens the port, so that what leaves for the wire can be counted from
        // the first row on.
        link->sendCommand(IOLINK_GET_PORT, hex("02"));
        // The link makes its serial link on first use, and watch() needs it to exist.
        QTRY_VERIFY_WITH_TIMEOUT(link->uart, 5000);
        ticks.watch(link->uart);
        // The opening request is request 1; the save's 20 come after it.
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->requests().size(), 1, 5000);

        // Every text a result cell shows on the way.
        QSet<QString> shown;
        // Every text set in column 0 is collected, intermediate ones included, to prove that no
        // row ever shows a word other than its final one.
        connect(child<QTableWidget>(frame, "tableWidget"), &QTableWidget::itemChanged, this,
            [&shown](QTableWidgetItem *item) {
                if (item->column() == 0)
                    shown << item->text();
            });
        click(frame, "btnSave");
        // The click itself puts all 20 rows in the queue, and none leaves during the click.
        QCOMPARE(queued(), 20);
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf(*m_fake, IOLINK_SAVE_PARAM).size(), 20, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(queued(), 0, 5000);
        for (int row = 0; row < 20; ++row)
            QTRY_COMPARE_WITH_TIMEOUT(resultText(frame, row), word, 20000);

        // Judged tick by tick. A tick takes at most one frame from the queue, and the frame it
        // takes leaves for the wire in that same tick: the rows still awaiting answers hold
        // nothing back. A tick that takes none while rows wait came less than 100 ms after the
        // last write (the pace of the link), and one that takes a row came 100 ms or more after
        // it. The link's clock reads somewhere inside the tick's span, and the write it measures
        // from happened inside the span of the tick that wrote, so each rule is judged on the
        // spans' near ends: a tick beginning under 100 ms after the last writing tick ended may
        // have been skipped, and one ending 100 ms or more after that tick began may have
        // written; nothing else is allowed.
        constexpr qint64 paceNs = qint64(IoLink_Module::tickMs) * 1000000;
        // taken and left add up over watched ticks only; lastWrite points at the latest tick that
        // took a row.
        int taken = 0;
        int left = 0;
        const LinkTicks::Tick *lastWrite = nullptr;
        // Pointers into ticks.ticks stay valid because nothing changes the list while this loop
        // reads it.
        for (const LinkTicks::Tick &t : qAsConst(ticks.ticks)) {
            QVERIFY2(t.taken == 0 || t.taken == 1, qPrintable(QString::number(t.taken)));
            if (t.watched) {
                // A frame taken leaves for the wire in the same tick; no frame is held back for
                // rows still awaiting answers.
                QCOMPARE(t.left, t.taken);
                taken += t.taken;
                left += t.left;
            }
            // The pace applies only while rows wait in the queue; a tick with an empty queue takes
            // nothing and proves nothing.
            if (lastWrite && t.queued > 0) {
                // With the 100 ms pace: a skipped tick whose span begins 60 ms after the last
                // write ended passes, while a skipped tick beginning 130 ms after fails. A writing
                // tick whose end is 120 ms after the previous write began passes, while one ending
                // 90 ms after fails.
                if (t.taken == 0)
                    QVERIFY2(t.beginNs - lastWrite->endNs < paceNs,
                        qPrintable(QString("a tick %1 us after the last write took no row")
                                       .arg((t.beginNs - lastWrite->endNs) / 1000)));
                else
                    QVERIFY2(t.endNs - lastWrite->beginNs >= paceNs,
                        qPrintable(QString("a row went out %1 us after the one before")
                                       .arg((t.endNs - lastWrite->beginNs) / 1000)));
            }
            if (t.taken == 1)
                lastWrite = &t;
        }
        // All 20 rows were taken and sent while watched, so none went out before the watch
        // started.
        QCOMPARE(taken, 20);
        QCOMPARE(left, 20);
        const QList<FakeIoLinkMaster::Request> saves = requestsOf(*m_fake, IOLINK_SAVE_PARAM);
        // Rows went out in table order: the second payload byte is the row.
        for (int row = 0; row < 20; ++row)
            QCOMPARE(int(quint8(saves.at(row).payload.at(1))), row);
        // One word per row and no other: no row was said unsent or unanswered where the master
        // answered.
        const QString final = word.section(" [", 0, 0);
        // The empty text a row shows before its word is removed, and what remains must be the one
        // final word, for example the save word alone when the master answers.
        QCOMPARE(shown - QSet<QString> { QString() }, QSet<QString> { final });
    }

    // The master saves every row, but one of its answers is lost on the line: the row whose
    // answer was lost says so, and every other row says saved. No row takes another's word.
    void saveWithALostAnswer_data()
    {
        // lost counts the save answers from 1, so lost 5 drops the answer to row 4.
        QTest::addColumn<int>("lost");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("first answer lost") << 1 << 0;
        QTest::newRow("middle answer lost") << 5 << 0;
        QTest::newRow("middle answer lost, master 300 ms late") << 5 << 300;
        QTest::newRow("last answer lost") << 20 << 0;
    }
    void saveWithALostAnswer()
    {
        QFETCH(int, lost);
        QFETCH(int, delayMs);
        master();
        IoLinkParamFrame_Ctrl *frame = paramFrame(2);
        IoLink_Module *link = IoLink_Module::existingInstance();
        QVERIFY(link);
        // The opening request's answer must be in, and the serial link idle, before the
        // misbehaviour is set, so the dropped answer is counted from the first save row.
        link->sendCommand(IOLINK_GET_PORT, hex("02"));
        QTRY_COMPARE_WITH_TIMEOUT(m_fake->requests().size(), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(link->uart && !link->uart->isWaiting(), 5000);
        FakeMisbehaviour misbehaviour;
        misbehaviour.delayMs = delayMs;
        misbehaviour.dropAnswers = { lost };
        m_fake->setMisbehaviour(misbehaviour);

        click(frame, "btnSave");
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf(*m_fake, IOLINK_SAVE_PARAM).size(), 20, 20000);
        // The expected text carries the link's own reply wait, so it holds whatever that wait is.
        const QString unanswered = QString("IO-Link主站在%1毫秒内未应答 [red]").arg(link->uart->replyWait());
        QTRY_COMPARE_WITH_TIMEOUT(resultText(frame, lost - 1), unanswered, 20000);
        for (int row = 0; row < 20; ++row) {
            if (row != lost - 1)
                QTRY_COMPARE_WITH_TIMEOUT(resultText(frame, row), QString("保存成功 [black]"), 20000);
        }
        // Nothing else is still to come that could change a word.
        QTRY_VERIFY_WITH_TIMEOUT(!link->uart->isWaiting(), 10000);
        // Checked again with nothing pending, since a late answer could otherwise still land on a
        // row after the earlier waits passed.
        for (int row = 0; row < 20; ++row)
            QCOMPARE(resultText(frame, row), row == lost - 1 ? unanswered : QString("保存成功 [black]"));
    }

    // A scan borrowing the port pauses the link, and loses nothing of it: the frames the panels
    // asked for as the port was lent and while the scan had it go out once the port is back, in
    // the order asked, and each is answered on its port's panel, none said unsent.
    void framesWaitOutAScan_data()
    {
        QTest::addColumn<bool>("linkedBefore");
        QTest::newRow("the link on the line before the scan") << true;
        QTest::newRow("the link's first frame asked while the port is lent") << false;
    }
    void framesWaitOutAScan()
    {
        QFETCH(bool, linkedBefore);
        master();
        // The scan's two line requests get fixed replies from the peer; R brings INFO#end, which
        // the scan reports.
        m_peer->addReply("R\r\n", "INFO#end");
        m_peer->addReply("G\r\n", "PRM#end");
        const QString read = "读取端口参数成功! [black]";
        const auto refresh = [this](int port) { click(portSetFrame(port), "pushButtonRefreshLinkPort"); };
        // All four panels are built up front, so a refresh only clicks.
        for (int port = 0; port < 4; ++port)
            portSetFrame(port);
        IoLink_Module *link = IoLink_Module::existingInstance();
        QVERIFY(link);
        QList<int> asked;
        // In the first row of data, the link has already opened the port before the lease.
        if (linkedBefore) {
            refresh(0);
            asked << 0;
            DRAINED(1);
            QTRY_COMPARE_WITH_TIMEOUT(logLines(portSetFrame(0)), QStringList { read }, 5000);
            QVERIFY(link->uart);
        }
        LinkTicks ticks(link);
        {
            // While the lease lives, the port is lent to the scan, and the link has to hold its
            // frames.
            SerialLease lease(m_peer->portName());
            // Asked as the port is lent: still in the link's queue.
            refresh(1);
            refresh(2);
            const int lent = ticks.ticks.size();
            // Three ticks pass with the two frames queued, so the link had the chance to send and
            // did not.
            QTRY_VERIFY_WITH_TIMEOUT(ticks.ticks.size() >= lent + 3, 5000);
            uartthread worker(m_peer->portName());
            QSignalSpy info(&worker, &uartthread::Sendmodule);
            // The scan runs at once on the lent port; one Sendmodule carrying the peer's INFO
            // reply shows that it had the line.
            worker.Scanmodulestart();
            QCOMPARE(info.count(), 1);
            QCOMPARE(info.at(0).at(0).toByteArray(), QByteArray("INFO#end"));
            // Asked after the scan, the port still lent.
            refresh(3);
            refresh(0);
            const int scanned = ticks.ticks.size();
            QTRY_VERIFY_WITH_TIMEOUT(ticks.ticks.size() >= scanned + 3, 5000);
            // Nothing new reached the fake while the port was lent.
            QCOMPARE(m_fake->requests().size(), asked.size());
        }
        // Once the lease ends, the frames go out in the order asked: 1, 2, 3, then 0.
        asked << 1 << 2 << 3 << 0;
        DRAINED(asked.size());
        QList<int> reached;
        for (const FakeIoLinkMaster::Request &r : m_fake->requests()) {
            QCOMPARE(r.command, int(IOLINK_GET_PORT));
            // The first payload byte of a port request is the port.
            reached << int(quint8(r.payload.at(0)));
        }
        QCOMPARE(reached, asked);
        for (int port = 0; port < 4; ++port) {
            QStringList answered;
            // Port 0 expects two success lines when it was also asked before the scan, otherwise
            // one; no panel gets an unsent line.
            for (int n = asked.count(port); n > 0; --n)
                answered << read;
            QTRY_COMPARE_WITH_TIMEOUT(logLines(portSetFrame(port)), answered, 5000);
        }
    }

    void saveStopsAtTheFirstBadRow()
    {
        PromptRecorder prompts;
        IoLinkParamFrame_Ctrl frame;
        // Row 2 is valid, row 5's single digit is bad, and row 7 after it is empty.
        setRow(&frame, 2, "10", "1", "01 02");
        setRow(&frame, 5, "", "", "1");
        setRow(&frame, 7, "", "", "");
        // An old result must be cleared by the save even though nothing is sent.
        result(&frame, 3)->setText("old");
        // Rows up to the bad one get their empty fields filled with 00, the bad row's index and
        // subindex included. Checking then stops: row 7 stays empty and nothing is queued.
        click(&frame, "btnSave");
        QCOMPARE(prompts.messages.size(), 1);
        QCOMPARE(prompts.lastCaption(), QString("error"));
        QCOMPARE(prompts.lastText(), QString("输入数据格式不对! 请按字节输入16进制中间用空格隔开!"));
        QCOMPARE(queued(), 0);
        QCOMPARE(rowTexts(&frame, 0), QStringList({ "00", "00", "00" }));
        QCOMPARE(rowTexts(&frame, 2), QStringList({ "10", "1", "01 02" }));
        QCOMPARE(rowTexts(&frame, 5), QStringList({ "00", "00", "1" }));
        QCOMPARE(rowTexts(&frame, 7), QStringList({ "", "", "" }));
        QCOMPARE(resultText(&frame, 3), QString());
    }

    void rowErrors_data()
    {
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("warning");
        // A non-hex index is warned under a different caption from the other row errors.
        QTest::newRow("index from a file") << QStringList { "xyz", "", "" } << "失败"
                                           << "索引输入错误，输入要为16进制!";
        QTest::newRow("subindex above FFFF") << QStringList { "1", "10000", "" } << "error"
                                             << "子索引输入错误，为16进制!";
        // One pair over the 64 a row's data holds.
        QTest::newRow("65 pairs") << QStringList { "1", "1", pairs(65) } << "error"
                                  << "输入数据不能超过64个";
    }
    void rowErrors()
    {
        QFETCH(QStringList, row);
        QFETCH(QString, caption);
        QFETCH(QString, warning);
        PromptRecorder prompts;
        IoLinkParamFrame_Ctrl frame;
        setRow(&frame, 4, row.at(0), row.at(1), row.at(2));
        // The row's own test button in column 1 checks only row 4.
        QTest::mouseClick(
            qobject_cast<QPushButton *>(child<QTableWidget>(&frame, "tableWidget")->cellWidget(4, 1)), Qt::LeftButton);
        QCOMPARE(prompts.lastCaption(), caption);
        QCOMPARE(prompts.lastText(), warning);
        QCOMPARE(queued(), 0);
    }

    void testOneRow()
    {
        master();
        IoLinkParamFrame_Ctrl *frame = paramFrame(0);
        // Row 7 is valid and row 8 is not: a test sends only its own row and leaves row 8's result
        // alone.
        setRow(frame, 7, "12345", "1", "01 02 03");
        setRow(frame, 8, "zz", "", "");
        result(frame, 8)->setText("earlier");
        QTest::mouseClick(
            qobject_cast<QPushButton *>(child<QTableWidget>(frame, "tableWidget")->cellWidget(7, 1)), Qt::LeftButton);
        DRAINED(1);
        QCOMPARE(m_fake->requests().at(0).command, int(IOLINK_WRITE_PARAM));
        // The write payload is 70 bytes: nine from the row, then 61 zeros.
        QCOMPARE(m_fake->requests().at(0).payload, hex("00 07 45 23 01 03 01 02 03") + QByteArray(61, '\0'));
        QTRY_COMPARE_WITH_TIMEOUT(resultText(frame, 7), QString("成功 [black]"), 5000);
        QCOMPARE(result(frame, 8)->text(), QString("earlier"));

        // A parameter result of 5 from the fake shows as the failure word.
        m_fake->setParamResult(5);
        QTest::mouseClick(
            qobject_cast<QPushButton *>(child<QTableWidget>(frame, "tableWidget")->cellWidget(7, 1)), Qt::LeftButton);
        // The row's result clears at the click, before the answer comes.
        QCOMPARE(resultText(frame, 7), QString());
        DRAINED(2);
        QTRY_COMPARE_WITH_TIMEOUT(resultText(frame, 7), QString("失败 [red]"), 5000);
    }

    // The read asks for the 20 rows one after the other; rows the master never saved stay empty.
    void readRowsFromTheMaster()
    {
        master();
        // Port 1 has saved rows only at 0 and 19; row 19 holds the full 64 data bytes of 0x5A.
        IoLinkParamRow saved;
        saved.index = 0x0010;
        saved.subIndex = 0x0A;
        saved.data = hex("01 0A FF");
        m_fake->setParamRow(1, 0, saved.encode());
        saved.index = 0xBEEF;
        saved.data = QByteArray(64, '\x5A');
        m_fake->setParamRow(1, 19, saved.encode());

        IoLinkParamFrame_Ctrl *frame = paramFrame(1);
        // A previous value that the read must clear.
        setRow(frame, 5, "1", "2", "03");
        click(frame, "btnRead");
        // The read clears the rows at the click and shows a wait cursor until it ends.
        QCOMPARE(rowTexts(frame, 5), QStringList({ "", "", "" }));
        QCOMPARE(frame->cursor().shape(), Qt::WaitCursor);
        DRAINED(20);
        QTRY_COMPARE_WITH_TIMEOUT(resultText(frame, 19), QString("成功 [black]"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(frame->cursor().shape(), Qt::ArrowCursor, 5000);
        const QList<FakeIoLinkMaster::Request> reads = requestsOf(*m_fake, IOLINK_READ_PARAM);
        QCOMPARE(reads.size(), 20);
        for (int row = 0; row < 20; ++row)
            QCOMPARE(reads.at(row).payload, QByteArray(1, 1) + QByteArray(1, char(row)));
        QCOMPARE(rowTexts(frame, 0), QStringList({ "0010", "0A", "01 0A FF" }));
        // Row 19 reuses the subindex 0x0A set for row 0, and shows all 64 bytes.
        QCOMPARE(rowTexts(frame, 19),
            QStringList({ "BEEF", "0A", QStringList(QVector<QString>(64, "5A").toList()).join(' ') }));
        QCOMPARE(resultText(frame, 0), QString("成功 [black]"));
        for (int row = 1; row < 19; ++row) {
            QCOMPARE(rowTexts(frame, row), QStringList({ "", "", "" }));
            QCOMPARE(resultText(frame, row), QString());
        }
    }

    void readReplies_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("result");
        // A reply for row 3 whose fields show as index 1234, subindex 01 and data AB CD, padded to
        // 70 bytes of row data; the two result bytes are appended per row of data.
        const QByteArray row3 = hex("00 03 34 12 01 02 AB CD") + QByteArray(62, '\0');
        // Result 00 is success.
        QTest::newRow("success") << row3 + hex("00 00") << 3 << QStringList { "1234", "01", "AB CD" } << "成功 [black]";
        // A failure still fills the row.
        QTest::newRow("failure fills the row too")
            << row3 + hex("01 00") << 3 << QStringList { "1234", "01", "AB CD" } << "失败 [red]";
        // Result 2 neither fills nor marks the row.
        QTest::newRow("result 2 leaves the row") << row3 + hex("02 00") << 3 << QStringList { "9", "9", "99" } << "";
        // Count 0x46 = 70 is capped at the 64 data bytes.
        QTest::newRow("count 70 shows the 64 bytes")
            << hex("00 04 00 00 00 46") + QByteArray(64, '\x11') + hex("00 00") << 4
            << QStringList { "0000", "00", QStringList(QVector<QString>(64, "11").toList()).join(' ') }
            << "成功 [black]";
        // Count 0 shows no data, but the index and subindex are still shown.
        QTest::newRow("count 0") << hex("00 06 01 00 02 00") + QByteArray(64, '\x11') + hex("00 00") << 6
                                 << QStringList { "0001", "02", "" } << "成功 [black]";
        // Without the two result bytes, the payload is ignored.
        QTest::newRow("short payload") << row3 << 3 << QStringList { "9", "9", "99" } << "";
    }
    void readReplies()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, row);
        QFETCH(QStringList, texts);
        QFETCH(QString, result);
        IoLinkParamFrame_Ctrl frame;
        // Every row starts as 9 9 99, so a change anywhere shows.
        for (int r = 0; r < 20; ++r)
            setRow(&frame, r, "9", "9", "99");
        frame.showReadRow(payload);
        QCOMPARE(rowTexts(&frame, row), texts);
        QCOMPARE(resultText(&frame, row), result);
        // A row beyond the table changes nothing.
        QByteArray far = payload;
        // Row 25 here, and rows 0x19 = 25 and 0x14 = 20 in the write and save results, all lie
        // past the last row, 19.
        far[1] = char(25);
        frame.showReadRow(far);
        frame.showWriteResult(hex("00 19 00 00"));
        frame.showSaveResult(hex("00 14 01 00"));
        for (int r = 0; r < 20; ++r) {
            if (r != row)
                QCOMPARE(rowTexts(&frame, r), QStringList({ "9", "9", "99" }));
        }
    }

    // In a table narrower than its columns, typing in a row's data moves the result column out of
    // view; after "测试" or "保存" the result of the row acted on is in view again.
    void resultInViewAfterTestAndSave_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("test") << false;
        QTest::newRow("save") << true;
    }
    void resultInViewAfterTestAndSave()
    {
        QFETCH(bool, save);
        IoLinkParamFrame_Ctrl frame;
        frame.retranslate(0);
        // Narrow enough that the five columns do not fit, so scrolling to the data column hides
        // the result column.
        frame.resize(420, 360);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        auto *table = child<QTableWidget>(&frame, "tableWidget");
        const int row = 12;
        auto resultInView
            = [&] { return table->viewport()->rect().contains(table->visualRect(table->model()->index(row, 0))); };
        setRow(&frame, row, "10", "0", "01 02");
        QLineEdit *data = cell(&frame, row, 4);
        data->setFocus();
        // Tab from the subindex, then scrollTo, move the view to the data column as typing there
        // would.
        QTest::keyClick(cell(&frame, row, 3), Qt::Key_Tab);
        table->scrollTo(table->model()->index(row, 4));
        QCoreApplication::processEvents();
        QVERIFY(table->viewport()->rect().intersects(table->visualRect(table->model()->index(row, 4))));
        QVERIFY(!resultInView());

        if (save)
            click(&frame, "btnSave");
        else
            QTest::mouseClick(qobject_cast<QPushButton *>(table->cellWidget(row, 1)), Qt::LeftButton);
        QCoreApplication::processEvents();
        // The click alone must bring row 12's result back into view, before any answer.
        QVERIFY(resultInView());
        // The answer lands where the user looks.
        if (save)
            frame.showSaveResult(hex("00 0C 00 00"));
        else
            frame.showWriteResult(hex("00 0C 00 00"));
        QCOMPARE(resultText(&frame, row), save ? QString("保存成功 [black]") : QString("成功 [black]"));
        QVERIFY(resultInView());
    }

    void saveAndWriteResults()
    {
        IoLinkParamFrame_Ctrl frame;
        // The second byte is the row and the third the result: 00 means success, and 01 or 02
        // means failure.
        frame.showSaveResult(hex("00 02 00 00"));
        frame.showSaveResult(hex("00 03 01 80"));
        frame.showWriteResult(hex("00 04 00 00"));
        frame.showWriteResult(hex("00 05 02 00"));
        QCOMPARE(resultText(&frame, 2), QString("保存成功 [black]"));
        QCOMPARE(resultText(&frame, 3), QString("保存失败 [red]"));
        QCOMPARE(resultText(&frame, 4), QString("成功 [black]"));
        QCOMPARE(resultText(&frame, 5), QString("失败 [red]"));
        // Clear empties the results and also resets their colour to black.
        click(&frame, "btnClear");
        QCOMPARE(resultText(&frame, 3), QString());
        QCOMPARE(result(&frame, 3)->foreground().color(), QColor(Qt::black));
    }

    // The read paces itself on a timer of the frame: a page that goes mid-read takes the
    // read with it, and nothing touches the frame or asks the master afterwards.
    void pageGoesDuringARead()
    {
        master();
        // A guarded pointer, so the frame can be seen to go with its page.
        QPointer<IoLinkParamFrame_Ctrl> frame = paramFrame(0);
        click(frame, "btnRead");
        // Two reads gone show that the read is underway and paced when the page goes.
        QTRY_VERIFY_WITH_TIMEOUT(requestsOf(*m_fake, IOLINK_READ_PARAM).size() >= 2, 5000);
        // Deleting the page deletes its frames, and the link's single instance with them.
        delete pageOf<IoLinkParamForm>(m_module->submodules.first());
        QVERIFY(frame.isNull());
        QVERIFY(!IoLink_Module::existingInstance());
        const int asked = m_fake->requests().size();
        // Half a second spans several ticks, and the request count must not grow during it.
        QTest::qWait(500);
        QVERIFY(!IoLink_Module::existingInstance());
        QCOMPARE(m_fake->requests().size(), asked);
    }

    void exportAndImport()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        PromptRecorder prompts;
        IoLinkParamFrame_Ctrl frame;
        // Export trims spaces around fields.
        setRow(&frame, 2, " 10", "00 ", "01 02");
        const QString path = dir.filePath("table.txt");
        prompts.fileAnswers << path;
        click(&frame, "btnExport");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QList<QByteArray> lines = file.readAll().split('\n');
        file.close();
        // 20 lines, each ending in a newline, so split gives an empty 21st.
        QCOMPARE(lines.size(), 21);
        // Each line is row|index|subindex|data; empty rows keep the three bars.
        QCOMPARE(lines.mid(0, 4), QList<QByteArray>({ "0|||", "1|||", "2|10|00|01 02", "3|||" }));

        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
        // Five lines: a good row 3, a row number that is not a number, row 25 past the table, a
        // line with only an index, and row 6 with a five-digit index.
        file.write("3|1234|01|AA BB\nword|5|6|7\n25|1|2|3\n4|77\n6|12345|0|1\n");
        file.close();
        prompts.fileAnswers << path;
        click(&frame, "btnImport");
        // Import clears the rows the file does not fill, as row 2 shows.
        QCOMPARE(rowTexts(&frame, 2), QStringList({ "", "", "" }));
        QCOMPARE(rowTexts(&frame, 3), QStringList({ "1234", "01", "AA BB" }));
        // The row number that is not a number lands in row 0.
        QCOMPARE(rowTexts(&frame, 0), QStringList({ "5", "6", "7" }));
        // Missing fields come in as empty.
        QCOMPARE(rowTexts(&frame, 4), QStringList({ "77", "", "" }));

        // A cancelled choice or a file that cannot be read changes nothing and says nothing.
        prompts.fileAnswers << "";
        click(&frame, "btnImport");
        prompts.fileAnswers << dir.filePath("missing.txt");
        click(&frame, "btnImport");
        QCOMPARE(rowTexts(&frame, 3), QStringList({ "1234", "01", "AA BB" }));
        prompts.fileAnswers << "";
        click(&frame, "btnExport");
        // No prompt came from the cancel, the missing file or the cancelled export.
        QVERIFY(prompts.messages.isEmpty());

        // Export after import: rows in order, fields trimmed, empty rows as three bars.
        const QString again = dir.filePath("again.txt");
        prompts.fileAnswers << again;
        click(&frame, "btnExport");
        QFile back(again);
        QVERIFY(back.open(QIODevice::ReadOnly | QIODevice::Text));
        const QList<QByteArray> out = back.readAll().split('\n');
        QCOMPARE(out.mid(0, 8),
            QList<QByteArray>(
                { "0|5|6|7", "1|||", "2|||", "3|1234|01|AA BB", "4|77||", "5|||", "6|12345|0|1", "7|||" }));
    }

    void paramTexts()
    {
        IoLinkParamFrame_Ctrl frame;
        auto *table = child<QTableWidget>(&frame, "tableWidget");
        // A column without a header item counts as empty text.
        auto headers = [table] {
            QStringList h;
            for (int c = 0; c < table->columnCount(); ++c)
                h << (table->horizontalHeaderItem(c) ? table->horizontalHeaderItem(c)->text() : QString());
            return h;
        };
        {
            Language en(":/res/language/en_US.qm");
            frame.retranslate(1);
            frame.showWriteResult(hex("00 01 00 00"));
            frame.showWriteResult(hex("00 02 01 00"));
        }
        QCOMPARE(headers(), QStringList({ "Result", "", "Index(Hex)", "SubIndex(Hex)", "Data(Hex)" }));
        QCOMPARE(child<QPushButton>(&frame, "btnSave")->text(), QString("Save"));
        QCOMPARE(child<QPushButton>(&frame, "btnImport")->text(), QString("Input"));
        QCOMPARE(qobject_cast<QPushButton *>(table->cellWidget(19, 1))->text(), QString("Test"));
        QCOMPARE(resultText(&frame, 1), QString("succee [black]"));
        QCOMPARE(resultText(&frame, 2), QString("Fail [red]"));
        // Language 7, after the English translator has gone, still leaves the first header as
        // Result.
        frame.retranslate(7);
        QCOMPARE(headers().at(0), QString("Result"));
        {
            Language zh(":/res/language/zh_CN.qm");
            frame.retranslate(0);
            frame.showWriteResult(hex("00 01 00 00"));
            frame.showWriteResult(hex("00 02 01 00"));
        }
        QCOMPARE(headers(), QStringList({ "结果", "", "索引(Hex)", "子索引(Hex)", "数据(Hex)" }));
        QCOMPARE(child<QPushButton>(&frame, "btnSave")->text(), QString("保存"));
        QCOMPARE(resultText(&frame, 1), QString("成功 [black]"));
        QCOMPARE(resultText(&frame, 2), QString("Fail [red]"));
        QCOMPARE(frame.windowTitle(), QString("Frame"));
        QCOMPARE(table->rowCount(), 20);
        // Cells are edited only through their cell widgets; the table itself takes no edits and no
        // selection.
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(table->selectionMode(), QAbstractItemView::NoSelection);
        QCOMPARE(table->rowHeight(0), 30);
        // Tab goes through the editors row by row.
        QCOMPARE(cell(&frame, 0, 4)->nextInFocusChain(), static_cast<QWidget *>(cell(&frame, 1, 2)));
        QCOMPARE(cell(&frame, 0, 2)->nextInFocusChain(), static_cast<QWidget *>(cell(&frame, 0, 3)));
    }

    // The header's sheet styles the header alone: the sixty editors and twenty buttons keep the
    // plain style, and each column's editors share one validator.
    void paramTableStaysCheap()
    {
        IoLinkParamFrame_Ctrl frame;
        auto *table = child<QTableWidget>(&frame, "tableWidget");
        // A sheet on the table would apply to every cell widget, so the header carries its own
        // sheet instead.
        QCOMPARE(table->styleSheet(), QString());
        QCOMPARE(table->horizontalHeader()->styleSheet(),
            QString("QHeaderView::section { border-bottom: 1px solid black; }"));
        for (int row = 0; row < 20; ++row) {
            // A widget under any style sheet gets a style other than the application's, so
            // equality here shows that no sheet reached it.
            QCOMPARE(table->cellWidget(row, 1)->style(), QApplication::style());
            for (int column = 2; column <= 4; ++column) {
                QCOMPARE(cell(&frame, row, column)->style(), QApplication::style());
                QVERIFY(cell(&frame, row, column)->validator());
                // One validator per column, shared by all 20 rows.
                QCOMPARE(cell(&frame, row, column)->validator(), cell(&frame, 0, column)->validator());
            }
        }
        QVERIFY(cell(&frame, 0, 2)->validator() != cell(&frame, 0, 3)->validator());
        QVERIFY(cell(&frame, 0, 3)->validator() != cell(&frame, 0, 4)->validator());
        // Each editor still checks what the user types with its column's pattern.
        QLineEdit *index = cell(&frame, 5, 2);
        index->setFocus();
        // The index takes up to four hex digits: 1, a, 2 and 3 are kept, G and z are refused, and
        // f and 4 come after the field is full, giving 1a23.
        QTest::keyClicks(index, "1aG2z3f4");
        QCOMPARE(index->text(), QString("1a23"));
        QLineEdit *sub = cell(&frame, 7, 3);
        // The subindex takes two digits: ff is kept and the 0 is refused.
        QTest::keyClicks(sub, "ff0");
        QCOMPARE(sub->text(), QString("ff"));
    }
};

RIVUDO_TEST_MAIN(TestIoLinkFrames)
#include "tst_iolinkframes.moc"
