// On a laptop's screen (1366 x 768, the window maximised) every page shows its buttons, its tab
// buttons and its state and error texts, each text whole, without the page area being scrolled:
// where a page is taller than the area, its table or list scrolls instead. Every kind of page that the program
// registers is reached through a module that describes it, so a new kind of page is held to the
// same unless no module describes it, which fails too.
#include "fakemodule.h"
#include "mainwindow.h"
#include "menubase.h"
#include "module.h"
#include "pagefactory.h"
#include "platformlists.h"
#include "promptrecorder.h"
#include "serialline.h"
#include "submodule.h"
#include "tempappdir.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>

namespace {
using TestSupport::child;

void feed(MainWindow &w, const FakeModule &fake)
{
    w.Getmoduleinfo(fake.infoReply(), modulebase::CONNEST_NET);
    w.GetmoduleinfoPrm(fake.paramReply());
}

// What of w is seen in its window: its rectangle in window coordinates, cut by every widget it
// lies in.
QRect seenPart(QWidget *w)
{
    QRect seen(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        seen &= QRect(p->mapTo(p->window(), QPoint(0, 0)), p->size());
    return seen;
}

// Whether w lies in a view that scrolls inside page (a table, a list, a page's own scroll area):
// such a widget is reached through its view, which is checked itself.
QWidget *scrolledIn(QWidget *w, QWidget *page)
{
    QWidget *view = nullptr;
    for (QWidget *p = w->parentWidget(); p && p != page; p = p->parentWidget()) {
        if (qobject_cast<QAbstractScrollArea *>(p))
            view = p;
    }
    return view;
}

QString describe(QWidget *w)
{
    QString text;
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        text = b->text();
    else if (auto *l = qobject_cast<QLabel *>(w))
        text = l->text();
    return QStringLiteral("%1 %2 \"%3\"").arg(QLatin1String(w->metaObject()->className()), w->objectName(), text);
}

} // namespace

class TestPageArea : public QObject
{
    Q_OBJECT

    // A module of every kind the descriptions hold, with every kind of sub-module.
    static void scanEverything(MainWindow &w)
    {
        w.readDevicestype();
        w.readSublistmap();
        w.Startnewscan(QStringLiteral("eth"));
        const QList<QPair<QString, QList<int>>> kinds { { "RVE-C100", { 101, 102, 111, 112, 121, 131 } },
            { "RVE-C110", {} }, { "RVE-C150", {} }, { "RVE-C200", {} }, { "RVG-M300", {} }, { "RVG-E400", {} },
            { "RVT-C800", { 111 } }, { "KTL-C10", { 201, 202 } } };
        int host = 2;
        for (const auto &kind : kinds) {
            FakeModule fake(QStringLiteral("127.0.0.%1").arg(host++));
            fake.setModuleType(kind.first);
            fake.setSubmoduleIds(kind.second);
            feed(w, fake);
        }
        w.Endscan();
    }

    static QList<moduleFrame *> frames(MainWindow &w)
    {
        QList<moduleFrame *> all;
        for (::module *m : qAsConst(w.moduleList)) {
            all.append(m);
            for (submodule *s : m->submodules)
                all.append(s);
        }
        return all;
    }

    // The main window at size as a maximised one gets it, in language, with a module of every
    // example type scanned; the screen size is given back when it goes.
    struct ScannedWindow
    {
        ScannedWindow(int language, const QSize &size)
            : screen(QRect(QPoint(0, 0), size))
        {
            window.applyStoredLanguage();
            QCoreApplication::processEvents();
            scanEverything(window);
            window.setLanguage(language);
            window.show();
            window.showNormal();
            window.setGeometry(screen.area);
        }

        // Set before the window is made, given back after it is gone.
        struct Screen
        {
            explicit Screen(const QRect &r)
                : area(r)
            {
                MainWindow::setScreenAreaOverride(area);
            }
            ~Screen() { MainWindow::setScreenAreaOverride(QRect()); }
            QRect area;
        } screen;
        TempAppDir dir { true };
        // Pages may warn about the fakes' empty parameter bytes.
        PromptRecorder prompts;
        MainWindow window;
    };

private slots:
    void initTestCase()
    {
        PlatformLists::setLocalAddresses({});
        PlatformLists::setSerialPorts({});
    }

    void controlsInSight_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QSize>("size");
        for (int language : { 0, 1 }) {
            for (const QSize &size : { QSize(1366, 768), QSize(1366, 740), QSize(1600, 1000) }) {
                const QByteArray name = QByteArray(language ? "English " : "Chinese ")
                    + QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
                QTest::newRow(name.constData()) << language << size;
            }
        }
    }

    void controlsInSight()
    {
        QFETCH(int, language);
        QFETCH(QSize, size);
        ScannedWindow scanned(language, size);
        MainWindow &w = scanned.window;
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents();
        QCOMPARE(w.size(), size);

        // Every registered kind of page is described by one of the modules.
        QSet<int> described;
        for (moduleFrame *frame : frames(w)) {
            for (const QString &key : qAsConst(frame->menuList))
                described.insert(PageFactory::kindOf(key));
        }
        for (int kind = 0; kind < PageFactory::KindCount; ++kind) {
            if (PageFactory::isRegistered(PageFactory::Kind(kind)))
                QVERIFY2(
                    described.contains(kind), qPrintable(QStringLiteral("no module has a page of kind %1").arg(kind)));
        }

        auto *tree = child<QTreeWidget>(&w, "treeWidget");
        auto *pages = child<QTabWidget>(&w, "tabWidget");
        auto *area = child<QScrollArea>(&w, "scrollArea_page");
        QStringList problems;
        QStringList stateLabels;
        const QString reason = SerialLine::portProblem(QStringLiteral("/dev/ttyUSB0"), QSerialPort::DeviceNotFoundError,
            QStringLiteral("No such file or directory"));
        int checked = 0;
        for (moduleFrame *frame : frames(w)) {
            tree->setCurrentItem(frame);
            QCoreApplication::processEvents();
            for (int t = 0; t < pages->count(); ++t) {
                pages->setCurrentIndex(t);
                QCoreApplication::processEvents();
                // Unscrolled, as the page first shows.
                area->verticalScrollBar()->setValue(0);
                area->horizontalScrollBar()->setValue(0);
                QCoreApplication::processEvents();
                QWidget *page = pages->widget(t);
                const QString where = frame->text(0).section(QLatin1Char('('), 0, 0).trimmed() + QStringLiteral(" / ")
                    + pages->tabText(t);
                const QRect view = seenPart(area->viewport());
                // Labels a page shows only for a state (the reason a link failed) are shown
                // here with such a reason, where the page would put them.
                QList<QLabel *> shownForState;
                for (QLabel *l : page->findChildren<QLabel *>()) {
                    if (l->isHidden() && l->parentWidget() && l->parentWidget()->isVisible() && l->window() == &w
                        && !scrolledIn(l, page)) {
                        l->setProperty("textBefore", l->text());
                        l->setText(reason);
                        l->show();
                        shownForState << l;
                    }
                }
                QCoreApplication::processEvents();
                QList<QWidget *> wanted { pages->tabBar() };
                for (QWidget *x : page->findChildren<QWidget *>()) {
                    if (!x->isVisible() || x->window() != &w)
                        continue;
                    if (qobject_cast<QAbstractButton *>(x) || qobject_cast<QTabBar *>(x)
                        || (qobject_cast<QLabel *>(x) && !static_cast<QLabel *>(x)->text().isEmpty())) {
                        // A control in a table or list is reached through it: the view then must
                        // be in sight.
                        QWidget *inView = scrolledIn(x, page);
                        wanted.append(inView ? inView : x);
                    }
                }
                for (QWidget *x : qAsConst(wanted)) {
                    if (qobject_cast<QLabel *>(x) && shownForState.contains(static_cast<QLabel *>(x)))
                        stateLabels << where + QLatin1Char(' ') + x->objectName();
                    const QRect whole(x->mapTo(&w, QPoint(0, 0)), x->size());
                    // A view need only show a part of itself, enough for a row and its scroll bar.
                    const bool isView = qobject_cast<QAbstractScrollArea *>(x);
                    const QRect seen = seenPart(x) & view;
                    const bool ok = isView
                        ? seen.height() >= qMin(whole.height(), 60) && seen.width() >= qMin(whole.width(), 100)
                        : seen == whole;
                    ++checked;
                    // A text label shows its text whole: wrapped, in the height it needs.
                    if (auto *l = qobject_cast<QLabel *>(x);
                        l && ok && !l->text().isEmpty() && l->pixmap(Qt::ReturnByValue).isNull()) {
                        const QRect room = l->contentsRect();
                        const bool fits = l->wordWrap() ? l->heightForWidth(room.width()) <= room.height()
                                                        : l->sizeHint().width() <= l->width();
                        if (!fits)
                            problems << QStringLiteral("%1: %2 cut, %3x%4 for its text")
                                            .arg(where, describe(x))
                                            .arg(room.width())
                                            .arg(room.height());
                    }
                    if (!ok)
                        problems << QStringLiteral("%1: %2 at %3,%4 %5x%6, seen %7x%8 in the %9x%10 view at %11,%12")
                                        .arg(where, describe(x))
                                        .arg(whole.x())
                                        .arg(whole.y())
                                        .arg(whole.width())
                                        .arg(whole.height())
                                        .arg(seen.width())
                                        .arg(seen.height())
                                        .arg(view.width())
                                        .arg(view.height())
                                        .arg(view.x())
                                        .arg(view.y());
                }
                for (QLabel *l : qAsConst(shownForState)) {
                    l->hide();
                    l->setText(l->property("textBefore").toString());
                }
            }
        }
        problems.removeDuplicates();
        for (const QString &problem : qAsConst(problems))
            qWarning("%s", qPrintable(problem));
        QVERIFY(checked > 0);
        // Among them the reason beside the I/O monitor's button.
        stateLabels.removeDuplicates();
        qInfo("%s", qPrintable(stateLabels.join(QLatin1String(", "))));
        QVERIFY2(std::any_of(stateLabels.cbegin(), stateLabels.cend(),
                     [](const QString &l) { return l.endsWith(QLatin1String(" label_problem")); }),
            qPrintable(stateLabels.join(QLatin1String(", "))));
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("%1 controls out of sight").arg(problems.size())));
    }

    void pageButtonsKeepTheirPlace_data() { controlsInSight_data(); }

    // The page buttons stay where they are while the user goes through one module's pages, there
    // and back, so a click where a button was never lands on the picture row above them.
    void pageButtonsKeepTheirPlace()
    {
        QFETCH(int, language);
        QFETCH(QSize, size);
        ScannedWindow scanned(language, size);
        MainWindow &w = scanned.window;
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents();
        QCOMPARE(w.size(), size);

        auto *tree = child<QTreeWidget>(&w, "treeWidget");
        auto *pages = child<QTabWidget>(&w, "tabWidget");
        QTabBar *bar = pages->tabBar();
        // Where each button is seen in the window.
        const auto buttons = [&] {
            QList<QRect> places;
            for (int t = 0; t < bar->count(); ++t)
                places << bar->tabRect(t).translated(bar->mapTo(&w, QPoint(0, 0)));
            return places;
        };
        QStringList moved;
        int frameCount = 0;
        for (moduleFrame *frame : frames(w)) {
            tree->setCurrentItem(frame);
            QCoreApplication::processEvents();
            if (pages->count() < 2)
                continue;
            ++frameCount;
            const QString name = frame->text(0).section(QLatin1Char('('), 0, 0).trimmed();
            const QList<QRect> first = buttons();
            QList<int> order;
            for (int t = 0; t < pages->count(); ++t)
                order << t;
            for (int t = pages->count() - 2; t >= 0; --t)
                order << t;
            for (int t : qAsConst(order)) {
                pages->setCurrentIndex(t);
                QCoreApplication::processEvents();
                const QList<QRect> now = buttons();
                if (now != first)
                    moved << QStringLiteral("%1 / %2: buttons at y %3, were at y %4")
                                 .arg(name, pages->tabText(t))
                                 .arg(now.value(0).y())
                                 .arg(first.value(0).y());
            }
        }
        QVERIFY(frameCount > 0);
        moved.removeDuplicates();
        for (const QString &m : qAsConst(moved))
            qWarning("%s", qPrintable(m));
        QVERIFY2(moved.isEmpty(), qPrintable(QStringLiteral("page buttons moved %1 times").arg(moved.size())));
    }
};

RIVUDO_TEST_MAIN(TestPageArea)
#include "tst_pagearea.moc"
