// What a module sends in answer to a configuration block upload comes straight from the network.
// The input's first byte picks how the rest is used:
// - even: it drives a module of any shape the reply rules allow (block, trailer, "SIZE" ending,
//   replies, copies of the trailer, runs, a reply beyond the total, pauses) and how a network
//   cuts and joins its writes; the upload's wait, polled as the upload polls, gives the block
//   sent, or fails where the whole stream admits another block;
// - odd: the bytes of the link, read in pieces as long as the second byte says; after each piece
//   and at the end, the verdict is the one every reading of the bytes, enumerated one by one,
//   gives.
#include "uploadreplycutter.h"
#include "uploadstreams.h"

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <cstdint>

namespace {

constexpr qint64 largest = 4096;

UploadWait runUpload(const QList<UploadRead> &reads)
{
    UploadWait wait(largest);
    int next = 0;
    for (qint64 now = 20; now <= 2 * UploadWait::longestMs; now += 20) {
        while (next < reads.size() && reads.at(next).atMs <= now) {
            wait.read(reads.at(next).bytes, reads.at(next).atMs);
            ++next;
        }
        if (wait.tick(now))
            break;
    }
    return wait;
}

void module(const uint8_t *data, size_t size)
{
    UploadChoices choices(data, size);
    const UploadSample s = UploadStreams::randomSample(choices, 1, 200);
    const QList<UploadRead> reads = UploadStreams::randomReads(s, choices);
    const UploadWait wait = runUpload(reads);
    if (!wait.settled())
        __builtin_trap();
    if (wait.result() == 1) {
        if (wait.block() != s.block)
            __builtin_trap();
        return;
    }
    const UploadReadings whole = UploadStreams::readings(s.stream(), largest, true);
    if (!whole.gaveUp && whole.blocks.size() < 2)
        __builtin_trap();
}

UploadReplyCutter::State expected(const QByteArray &bytes, bool complete, QByteArray *block, bool *known)
{
    const UploadReadings r = UploadStreams::readings(bytes, largest, complete, 200000);
    *known = !r.gaveUp;
    *block = r.blocks.value(0);
    return UploadReplyCutter::State(int(r.verdict(complete)));
}

void link(const uint8_t *data, size_t size)
{
    const int step = data[0];
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), int(std::min<size_t>(size - 1, 400)));
    UploadReplyCutter cutter(largest);
    QByteArray block;
    bool known = false;
    for (int at = 0; at < stream.size() && cutter.state() == UploadReplyCutter::Waiting;) {
        at = step == 0 ? stream.size() : std::min(int(stream.size()), at + step);
        cutter.feed(stream.mid(cutter.received().size(), at - cutter.received().size()));
        if (cutter.received() != stream.left(at))
            __builtin_trap();
        const UploadReplyCutter::State state = expected(stream.left(at), false, &block, &known);
        if (known
            && (cutter.state() != state
                || cutter.block() != (state == UploadReplyCutter::Taken ? block : QByteArray())))
            __builtin_trap();
        UploadReplyCutter ended = cutter;
        ended.finish();
        const UploadReplyCutter::State last = expected(stream.left(at), true, &block, &known);
        if (ended.state() == UploadReplyCutter::Waiting)
            __builtin_trap();
        if (known && cutter.state() == UploadReplyCutter::Waiting
            && (ended.state() != last || ended.block() != (last == UploadReplyCutter::Taken ? block : QByteArray())))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    if (data[0] % 2 == 0)
        module(data + 1, size - 1);
    else
        link(data + 1, size - 1);
    return 0;
}
