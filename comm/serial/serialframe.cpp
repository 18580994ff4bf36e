/*
 * Recognises coupler frames in received bytes by a 16-bit additive check: the low 16 bits of the
 * bytes' sum plus the stored check must be zero. at judges one head position, either against a
 * known size or by walking end bytes with a running sum. find searches every head at once using
 * prefix sums over the whole buffer, and sizeFromLength reads a typed frame's length field.
 * checkOf makes the check that checks and both searches verify.
 */
#include "serialframe.h"

#include <algorithm>
#include <vector>

namespace SerialFrame {

namespace {
    quint16 stored(const char *data, int at)
    {
        // Big-endian: data[at] is the high byte.
        return quint16(quint8(data[at]) << 8 | quint8(data[at + 1]));
    }
} // namespace

quint16 checkOf(const char *data, int size)
{
    quint32 sum = 0;
    for (int i = 0; i < size; ++i)
        sum += quint8(data[i]);
    // Two's complement of the low 16 bits: a sum of 0xA6 gives check 0xFF5A, and 0xA6 + 0xFF5A =
    // 0x10000, whose low 16 bits are zero; a zero sum gives check 0.
    return quint16((0x10000 - (sum & 0xFFFF)) & 0xFFFF);
}

bool checks(const char *data, int size)
{
    // Fewer than three bytes cannot hold a head and a two-byte check.
    if (size < 3)
        return false;
    quint32 sum = 0;
    for (int i = 0; i < size - 2; ++i)
        sum += quint8(data[i]);
    return ((sum + stored(data, size - 2)) & 0xFFFF) == 0;
}

Match at(const QByteArray &bytes, int from, int size, int maxSize, int minSize)
{
    Match m;
    const int n = bytes.size();
    const char *data = bytes.constData();
    if (from < 0 || from >= n || quint8(data[from]) != head)
        return m;
    if (size > 0) {
        // The end byte must sit at from + size, so the buffer needs more than from + size bytes.
        if (from + size >= n) {
            m.kind = Match::Part;
            return m;
        }
        if (quint8(data[from + size]) != end)
            return m;
        m.kind = Match::Whole;
        m.size = size;
        // With a known size the end byte alone makes it whole; the check is reported, not
        // required.
        m.checked = checks(data + from, size);
        return m;
    }
    // sum: the bytes from the head up to the two before the end byte looked at.
    quint32 sum = 0;
    // The end byte may sit at most maxSize bytes after the head, and never past the buffer.
    const int last = qMin(n - 1, from + maxSize);
    for (int i = from; i < from + 1 && i < n; ++i)
        sum += quint8(data[i]);
    // The first candidate end is from + 3 (head, two check bytes); before each look sum covers
    // from to endAt - 3, and the byte at endAt - 2 is added after, so each position costs one
    // addition.
    for (int endAt = from + 3; endAt <= last; ++endAt) {
        if (quint8(data[endAt]) == end && endAt - from >= minSize && ((sum + stored(data, endAt - 2)) & 0xFFFF) == 0) {
            m.kind = Match::Whole;
            m.size = endAt - from;
            m.checked = true;
            return m;
        }
        sum += quint8(data[endAt - 2]);
    }
    // No match yet: a part while the buffer is still within maxSize of the head, none once it
    // reaches past that.
    m.kind = n - from <= maxSize ? Match::Part : Match::None;
    return m;
}

qint64 sizeFromLength(const QByteArray &frameSoFar)
{
    if (frameSoFar.size() < 7)
        return 0;
    const auto *b = reinterpret_cast<const quint8 *>(frameSoFar.constData());
    // Head, type, command and four length bytes precede the payload and two check bytes follow it:
    // 9 plus the length, e.g. length 5 gives 14.
    return 9 + (qint64(b[3]) << 24 | qint64(b[4]) << 16 | qint64(b[5]) << 8 | qint64(b[6]));
}

bool find(const QByteArray &bytes, int from, int *headAt, int *size, int maxSize)
{
    const int n = bytes.size();
    const auto *b = reinterpret_cast<const quint8 *>(bytes.constData());
    std::vector<int> ends;
    // running[i]: the sum of bytes 0 .. i-1; it may wrap, only its low 16 bits count.
    std::vector<quint32> running(size_t(n) + 1, 0);
    for (int i = 0; i < n; ++i) {
        running[size_t(i) + 1] = running[size_t(i)] + b[i];
        if (b[i] == end)
            ends.push_back(i);
    }
    for (int h = qMax(0, from); h < n; ++h) {
        if (b[h] != head)
            continue;
        // The frame h .. j-1 needs the head and its check at least.
        for (auto it = std::lower_bound(ends.begin(), ends.end(), h + 3); it != ends.end() && *it - h <= maxSize;
             ++it) {
            const int j = *it;
            // Sum of bytes h to j - 3, everything before the check at j - 2 and j - 1; unsigned
            // wrap leaves the low 16 bits right.
            const quint32 sum = running[size_t(j) - 2] - running[size_t(h)];
            const quint32 check = quint32(b[j - 2]) << 8 | b[j - 1];
            if (((sum + check) & 0xFFFF) == 0) {
                *headAt = h;
                *size = j - h;
                // The first head, and for it the nearest end byte whose check holds, wins.
                return true;
            }
        }
    }
    return false;
}

} // namespace SerialFrame
