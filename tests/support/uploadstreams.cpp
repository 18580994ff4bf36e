#include "uploadstreams.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QtEndian>
#include <algorithm>

namespace {

const char runBytes[] = { '\r', '\n', '\0', ' ' };

bool isRunByte(char c)
{
    return c == '\r' || c == '\n' || c == '\0' || c == ' ';
}

// Bytes rich in the letters of the marker and in the bytes of the "SIZE" reply's run.
QByteArray richBytes(UploadChoices &choices, int size)
{
    static const char special[] = { 'e', 'n', 'd', '#', '\0', '\r', '\n', ' ' };
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = choices.bounded(2) ? choices.byte() : special[choices.bounded(8)];
    return bytes;
}

// Breaks every "end" and moves a leading run byte away.
void makePlain(QByteArray &bytes)
{
    for (int at = bytes.indexOf("end"); at >= 0; at = bytes.indexOf("end", at))
        bytes[at + 2] = 'D';
    if (!bytes.isEmpty() && isRunByte(bytes.at(0)))
        bytes[0] = 'P';
}

// Copies of the trailer in the bytes after the "SIZE" reply stand only where replies end.
bool copiesOnlyAtEnds(const UploadSample &s)
{
    const QList<QByteArray> replies = s.replies();
    const QByteArray all = replies.join();
    QSet<int> ends;
    int at = replies.first().size();
    const int dataStart = at;
    for (int i = 1; i < replies.size(); ++i)
        ends.insert(at += replies.at(i).size());
    for (int end = dataStart + 4; end <= all.size(); ++end) {
        if (all.mid(end - 4, 4) == s.trailer && !ends.contains(end))
            return false;
    }
    return true;
}

bool couldStartTrailer(const QByteArray &bytes)
{
    // "end" first, or one byte and then "end".
    return QByteArray("end").startsWith(bytes) || QByteArray("end").startsWith(bytes.mid(1));
}

// Walks every reading from one data start, reply by reply: a reply starts at `pos` with `have`
// data bytes before it, the replies so far ended at m_cuts by the trailer `t` (empty before the
// first), `clean` while every copy of the trailer after the data's start has been a reply end.
class Walker
{
public:
    Walker(const QByteArray &s, qint64 total, bool complete, UploadReadings &r, qint64 &steps)
        : m_s(s)
        , m_n(s.size())
        , m_total(total)
        , m_complete(complete)
        , m_r(r)
        , m_steps(steps)
    {
        for (int end = 4; end <= m_n; ++end) {
            if (m_s.mid(end - 4, 4).contains("end"))
                m_windows << end;
        }
    }

    void from(int start)
    {
        m_start = start;
        m_none.clear();
        m_copies.clear();
        go(start, 0, QByteArray(), true);
    }

private:
    bool copyEndsAt(const QByteArray &t, int end) const
    {
        return end - 4 >= m_start && end <= m_n && m_s.mid(end - 4, 4) == t;
    }

    // Where the copies of t after the data's start end.
    const QList<int> &copiesOf(const QByteArray &t)
    {
        auto it = m_copies.find(t);
        if (it == m_copies.end()) {
            QList<int> ends;
            for (const int end : qAsConst(m_windows)) {
                if (copyEndsAt(t, end))
                    ends << end;
            }
            it = m_copies.insert(t, ends);
        }
        return *it;
    }

    // A copy of t ends in [from, to).
    bool copyIn(const QByteArray &t, int from, int to)
    {
        const QList<int> &ends = copiesOf(t);
        const auto it = std::lower_bound(ends.cbegin(), ends.cend(), from);
        return it != ends.cend() && *it < to;
    }

    void add(const QByteArray &block)
    {
        if (!m_r.blocks.contains(block) && m_r.blocks.size() < 2)
            m_r.blocks << block;
    }

    // Whole readings end at the last copy of the trailer or the one before it (a reply beyond the
    // total after it); the data up to there is at least the bytes less as many trailers as fit.
    bool cannotReach(int pos, int have, const QByteArray &t)
    {
        if (!m_complete || t.isEmpty())
            return false;
        if (have + (m_n - pos - 4) < m_total)
            return true;
        const QList<int> &copies = copiesOf(t);
        for (int k = std::max(0, int(copies.size()) - 2); k < copies.size(); ++k) {
            const int blockEnd = copies.at(k);
            int cuts = 0;
            for (int last = pos, i = 0; i <= k; ++i) {
                if (copies.at(i) - 4 >= last + 1) {
                    ++cuts;
                    last = copies.at(i);
                }
            }
            if (blockEnd > pos && have + (blockEnd - pos) - 4 * cuts <= m_total)
                return false;
        }
        return true;
    }

    // The data of the reading on the stack, up to `to`.
    QByteArray dataUpTo(int to) const
    {
        QByteArray data;
        int from = m_start;
        for (const int cut : m_cuts) {
            data += m_s.mid(from, cut - 4 - from);
            from = cut;
        }
        return data + m_s.mid(from, to - from);
    }

    // True when the reply at pos, and those after it, end any reading with all its data (`have`
    // bytes so far, replies ended at m_cuts); a reading still short of the total is noted on the
    // way. Places that end none are kept, with whether they made a short one, so the walk never
    // goes through them twice.
    bool go(int pos, int have, const QByteArray &t, bool clean)
    {
        if (--m_steps < 0) {
            m_r.gaveUp = true;
            return true;
        }
        // Two blocks decide it.
        if (m_r.blocks.size() > 1)
            return true;
        const QByteArray key = QByteArray::number(pos) + '/' + QByteArray::number(have) + '/' + (clean ? '1' : '0') + t;
        const auto known = m_none.constFind(key);
        if (known != m_none.constEnd()) {
            m_r.shortOfTotal = m_r.shortOfTotal || *known;
            return false;
        }
        if (cannotReach(pos, have, t))
            return false;
        bool any = false;
        bool shortOne = false;
        // The bytes end inside the reply that starts here: data, then a trailer begun.
        for (int tp = 0; !m_complete && tp < 4; ++tp) {
            const int y = m_n - tp;
            const int dp = y - pos;
            if (dp < 0 || (tp > 0 && dp < 1))
                continue;
            const QByteArray begun = m_s.mid(y);
            if (t.isEmpty() ? !couldStartTrailer(begun) : !t.startsWith(begun))
                continue;
            if (have + dp < m_total) {
                m_r.shortOfTotal = shortOne = true;
            } else if (have + dp == m_total && dp > 0) {
                add(dataUpTo(y));
                any = true;
            }
        }
        // The reply ends with a trailer at q.
        const QList<int> ends = t.isEmpty() ? m_windows : copiesOf(t);
        for (const int q : ends) {
            if (q < pos + 5)
                continue;
            const int more = have + q - 4 - pos;
            if (more > m_total)
                break;
            const QByteArray w = m_s.mid(q - 4, 4);
            const bool stillClean = clean && !copyIn(w, std::max(pos + 1, m_start + 4), q);
            if (more < m_total) {
                const bool before = m_r.shortOfTotal;
                m_r.shortOfTotal = false;
                m_cuts.append(q);
                any = go(q, more, w, stillClean) || any;
                m_cuts.removeLast();
                shortOne = shortOne || m_r.shortOfTotal;
                m_r.shortOfTotal = before || m_r.shortOfTotal;
                continue;
            }
            bool fits = q == m_n;
            // A reply beyond the total: no copy of the trailer in it but its own at its end.
            if (!fits && stillClean && !copyIn(w, q + 1, m_n)) {
                const int rest = m_n - q;
                if (copyEndsAt(w, m_n)) {
                    fits = rest - 4 >= 1 && rest - 4 <= m_total;
                } else {
                    for (int tp = 0; !m_complete && !fits && tp < 4; ++tp)
                        fits = rest - tp >= 1 && rest - tp <= m_total && w.startsWith(m_s.mid(m_n - tp));
                }
            }
            if (fits) {
                add(dataUpTo(q - 4));
                any = true;
            }
        }
        if (!any)
            m_none.insert(key, shortOne);
        return any;
    }

    const QByteArray &m_s;
    const int m_n;
    const qint64 m_total;
    const bool m_complete;
    UploadReadings &m_r;
    qint64 &m_steps;
    QList<int> m_windows;
    int m_start = 0;
    QHash<QByteArray, bool> m_none;
    QHash<QByteArray, QList<int>> m_copies;
    QVector<int> m_cuts;
};

} // namespace

UploadChoices::UploadChoices(QRandomGenerator &random)
    : m_random(&random)
{
}

UploadChoices::UploadChoices(const uint8_t *data, size_t size)
    : m_data(data)
    , m_size(size)
{
}

int UploadChoices::bounded(int low, int high)
{
    if (high <= low + 1)
        return low;
    if (m_random)
        return int(m_random->bounded(low, high));
    quint32 value = 0;
    for (quint32 span = quint32(high - low - 1); span > 0; span >>= 8) {
        value = (value << 8) | (m_size > 0 ? *m_data : 0);
        if (m_size > 0) {
            ++m_data;
            --m_size;
        }
    }
    return low + int(value % quint32(high - low));
}

UploadReadings::Verdict UploadReadings::verdict(bool complete) const
{
    if (failed)
        return Failed;
    if (!sizeKnown)
        return complete ? Failed : Waiting;
    if (blocks.size() == 1 && (complete || !shortOfTotal))
        return Taken;
    if (complete || (!shortOfTotal && blocks.isEmpty()))
        return Failed;
    return Waiting;
}

QList<QByteArray> UploadSample::replies() const
{
    QList<QByteArray> all { UploadStreams::sizeReply(quint32(block.size()), sizeTail) };
    int at = 0;
    for (const int length : replyLengths) {
        all << block.mid(at, length) + trailer;
        at += length;
    }
    if (!surplus.isEmpty())
        all << surplus + trailer;
    return all;
}

QByteArray UploadSample::stream() const
{
    return replies().join();
}

QList<int> UploadSample::writeTimes() const
{
    QList<int> times { 0 };
    for (const int pause : pauses)
        times << times.last() + pause;
    return times;
}

QByteArray UploadSample::describe() const
{
    static const char *const kinds[] = { "plain", "leading run", "trailer copies", "marker", "runs" };
    QByteArrayList lengths;
    for (const int length : replyLengths)
        lengths << QByteArray::number(length);
    QByteArrayList waits;
    for (const int pause : pauses)
        waits << QByteArray::number(pause);
    return QByteArray(kinds[kind]) + " block of " + QByteArray::number(block.size()) + " starting "
        + block.left(8).toHex() + " in replies of " + lengths.join('+') + ", trailer " + trailer.toHex()
        + ", size tail " + sizeTail.toHex() + (surplus.isEmpty() ? "" : ", surplus " + surplus.left(8).toHex())
        + ", pauses " + waits.join(',');
}

namespace UploadStreams {

QList<QByteArray> trailers()
{
    return { "#end", QByteArray("\0end", 4), "end\n", QByteArray("end\0", 4), "\nend" };
}

QList<QByteArray> sizeTails()
{
    return { "end", "#end", "end\r\n", QByteArray("end\r\n\0", 6), "end ", QByteArray("end\0\0\0\0", 7) };
}

QByteArray sizeReply(quint32 total, const QByteArray &tail)
{
    QByteArray bytes = QByteArray("SIZE") + QByteArray(4, '\0') + tail;
    qToBigEndian(total, bytes.data() + 4);
    return bytes;
}

QByteArray stream(
    const QByteArray &block, const QByteArray &sizeTail, const QByteArray &trailer, int chunk, QList<int> *replyEnds)
{
    QByteArray bytes = sizeReply(quint32(block.size()), sizeTail);
    QList<int> ends { int(bytes.size()) };
    for (int at = 0; at < block.size(); at += chunk) {
        bytes += block.mid(at, chunk) + trailer;
        ends << bytes.size();
    }
    if (replyEnds)
        *replyEnds = ends;
    return bytes;
}

UploadSample randomSample(UploadChoices &choices, int typicalFrom, int largest)
{
    UploadSample s;
    if (choices.bounded(3)) {
        const QList<QByteArray> forms = trailers();
        s.trailer = forms.at(choices.bounded(forms.size()));
    } else {
        s.trailer = choices.bounded(2) ? choices.byte() + QByteArray("end") : QByteArray("end") + choices.byte();
    }
    s.kind = UploadSample::Kind(choices.bounded(5));

    const int sizes[] = { 12, 100, 1000, largest };
    const int size = choices.bounded(1, std::min(largest, sizes[choices.bounded(4)]) + 1);
    s.block = richBytes(choices, size);
    makePlain(s.block);
    const QList<QByteArray> tails = sizeTails();
    s.sizeTail = tails.at(choices.bounded(tails.size()));
    if (choices.bounded(4) == 0) {
        // Another text before the marker, another run after it.
        const QByteArray before = richBytes(choices, choices.bounded(3));
        QByteArray tail = before + "end";
        for (int i = choices.bounded(5); i > 0; --i)
            tail += runBytes[choices.bounded(4)];
        if (sizeReply(quint32(size), tail).indexOf("end", 8) == 8 + before.size())
            s.sizeTail = tail;
    }
    switch (s.kind) {
    case UploadSample::LeadingRun:
        for (int i = std::min(size, choices.bounded(1, 9)) - 1; i >= 0; --i)
            s.block[i] = runBytes[choices.bounded(4)];
        break;
    case UploadSample::Runs:
        for (int r = choices.bounded(1, 4); r > 0; --r) {
            QByteArray run;
            for (int i = choices.bounded(1, 13); i > 0; --i)
                run += runBytes[choices.bounded(4)];
            if (choices.bounded(2))
                run += "end";
            const int at = choices.bounded(size);
            s.block.replace(at, std::min(run.size(), size - at), run.left(size - at));
        }
        break;
    default:
        break; // copies are placed once the replies are known
    }

    const int typical = choices.bounded(std::max(1, typicalFrom), 1001);
    for (int at = 0; at < size;) {
        const int length = std::min(size - at, choices.bounded(1, 2 * typical + 1));
        s.replyLengths << length;
        at += length;
    }

    if (s.kind == UploadSample::TrailerCopies || s.kind == UploadSample::Marker) {
        const QByteArray copy = s.kind == UploadSample::TrailerCopies ? s.trailer : QByteArray("end");
        for (int c = choices.bounded(1, 4); c > 0 && size >= copy.size(); --c) {
            // Anywhere, or about where a reply of the block ends.
            int at = choices.bounded(size - copy.size() + 1);
            if (choices.bounded(2)) {
                int end = 0;
                const int reply = choices.bounded(s.replyLengths.size());
                for (int i = 0; i <= reply; ++i)
                    end += s.replyLengths.at(i);
                at = std::max(0, std::min(size - int(copy.size()), end - int(copy.size()) + choices.bounded(-1, 2)));
            }
            s.block.replace(at, copy.size(), copy);
        }
    }

    if (choices.bounded(6) == 0) {
        const int lengths[] = { 4, 16, 1000 };
        s.surplus = richBytes(choices, choices.bounded(1, std::min(size, lengths[choices.bounded(3)]) + 1));
        makePlain(s.surplus);
        if (!copiesOnlyAtEnds(s))
            s.surplus.clear();
    }

    const int replies = s.replyLengths.size() + (s.surplus.isEmpty() ? 0 : 1);
    for (int i = 0; i < replies; ++i)
        s.pauses << 0;
    for (int p = choices.bounded(4); p > 0; --p)
        s.pauses[choices.bounded(replies)] = choices.bounded(601);
    return s;
}

QList<UploadRead> randomReads(const UploadSample &sample, UploadChoices &choices, int gapAfter, int gapMs)
{
    const QList<QByteArray> writes = sample.replies();
    const QList<int> times = sample.writeTimes();
    const QByteArray all = writes.join();
    // Cut places: where writes end, anywhere, and just after an "end".
    QList<int> cuts;
    QList<int> writeOf; // for each byte, the write it belongs to
    for (int i = 0, at = 0; i < writes.size(); ++i) {
        for (int b = 0; b < writes.at(i).size(); ++b)
            writeOf << i;
        at += writes.at(i).size();
        cuts << at;
    }
    for (int c = choices.bounded(6); c > 0; --c)
        cuts << choices.bounded(1, all.size());
    for (int at = all.indexOf("end"); at >= 0; at = all.indexOf("end", at + 1)) {
        if (choices.bounded(3) == 0)
            cuts << at + 3;
    }
    if (gapAfter > 0 && gapAfter < all.size())
        cuts << gapAfter;
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    QList<UploadRead> reads;
    int from = 0;
    int previous = 0;
    // Stalls inside writes, 600 ms in all at most: a module that dribbles for longer than a reply
    // wait per data byte has its upload ended.
    int stallLeft = 600;
    for (const int to : qAsConst(cuts)) {
        if (to <= from || to > all.size())
            continue;
        // A piece goes out with its write, after the piece before it, or stalls a while.
        int at = std::max(previous, times.at(writeOf.at(from)));
        if (stallLeft > 0 && choices.bounded(8) == 0) {
            const int stall = choices.bounded(1, std::min(400, stallLeft) + 1);
            at += stall;
            stallLeft -= stall;
        }
        if (from == gapAfter)
            at += gapMs;
        // Pieces that come close together are often handed over as one read.
        if (!reads.isEmpty() && at - reads.last().atMs < 20 && choices.bounded(2) && from != gapAfter)
            reads.last().bytes += all.mid(from, to - from);
        else
            reads << UploadRead { at, all.mid(from, to - from) };
        reads.last().atMs = std::max(reads.last().atMs, at);
        previous = reads.last().atMs;
        from = to;
    }
    return reads;
}

UploadReadings readings(const QByteArray &s, qint64 maxSize, bool complete, qint64 steps)
{
    UploadReadings r;
    const int n = s.size();
    int marker = -1;
    for (int i = 8; i + 3 <= n && marker < 0; ++i) {
        if (s.mid(i, 3) == "end")
            marker = i;
    }
    if (marker < 0) {
        r.failed = n >= 256;
        return r;
    }
    const QByteArray head = s.left(marker + 3);
    quint32 total = 0;
    for (int i = 4; i < 8; ++i)
        total = (total << 8) | quint8(i < head.size() ? head.at(i) : 0);
    if (head.size() > 256 || !head.contains("SIZE") || total > 0x7FFFFFFFu || qint64(total) > maxSize) {
        r.failed = true;
        return r;
    }
    r.sizeKnown = true;
    r.total = total;
    if (total == 0) {
        r.blocks << QByteArray();
        return r;
    }
    Walker walker(s, total, complete, r, steps);
    for (int e = marker + 3; e <= std::min(n, 256) && r.blocks.size() < 2; ++e) {
        if (e > marker + 3 && !isRunByte(s.at(e - 1)))
            break;
        walker.from(e);
    }
    return r;
}

} // namespace UploadStreams
