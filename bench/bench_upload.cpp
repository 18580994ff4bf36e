// The temperature page's "上传参数" (two blocks, the PID block starting with a zero) and the MQTT
// dialog's upload of all (three text blocks), each against one fake module, beside the same
// uploads read the way the command channel's own reading has it: every reply after the "SIZE"
// reply is one read, less its last 4 bytes, each awaited in 20 ms polls, with the pages' pauses
// between the blocks. Both on loopback, the same fake. Ours judges the bytes alone, so a block
// whose bytes admit a block still short of its total waits a reply wait before it is taken: the
// goal is to stay within one reply wait per block of that reading, with every block exact.
#include "benchtools.h"
#include "delay.h"
#include "endpoints.h"
#include "fakemodule.h"
#include "module.h"
#include "mqtt_upload_dialog.h"
#include "mqttblocks.h"
#include "plugblock.h"
#include "promptrecorder.h"
#include "stcpsocket.h"
#include "tempctl_input_form.h"
#include "tempctl_pid_form.h"
#include "tempctlform.h"
#include "testsupport.h"
#include "uploadreplycutter.h"

#include <QApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <cstdio>
#include <memory>

namespace {

// One block upload, step by step as the command channel's own reading goes: -1 on any failure.
int literalUpload(const QString &address, int plug, int subplug, QByteArray &data)
{
    sTcpSocket socket;
    socket.state = sTcpSocket::WAIT_VERSION;
    socket.connectToHost(QHostAddress(address), Endpoints::current().commandPort);
    int result = -1;
    if (socket.waitForConnected(200) && socket.waitread(sTcpSocket::VERSION_OK)) {
        socket.state = sTcpSocket::WAIT_INFO;
        const char request[] = { 0x55, char(plug), char(subplug) };
        socket.write(request, 3);
        socket.flush();
        if (socket.waitread(sTcpSocket::INFO_OK)) {
            const QByteArray first = socket.reply;
            socket.state = sTcpSocket::WAIT_INFO;
            const qint64 total = announcedBlockSize(first);
            if (total == 0) {
                result = 1;
            } else if (total > 0) {
                qint64 received = 0;
                bool ok = true;
                while (ok && received < total) {
                    ok = socket.waitread(sTcpSocket::INFO_OK);
                    socket.state = sTcpSocket::WAIT_INFO;
                    if (ok) {
                        data += socket.reply.left(socket.reply.size() - 4);
                        received += socket.reply.size() - 4;
                    }
                }
                result = ok && received == total ? 1 : -1;
            }
        }
    }
    socket.disconnectFromHost();
    socket.close();
    return result;
}

// The same blocks read one after the other, with the page's pause between them.
bool literalUploads(const QString &address, int plug, const QList<int> &subplugs, int gapMs, QList<QByteArray> &blocks)
{
    blocks.clear();
    for (const int subplug : subplugs) {
        if (!blocks.isEmpty())
            delay(gapMs);
        QByteArray data;
        if (literalUpload(address, plug, subplug, data) != 1)
            return false;
        blocks << data;
    }
    return true;
}

// Ours within one reply wait per block of the other side, on the medians.
bool withinReplyWaits(const Bench::Side &ours, const Bench::Side &literal, int blocks)
{
    return Bench::stats(ours.ms).median <= Bench::stats(literal.ms).median + blocks * UploadWait::replyWaitMs;
}

QString figures(const Bench::Side &ours, const Bench::Side &literal, double ratio)
{
    return QStringLiteral("%1 ms / %2 ms = %3x")
        .arg(Bench::stats(ours.ms).median, 0, 'f', 0)
        .arg(Bench::stats(literal.ms).median, 0, 'f', 0)
        .arg(ratio, 0, 'f', 2);
}

bool temperature(int runs)
{
    const QString address = QStringLiteral("127.0.0.61");
    FakeModule fake(address);
    fake.useExampleTempCtlBlocks();
    if (!fake.start()) {
        std::fprintf(stderr, "fake module on %s could not start\n", qPrintable(address));
        return false;
    }
    module m(QStringLiteral("RVT-C800"), QStringLiteral("RVT"));
    m.connType = modulebase::CONNEST_NET;
    m.ipAddress = fake.address();
    TempCtlForm page;
    page.attachModule(&m);
    page.setOwner(&m);
    PromptRecorder prompts;

    Bench::Side ours { QStringLiteral("page, 上传参数"), {}, {} };
    Bench::Side literal { QStringLiteral("a read per reply, 20 ms polls"), {}, {} };
    bool allOk = true;
    const QByteArray io = fake.uploadBlock(19, 18);
    const QByteArray pid = fake.uploadBlock(19, 16);
    Bench::interleave(
        runs,
        [&](int) {
            QEventLoop loop;
            bool ok = false;
            const qint64 t0 = Bench::nowNs();
            const bool started = page.uploadParams([&](bool done) {
                ok = done;
                loop.quit();
            });
            if (started)
                loop.exec();
            ours.ms.push_back((Bench::nowNs() - t0) / 1e6);
            ok = ok && page.inputForm->buildBlock() == io && page.pidForm->buildBlock() == pid;
            allOk = allOk && ok;
            return ok;
        },
        [&](int) {
            QList<QByteArray> blocks;
            const qint64 t0 = Bench::nowNs();
            const bool ok
                = literalUploads(address, 19, { 18, 16 }, 100, blocks) && blocks == QList<QByteArray> { io, pid };
            literal.ms.push_back((Bench::nowNs() - t0) / 1e6);
            allOk = allOk && ok;
            return ok;
        });
    const double ratio = Bench::report(
        QStringLiteral("Temperature page upload of both blocks from the RVT-C800 fake (PID block starts with 0)"), ours,
        literal);
    std::printf("  both blocks exact on every run: %s; I/O block %d bytes, PID block %d bytes starting %02x\n",
        allOk ? "yes" : "NO", int(io.size()), int(pid.size()), pid.isEmpty() ? 0 : quint8(pid.at(0)));
    const bool met = allOk && withinReplyWaits(ours, literal, 2);
    Bench::tableLine(QStringLiteral("temperature 上传参数 / a read per reply"), figures(ours, literal, ratio),
        QStringLiteral("<= +1 reply wait per block, exact"), met);
    return met;
}

bool mqtt(int runs)
{
    const QString address = QStringLiteral("127.0.0.62");
    FakeModule fake(address);
    fake.useExampleMqttBlocks();
    const QList<int> subplugs { MQTT_SUB_GENERAL, MQTT_SUB_WILL, MQTT_SUB_PUBLISH };
    QList<QByteArray> blocks;
    for (int subplug : subplugs)
        blocks << fake.uploadBlock(MQTT_PLUG, subplug);
    if (!fake.start()) {
        std::fprintf(stderr, "fake module on %s could not start\n", qPrintable(address));
        return false;
    }
    modulebase m(QStringLiteral("RVE-C150"), QStringLiteral("RVE"));
    m.connType = modulebase::CONNEST_NET;
    m.ipAddress = fake.address();
    MQTT_Upload_Dialog dialog;
    dialog.setOwner(&m);
    QStringList texts;
    QObject::connect(
        &dialog, &MQTT_Upload_Dialog::upload_generl, [&texts](int, const QString &text) { texts << text; });
    QStringList expected;
    for (const QByteArray &block : blocks)
        expected << mqttBlockText(block);

    Bench::Side ours { QStringLiteral("dialog, upload of all"), {}, {} };
    Bench::Side literal { QStringLiteral("a read per reply, 20 ms polls"), {}, {} };
    bool allOk = true;
    Bench::interleave(
        runs,
        [&](int) {
            QEventLoop loop;
            QObject::connect(&dialog, &MqttTransferDialog::transfersDone, &loop, &QEventLoop::quit);
            texts.clear();
            const qint64 t0 = Bench::nowNs();
            QMetaObject::invokeMethod(&dialog, "on_pushButton_clicked");
            loop.exec();
            ours.ms.push_back((Bench::nowNs() - t0) / 1e6);
            const bool ok = texts == expected;
            allOk = allOk && ok;
            return ok;
        },
        [&](int) {
            QList<QByteArray> read;
            const qint64 t0 = Bench::nowNs();
            const bool ok = literalUploads(address, MQTT_PLUG, subplugs, 50, read) && read == blocks;
            literal.ms.push_back((Bench::nowNs() - t0) / 1e6);
            allOk = allOk && ok;
            return ok;
        });
    const double ratio = Bench::report(
        QStringLiteral("MQTT dialog upload of the general, last-will and publish blocks"), ours, literal);
    std::printf("  all three blocks exact on every run: %s; %d, %d and %d bytes\n", allOk ? "yes" : "NO",
        int(blocks.at(0).size()), int(blocks.at(1).size()), int(blocks.at(2).size()));
    const bool met = allOk && withinReplyWaits(ours, literal, 3);
    Bench::tableLine(QStringLiteral("MQTT upload of all / a read per reply"), figures(ours, literal, ratio),
        QStringLiteral("<= +1 reply wait per block, exact"), met);
    return met;
}

} // namespace

int main(int argc, char *argv[])
{
    TestSupport::init(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestSupport::useLoopbackEndpoints();
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const bool temperatureMet = temperature(runs);
    std::printf("\n");
    const bool mqttMet = mqtt(runs);
    return temperatureMet && mqttMet ? 0 : 1;
}
