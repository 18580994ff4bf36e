/*
 * Applies the reply rules of the command channel. onRead() counts each non-empty chunk and passes
 * it to rawReader when that is set, else to handleChunk(). handleChunk() moves an even waiting
 * state one up when the chunk carries that state's marker after its first byte. All waits share
 * waitUntil(), which calls delay(pollInterval) between tests.
 */
#include "stcpsocket.h"

#include "delay.h"

#include <QDebug>

namespace {

// Returns nullptr for WAIT_ACK and the odd states, but handleChunk() returns before calling this
// in those states.
const char *markerFor(sTcpSocket::INFOType state)
{
    switch (state) {
    case sTcpSocket::WAIT_VERSION:
        return "Software version";
    case sTcpSocket::WAIT_INFO:
    case sTcpSocket::WAIT_PRM:
        return "end";
    case sTcpSocket::WAIT_RESET:
        return "RESET your system, to start new firmware";
    default:
        return nullptr;
    }
}

void logDropped(const QByteArray &chunk, sTcpSocket::INFOType state, const char *why)
{
    qDebug().noquote() << QStringLiteral("warning: command channel dropped %1 bytes in state %2 (%3): %4")
                              .arg(chunk.size())
                              .arg(int(state))
                              .arg(QLatin1String(why))
                              .arg(QString::fromLatin1(chunk.left(48).toHex(' ')));
}

} // namespace

sTcpSocket::sTcpSocket()
    : QTcpSocket(nullptr)
{
    connect(this, &QIODevice::readyRead, this, &sTcpSocket::onRead);
}

sTcpSocket::~sTcpSocket()
{
    disconnect(this, &QIODevice::readyRead, this, &sTcpSocket::onRead);
    reply.clear();
}

void sTcpSocket::onRead()
{
    const QByteArray chunk = readAll();
    if (!chunk.isEmpty())
        ++chunksRead;
    if (rawReader)
        rawReader(chunk);
    else
        handleChunk(chunk);
}

void sTcpSocket::handleChunk(const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return;
    // Odd values are states already answered, and values above WAIT_RESET have no rule, so such
    // chunks are logged and dropped.
    if ((state & 1) || state > WAIT_RESET) {
        logDropped(chunk, state, "no reply awaited");
        return;
    }
    // Any non-empty chunk acknowledges; its bytes are not examined and reply keeps its old value.
    if (state == WAIT_ACK) {
        state = ACK_OK;
        return;
    }
    // A marker at the very first byte does not count: the module always puts something before it.
    if (chunk.indexOf(markerFor(state)) <= 0) {
        logDropped(chunk, state, "no marker after the first byte");
        return;
    }
    // The greeting is never kept, so reply holds the last info, parameter or reset answer.
    if (state != WAIT_VERSION)
        reply = chunk;
    // Example: WAIT_INFO (2) with "end" found at index 5 becomes INFO_OK (3).
    state = INFOType(state + 1);
}

void sTcpSocket::takeStale()
{
    // waitForReadyRead(0) takes what the system holds for the socket and hands it to onRead().
    // Bounded, for a module that never stops sending.
    for (int round = 0; round < 16; ++round) {
        if (bytesAvailable() > 0)
            onRead();
        else if (connectionState() != ConnectedState || !waitForReadyRead(0))
            break;
    }
}

bool sTcpSocket::settle(int quietPolls)
{
    quint64 seen = chunksRead;
    int quiet = 0;
    // Example: quietPolls 4 is true after four polls in a row with chunksRead unchanged; any new
    // chunk restarts the count.
    return waitUntil([this, &seen, &quiet, quietPolls] {
        if (chunksRead != seen) {
            seen = chunksRead;
            quiet = 0;
            return false;
        }
        return ++quiet >= quietPolls;
    });
}

bool sTcpSocket::waitread(INFOType newstate)
{
    if (state == newstate)
        return true;
    return waitreadAfterDelay(newstate);
}

bool sTcpSocket::waitreadAfterDelay(INFOType newstate)
{
    return waitUntil([this, newstate] { return state == newstate; });
}

bool sTcpSocket::waitUntil(const std::function<bool()> &done)
{
    for (int round = 1; round <= pollCount; ++round) {
        delay(pollInterval);
        // The last round only waits, so done() is tested pollCount - 1 times, which is 60.
        if (round == pollCount)
            return false;
        if (done())
            return true;
        if (stopRequested && stopRequested())
            return false;
        // No chunk can arrive any more on a link the module has closed or reset.
        if (connectionState() == UnconnectedState && error() == RemoteHostClosedError && bytesAvailable() == 0)
            return false;
    }
    return false;
}
