/*
 * Lets the user pick curves (a channel and a kind for each table column), runs a PollLink over UDP
 * or a COM port, and plots the samples each frame carries. ModeChanged rebuilds enabledCurves, and
 * the request builder, the serial reply shape and the parser all read that same list, so its order
 * is also the order of samples in a frame. Parsed samples go into pending with their arrival time
 * and are drawn in batches on later event-loop turns. A run starts and stops through the checkable
 * button, and stopMonitor does nothing unless running is set.
 */
#include "tempcurvedialog.h"
#include "ui_tempcurvedialog.h"

#include "endpoints.h"
#include "ipv4text.h"
#include "polllink.h"
#include "prompts.h"
#include "tempcurvecodec.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QIntValidator>
#include <QTableWidgetItem>
#include <QTimer>

namespace {

// Table rows. Column 0 holds the row names, so curve k sits in column k + 1.
constexpr int rowColour = 0;
constexpr int rowChannel = 1;
constexpr int rowValue = 2;
// The number of channel names offered in each channel box, CH1 to CH9.
constexpr int channelsShown = 9;

const char headerStyle[] = "QHeaderView::section{background-color:rgb(80,80,80);color:white;}";

struct Period
{
    const char *text;
    int ms;
};
// The shown text and the period in milliseconds, stored as item data. The combo index also goes
// out as the period byte of the stream command, so the order of entries matters.
const Period periods[] = { { "1S", 1000 }, { "2S", 2000 }, { "5S", 5000 }, { "10S", 10000 }, { "20S", 20000 },
    { "30S", 30000 }, { "50S", 50000 } };

} // namespace

TempCurveDialog::TempCurveDialog(modulebase *owner, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::TempCurveDialog)
    , link(new PollLink(this))
{
    ui->setupUi(this);
    readout = CurveReadout(
        { ui->widget, ui->widget_show, ui->lineEdit_time, ui->comboBox_diff1, ui->comboBox_diff2, ui->lineEdit_value });
    // Copies the connection fields, so the owner is not read again after construction.
    setModule(owner);
    setWindowTitle(tr("温度曲线"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);

    QTableWidget *table = ui->tableWidget;
    table->setRowCount(3);
    // One column for the row names plus one per curve.
    table->setColumnCount(curveCount + 1);
    for (const Period &p : periods)
        ui->comboBox_sampletime->addItem(QString::fromLatin1(p.text), p.ms);
    table->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral(" ")));
    const QStringList rowNames = { tr("颜色"), tr("通道"), tr("监控值") };
    for (int row = 0; row < rowNames.size(); ++row) {
        auto *item = new QTableWidgetItem(rowNames.at(row));
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        item->setBackground(QColor(80, 80, 80));
        item->setForeground(Qt::white);
        table->setItem(row, 0, item);
    }
    // Indexed by curve, both for the plot and for the swatch in the colour row; .at(curve) needs
    // an entry for every curve.
    curveColors = { QColor(0, 0, 255), Qt::black, QColor(160, 160, 164), QColor(255, 255, 0), QColor(255, 0, 0),
        QColor(0, 255, 0), QColor(255, 0, 255), QColor(153, 0, 211), QColor(139, 69, 19), QColor(32, 178, 170),
        QColor(0, 191, 255), QColor(112, 128, 144), QColor(255, 182, 192), QColor(204, 221, 255), QColor(255, 136, 0),
        QColor(102, 134, 192) };
    ui->widget->setColors(curveColors);
    ui->widget->yAxis->setRange(0, 1000);
    const QStringList kinds = { tr("不使能"), tr("PV值"), tr("SV值"), tr("输出值") };
    for (int curve = 0; curve < curveCount; ++curve) {
        const int column = curve + 1;
        table->setHorizontalHeaderItem(column, new QTableWidgetItem(tr("曲线") + QString::number(column)));
        auto *colour = new QTableWidgetItem;
        colour->setFlags(colour->flags() & ~Qt::ItemIsEditable);
        colour->setBackground(curveColors.at(curve));
        table->setItem(rowColour, column, colour);
        auto *kind = new QComboBox(table);
        kind->addItems(kinds);
        kind->setCurrentIndex(0);
        // Index 0 (not enabled) leaves the curve out. Indexes 1 to 3 are sent as the kind byte:
        // PV, SV, output.
        table->setCellWidget(rowValue, column, kind);
        connect(kind, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TempCurveDialog::ModeChanged);
    }
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    table->setColumnWidth(0, 50);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setStyleSheet(QString::fromLatin1(headerStyle));
    table->setSelectionMode(QAbstractItemView::NoSelection);
    // Runs after the kind boxes exist, because it ends in ModeChanged, which skips any curve whose
    // boxes are missing.
    setChannelCount(channelsShown);

    // Only a network run sends a request each period; any other connection gets an empty array.
    link->setPollBuilder([this] { return connType == modulebase::CONNEST_NET ? buildRequest() : QByteArray(); });
    link->setCutter(cutTempCurveFrames);
    // Over a COM port nothing asks for samples: what the module sends by itself reaches the
    // window only as whole frames of the curves chosen, never another page's bytes.
    link->setReplyShape([this] {
        SerialReplyShape shape;
        // Head, count, five bytes per sample and the end byte. With three curves enabled: 2 + 15 +
        // 1 = 18.
        shape.size = 2 + 5 * enabledCurves.size() + 1;
        shape.checked = false;
        // The count byte expected in the head follows the curves chosen at the moment the shape is
        // asked for.
        shape.head.append(char(enabledCurves.size()));
        return shape;
    });
    connect(link, &PollLink::frameReceived, this, &TempCurveDialog::parseReply);
    connect(link, &PollLink::linkLost, this, &TempCurveDialog::linkLost);
    connect(ui->comboBox_sampletime, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &TempCurveDialog::periodChanged);

    ui->pushButton->setChecked(false);
    connect(ui->checkBox, &QCheckBox::stateChanged, this, &TempCurveDialog::showdiffvaule);
    ui->widget_show->setEnabled(false);
    connect(ui->widget, &MultiCurvesPlot::sendTracer_Data, this, &TempCurveDialog::getTracer_Data);
    connect(
        ui->comboBox_diff1, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TempCurveDialog::calcdiffvalue);
    connect(
        ui->comboBox_diff2, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TempCurveDialog::calcdiffvalue);
    ui->label_save->hide();
    ui->lineEdit_path->hide();
    ui->pushButton_2->hide();
    auto *validator = new QIntValidator(0, 500, this);
    ui->lineEdit_Y->setValidator(validator);
    ui->lineEdit_YMIN->setValidator(validator);
}

TempCurveDialog::~TempCurveDialog()
{
    // The stream-off goes out on a worker: nothing here waits.
    stopMonitor();
    // Deleted after stopMonitor, which sets the button text through ui.
    delete ui;
}

void TempCurveDialog::setModule(modulebase *owner)
{
    // With no owner the connection is CONNEST_NONE, so startMonitor falls through to NoTransport.
    connType = owner ? owner->connType : modulebase::CONNEST_NONE;
    ipAddress = owner ? QString(owner->ipAddress).replace(QLatin1Char(':'), QLatin1Char('.')) : QString();
    comstr = owner ? owner->comstr : QString();
}

MultiCurvesPlot *TempCurveDialog::plot() const
{
    return ui->widget;
}

QComboBox *TempCurveDialog::channelBox(int curve) const
{
    // Yields null when the cell holds no combo box.
    return qobject_cast<QComboBox *>(ui->tableWidget->cellWidget(rowChannel, curve + 1));
}

QComboBox *TempCurveDialog::valueBox(int curve) const
{
    return qobject_cast<QComboBox *>(ui->tableWidget->cellWidget(rowValue, curve + 1));
}

void TempCurveDialog::setChannelCount(int count)
{
    channelCount = count;
    channelNames.clear();
    for (int n = 1; n <= count; ++n)
        channelNames.append(QStringLiteral("CH%1").arg(n));
    for (int curve = 0; curve < curveCount; ++curve) {
        // setCellWidget replaces and deletes any box already in the cell, so calling this again
        // rebuilds every channel box.
        auto *box = new QComboBox(ui->tableWidget);
        box->addItems(channelNames);
        // Two curves per channel to start with: curves 1 and 2 on CH1, 3 and 4 on CH2 ...
        box->setCurrentIndex(curve / 2);
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TempCurveDialog::ModeChanged);
        ui->tableWidget->setCellWidget(rowChannel, curve + 1, box);
    }
    ModeChanged(0);
}

void TempCurveDialog::ModeChanged(int)
{
    // Rebuilt in ascending curve order. The parser pairs the k-th sample with the k-th entry, so
    // this order must match the request.
    enabledCurves.clear();
    for (int curve = 0; curve < curveCount; ++curve) {
        QComboBox *kind = valueBox(curve);
        QComboBox *channel = channelBox(curve);
        if (!kind || !channel || kind->currentIndex() == 0)
            continue;
        enabledCurves.append(quint16(curve));
        // The name joins the two combo texts, for example "CH2_PV值".
        ui->widget->setCurveName(curve, QStringLiteral("%1_%2").arg(channel->currentText(), kind->currentText()));
    }
    ui->widget->showCurves(enabledCurves);
    rebuildReadout();
}

void TempCurveDialog::rebuildReadout()
{
    QList<QPair<int, QString>> rows;
    for (quint16 curve : qAsConst(enabledCurves))
        rows.append({ curve, ui->widget->getCurveName(curve) });
    readout.rebuild(rows);
}

QByteArray TempCurveDialog::buildRequest() const
{
    QList<TempCurveChoice> curves;
    for (quint16 curve : enabledCurves)
        curves.append({ curve, quint8(channelBox(curve)->currentIndex()), quint8(valueBox(curve)->currentIndex()) });
    return buildTempCurveRequest(curves);
}

void TempCurveDialog::on_pushButton_clicked(bool checked)
{
    if (checked)
        startMonitor();
    else
        stopMonitor();
}

// Why a run could not start. A local port the system refuses (most often one another program
// holds) is named with the system's reason, as a serial port is.
static QString startRefusal(const PollLink::Settings &s, const QString &error)
{
    // Only a UDP run with an address that parses gets the local port named in its message. Any
    // other failure is shown with the link's own error text.
    if (s.transport != PollLink::Udp || ipv4FromText(s.address).isNull())
        return error;
    return QCoreApplication::translate("TempCurveDialog", "本地UDP端口%1不可用：%2").arg(s.localPort).arg(error);
}

void TempCurveDialog::startMonitor()
{
    // Sent in the stream commands, so the index must line up with the periods table.
    const int periodIndex = ui->comboBox_sampletime->currentIndex();
    PollLink::Settings s;
    s.periodMs = ui->comboBox_sampletime->currentData().toInt();
    // Every period sends its request; the third in a row without a byte back ends the run right
    // after it went out. Any byte counts, a whole frame or not.
    s.missLimit = 2;
    s.lostAtPoll = true;
    s.anyBytesAnswer = true;
    // The link's buffer is capped at maxPending.
    s.maxBuffer = maxPending;
    if (connType == modulebase::CONNEST_NET) {
        s.transport = PollLink::Udp;
        s.address = ipAddress;
        s.localPort = Endpoints::current().tempLocalPort;
        s.modulePort = Endpoints::current().tempModulePort;
        s.streamOn = tempCurveStreamCommand(periodIndex, true);
        s.streamOff = tempCurveStreamCommand(periodIndex, false);
    } else if (connType == modulebase::CONNEST_COM) {
        s.transport = PollLink::Serial;
        s.portName = comstr;
        // A serial run takes frames the module sends unasked, shaped by the reply shape set in the
        // constructor.
        s.takesUnasked = true;
    } else {
        // A module no scan reached: nothing can answer, so the run ends as a silent one's.
        s.transport = PollLink::NoTransport;
    }
    // The click had already checked the button, so a failed start unchecks it again.
    if (!link->start(s)) {
        // A port in use leaves no run, and the user is told which and why.
        ui->pushButton->setChecked(false);
        Prompts::warning(this, tr("错误"), startRefusal(s, link->errorString()));
        return;
    }
    running = true;
    ui->pushButton->setText(tr("停止"));
}

void TempCurveDialog::periodChanged(int index)
{
    // The running period stays, but the stream is switched off with the period shown then.
    if (running && connType == modulebase::CONNEST_NET)
        link->setStreamOff(tempCurveStreamCommand(index, false));
}

void TempCurveDialog::stopMonitor()
{
    // The destructor, closeEvent, linkLost and the button all call this, so the guard makes
    // repeated calls do nothing.
    if (!running)
        return;
    link->stop();
    running = false;
    ui->pushButton->setText(tr("打开"));
}

void TempCurveDialog::linkLost()
{
    stopMonitor();
    // Unchecks the button so the next click starts a new run.
    ui->pushButton->setChecked(false);
}

void TempCurveDialog::parseReply(const QByteArray &frame)
{
    // Checked against the current choice of curves. After the user changes curves mid-run, frames
    // still shaped for the old set are refused.
    const TempCurveReply reply = parseTempCurveReply(frame, enabledCurves);
    if (!reply.taken)
        return;
    // Every sample keeps its frame's arrival time, however late its batch is plotted.
    const double t = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    for (const TempCurveSample &sample : reply.samples)
        pending.append({ sample.curve, t, sample.value });
    // At most one plotPending is queued at a time, however many frames arrive before it runs.
    if (!plotQueued) {
        plotQueued = true;
        QTimer::singleShot(0, this, &TempCurveDialog::plotPending);
    }
}

void TempCurveDialog::plotPending()
{
    plotQueued = false;
    // Draws at most pointsPerBatch points per call. For example, with 250 points pending and a
    // batch of 100, three calls draw 100, 100 and then 50.
    const int end = qMin(pending.size(), pendingAt + pointsPerBatch);
    for (; pendingAt < end; ++pendingAt) {
        const PendingPoint &p = pending.at(pendingAt);
        ui->widget->addData(p.curve, p.key, p.value);
    }
    // pending is cleared only once every point is drawn, so pendingAt stays a valid index while
    // new frames keep appending.
    if (pendingAt >= pending.size()) {
        pending.clear();
        pendingAt = 0;
    } else {
        plotQueued = true;
        QTimer::singleShot(0, this, &TempCurveDialog::plotPending);
    }
    // A queued replot, so several calls before the next event-loop turn end in one redraw.
    ui->widget->replot(QCustomPlot::rpQueuedReplot);
}

void TempCurveDialog::showdiffvaule(int check)
{
    // Any nonzero check state shows the tracer readout.
    readout.showTracer(check != 0);
}

void TempCurveDialog::getTracer_Data(Tracer_Data data)
{
    // Passes the tracer data together with the curve index it carries.
    readout.showTracerData(data, data.curveIndex);
}

void TempCurveDialog::calcdiffvalue(int)
{
    // Both difference boxes recompute through the readout, whichever one changed.
    readout.showDifference();
}

void TempCurveDialog::on_lineEdit_Y_textChanged(const QString &text)
{
    // Also passes the edit and the translated text for automatic scaling.
    readout.setYUpper(ui->lineEdit_Y, text, tr("自动"));
}

void TempCurveDialog::on_lineEdit_YMIN_textChanged(const QString &text)
{
    readout.setYLower(text);
}

void TempCurveDialog::closeEvent(QCloseEvent *event)
{
    // Stops the run on close rather than when the dialog is deleted, and only then emits
    // closeDialog.
    QDialog::closeEvent(event);
    // The module's stream goes off with the window, not later when it is deleted.
    stopMonitor();
    emit closeDialog();
}
