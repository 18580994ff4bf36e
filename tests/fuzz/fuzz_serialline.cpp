#include "matchrun.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Bytes on a coupler's serial line as the line's matcher takes them, held to its stated rule:
// at one instant the hand-outs are the same however the bytes were cut into reads. The first four
// bytes pick the line's users and requests (framed pages, turn-taking users with and without a
// known reply shape, a stream, a borrower, users that let go), the next four how the bytes are
// cut, the rest are the bytes. Whole and cut, the same bytes must reach the same users, the same
// requests must be answered, every frame handed on must be whole and checked, and every byte must
// be taken once or still held; as time passes after the instant too, until nothing is held.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 8)
        return 0;
    const QByteArray all(reinterpret_cast<const char *>(data), int(size));
    const MatchCase c = matchCaseFrom(all.left(4), all.mid(8));
    QList<int> sizes;
    for (int i = 4; i < 8; ++i)
        sizes << 1 + quint8(all.at(i)) % 64;
    const QString difference = compareCuts(c, sizes);
    if (!difference.isEmpty()) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(c.describe()), qPrintable(difference));
        __builtin_trap();
    }
    return 0;
}
