/*
 * Lists the given modules, each with a tick box, an address and a status, and downloads the
 * parameter bytes of the ticked ones when the button is pressed. Serial modules go one after
 * another on a DeviceRequest worker while their ports are leased, and network modules go to a
 * TCPThread moved onto a fresh QThread. Both kinds report "address#status" texts to SetCurScanIP,
 * which updates the matching rows and the progress bar. m_running counts the jobs still out, and
 * jobDone brings the button back when it reaches zero.
 */
#include "downdialog.h"
#include "ui_downdialog.h"

#include "devicerequest.h"
#include "module.h"
#include "moduletargets.h"
#include "serialportregistry.h"
#include "tcpthread.h"
#include "uartthread.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <cmath>

DownDialog::DownDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::DownDialog)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    ui->widget->hideMaxButton();
    ui->widget->hideMinButton();
    ui->widget->setTitleIcon(QIcon(":/new/prefix1/img/down.png"));
    ui->widget->setWindow(this);
    ui->widget->setTitleText(tr("下载参数"));

    ui->tableWidget->setColumnWidth(0, 30);
    ui->tableWidget->setColumnWidth(1, 150);
    ui->tableWidget->setColumnWidth(2, 150);
    ui->tableWidget->horizontalHeader()->setStyleSheet("QHeaderView::section{background-color: rgb(178, 171, 255);}");
    ui->progressBar->setValue(0);
}

DownDialog::~DownDialog()
{
    // Work is stopped before ui goes, since the workers' reports write into the table and the
    // progress bar through it.
    stopWork();
    delete ui;
}

void DownDialog::done(int result)
{
    // Closing mid-download must not leave workers running for nobody.
    stopWork();
    QDialog::done(result);
}

void DownDialog::stopWork()
{
    // Both can be null: m_stop before any network download, and m_serial (a QPointer) before any
    // serial one or once its request is gone.
    if (m_stop)
        m_stop->store(true);
    if (m_serial)
        m_serial->cancel();
    // One deadline covers both waits, so the whole stop stays within stopWaitMs. If the thread
    // takes 1200 ms, the serial request gets the remaining 1800, and an expired deadline gives a
    // wait of 0 rather than a negative one.
    const QDeadlineTimer deadline(stopWaitMs);
    if (m_thread)
        m_thread->wait(deadline);
    if (m_serial)
        m_serial->wait(int(qMax<qint64>(0, deadline.remainingTime())));
}

void DownDialog::jobDone()
{
    // Each job ends here once, and the floor at 0 stops an extra call from pushing the count below
    // zero. With a serial and a network job out the count is 2, and the button comes back only
    // after the second.
    if (--m_running <= 0) {
        m_running = 0;
        Sancefinished();
    }
}

void DownDialog::setModuleList(QList<module *> modules)
{
    // Rows are appended after any already in the table, and each item keeps its table index so
    // that reports can find its cells.
    for (module *m : modules) {
        DownItem item;
        item.checkBox = new QCheckBox;
        item.checkBox->setChecked(true);
        item.mod = m;
        item.row = ui->tableWidget->rowCount();
        items.append(item);
        ui->tableWidget->insertRow(item.row);
        ui->tableWidget->setCellWidget(item.row, 0, item.checkBox);

        QString address;
        if (m->connType == modulebase::CONNEST_COM) {
            address = m->comstr;
            comPort = m->comstr;
        } else {
            address = m->ip;
        }
        // A report's address is compared with this text after both pass through rowAddress.
        auto *addressItem = new QTableWidgetItem(address);
        addressItem->setFlags(addressItem->flags() & ~Qt::ItemIsEditable);
        addressItem->setTextAlignment(Qt::AlignCenter);
        ui->tableWidget->setItem(item.row, 1, addressItem);
        auto *stateItem = new QTableWidgetItem(tr("未下载"));
        stateItem->setFlags(stateItem->flags() & ~Qt::ItemIsEditable);
        stateItem->setTextAlignment(Qt::AlignCenter);
        ui->tableWidget->setItem(item.row, 2, stateItem);
    }
    fitColumns();
}

// A port's name can be a long device path and a status a long text: their columns grow to show
// them whole, and the dialog grows with its table as far as the screen allows.
void DownDialog::fitColumns()
{
    QTableWidget *table = ui->tableWidget;
    // A cell's padding is the focus frame margin plus one pixel on each side, and a shown grid
    // adds one pixel more.
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    const int grid = table->showGrid() ? 1 : 0;
    // Measured as the view draws: in its font on its screen, to the fraction of a pixel.
    const QFontMetricsF metrics(table->font(), table->viewport());
    for (int column = 1; column <= 2; ++column) {
        int needed = 150;
        for (int row = 0; row < table->rowCount(); ++row) {
            if (const QTableWidgetItem *item = table->item(row, column)) {
                // Rounded up, so a text of 97.3 px needs 98, never 97. With a margin of 2 and the
                // grid shown it needs 98 + 4 + 1 = 103, which stays at the floor of 150.
                const int text = int(std::ceil(metrics.horizontalAdvance(item->text())));
                needed = qMax(needed, text + 2 * margin + grid);
            }
        }
        if (table->columnWidth(column) < needed)
            table->setColumnWidth(column, needed);
    }
    // The table's whole width is the row header, both sides of the frame and room for a vertical
    // scroll bar, plus every column.
    int width = table->verticalHeader()->sizeHint().width() + 2 * table->frameWidth()
        + table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table);
    for (int column = 0; column < table->columnCount(); ++column)
        width += table->columnWidth(column);
    // Before it is shown the dialog may have no screen yet; with no screen at all the width is not
    // capped.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen)
        width = qMin(width, screen->availableGeometry().width());
    // Only grows: a dialog that is already wide enough keeps its size.
    if (minimumWidth() < width) {
        setMinimumWidth(width);
        if (this->width() < width)
            resize(width, height());
    }
}

void DownDialog::on_pushButton_clicked()
{
    targetList.clear();
    for (const DownItem &item : qAsConst(items)) {
        if (item.checkBox->isChecked()) {
            // Every listed module gets downFlag set, 1 for a ticked row and 0 for the rest.
            item.mod->downFlag = 1;
            targetList.append(item.mod);
        } else {
            item.mod->downFlag = 0;
        }
    }
    // One step per ticked module, and each status report for a ticked row adds one.
    ui->progressBar->setRange(0, targetList.size());
    ui->progressBar->setValue(0);
    ui->pushButton->setEnabled(false);
    startDownload();
}

void DownDialog::startDownload()
{
    if (targetList.isEmpty())
        return;

    // Everything the downloads need is taken from the modules here, in the GUI thread: the
    // worker thread never calls into pages, and each serial module goes out on its own port.
    ModuleTargetList network;
    QList<QPair<QString, QByteArray>> serial;
    for (module *m : qAsConst(targetList)) {
        if (m->connType == modulebase::CONNEST_COM) {
            // The port name and parameter bytes are read here in the GUI thread, and the worker
            // gets them by value inside the lambda.
            serial.append({ m->comstr, m->getParamData() });
        } else {
            network.append(moduleTarget(m));
        }
    }

    if (!serial.isEmpty()) {
        ++m_running;
        // The ports are lent out while the download runs: the pages sharing them pause, and take
        // them back once the request is gone.
        QList<std::shared_ptr<SerialLease>> leases;
        for (const auto &job : qAsConst(serial))
            leases << std::make_shared<SerialLease>(job.first);
        // Each serial module goes out on its own port, one after the other, on a worker.
        m_serial = DeviceRequest::run<QStringList>(
            this,
            [serial](const std::atomic<bool> &stop) {
                QStringList states;
                for (const auto &job : serial) {
                    // Checked between modules; the module in progress sees the same flag through
                    // the worker's cancel pointer.
                    if (stop)
                        break;
                    uartthread worker(job.first);
                    worker.cancel = &stop;
                    // The lambda has no context object, so it runs directly in the emitting thread
                    // and collects the states in order.
                    QObject::connect(&worker, &uartthread::SendCurstate, [&states](const QString &s) { states << s; });
                    worker.DownParamter(job.second);
                }
                return states;
            },
            [this, leases](const QStringList &states) {
                // Serial statuses arrive all at once after the last serial module, so the bar
                // moves for them only then.
                for (const QString &state : states)
                    SetCurScanIP(state);
                jobDone();
            });
    }

    // With no serial job either, nothing runs and the button returns at once; otherwise the serial
    // job's completion returns it.
    if (network.isEmpty()) {
        if (m_running == 0)
            Sancefinished();
        return;
    }
    ++m_running;
    auto *thread = new QThread;
    auto *worker = new TCPThread;
    worker->moduleList = network;
    m_thread = thread;
    m_stop = DeviceRequest::adopt(thread);
    worker->cancel = m_stop.get();
    // QOverload picks the parameterless startdownsignal of the two overloads, and the connection
    // is kept so that it can be removed after this one start.
    const auto start = connect(this, QOverload<>::of(&DownDialog::startdownsignal), worker, &TCPThread::DownParamter);
    connect(worker, &TCPThread::SendCurIP, this, &DownDialog::SetCurScanIP);
    // quit is called straight from the worker's thread, so the thread ends even while the GUI
    // thread is blocked, for example in stopWork's wait.
    connect(worker, &TCPThread::finished, thread, &QThread::quit, Qt::DirectConnection);
    connect(worker, &TCPThread::finished, this, &DownDialog::jobDone);
    // Thread and worker delete themselves once the thread ends, and m_thread, being a QPointer,
    // becomes null.
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    worker->moveToThread(thread);
    thread->start();
    // The worker lives in the new thread, so DownParamter runs there as a queued call.
    emit startdownsignal();
    // The worker may end and go before the next start; that one makes its own.
    disconnect(start);
}

QString DownDialog::rowAddress(const QString &text)
{
    QString address = text.trimmed();
    address.replace(QLatin1Char(':'), QLatin1Char('.'));
    return address;
}

void DownDialog::SetCurScanIP(QString moduleinfo)
{
    // A report reads "address#status", possibly with more fields after a second '#'. For example,
    // "COM3#done#x" gives the address "COM3" and the status "done", and a text without '#' is
    // dropped.
    const int hash = moduleinfo.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return;
    const QString address = rowAddress(moduleinfo.left(hash));
    const QString status = moduleinfo.mid(hash + 1).section(QLatin1Char('#'), 0, 0);
    // The whole address must match: "192.168.0.1" is not the row of "192.168.0.10".
    for (const DownItem &item : qAsConst(items)) {
        // Unticked rows are never updated, even when their address matches.
        if (!item.checkBox->isChecked())
            continue;
        QTableWidgetItem *addressItem = ui->tableWidget->item(item.row, 1);
        if (!addressItem || rowAddress(addressItem->text()) != address)
            continue;
        ui->tableWidget->item(item.row, 2)->setText(status);
        ui->progressBar->setValue(ui->progressBar->value() + 1);
    }
    // The new status may be longer than its column.
    fitColumns();
}

void DownDialog::Sancefinished()
{
    ui->pushButton->setEnabled(true);
}
