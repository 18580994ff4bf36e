// The temperature page's "上传参数" against the example RVT-C800 fake (replies a write each, 150 ms
// apart, the PID block starting with a zero), beside the same two uploads read as the module's own
// reading has it: every reply after the "SIZE" reply is one read, less its last 4 bytes, each
// awaited in 20 ms polls, with the page's 100 ms between the blocks. Both on loopback, one fake.
#include "benchtools.h"
#include "delay.h"
#include "endpoints.h"
#include "fakemodule.h"
#include "module.h"
#include "plugblock.h"
#include "promptrecorder.h"
#include "stcpsocket.h"
#include "tempctl_input_form.h"
#include "tempctl_pid_form.h"
#include "tempctlform.h"
#include "testsupport.h"

#include <QApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <cstdio>
#include <memory>

namespace {

const char *const address = "127.0.0.61";

// One block upload, step by step as the module's own reading goes: -1 on any failure.
int literalUpload(int plug, int subplug, QByteArray &data)
{
    sTcpSocket socket;
    socket.state = sTcpSocket::WAIT_VERSION;
    socket.connectToHost(QHostAddress(QString::fromLatin1(address)), Endpoints::current().commandPort);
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

} // namespace

int main(int argc, char *argv[])
{
    TestSupport::init(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestSupport::useLoopbackEndpoints();
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    FakeModule fake(QString::fromLatin1(address));
    fake.useExampleTempCtlBlocks();
    if (!fake.start()) {
        std::fprintf(stderr, "fake module on %s could not start\n", address);
        return 1;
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
            QByteArray first;
            QByteArray second;
            const qint64 t0 = Bench::nowNs();
            bool ok = literalUpload(19, 18, first) == 1;
            if (ok) {
                delay(100);
                ok = literalUpload(19, 16, second) == 1;
            }
            literal.ms.push_back((Bench::nowNs() - t0) / 1e6);
            ok = ok && first == io && second == pid;
            allOk = allOk && ok;
            return ok;
        });
    const double ratio = Bench::report(
        QStringLiteral("Temperature page upload of both blocks from the RVT-C800 fake (PID block starts with 0)"), ours,
        literal);
    std::printf("  both blocks exact on every run: %s; I/O block %d bytes, PID block %d bytes starting %02x\n",
        allOk ? "yes" : "NO", int(io.size()), int(pid.size()), pid.isEmpty() ? 0 : quint8(pid.at(0)));
    Bench::tableLine(QStringLiteral("temperature 上传参数 / a read per reply"),
        QStringLiteral("%1 ms / %2 ms = %3x")
            .arg(Bench::stats(ours.ms).median, 0, 'f', 0)
            .arg(Bench::stats(literal.ms).median, 0, 'f', 0)
            .arg(ratio, 0, 'f', 2),
        QStringLiteral("<= 1.2x"), allOk && ratio <= 1.2);
    return allOk ? 0 : 1;
}
