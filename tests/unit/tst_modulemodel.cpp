/*
 * Tests the module model: pages made from a family description's menu keys, parameter bytes dealt
 * to pages and sub-modules, and I/O point and size bookkeeping. It also covers tree, tab and
 * picture-form ownership and the parameter widgets. Each test writes a ModuleParameter.xml for
 * family FAM into a fresh TempAppDir and builds a module from it; pages come from PageFactory
 * after TestPage::install(). TestPage::specs() sets, per type and page index, what a page takes,
 * writes and reports as sizes. TestPage::log() records calls as type/index:action for the tests to
 * compare.
 */
#include "iopoint.h"
#include "menubase.h"
#include "module.h"
#include "moduleprms.h"
#include "moduleshowform.h"
#include "moduleslot.h"
#include "pagefactory.h"
#include "submodule.h"
#include "tempappdir.h"
#include "testpage.h"
#include "testsupport.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

namespace {

// One type of the fixture family: its menu keys and parameter byte count.
struct TypeSpec
{
    QString name;
    QStringList menus;
    QString len; // empty: no Param element
};

// Writes each type as an m element whose show name is the name plus " show" and whose Text is
// "text of " plus the name. The fixed limits 7, 64 and 32 are read back by later tests. Names, Len
// and menu keys are inserted as given.
QByteArray familyXml(const QList<TypeSpec> &types)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n <modules>\n";
    for (const TypeSpec &t : types) {
        xml += "  <m ModuleName=\"" + t.name.toUtf8() + "\" ModuleShowName=\"" + t.name.toUtf8()
            + " show\" Text=\"text of " + t.name.toUtf8()
            + "\" Maxslotnum=\"7\" Maxinputsize=\"64\" Maxoutputsize=\"32\">\n";
        if (!t.len.isNull())
            xml += "   <Param Len=\"" + t.len.toUtf8() + "\"/>\n";
        xml += "   <menu>";
        for (const QString &m : t.menus)
            xml += "<i menuname=\"" + m.toUtf8() + "\"/>";
        xml += "</menu>\n  </m>\n";
    }
    xml += " </modules>\n <lists/>\n</root>\n";
    return xml;
}

// Keeps the log lines of one page type, such as CPL/0:attach for prefix CPL/.
QStringList logOf(const QString &prefix)
{
    QStringList out;
    for (const QString &line : TestPage::log()) {
        if (line.startsWith(prefix))
            out << line;
    }
    return out;
}

// A static cast, so only valid for pages that were made as TestPage.
TestPage *page(moduleFrame *frame, int index)
{
    return static_cast<TestPage *>(frame->pageList.at(index));
}

// A picture form that holds its frames in an inner widget, as the real forms do.
class TestShowForm : public moduleshowform
{
public:
    TestShowForm()
    {
        auto *outer = new QVBoxLayout(this);
        contents = new QWidget(this);
        outer->addWidget(contents);
        row = new QHBoxLayout(contents);
    }
    // Frames land in the inner row, so their parent widget is contents, which
    // deletingModuleDeletesItsPictureForm checks.
    void addModuleWidget(QWidget *frame) override { row->addWidget(frame); }
    QWidget *contents;
    QHBoxLayout *row;
};

} // namespace

class TestModuleModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempAppDir> m_dir;

    void writeFamily(const QList<TypeSpec> &types)
    {
        QVERIFY(m_dir->write("/ModuleParameter/FAM/ModuleParameter.xml", familyXml(types)));
    }

private slots:
    // Each test gets a new directory and a reset TestPage state, so specs and log entries do not
    // carry over.
    void init()
    {
        m_dir.reset(new TempAppDir);
        TestPage::install();
        TestPage::clear();
    }

    // The module under test was a local of the finished test, so every page it made must be gone
    // by now. A nonzero count means a page outlived its frame.
    void cleanup()
    {
        m_dir.reset();
        QCOMPARE(TestPage::alive(), 0);
    }

    void keyKinds_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("kind");
        QTest::newRow("General") << "General" << int(PageFactory::General);
        // Whole-key kinds match exactly and case-sensitively, so a trailing blank, lower case or a
        // digit gives None. MSCOM, TEMP_CTL, WEIGT, MQTT and the IOLink kinds match as prefixes,
        // so MSCOM_485 with its blank still counts.
        QTest::newRow("General+blank") << "General " << int(PageFactory::None);
        QTest::newRow("general") << "general" << int(PageFactory::None);
        QTest::newRow("General2") << "General2" << int(PageFactory::None);
        QTest::newRow("I/O") << "I/O" << int(PageFactory::IO);
        QTest::newRow("ModbusMonitor") << "ModbusMonitor" << int(PageFactory::ModbusMonitor);
        QTest::newRow("ModbusConfig") << "ModbusConfig" << int(PageFactory::ModbusConfig);
        QTest::newRow("EcatModbusConfig") << "EcatModbusConfig" << int(PageFactory::EcatModbusConfig);
        QTest::newRow("IoutlinkConfig") << "IoutlinkConfig" << int(PageFactory::IoutlinkConfig);
        QTest::newRow("MSCOM") << "MSCOM" << int(PageFactory::MSCOM);
        QTest::newRow("MSCOM suffix") << "MSCOM_485 " << int(PageFactory::MSCOM);
        QTest::newRow("TEMP_CTL") << "TEMP_CTL4" << int(PageFactory::TEMP_CTL);
        QTest::newRow("WEIGT") << "WEIGT2" << int(PageFactory::WEIGT);
        QTest::newRow("Factory_WEIGT") << "Factory_WEIGT" << int(PageFactory::Factory_WEIGT);
        QTest::newRow("MQTT") << "MQTT_1" << int(PageFactory::MQTT);
        QTest::newRow("PARAM_IOLink") << "PARAM_IOLink4" << int(PageFactory::PARAM_IOLink);
        QTest::newRow("DATA_IOLink") << "DATA_IOLink" << int(PageFactory::DATA_IOLink);
        QTest::newRow("INFO_IOLink") << "INFO_IOLink" << int(PageFactory::INFO_IOLink);
        QTest::newRow("lower prefix") << "mscom" << int(PageFactory::None);
        QTest::newRow("empty") << "" << int(PageFactory::None);
    }

    void keyKinds()
    {
        QFETCH(QString, key);
        QFETCH(int, kind);
        QCOMPARE(int(PageFactory::kindOf(key)), kind);
    }

    void pagesFollowKeyOrder()
    {
        // The unknown key nothing makes no page, so six keys give five pages, tagged CPL/0 to
        // CPL/4 in key order. Index 3 is MSCOM1's page, which gets the description's limits 7, 64
        // and 32; only the IoutlinkConfig page has a title.
        writeFamily({ { "CPL", { "I/O", "General", "General", "nothing", "MSCOM1", "IoutlinkConfig" }, "0" } });
        module m("CPL", "FAM");
        QCOMPARE(m.pageList.size(), 5);
        QStringList titles;
        for (menubase *p : m.pageList) {
            QCOMPARE(p->getOwner(), static_cast<modulebase *>(&m));
            // Pages have no parent widget until showPages puts them into a tab widget.
            QVERIFY(!p->parentWidget());
            titles << p->title;
        }
        QCOMPARE(titles, QStringList({ "", "", "", "", "IoutlinkConfig" }));
        auto *gateway = dynamic_cast<TestGatewayPage *>(m.pageList.at(3));
        QVERIFY(gateway);
        QCOMPARE(gateway->Maxslotnum, 7);
        QCOMPARE(gateway->Maxinputsize, 64);
        QCOMPARE(gateway->Maxoutputsize, 32);
        QCOMPARE(logOf("CPL/"),
            QStringList({ "CPL/0:attach", "CPL/1:attach", "CPL/2:attach", "CPL/3:attach", "CPL/4:attach" }));
    }

    void unregisteredKindMakesNoPage()
    {
        // Page tags count only the pages made, so with General unregistered the I/O page is CPL/0.
        PageFactory::unregisterPage(PageFactory::General);
        writeFamily({ { "CPL", { "General", "I/O" }, "0" } });
        module m("CPL", "FAM");
        QCOMPARE(m.pageList.size(), 1);
        QCOMPARE(page(&m, 0)->tag, QString("CPL/0"));
    }

    void basePageDefaultsAreHarmless()
    {
        // A bare menubase answers every query with empty or zero.
        menubase base;
        QVERIFY(base.getParamData().isEmpty());
        QCOMPARE(base.setParamData("abc"), 0);
        QCOMPARE(base.inputSize(), 0);
        QCOMPARE(base.outputSize(), 0);
        QVERIFY(base.getSlotList().isEmpty());
        QCOMPARE(base.attachModule(nullptr), 0);
        base.setTitle("t");
        QCOMPARE(base.title, QString("t"));
    }

    void frameDealsBytes_data()
    {
        QTest::addColumn<QList<int>>("takes");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QList<QByteArray>>("received");
        QTest::addColumn<int>("used");
        const QByteArray ten = "0123456789";
        // Each page gets the bytes from the current offset, and the offset advances by what the
        // page takes. The first page sees all ten and takes 3, then the second sees 3456789 and
        // takes 2, so 5 are used.
        QTest::newRow("3 then 2") << QList<int> { 3, 2 } << ten << QList<QByteArray> { ten, "3456789" } << 5;
        QTest::newRow("all then nothing") << QList<int> { 10, 4 } << ten << QList<QByteArray> { ten, "" } << 10;
        // A count past the end or below zero never moves the offset outside the data.
        QTest::newRow("oversized") << QList<int> { 100, 4 } << ten << QList<QByteArray> { ten, "" } << 10;
        // A take of -5 counts as 0, so the second page again sees all ten and takes 2. The third
        // takes 1 of 23456789, 3 in all.
        QTest::newRow("negative") << QList<int> { -5, 2, 1 } << ten << QList<QByteArray> { ten, ten, "23456789" } << 3;
        QTest::newRow("empty data") << QList<int> { 3, 2 } << QByteArray() << QList<QByteArray> { "", "" } << 0;
    }

    void frameDealsBytes()
    {
        QFETCH(QList<int>, takes);
        QFETCH(QByteArray, data);
        QFETCH(QList<QByteArray>, received);
        QFETCH(int, used);
        QStringList menus;
        QList<TestPageSpec> specs;
        for (int take : takes) {
            menus << "General";
            TestPageSpec s;
            s.take = take;
            specs << s;
        }
        TestPage::specs()["CPL"] = specs;
        writeFamily({ { "CPL", menus, "0" } });
        module m("CPL", "FAM");
        // The qualified call runs moduleFrame's own dealing, without the module's sub-module
        // handling.
        QCOMPARE(m.moduleFrame::setParamData(data), used);
        for (int i = 0; i < received.size(); ++i)
            QCOMPARE(page(&m, i)->received, QList<QByteArray> { received.at(i) });
    }

    void frameWithoutPages()
    {
        writeFamily({ { "CPL", {}, "0" } });
        module m("CPL", "FAM");
        QVERIFY(m.moduleFrame::getParamData().isEmpty());
        QCOMPARE(m.moduleFrame::setParamData("xyz"), 0);
        QCOMPARE(m.pagesInputSize(), qint64(0));
        QCOMPARE(m.pagesOutputSize(), qint64(0));
        QGroupBox box;
        QTabWidget tabs(&box);
        // The stale tab must go even though the module adds none. The enclosing group box gets
        // slot:show name(text).
        tabs.addTab(new QWidget, "stale");
        m.tabWidget = &tabs;
        m.showPages();
        QCOMPARE(tabs.count(), 0);
        QCOMPARE(box.title(), QString("0:CPL show(text of CPL)"));
    }

    void moduleDealsBytesToSubmodules_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        // The coupler page takes 4 of ABCDefghijkl. Each sub-module then gets exactly its Len
        // bytes from what is left, efg and hi, though its page claims 50, and jkl stays unused.
        // Shorter data cuts the last share short or leaves it empty.
        QTest::newRow("12 bytes") << QByteArray("ABCDefghijkl") << QByteArray("efg") << QByteArray("hi");
        QTest::newRow("6 bytes") << QByteArray("ABCDef") << QByteArray("ef") << QByteArray();
        QTest::newRow("3 bytes") << QByteArray("ABC") << QByteArray() << QByteArray();
    }

    void moduleDealsBytesToSubmodules()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        TestPageSpec coupler;
        coupler.take = 4;
        TestPageSpec greedy; // a sub-module page that claims more than its description's share
        greedy.take = 50;
        TestPage::specs()["CPL"] = { coupler };
        TestPage::specs()["SA"] = { greedy };
        TestPage::specs()["SB"] = { greedy };
        writeFamily({ { "CPL", { "General" }, "0" }, { "SA", { "General" }, "3" }, { "SB", { "General" }, "2" } });
        module m("CPL", "FAM");
        submodule *a = m.addSubmodule("SA", "FAM", 1);
        submodule *b = m.addSubmodule("SB", "FAM", 2);
        m.setParamData(data);
        QCOMPARE(page(&m, 0)->received, QList<QByteArray> { data });
        QCOMPARE(page(a, 0)->received, QList<QByteArray> { first });
        QCOMPARE(page(b, 0)->received, QList<QByteArray> { second });
    }

    // On the way out each sub-module takes its description's byte count, as on the way in: what
    // its pages write is cut there or filled up with what it was dealt beyond them, then zeros,
    // so the bytes read back in place and the next sub-module's block never shifts.
    void parameterBytesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("pagesWrite"); // the first sub-module's, described as 3 bytes
        QTest::addColumn<QByteArray>("dealt"); // the unit's bytes read before saving; null: none
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<bool>("said");
        // The coupler writes MM, SA's pages abcde and SB's yz, so the save is MMabcyz: SA's output
        // is cut to its 3 described bytes.
        QTest::newRow("pages write more") << QByteArray("abcde") << QByteArray() << QByteArray("MMabcyz") << true;
        QTest::newRow("more, after reading")
            << QByteArray("abcde") << QByteArray("MMpqryz") << QByteArray("MMabcyz") << true;
        // A one-byte write is filled from what SA was dealt beyond it, 12 from p12, or with zeros
        // when nothing was dealt.
        QTest::newRow("pages write fewer") << QByteArray("a") << QByteArray() << QByteArray("MMa\0\0yz", 7) << true;
        QTest::newRow("fewer, after reading")
            << QByteArray("a") << QByteArray("MMp12yz") << QByteArray("MMa12yz") << true;
        // SA was dealt only p1, so after a and 1 a zero fills its third byte.
        QTest::newRow("fewer, short reading")
            << QByteArray("a") << QByteArray("MMp1") << QByteArray("MMa1\0yz", 7) << true;
        QTest::newRow("no pages' bytes") << QByteArray() << QByteArray("MMpqryz") << QByteArray("MMpqryz") << true;
        QTest::newRow("as described") << QByteArray("abc") << QByteArray("MMpqryz") << QByteArray("MMabcyz") << false;
    }

    void parameterBytesRoundTrip()
    {
        QFETCH(QByteArray, pagesWrite);
        QFETCH(QByteArray, dealt);
        QFETCH(QByteArray, saved);
        QFETCH(bool, said);
        TestPageSpec coupler;
        coupler.take = 2;
        coupler.out = "MM";
        TestPageSpec first;
        first.take = 3;
        first.out = pagesWrite;
        TestPageSpec two;
        two.take = 2;
        two.out = "yz";
        TestPage::specs()["CPL"] = { coupler };
        TestPage::specs()["SA"] = { first };
        TestPage::specs()["SB"] = { two };
        writeFamily({ { "CPL", { "General" }, "0" }, { "SA", { "General" }, "3" }, { "SB", { "General" }, "2" } });
        module m("CPL", "FAM");
        submodule *a = m.addSubmodule("SA", "FAM", 1);
        submodule *b = m.addSubmodule("SB", "FAM", 2);
        // A null dealt column saves without any reading first.
        if (!dealt.isNull())
            m.setParamData(dealt);
        const QByteArray all = m.getParamData();
        QCOMPARE(all.toHex(' '), saved.toHex(' '));
        page(a, 0)->received.clear();
        page(b, 0)->received.clear();
        m.setParamData(all);
        // Reading the saved bytes back must give each sub-module the same share, and saving again
        // must reproduce them.
        QCOMPARE(page(a, 0)->received, QList<QByteArray> { saved.mid(2, 3) });
        QCOMPARE(page(b, 0)->received, QList<QByteArray> { "yz" });
        QCOMPARE(m.getParamData().toHex(' '), saved.toHex(' '));

        // One message for each sub-module whose pages wrote a count other than the described 3. It
        // carries the slot 1, the 3 and pagesWrite.size().
        const QStringList expected = said
            ? QStringList { QString::fromUtf8("CPL show 插槽1的SA show：描述文件规定3字节，页面写出%1字节")
                                .arg(pagesWrite.size()) }
            : QStringList();
        QCOMPARE(m.paramLengthMismatches(), expected);
        // The module's label in the message then includes its address.
        m.setIP("10.0.0.9");
        if (said)
            QVERIFY(m.paramLengthMismatches().constFirst().startsWith("CPL show(10.0.0.9) "));
    }

    void negativeLenCountsAsZero()
    {
        TestPageSpec one;
        one.take = 1;
        TestPage::specs()["CPL"] = { one };
        writeFamily({ { "CPL", { "General" }, "0" }, { "SA", { "General" }, "-3" }, { "SB", { "General" }, "2" } });
        module m("CPL", "FAM");
        submodule *a = m.addSubmodule("SA", "FAM", 1);
        submodule *b = m.addSubmodule("SB", "FAM", 2);
        // Len -3 gives a paramLen of zero. After the coupler takes byte 0, SA gets nothing and SB
        // gets 12.
        QCOMPARE(a->paramLen, 0);
        m.setParamData("0123");
        QCOMPARE(page(a, 0)->received, QList<QByteArray> { "" });
        QCOMPARE(page(b, 0)->received, QList<QByteArray> { "12" });
    }

    void ioPoints_data()
    {
        QTest::addColumn<QString>("inlen");
        QTest::addColumn<QString>("outlen");
        QTest::addColumn<int>("pageIn");
        QTest::addColumn<int>("pageOut");
        QTest::addColumn<QStringList>("addresses");
        QTest::newRow("2 in 1 out") << "2"
                                    << "1" << 0 << 0 << QStringList { "%IB0", "%IB1", "%QB0" };
        QTest::newRow("nothing") << "0"
                                 << "0" << 0 << 0 << QStringList {};
        // Non-numeric lengths count as 0, and a negative one adds no points rather than removing
        // any.
        QTest::newRow("not numbers") << "x"
                                     << "" << 0 << 0 << QStringList {};
        // Page sizes add to the description lengths: 1 + 1 inputs and 0 + 2 outputs.
        QTest::newRow("page sizes") << "1"
                                    << "0" << 1 << 2 << QStringList { "%IB0", "%IB1", "%QB0", "%QB1" };
        QTest::newRow("negative") << "-4"
                                  << "1" << 0 << 0 << QStringList { "%QB0" };
    }

    void ioPoints()
    {
        QFETCH(QString, inlen);
        QFETCH(QString, outlen);
        QFETCH(int, pageIn);
        QFETCH(int, pageOut);
        QFETCH(QStringList, addresses);
        TestPageSpec sizes;
        sizes.inputSize = pageIn;
        sizes.outputSize = pageOut;
        TestPage::specs()["CPL"] = { sizes };
        writeFamily({ { "CPL", { "General" }, "0" } });
        module m("CPL", "FAM");
        m.inlen = inlen;
        m.outlen = outlen;
        m.buildIoPoints();
        QStringList got;
        for (IoPoint *p : m.ioPoints) {
            QCOMPARE(p->size, 1);
            QCOMPARE(p->value, 0u);
            QVERIFY(!p->row.isValid());
            got << p->address;
        }
        QCOMPARE(got, addresses);
        // A second build adds a full new set to ioPoints, doubling the count.
        m.buildIoPoints();
        QCOMPARE(m.ioPoints.size(), 2 * addresses.size());
    }

    void ioPointAddress_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("address");
        QTest::newRow("input byte") << 0 << 1 << 0 << "%IB0";
        QTest::newRow("output word") << 1 << 2 << 4 << "%QW4";
        QTest::newRow("input dword") << 0 << 4 << 8 << "%ID8";
        QTest::newRow("size 3") << 0 << 3 << 1 << "%ID1";
        QTest::newRow("direction 7") << 7 << 1 << 12 << "%QB12";
    }

    void ioPointAddress()
    {
        QFETCH(int, direction);
        QFETCH(int, size);
        QFETCH(int, number);
        QFETCH(QString, address);
        IoPoint p;
        p.direction = direction;
        p.size = size;
        p.number = number;
        p.updateAddress();
        QCOMPARE(p.address, address);
    }

    void sizesAddSubmodulePages()
    {
        TestPageSpec sizes;
        sizes.inputSize = 3;
        sizes.outputSize = 1;
        TestPage::specs()["CPL"] = { sizes };
        TestPage::specs()["SA"] = { sizes, sizes };
        writeFamily({ { "CPL", { "General" }, "0" }, { "SA", { "MSCOM", "MSCOM" }, "0" } });
        module m("CPL", "FAM");
        // inlen with blanks still reads as 2. Inputs are 2 from inlen, 3 from the module page and
        // 3 from each of SA's two pages; outputs are 5 + 1 + 1 + 1.
        m.inlen = " 2 ";
        m.outlen = "5";
        m.addSubmodule("SA", "FAM", 1);
        QCOMPARE(m.inputSize(), 2 + 3 + 6);
        QCOMPARE(m.outputSize(), 5 + 1 + 2);
    }

    void reportedSizesAreBounded_data()
    {
        QTest::addColumn<QString>("inlen");
        QTest::addColumn<int>("pageIn");
        QTest::addColumn<int>("inputs");
        QTest::addColumn<bool>("warns");
        // Sizes are capped at 65535 and warn once they go above it, even when the sum passes int
        // range. int max from inlen plus int max from each of two pages still reports 65535, and
        // 65000 plus 1000 twice gives 67000, which is capped.
        QTest::newRow("largest") << "65535" << 0 << 65535 << false;
        QTest::newRow("eight million") << "8000000" << 0 << 65535 << true;
        QTest::newRow("beyond int") << "99999999999" << 0 << 65535 << true;
        QTest::newRow("int max plus pages") << "2147483647" << 2147483647 << 65535 << true;
        QTest::newRow("pages push it over") << "65000" << 1000 << 65535 << true;
    }

    void reportedSizesAreBounded()
    {
        QFETCH(QString, inlen);
        QFETCH(int, pageIn);
        QFETCH(int, inputs);
        QFETCH(bool, warns);
        TestPageSpec sizes;
        sizes.inputSize = pageIn;
        TestPage::specs()["CPL"] = { sizes };
        TestPage::specs()["SA"] = { sizes };
        writeFamily({ { "CPL", { "General" }, "0" }, { "SA", { "General" }, "0" } });
        module m("CPL", "FAM");
        m.addSubmodule("SA", "FAM", 1);
        m.inlen = inlen;
        m.outlen = "70000";
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^module CPL: input size .* exceeds 65535"));
        QCOMPARE(m.inputSize(), inputs);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^module CPL: output size 70000 .* exceeds 65535"));
        QCOMPARE(m.outputSize(), 65535);
        // buildIoPoints reads both sizes again, so the same warnings repeat.
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("input size"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("output size"));
        m.buildIoPoints();
        QCOMPARE(m.ioPoints.size(), inputs + 65535);
        // The last input point is %IB65534, and the 65535 output points follow it.
        QCOMPARE(m.ioPoints.at(inputs - 1)->address, QString("%IB%1").arg(inputs - 1));
    }

    void addressAndConnectionReachSubmodules()
    {
        writeFamily({ { "CPL", {}, "0" }, { "SA", {}, "1" } });
        module m("CPL", "FAM");
        // comstr starts empty but not null.
        QCOMPARE(m.comstr, QString(""));
        QVERIFY(!m.comstr.isNull());
        QCOMPARE(m.connType, modulebase::CONNEST_NONE);
        m.connType = modulebase::CONNEST_COM;
        m.comstr = "COM3";
        // Colons in the address become dots, and both ip and ipAddress take the result.
        m.setIP("192:168:1:10");
        QCOMPARE(m.ip, QString("192.168.1.10"));
        QCOMPARE(m.ipAddress, QString("192.168.1.10"));
        QCOMPARE(m.text(0), QString("CPL show(192.168.1.10)"));
        // A new sub-module takes slot 3 as both text and number and becomes the module's tree
        // child. It inherits connection type, port string and address, and a later setIP reaches
        // it too.
        submodule *s = m.addSubmodule("SA", "FAM", 3);
        QCOMPARE(s->kind, 1);
        QCOMPARE(s->parentModule, &m);
        QCOMPARE(s->slot, QString("3"));
        QCOMPARE(s->slotNum, 3);
        QCOMPARE(s->text(0), QString("SA show_3"));
        QCOMPARE(m.child(0), static_cast<QTreeWidgetItem *>(s));
        QCOMPARE(s->connType, modulebase::CONNEST_COM);
        QCOMPARE(s->comstr, QString("COM3"));
        QCOMPARE(s->ipAddress, QString("192.168.1.10"));
        m.setIP("10.0.0.7");
        QCOMPARE(s->ipAddress, QString("10.0.0.7"));
    }

    void slotNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::newRow("number") << "4" << 4;
        // Text that does not parse gives slot 0, while the label named IP still shows the raw
        // text.
        QTest::newRow("not a number") << "x1" << 0;
        QTest::newRow("empty") << "" << 0;
    }

    void slotNumber()
    {
        QFETCH(QString, text);
        QFETCH(int, number);
        writeFamily({ { "CPL", {}, "0" } });
        module m("CPL", "FAM");
        m.setSlotNum(text);
        QCOMPARE(m.slotNum, number);
        QCOMPARE(m.findChild<QLabel *>("IP")->text(), text);
    }

    void restoreDefaultsReachesSubmodules()
    {
        writeFamily({ { "CPL", { "General" }, "0" }, { "SA", { "General" }, "1" } });
        module m("CPL", "FAM");
        submodule *s = m.addSubmodule("SA", "FAM", 1);
        s->setHighlight();
        TestPage::log().clear();
        m.restoreDefaults();
        // The module's pages are restored before the sub-module's.
        QCOMPARE(TestPage::log(), QStringList({ "CPL/0:restore", "SA/0:restore:shown" }));
        s->clearHighlight();
        QVERIFY(!s->highlighted);
    }

    void languageLoadsOnce()
    {
        writeFamily({ { "CPL", { "General", "I/O" }, "0" } });
        module m("CPL", "FAM");
        QCOMPARE(m.language, 255);
        TestPage::log().clear();
        // 255 is the language before any call. Asking again for the language already set is
        // ignored, so two calls retranslate each page once.
        m.setLanguage(1);
        m.setLanguage(1);
        QCOMPARE(TestPage::log(), QStringList({ "CPL/0:retranslate:1", "CPL/1:retranslate:1" }));
        QCOMPARE(m.language, 1);
        m.setLanguage(0);
        QCOMPARE(TestPage::log().size(), 4);
        QCOMPARE(m.language, 0);
    }

    void ownerAndUpdateLoops()
    {
        auto *slotA = new moduleslot("a");
        auto *slotB = new moduleslot("b");
        TestPageSpec withSlots;
        withSlots.slotRecords = { slotA, slotB };
        TestPage::specs()["CPL"] = { withSlots, TestPageSpec() };
        writeFamily({ { "CPL", { "General", "IoutlinkConfig" }, "0" } });
        {
            module m("CPL", "FAM");
            // A second call still gives 2, so the list is rebuilt rather than appended, from the
            // pages' slot records in page order.
            QCOMPARE(m.collectSlotList(), 2);
            QCOMPARE(m.collectSlotList(), 2);
            QCOMPARE(m.slotList, QList<moduleslot *>({ slotA, slotB }));
            // setPagesOwner puts back an owner that was cleared on a page.
            page(&m, 0)->owner = nullptr;
            m.setPagesOwner();
            QCOMPARE(page(&m, 0)->getOwner(), static_cast<modulebase *>(&m));
            TestPage::log().clear();
            m.updatePages();
            QCOMPARE(TestPage::log(), QStringList({ "CPL/0:update", "CPL/1:update" }));
        }
        // The slot records belong to the test and are freed only after the module's block has
        // ended.
        delete slotA;
        delete slotB;
    }

    void showPagesResetsOnlyTheShownFrame()
    {
        writeFamily({ { "CPL", { "General", "I/O" }, "0" }, { "SA", { "General" }, "1" } });
        module m("CPL", "FAM");
        submodule *s = m.addSubmodule("SA", "FAM", 1);
        TestPage::log().clear();
        m.showPages(); // no tab widget: nothing at all
        QVERIFY(TestPage::log().isEmpty());

        QGroupBox box;
        QTabWidget tabs(&box);
        m.tabWidget = &tabs;
        s->tabWidget = &tabs;
        page(&m, 0)->setTitle("first");
        m.showPages();
        // Every page is reset before any page is updated, and tab texts come from page titles.
        QCOMPARE(TestPage::log(), QStringList({ "CPL/0:reset", "CPL/1:reset", "CPL/0:update", "CPL/1:update" }));
        QCOMPARE(tabs.count(), 2);
        QCOMPARE(tabs.tabText(0), QString("first"));
        TestPage::log().clear();
        // Showing the sub-module on the same tab widget drops the module's tabs and touches only
        // SA's page. The group box title uses the sub-module's slot 1.
        s->showPages();
        QCOMPARE(TestPage::log(), QStringList({ "SA/0:reset", "SA/0:update" }));
        QCOMPARE(tabs.count(), 1);
        QCOMPARE(tabs.widget(0), static_cast<QWidget *>(s->pageList.at(0)));
        QCOMPARE(box.title(), QString("1:SA show(text of SA)"));
    }

    void mousePressShowsPagesAndSelectsRow()
    {
        writeFamily({ { "CPL", { "General" }, "0" } });
        QTreeWidget tree;
        auto *m = new module("CPL", "FAM");
        tree.addTopLevelItem(m);
        QTabWidget tabs;
        m->tabWidget = &tabs;
        // A right press changes nothing; only a left press shows the pages and makes the module
        // the current item.
        QMouseEvent right(QEvent::MouseButtonPress, QPointF(1, 1), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(m, &right);
        QCOMPARE(tabs.count(), 0);
        QVERIFY(!tree.currentItem());
        QMouseEvent left(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m, &left);
        QCOMPARE(tabs.count(), 1);
        QCOMPARE(tree.currentItem(), static_cast<QTreeWidgetItem *>(m));
        tree.clear();
        QCOMPARE(tabs.count(), 0); // the module's page went with it
    }

    void deletingModuleDeletesEverything()
    {
        writeFamily({ { "CPL", { "General", "I/O" }, "0" }, { "SA", { "General" }, "1" } });
        QTreeWidget tree;
        QTabWidget tabs;
        auto *m = new module("CPL", "FAM");
        tree.addTopLevelItem(m);
        m->addSubmodule("SA", "FAM", 1);
        m->addSubmodule("SA", "FAM", 2);
        m->inlen = "2";
        m->buildIoPoints();
        m->tabWidget = &tabs;
        m->showPages();
        // Four live pages: the module's two and one for each sub-module.
        QCOMPARE(TestPage::alive(), 4);
        QCOMPARE(tree.topLevelItem(0)->childCount(), 2);
        // Clearing the tree must delete the module, its sub-modules and all pages, and empty the
        // tabs.
        tree.clear();
        QCOMPARE(TestPage::alive(), 0);
        QCOMPARE(tabs.count(), 0);
    }

    void deletingModuleDeletesItsPictureForm()
    {
        writeFamily({ { "CPL", { "General" }, "0" }, { "SA", { "General" }, "1" } });
        QTreeWidget tree;
        auto *m = new module("CPL", "FAM");
        QPointer<moduleshowform> form = new TestShowForm;
        m->showForm = form;
        // addShowWidget puts the module's own frame into the form, and sub-module frames added
        // afterwards go there too.
        m->addShowWidget(m);
        tree.addTopLevelItem(m);
        QPointer<QWidget> sub = m->addSubmodule("SA", "FAM", 1);
        QCOMPARE(sub->parentWidget(), static_cast<TestShowForm *>(form.data())->contents);
        // Deleting the module deletes its picture form and the sub-module frame with it, and
        // removes its tree item.
        delete m;
        QVERIFY(!form);
        QVERIFY(!sub);
        QCOMPARE(tree.topLevelItemCount(), 0);
    }

    void pictureFormDestroyedFirst()
    {
        // The picture tab goes away with the main window's tab widget: the frames inside it go
        // with it, each exactly once.
        writeFamily({ { "CPL", { "General" }, "0" }, { "SA", { "General" }, "1" } });
        QTreeWidget tree;
        QPointer<module> m = new module("CPL", "FAM");
        auto *form = new TestShowForm;
        m->showForm = form;
        m->addShowWidget(m);
        tree.addTopLevelItem(m);
        QPointer<QWidget> a = m->addSubmodule("SA", "FAM", 1);
        QPointer<QWidget> b = m->addSubmodule("SA", "FAM", 2);
        // Deleting a sub-module frame directly removes it from submodules and from the tree.
        delete b.data();
        QCOMPARE(m->submodules.size(), 1);
        QCOMPARE(m->childCount(), 1);
        delete form;
        QVERIFY(!m);
        QVERIFY(!a);
        QCOMPARE(tree.topLevelItemCount(), 0);
    }

    void pagesDestroyedWithTheirTabWidget()
    {
        writeFamily({ { "CPL", { "General", "I/O" }, "0" } });
        auto *tabs = new QTabWidget;
        module m("CPL", "FAM");
        m.tabWidget = tabs;
        m.showPages();
        // The tabs hold the shown pages, so deleting them deletes the pages. The module must then
        // report no live pages, return no bytes and return normally from another showPages.
        delete tabs;
        QCOMPARE(TestPage::alive(), 0);
        QVERIFY(m.livePages().isEmpty());
        QVERIFY(m.getParamData().isEmpty());
        m.showPages();
    }

    void frameSizeFollowsPicture()
    {
        QByteArray xml = familyXml({ { "CPL", {}, "0" }, { "NOPIC", {}, "0" } });
        xml.replace("<m ModuleName=\"CPL\"", "<m ModuleName=\"CPL\" Pixmap=\"cpl.png\"");
        QVERIFY(m_dir->write("/ModuleParameter/FAM/ModuleParameter.xml", xml));
        QImage image(30, 80, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QVERIFY(image.save(m_dir->filePath("/ModuleParameter/FAM/CPL.PNG")));
        module withPicture("CPL", "FAM");
        // The frame is the picture plus 1 in width and 45 in height: 30 × 80 gives 31 × 125, and
        // with no picture it is 1 × 45.
        QCOMPARE(withPicture.size(), QSize(31, 125));
        QCOMPARE(withPicture.findChild<QLabel *>("label")->size(), QSize(30, 80));
        QCOMPARE(withPicture.findChild<QLabel *>("name")->text(), QString("CPL show"));
        module without("NOPIC", "FAM");
        QCOMPARE(without.size(), QSize(1, 45));
    }

    void slotRecords()
    {
        moduleslot entry("R1");
        // A new record starts with Scantime 10 and Maxslotnum 255.
        QCOMPARE(entry.Scantime, 10);
        QCOMPARE(entry.Maxslotnum, 255);
        entry.typeId = 9;
        entry.Text = "t";
        entry.Inputsize = 4;
        entry.Scantime = 20;
        entry.Maxslotnum = 3;
        entry.slot = 2;
        entry.ip = "1.2.3.4";
        moduleslot childA("A"), childA2("A"), childB("B");
        entry.children = { &childA, &childA2, &childB };
        // Copying from a pointer takes name, typeId, Inputsize and Scantime, but leaves
        // Maxslotnum, slot, ip and children at their fresh values.
        moduleslot copy(&entry);
        QCOMPARE(copy.name, QString("R1"));
        QCOMPARE(copy.typeId, 9);
        QCOMPARE(copy.Inputsize, 4);
        QCOMPARE(copy.Scantime, 20);
        QCOMPARE(copy.Maxslotnum, 255);
        QCOMPARE(copy.slot, 0);
        QVERIFY(copy.ip.isEmpty());
        QVERIFY(copy.children.isEmpty());
        // findSubmodule returns the first child with the exact name: childA rather than childA2,
        // and nothing for lower-case b.
        QCOMPARE(entry.findSubmodule("A"), &childA);
        QCOMPARE(entry.findSubmodule("b"), nullptr);
        QCOMPARE(copy.findSubmodule("A"), nullptr);
    }

    void comboParameter()
    {
        modulePrms p;
        p.text = "Mode";
        p.DefaultValue = 2;
        // Two items share the text Same and two share the value 2.
        for (auto entry : QList<QPair<QString, int>> { { "Low", 1 }, { "Same", 2 }, { "Same", 3 }, { "Other", 2 } }) {
            auto *item = new ValueItem { entry.first, entry.first };
            p.valueItems.append({ item, entry.second });
        }
        QComboBox combo;
        QLabel label;
        for (const auto &entry : p.valueItems)
            combo.addItem(entry.first->text);
        p.widget = &combo;
        p.label = &label;
        p.widgetKind = 1;
        connect(&combo, qOverload<int>(&QComboBox::currentIndexChanged), &p, &modulePrms::valueChanged);
        p.showValue(2); // the first item with value 2
        QCOMPARE(combo.currentIndex(), 1);
        // Showing a value does not mark the label. A change made in the widget appends an
        // asterisk, even when the new value equals the default.
        QVERIFY(label.text().isEmpty());
        combo.setCurrentIndex(2); // text "Same": the first "Same" gives the value
        QCOMPARE(p.value, 2);
        QCOMPARE(label.text(), QString("Mode*"));
        combo.setCurrentIndex(0);
        QCOMPARE(p.value, 1);
        p.defaultValuetriggered();
        QCOMPARE(combo.currentIndex(), 1);
        QCOMPARE(p.value, 2);
        p.DefaultValue = 99; // no item has it
        p.defaultValuetriggered(true);
        QCOMPARE(combo.currentIndex(), 1);
        // An unmatched value leaves the selection as it is.
        p.showValue(42);
        QCOMPARE(combo.currentIndex(), 1);
    }

    void spinParameter()
    {
        modulePrms p;
        p.text = "Time";
        p.DefaultValue = 500;
        QSpinBox spin;
        spin.setRange(0, 100);
        QLabel label;
        p.widget = &spin;
        p.label = &label;
        connect(&spin, qOverload<int>(&QSpinBox::valueChanged), &p, &modulePrms::valueChanged);
        // showValue moves the spin box but leaves value at 0. The default 500 goes through the
        // widget, which clamps it to 100, and value follows.
        p.showValue(7);
        QCOMPARE(spin.value(), 7);
        QCOMPARE(p.value, 0);
        p.defaultValuetriggered();
        QCOMPARE(spin.value(), 100);
        QCOMPARE(p.value, 100);
        QCOMPARE(label.text(), QString("Time*"));
    }

    void projectXml()
    {
        TestPageSpec bytes;
        bytes.out = QByteArray::fromHex("00ff1a");
        TestPage::specs()["CPL"] = { bytes };
        writeFamily({ { "CPL", { "General" }, "0" }, { "SA", {}, "0" } });
        module m("CPL", "FAM");
        m.mac = " aa:bb ";
        m.setIP("1.2.3.4");
        m.inlen = "2";
        m.subnum = 1;
        m.softwareVer = "V<1>&\"x\"";
        submodule *s = m.addSubmodule("SA", "FAM", 1);
        s->softwareVer = "S 1";
        // mac is trimmed and softwareVer gets XML escapes. The page bytes are written as
        // lower-case hex, each followed by a blank, and empty fields stay as empty attributes.
        QCOMPARE(m.toXmlString(),
            QString("<module name=\"CPL\" mac=\"aa:bb\" ip=\"1.2.3.4\" mask=\"\" gateway=\"\" inlen=\"2\"  "
                    "outlen=\"\" Paralen=\"\" softwareVer=\"V&lt;1&gt;&amp;&quot;x&quot;\" backbusVer=\"\" "
                    "subnum=\"1\">\n"
                    "       <submodulelist>\n"
                    "              <submodule name=\"SA\" slot=\"1\" softwareVer=\"S 1\"/>\n"
                    "       </submodulelist>\n"
                    "       <Parameters data = \"00 ff 1a \"/>\n"
                    "    </module>"));
    }
};

RIVUDO_TEST_MAIN(TestModuleModel)
#include "tst_modulemodel.moc"
