// A simulated module to point the real program at, by hand. By default it answers as the example
// coupler RVE-C100 with three sub-modules; the options make it another module or misbehave like a
// bad one. Besides scans and downloads it serves the live pages: I/O monitor, communication
// monitor, temperature curves, block uploads and, with --serial, a serial line.
#include "apppaths.h"
#include "bytecodec.h"
#include "endpoints.h"
#include "fakecommmonitor.h"
#include "fakeiolinkmaster.h"
#include "fakeiomonitor.h"
#include "fakemodule.h"
#include "faketempcurve.h"
#include "fakeweighing.h"
#include "serialpeer.h"
#include "tempctlblocks.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>
#include <QXmlStreamReader>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool commandLetter(const QString &text, char &letter)
{
    // Accepts only text of exactly one character in the 7-bit range, so the letter fits a char
    // unchanged: "R" gives 'R', while "RG" or a non-ASCII letter returns false and leaves letter
    // as it was.
    if (text.size() != 1 || text.at(0).unicode() > 0x7F)
        return false;
    letter = char(text.at(0).unicode());
    return true;
}

// Input and output bytes of each module type, from the descriptions beside the program.
QMap<QString, QPair<int, int>> describedSizes()
{
    QMap<QString, QPair<int, int>> sizes;
    const QDir root(AppPaths::path(QStringLiteral("/ModuleParameter")));
    // Each subfolder of ModuleParameter is one family; a folder without a readable
    // ModuleParameter.xml is skipped without a message.
    for (const QString &family : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(root.filePath(family + QStringLiteral("/ModuleParameter.xml")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QXmlStreamReader xml(&file);
        QString name;
        while (!xml.atEnd()) {
            if (!xml.readNextStartElement())
                continue;
            // A Data element's sizes go to the name of the latest Module element before it, so a
            // Data element ahead of any Module is ignored. Missing or non-numeric attributes count
            // as 0 through toInt(), and a later Data element for the same name replaces the
            // earlier pair.
            if (xml.name() == QLatin1String("Module"))
                name = xml.attributes().value(QLatin1String("ModuleName")).toString();
            else if (xml.name() == QLatin1String("Data") && !name.isEmpty())
                sizes.insert(name,
                    { xml.attributes().value(QLatin1String("Inputsize")).toInt(),
                        xml.attributes().value(QLatin1String("Outputsize")).toInt() });
        }
    }
    return sizes;
}

// Sub-module names by type id, from Sublistmap.map ("[101:RV-DI16],").
QMap<int, QString> describedSubmodules()
{
    QMap<int, QString> names;
    QFile file(AppPaths::path(QStringLiteral("/ModuleParameter/Sublistmap.map")));
    if (!file.open(QIODevice::ReadOnly))
        return names;
    // The pattern takes a decimal id and everything up to the closing bracket as the name: "[7:
    // Foo ]" yields 7 and, after trimming, "Foo". Text outside brackets is ignored, and a repeated
    // id keeps its last name. The expression is static, so it is built once.
    static const QRegularExpression entry(QStringLiteral("\\[(\\d+):([^\\]]+)\\]"));
    auto it = entry.globalMatch(QString::fromUtf8(file.readAll()));
    while (it.hasNext()) {
        const auto match = it.next();
        names.insert(match.captured(1).toInt(), match.captured(2).trimmed());
    }
    return names;
}

// Blocks the upload buttons read back, with contents a person recognises.
void setExampleBlocks(FakeModule &fake)
{
    // Fills the blocks that the MQTT and temperature pages' uploads read back.
    fake.useExampleMqttBlocks();
    fake.useExampleTempCtlBlocks();
}

// A gateway that has something to tell at every keep-alive: a request and its answer, and now
// and then a failed one, over four slots.
QList<QByteArray> trafficMessages(int &count)
{
    // The slot comes from the count before it is raised, cycling 1 to 4: a count of 0 gives slot 1
    // and 4 gives slot 1 again. The error line is added on every tenth call; the call that enters
    // with count 9 adds "Err slot=2,timeout", because 9 % 4 + 1 is 2.
    const int slot = count % 4 + 1;
    const QByteArray s = QByteArray::number(slot);
    QList<QByteArray> messages { "Tx slot=" + s + ",01 03 00 00 00 02", "Rx slot=" + s + ",01 03 04 00 2A 01 0" + s };
    if (++count % 10 == 0)
        messages << "Err slot=" + s + ",timeout";
    return messages;
}

// Queues gateway traffic in the monitor's log at each keep-alive datagram, before the base class
// handles that same datagram.
class TalkingCommMonitor : public FakeCommMonitor
{
public:
    void datagram(FakeUdpContext &ctx, const QByteArray &data, const QHostAddress &from, quint16 fromPort) override
    {
        // Only a payload that is exactly "IAMOK" counts; any other datagram goes to the base class
        // untouched.
        if (data == "IAMOK")
            log().queue(trafficMessages(m_count));
        FakeCommMonitor::datagram(ctx, data, from, fromPort);
    }

private:
    // One counter per monitor, shared by every peer that sends keep-alives, so the slots and error
    // lines follow the total number of keep-alives.
    int m_count = 0;
};

class TalkingCommMonitorSerial : public FakeCommMonitorSerial
{
public:
    int consume(const QByteArray &pending, QList<SerialPeer::Reply> &replies) override
    {
        // On the serial line the keep-alive is pending data that begins with "M\r\n". The base
        // class still decides how many bytes are consumed, and its count is returned as it is.
        if (pending.startsWith("M\r\n"))
            log().queue(trafficMessages(m_count));
        return FakeCommMonitorSerial::consume(pending, replies);
    }

private:
    int m_count = 0;
};

bool parsePair(const QString &text, int &first, int &second)
{
    // Needs exactly two comma-separated integers, each from 0 to 4095: "16, 4" gives 16 and 4;
    // "16", "16,4,2" and "-1,4" return false. first and second may already be overwritten when the
    // result is false.
    const QStringList parts = text.split(QLatin1Char(','));
    bool ok1 = false, ok2 = false;
    if (parts.size() == 2) {
        first = parts.at(0).trimmed().toInt(&ok1);
        second = parts.at(1).trimmed().toInt(&ok2);
    }
    return ok1 && ok2 && first >= 0 && second >= 0 && first < 4096 && second < 4096;
}

// The link --serial-link made and the terminal it points to: the link goes when the fake does,
// unless a fake started since has pointed it at its own terminal.
char g_link[PATH_MAX];
// Fixed arrays, so the signal handler reads them without allocating; g_link starts zeroed, and an
// empty g_link means no link was made.
char g_linkTarget[PATH_MAX];

// Only what a signal handler may call.
void removeOwnLink()
{
    if (!g_link[0])
        return;
    char now[PATH_MAX];
    // readlink() does not terminate the text, so one byte is kept free and the terminator is added
    // at n. If the link now points elsewhere, a later fake has taken it over and it stays.
    const ssize_t n = readlink(g_link, now, sizeof now - 1);
    if (n < 0)
        return;
    now[n] = '\0';
    if (std::strcmp(now, g_linkTarget) == 0)
        unlink(g_link);
}

// Ctrl+C, a closed terminal or the end of the test that started it: the link goes, then the fake
// dies of the signal as it would without one.
void stopBySignal(int signal)
{
    removeOwnLink();
    // The default action is restored and the signal raised again, so the process ends with that
    // signal's status rather than a normal exit. The link is removed first, while the process
    // still runs.
    std::signal(signal, SIG_DFL);
    raise(signal);
}

// Makes link a symbolic link to target, replacing in one step a link that is there (a former
// run's). Anything else under that name is left alone: false, and why in error.
bool makeLink(const QString &link, const QString &target, QString *error)
{
    const QByteArray path = QFile::encodeName(link);
    const QByteArray to = QFile::encodeName(target);
    // Rejects paths that would not fit, with their terminator, into g_link and g_linkTarget, which
    // the strcpy calls below fill.
    if (path.size() >= PATH_MAX || to.size() >= PATH_MAX) {
        *error = QStringLiteral("path too long");
        return false;
    }
    struct stat st;
    // lstat() does not follow the link, so an existing link, even a dangling one, and a name that
    // does not exist both pass; only a file, directory or other non-link under that name stops
    // here.
    if (lstat(path.constData(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        *error = QStringLiteral("it exists and is not a symbolic link");
        return false;
    }
    // The link is built under a temporary name and renamed over the old one, so the name is never
    // missing between runs: "/tmp/tty" made by process 4242 goes through "/tmp/tty.new4242". A
    // leftover with that name is removed first.
    const QByteArray fresh = path + ".new" + QByteArray::number(getpid());
    unlink(fresh.constData());
    if (symlink(to.constData(), fresh.constData()) != 0 || rename(fresh.constData(), path.constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        unlink(fresh.constData());
        return false;
    }
    // Recorded only after success, so removeOwnLink() touches nothing but a link this process
    // made.
    std::strcpy(g_link, path.constData());
    std::strcpy(g_linkTarget, to.constData());
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // A test that starts the fake and then dies must not leave it running: it would hold the
    // test's output open and keep its addresses and ports.
    const pid_t parent = getppid();
    // The fake gets SIGTERM when its parent dies. A parent that died before prctl() took effect
    // would go unnoticed, so the parent id is read again: a different id means the fake was
    // already reparented, and it quits.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        return 1;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fakemodule"));
    // A reference to the shared endpoints: the ports written into it below are the ones start()
    // binds and the startup lines print.
    Endpoints &endpoints = Endpoints::current();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Answers like a module on a loopback address: command channel (TCP), firmware port (TCP) and\n"
                       "configuration block port (UDP). Without options it is an RVE-C100 coupler with RV-DI16,\n"
                       "RV-DO16 and RV-AI4, as the example descriptions know them.\n"
                       "Port 999 needs root: pass --firmware-port 9999 otherwise (firmware updates from the program\n"
                       "then do not reach the fake; scans and parameter downloads do)."));
    parser.addHelpOption();
    // The command-line default address differs from the FakeModule constructor's default.
    const QCommandLineOption address({ "a", "address" }, "Address to listen on.", "ip", "127.0.0.5");
    const QCommandLineOption command(
        "command-port", "Command channel port (TCP).", "port", QString::number(endpoints.commandPort));
    const QCommandLineOption firmware(
        "firmware-port", "Firmware image port (TCP).", "port", QString::number(endpoints.firmwarePort));
    const QCommandLineOption config(
        "config-port", "Configuration block port (UDP).", "port", QString::number(endpoints.configModulePort));
    const QCommandLineOption type(
        { "t", "type" }, "Module type in the information reply.", "name", FakeModule::exampleCouplerType);
    const QCommandLineOption params({ "p", "params" },
        "Parameter bytes as hexadecimal (all modules, in order). Default: the example coupler's bytes for the example "
        "coupler, none for another module (the program then keeps the described defaults).",
        "hex");
    QStringList defaultIds;
    for (int id : FakeModule::exampleSubmoduleIds)
        defaultIds << QString::number(id);
    const QCommandLineOption subs({ "s", "submodules" },
        "Sub-module type ids, comma-separated (see Sublistmap.map); \"none\" for none. Default: the example "
        "coupler's three, none with --type.",
        "ids", defaultIds.join(QLatin1Char(',')));

    const QCommandLineOption silent("silent", "Accept connections, never greet or answer.");
    const QCommandLineOption late("late", "Send every greeting and reply this much later.", "ms");
    const QCommandLineOption split("split", "Write each reply in two pieces, split after this many bytes.", "bytes");
    const QCommandLineOption gap("gap", "Pause between the pieces of a split or multi-part reply.", "ms", "150");
    const QCommandLineOption backToBack(
        "back-to-back", "Write the pieces and parts of a reply in one go, with no pause (as real networks do).");
    const QCommandLineOption dropOn(
        "drop-on", "Close the link instead of answering this command letter (R, G, P, S, U, C ...).", "letter");
    const QCommandLineOption closeAfter("close-after", "Answer this command letter, then close the link.", "letter");
    const QCommandLineOption skipAck("skip-ack", "Leave out the n-th acknowledge (counted from 0).", "n");
    const QCommandLineOption dropCommand(
        "drop-command-after", "Reset the command link after this many received bytes.", "bytes");
    const QCommandLineOption dropFirmware(
        "drop-firmware-after", "Close the firmware link after this many received bytes.", "bytes");
    const QCommandLineOption noReset("no-reset-text", "Do not confirm a complete firmware image.");

    const QCommandLineOption ioMonitor(
        "io-monitor-port", "I/O monitor port (UDP).", "port", QString::number(endpoints.ioMonModulePort));
    const QCommandLineOption commMonitor("comm-monitor-port", "Communication monitor port (UDP).", "port",
        QString::number(endpoints.modbusMonModulePort));
    const QCommandLineOption temp(
        "temp-port", "Temperature curve port (UDP).", "port", QString::number(endpoints.tempModulePort));
    const QCommandLineOption image("image",
        "Input and output bytes of the process image, comma-separated (default: the sums of the described module "
        "and sub-modules).",
        "in,out");
    const QCommandLineOption serial("serial",
        "Also answer on a pseudo-terminal (its path is printed): scans, parameter downloads, I/O monitor, "
        "communication monitor, IO-Link master and weighing module.");
    const QCommandLineOption serialLink("serial-link",
        "With --serial (implied): make path a symbolic link to the pseudo-terminal, replacing the link an earlier run "
        "left, so the program keeps one port name across restarts; the link is removed when the fake stops.",
        "path");

    parser.addOptions({ address, command, firmware, config, type, params, subs, silent, late, split, gap, backToBack,
        dropOn, closeAfter, skipAck, dropCommand, dropFirmware, noReset, ioMonitor, commMonitor, temp, image, serial,
        serialLink });
    parser.process(app);

    QTextStream err(stderr);
    // An unset option keeps the preset value and passes; a set one must parse as a non-negative
    // integer. "--gap abc" prints "--gap: not a number: abc". The && chain stops at the first
    // failure, so only one error is printed.
    const auto number = [&](const QCommandLineOption &option, qint64 &value) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        value = parser.value(option).toLongLong(&ok);
        if (!ok || value < 0)
            err << "--" << option.names().constLast() << ": not a number: " << parser.value(option) << "\n";
        return ok && value >= 0;
    };
    // The presets are also the values passed to the setters when an option is absent, so each must
    // mean "off" or the default: -1 skips no acknowledge and drops nothing, and 0 means no delay
    // and no split.
    qint64 commandPort = endpoints.commandPort, firmwarePort = endpoints.firmwarePort,
           configPort = endpoints.configModulePort, lateMs = 0, splitAt = 0, gapMs = 150, ack = -1, commandDrop = -1,
           firmwareDrop = -1, ioMonitorPort = endpoints.ioMonModulePort,
           commMonitorPort = endpoints.modbusMonModulePort, tempPort = endpoints.tempModulePort;
    const bool numbersOk = number(command, commandPort) && number(firmware, firmwarePort) && number(config, configPort)
        && number(ioMonitor, ioMonitorPort) && number(commMonitor, commMonitorPort) && number(temp, tempPort)
        && number(late, lateMs) && number(split, splitAt) && number(gap, gapMs) && number(skipAck, ack)
        && number(dropCommand, commandDrop) && number(dropFirmware, firmwareDrop);
    if (!numbersOk)
        return 2;
    for (qint64 port : { commandPort, firmwarePort, configPort, ioMonitorPort, commMonitorPort, tempPort }) {
        // Checked before narrowing to quint16, where 70000 would silently become 4464.
        if (port == 0 || port > 65535) {
            err << "a port is out of range: " << port << "\n";
            return 2;
        }
    }
    endpoints.commandPort = quint16(commandPort);
    endpoints.firmwarePort = quint16(firmwarePort);
    endpoints.configModulePort = quint16(configPort);
    endpoints.ioMonModulePort = quint16(ioMonitorPort);
    endpoints.modbusMonModulePort = quint16(commMonitorPort);
    endpoints.tempModulePort = quint16(tempPort);

    FakeModule fake(parser.value(address));
    // The example coupler is set up first; --type then replaces only the type and greeting, and
    // parameters and sub-modules are set below.
    fake.useExampleCoupler();
    if (parser.isSet(type)) {
        fake.setModuleType(parser.value(type));
        fake.setGreeting("\r\n" + parser.value(type).toLatin1() + " Software version V1.00\r\n");
    }
    // The example bytes are used only when neither --type nor --submodules is given; any other
    // module gets no parameter bytes unless --params names them.
    const bool example = !parser.isSet(type) && !parser.isSet(subs);
    const QString paramHex = parser.isSet(params)
        ? parser.value(params).remove(QLatin1Char(' '))
        : (example ? QString::fromLatin1(FakeModule::exampleParamBytes.toHex()) : QString());
    // Spaces are removed first, so "01 02 0a" passes; an odd number of digits fails, and an empty
    // string passes and sets no bytes.
    if (!QRegularExpression(QStringLiteral("^([0-9A-Fa-f]{2})*$")).match(paramHex).hasMatch()) {
        err << "--params: not hexadecimal: " << parser.value(params) << "\n";
        return 2;
    }
    fake.setParamBytes(QByteArray::fromHex(paramHex.toLatin1()));
    // Another module than the example coupler has no sub-modules unless they are named.
    QList<int> ids;
    // A given --submodules wins; with neither option set, the option's default, the example ids,
    // is used; with only --type, the text is "none".
    const QString idText = parser.isSet(subs) || !parser.isSet(type) ? parser.value(subs) : QStringLiteral("none");
    if (idText != QLatin1String("none")) {
        // Empty parts are skipped, so "101,,102" gives two ids; repeated ids are kept, each adding
        // its sizes again.
        for (const QString &id : idText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            ids << id.trimmed().toInt(&ok);
            if (!ok) {
                err << "--submodules: not a type id: " << id << "\n";
                return 2;
            }
        }
    }
    fake.setSubmoduleIds(ids);

    // The process image the information reply announces and the I/O monitor serves.
    int inputBytes = 0, outputBytes = 0;
    if (parser.isSet(image)) {
        if (!parsePair(parser.value(image), inputBytes, outputBytes)) {
            err << "--image: two byte counts expected, as in 16,4: " << parser.value(image) << "\n";
            return 2;
        }
    } else {
        const QMap<QString, QPair<int, int>> sizes = describedSizes();
        const QMap<int, QString> names = describedSubmodules();
        // Started away from its data folders the fake would serve an empty image without a word;
        // a person then looks for the fault in the program.
        const QString folder = AppPaths::path(QStringLiteral("/ModuleParameter"));
        if (sizes.isEmpty())
            err << "no module descriptions in " << folder << ": the process image is empty (--image IN,OUT sets one)\n";
        // Without --type, value() returns the option default, the example coupler's type, so the
        // coupler's own sizes are counted too.
        QStringList types { parser.value(type) };
        for (int id : qAsConst(ids)) {
            if (!names.contains(id) && !sizes.isEmpty())
                err << "sub-module type " << id << " is not in " << folder
                    << "/Sublistmap.map: it adds nothing to the process image\n";
            // An id missing from the map adds an empty name, which is not reported again below and
            // adds 0.
            types << names.value(id);
        }
        for (const QString &t : qAsConst(types)) {
            if (!t.isEmpty() && !sizes.contains(t) && !sizes.isEmpty())
                err << t << " is not described in " << folder << ": it adds nothing to the process image\n";
            // value() on a missing name gives the pair 0,0. With the main type at 2,2 and one
            // sub-module at 16,0, the image is 18 input and 2 output bytes.
            inputBytes += sizes.value(t).first;
            outputBytes += sizes.value(t).second;
        }
        // Flushed so the warnings come out before the startup line on stdout.
        err.flush();
    }
    fake.setProcessImageLengths(inputBytes, outputBytes);
    // One image shared by the UDP and serial I/O monitors, so both show the same bytes.
    auto ioImage = std::make_shared<FakeIoImage>(inputBytes, outputBytes);
    // Inputs that change, so the monitor and its curves have something to show.
    ioImage->setInputChanger(
        [](QByteArray &in) {
            // Each call adds i+1 to byte i, wrapping at 256: four zero bytes become 1,2,3,4, then
            // 2,4,6,8.
            for (int i = 0; i < in.size(); ++i)
                in[i] = char(quint8(in.at(i)) + quint8(i + 1));
        },
        500);
    // The result is not checked here: before start(), a port that cannot be bound makes start()
    // fail.
    fake.addService(std::make_shared<FakeIoMonitor>(ioImage));
    fake.addService(std::make_shared<TalkingCommMonitor>());
    auto curves = std::make_shared<FakeTempCurve>();
    fake.addService(curves);
    setExampleBlocks(fake);

    fake.setSilent(parser.isSet(silent));
    fake.setReplyDelay(int(lateMs));
    fake.setSplitReply(int(splitAt));
    fake.setPieceGap(int(gapMs));
    fake.setBackToBack(parser.isSet(backToBack));
    fake.setSkipAck(int(ack));
    fake.setCommandDropAfter(commandDrop);
    fake.setFirmwareDropAfter(firmwareDrop);
    fake.setConfirmFirmware(!parser.isSet(noReset));
    // Pairs each letter option with its setter, so both are checked the same way and an invalid
    // letter stops the program with status 2.
    for (const auto &[option, setter] : { std::make_pair(&dropOn, &FakeModule::setDropOnCommand),
             std::make_pair(&closeAfter, &FakeModule::setCloseAfterCommand) }) {
        if (!parser.isSet(*option))
            continue;
        char letter = 0;
        if (!commandLetter(parser.value(*option), letter)) {
            err << "--" << option->names().constLast() << ": one command letter expected\n";
            return 2;
        }
        (fake.*setter)(letter);
    }

    QTextStream out(stdout);
    // start() does not say which port failed, so the message lists them all.
    if (!fake.start()) {
        err << "cannot listen on " << fake.address() << " (tcp " << endpoints.commandPort << " and "
            << endpoints.firmwarePort << ", udp " << endpoints.configModulePort << ", " << endpoints.ioMonModulePort
            << ", " << endpoints.modbusMonModulePort << " and " << endpoints.tempModulePort << ")";
        // Ports below 1024 need root privileges on Linux, hence the hint.
        if (endpoints.firmwarePort < 1024)
            err << "; port " << endpoints.firmwarePort << " needs root: try --firmware-port 9999";
        err << "\n";
        return 1;
    }
    out << "fake module " << fake.address() << " answering as " << parser.value(type);
    if (!ids.isEmpty())
        out << " with sub-modules " << idText;
    out << ": command " << endpoints.commandPort << ", firmware " << endpoints.firmwarePort << ", configuration (udp) "
        << endpoints.configModulePort << ", I/O monitor (udp) " << endpoints.ioMonModulePort
        << ", communication monitor (udp) " << endpoints.modbusMonModulePort << ", temperature curves (udp) "
        << endpoints.tempModulePort << "\n";

    // Temperatures that move: each channel's actual value swings around its set point.
    QTimer warming;
    qint64 tick = 0;
    // Both curves and tick live in main until app.exec() returns, so capturing them by reference
    // holds.
    QObject::connect(&warming, &QTimer::timeout, [&curves, &tick] {
        ++tick;
        for (int ch = 0; ch < tempChannelCount; ++ch) {
            // Each channel's value 2 is 600 + 50·ch, its value 1 swings ±40 around it and its
            // value 3 swings ±300 around 500, shifted by ch radians. Channel 0 at tick 0 gives
            // 600, 600 and 800.
            const int set = 600 + 50 * ch;
            curves->setValue(ch, 2, set);
            curves->setValue(ch, 1, set + int(std::lround(40 * std::sin(0.05 * double(tick) + ch))));
            curves->setValue(ch, 3, 500 + int(std::lround(300 * std::cos(0.05 * double(tick) + ch))));
        }
    });
    // One step every 200 ms; tick also drives the weights below.
    warming.start(200);

    // Declared outside the block so the line, the scale and its timer stay alive while app.exec()
    // runs.
    std::unique_ptr<SerialPeer> line;
    std::shared_ptr<FakeWeighing> scale;
    QTimer loading;
    if (parser.isSet(serial) || parser.isSet(serialLink)) {
        line.reset(new SerialPeer);
        // The line is opened when it is constructed, so failing to get a pseudo-terminal ends the
        // program with status 1.
        if (!line->isOpen()) {
            err << "cannot make a pseudo-terminal for --serial\n";
            return 1;
        }
        // The module itself first: information, parameters and the parameter download.
        line->addDevice(std::make_shared<FakeSerialModule>(fake));
        line->addDevice(std::make_shared<FakeIoMonitorSerial>(ioImage));
        line->addDevice(std::make_shared<TalkingCommMonitorSerial>());
        auto master = std::make_shared<FakeIoLinkMaster>();
        // The master gets an example sensor on each of its four ports, 0 to 3.
        for (int port = 0; port < 4; ++port)
            master->plugDevice(FakeIoLinkMaster::exampleSensor(port));
        line->addDevice(master);
        scale = std::make_shared<FakeWeighing>();
        line->addDevice(scale);
        // Weights that settle and change, in tenths.
        QObject::connect(&loading, &QTimer::timeout, [&scale, &tick] {
            // Scale 0 steps from 12345 to 12364 and starts over; scale 1 swings ±250 around 5000.
            scale->setGross(0, 12345 + int(tick % 20));
            scale->setGross(1, 5000 + int(std::lround(250 * std::sin(0.1 * double(tick)))));
        });
        loading.start(500);
        out << "serial " << line->portName() << "\n";
        if (parser.isSet(serialLink)) {
            const QString link = QFileInfo(parser.value(serialLink)).absoluteFilePath();
            QString why;
            if (!makeLink(link, line->portName(), &why)) {
                err << "--serial-link: cannot make " << link << " a link to " << line->portName() << ": " << why
                    << "\n";
                return 2;
            }
            // The handlers and the exit hook are installed only once the link exists;
            // removeOwnLink() still leaves a link that a newer fake has since pointed at its own
            // terminal.
            for (int signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
                std::signal(signal, stopBySignal);
            std::atexit(removeOwnLink);
            out << "link " << link << " -> " << line->portName() << "\n";
        }
    }
    // Flushed so a test reading stdout has the startup and serial lines before the event loop
    // starts.
    out.flush();
    return app.exec();
}
