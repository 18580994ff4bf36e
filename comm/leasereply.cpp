#include "leasereply.h"

#include "plugframe.h"

namespace {

constexpr char head = char(0xA5);
constexpr char endByte = char(0x5A);

// Whether the two bytes before the end byte at end bring sum (of every byte before them) to zero.
bool checked(const QByteArray &bytes, int end, quint32 sum)
{
    const quint32 stored = quint32(quint8(bytes.at(end - 2))) << 8 | quint8(bytes.at(end - 1));
    return ((sum + stored) & 0xFFFF) == 0;
}

// Where the run of whole page replies starting at from ends; from itself when none starts there.
int pageRunEnd(const QByteArray &bytes, int from, QList<QByteArray> *pages)
{
    int at = from;
    while (at < bytes.size()) {
        const int size = LeaseReply::pageReplyAt(bytes, at);
        if (size <= 0)
            break;
        if (pages)
            pages->append(bytes.mid(at, size));
        at += size;
    }
    return at;
}

} // namespace

int LeaseReply::pageReplyAt(const QByteArray &bytes, int from)
{
    const int n = bytes.size();
    if (from < 0 || from >= n || bytes.at(from) != head)
        return 0;
    // A plug frame says its size: when it is whole there, that is the reply.
    const qint64 frame = PlugFrame::sizeFromLength(QByteArray::fromRawData(bytes.constData() + from, n - from));
    if (frame >= 9 && frame < maxPageReply && from + frame < n && bytes.at(int(from + frame)) == endByte
        && PlugFrame::checkSum(QByteArray::fromRawData(bytes.constData() + from, int(frame))))
        return int(frame) + 1;
    // Otherwise the first 0x5A whose check holds (the I/O monitor's reply says no size of its own):
    // at least the head, two bytes and the check before it.
    const int last = qMin(n - 1, from + maxPageReply);
    quint32 sum = 0;
    for (int i = from; i < from + 3 && i < n; ++i)
        sum += quint8(bytes.at(i));
    for (int end = from + 5; end <= last; ++end) {
        // sum: the bytes from the head up to the check.
        if (bytes.at(end) == endByte && checked(bytes, end, sum))
            return end - from + 1;
        sum += quint8(bytes.at(end - 2));
    }
    return 0;
}

QByteArray LeaseReply::own(const QByteArray &read, bool endMarked, QList<QByteArray> *pages)
{
    const int start = pageRunEnd(read, 0, pages);
    const QByteArray rest = read.mid(start);
    if (!endMarked)
        return rest;
    // The first end of the answer from which only whole page replies follow.
    int cut = -1;
    for (int i = rest.indexOf("end"); i >= 0; i = rest.indexOf("end", i + 1)) {
        if (pageRunEnd(rest, i + 3, nullptr) == rest.size()) {
            cut = i + 3;
            break;
        }
    }
    if (cut < 0)
        return rest;
    pageRunEnd(rest, cut, pages);
    return rest.left(cut);
}
