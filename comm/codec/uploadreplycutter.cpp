#include "uploadreplycutter.h"

#include "plugblock.h"

#include <QHash>
#include <QVector>
#include <algorithm>
#include <climits>
#include <cstring>
#include <map>

namespace {

constexpr int trailerSize = 4;
// The total sits in bytes 4 to 7 of the "SIZE" reply; its marker comes after them.
constexpr int sizeFieldEnd = 8;
constexpr int longestSizeReply = 256;
// Steps one judgement may take; bytes that need more fail rather than freeze the caller.
constexpr qint64 workPerJudgement = qint64(1) << 21;
constexpr int mostMarkers = 1 << 16;

bool isRunByte(char c)
{
    return c == '\r' || c == '\n' || c == '\0' || c == ' ';
}

// Some 4 bytes holding "end" start with these `size` (at most 3) bytes.
bool startsSomeTrailer(const char *bytes, int size)
{
    static const char marker[] = "end";
    bool atFront = true;
    bool afterOne = true;
    for (int i = 0; i < size; ++i) {
        atFront = atFront && bytes[i] == marker[i];
        afterOne = afterOne && (i == 0 || bytes[i] == marker[i - 1]);
    }
    return atFront || afterOne;
}

bool startsWith(const QByteArray &trailer, const char *bytes, int size)
{
    return std::memcmp(trailer.constData(), bytes, size_t(size)) == 0;
}

} // namespace

// The blocks readings give: none, one, or two and more.
struct UploadReplyCutter::Blocks
{
    int count = 0;
    QByteArray first;

    void add(const QByteArray &block)
    {
        if (count == 0) {
            first = block;
            count = 1;
        } else if (count == 1 && block != first) {
            count = 2;
        }
    }
};

UploadReplyCutter::UploadReplyCutter(qint64 maxSize)
    : m_maxSize(maxSize)
{
}

UploadReplyCutter::State UploadReplyCutter::feed(const QByteArray &bytes)
{
    if (m_state == Waiting && !bytes.isEmpty()) {
        m_s += bytes;
        evaluate(false);
    }
    return m_state;
}

UploadReplyCutter::State UploadReplyCutter::finish()
{
    if (m_state == Waiting)
        evaluate(true);
    return m_state;
}

void UploadReplyCutter::fail(const QString &why)
{
    m_state = Failed;
    m_why = why;
}

int UploadReplyCutter::lastStart() const
{
    return std::min(m_runEnd, longestSizeReply);
}

bool UploadReplyCutter::readSize()
{
    const int n = m_s.size();
    const int marker = m_s.indexOf("end", sizeFieldEnd);
    if (marker < 0 || marker + 3 > longestSizeReply) {
        if (marker >= 0 || n >= longestSizeReply)
            fail(QStringLiteral("no \"SIZE\" reply in %1 bytes").arg(longestSizeReply));
        else
            m_why = QStringLiteral("no \"SIZE\" reply yet");
        return false;
    }
    m_sizeEnd = marker + 3;
    m_total = announcedBlockSize(m_s.left(m_sizeEnd));
    if (m_total < 0) {
        fail(QStringLiteral("the first reply holds no total"));
        return false;
    }
    if (m_total > m_maxSize) {
        fail(QStringLiteral("announced %1 bytes, more than the %2 accepted").arg(m_total).arg(m_maxSize));
        return false;
    }
    m_runEnd = m_sizeEnd;
    // Copies of a trailer count from the data's earliest start on: one there cannot end a reply,
    // but it lies in the data all the same.
    m_markerScan = m_sizeEnd;
    if (m_total == 0) {
        m_state = Taken;
        return false;
    }
    return true;
}

void UploadReplyCutter::evaluate(bool complete)
{
    m_budget = workPerJudgement;
    if (m_sizeEnd < 0 && !readSize()) {
        if (complete && m_state == Waiting)
            fail(QStringLiteral("no \"SIZE\" reply"));
        return;
    }
    if (m_state != Waiting)
        return;
    const int n = m_s.size();
    while (m_runEnd < n && isRunByte(m_s.at(m_runEnd)))
        ++m_runEnd;
    if (n > longestSizeReply + 6 * m_total + trailerSize) {
        fail(QStringLiteral("more bytes than replies of %1 data bytes can hold").arg(m_total));
        return;
    }
    for (int at = m_s.indexOf("end", m_markerScan); at >= 0; at = m_s.indexOf("end", at + 1))
        m_markers.append(at);
    m_markerScan = std::max(m_markerScan, n - 2);
    if (m_markers.size() > mostMarkers) {
        fail(QStringLiteral("too many readings to judge"));
        return;
    }
    const QVector<Trailer> candidates = trailers();
    if (!complete && shortReadingFits(candidates)) {
        m_why = QStringLiteral("more replies may follow");
        return;
    }
    Blocks found;
    collect(complete, candidates, found);
    if (m_budget < 0) {
        fail(QStringLiteral("too many readings to judge"));
    } else if (found.count == 1) {
        m_state = Taken;
        m_block = found.first;
        m_why.clear();
    } else if (found.count == 0) {
        fail(QStringLiteral("no reading fits"));
    } else if (complete) {
        fail(QStringLiteral("several blocks fit"));
    } else {
        m_why = QStringLiteral("several blocks fit so far");
    }
}

QVector<UploadReplyCutter::Trailer> UploadReplyCutter::trailers()
{
    const int n = m_s.size();
    const auto keyAt = [this](int start) {
        quint32 key;
        std::memcpy(&key, m_s.constData() + start, trailerSize);
        return key;
    };
    const auto window = [this, &keyAt](int start) {
        auto it = m_trailerIndex.constFind(keyAt(start));
        if (it == m_trailerIndex.constEnd()) {
            it = m_trailerIndex.insert(keyAt(start), m_trailers.size());
            m_trailers.append(Trailer { m_s.mid(start, trailerSize), {} });
        }
        m_trailers[*it].ends.append(start + trailerSize);
    };
    // A marker's windows are kept once both are in: "Xend" 3 bytes after it, "endX" 4.
    for (; m_windowScan < m_markers.size() && m_markers.at(m_windowScan) + trailerSize <= n; ++m_windowScan) {
        const int marker = m_markers.at(m_windowScan);
        if (marker - 1 >= m_sizeEnd)
            window(marker - 1);
        window(marker);
    }
    // The newest "Xend" counts already.
    QVector<Trailer> all = m_trailers;
    const int marker = m_windowScan < m_markers.size() ? m_markers.at(m_windowScan) : -1;
    if (marker - 1 >= m_sizeEnd && marker + 3 <= n) {
        const auto it = m_trailerIndex.constFind(keyAt(marker - 1));
        if (it == m_trailerIndex.constEnd())
            all.append(Trailer { m_s.mid(marker - 1, trailerSize), { marker + 3 } });
        else
            all[*it].ends.append(marker + 3);
    }
    return all;
}

bool UploadReplyCutter::shortReadingFits(const QVector<Trailer> &candidates)
{
    const int n = m_s.size();
    const int last = lastStart();
    // No reply ended yet: the data runs from the latest start to the end, less a trailer begun
    // after one data byte or more.
    for (int tp = 0; tp < trailerSize; ++tp) {
        const int y = n - tp;
        const int e = tp > 0 ? std::min(last, y - 1) : last;
        if (e < m_sizeEnd || (tp > 0 && !startsSomeTrailer(m_s.constData() + y, tp)))
            continue;
        if (y - e < m_total)
            return true;
    }
    // Replies ended at the earliest copies fit the least data. No copy starts before the run's
    // last byte, so a start two bytes before the run's end reaches every copy a start before it does.
    QVector<int> cuts;
    for (const Trailer &t : candidates) {
        for (int e = std::max(m_sizeEnd, last - 2); e <= last; ++e) {
            cuts.clear();
            int previous = e;
            for (const int q : t.ends) {
                if (q - trailerSize >= previous + 1)
                    cuts.append(previous = q);
            }
            m_budget -= t.ends.size();
            for (int tp = 0; tp < trailerSize; ++tp) {
                const int y = n - tp;
                if (tp > 0 && !startsWith(t.bytes, m_s.constData() + y, tp))
                    continue;
                // A trailer begun closes a reply of one data byte or more.
                const int limit = tp > 0 ? y - 1 : n;
                int count = cuts.size();
                while (count > 0 && cuts.at(count - 1) > limit)
                    --count;
                if (count > 0 && y - e - qint64(trailerSize) * count < m_total)
                    return true;
            }
        }
    }
    return false;
}

void UploadReplyCutter::collect(bool complete, const QVector<Trailer> &candidates, Blocks &found)
{
    const int n = m_s.size();
    if (!complete) {
        // One reply whose data is whole, its trailer (any) begun or still to come.
        for (qint64 e = std::max<qint64>(m_sizeEnd, n - m_total - 3); e <= std::min<qint64>(lastStart(), n - m_total);
             ++e) {
            const int y = int(e + m_total);
            if (y == n || startsSomeTrailer(m_s.constData() + y, n - y))
                found.add(m_s.mid(int(e), int(m_total)));
        }
    }
    for (const Trailer &t : candidates) {
        if (found.count > 1 || m_budget < 0)
            return;
        collectCut(t, complete, found);
        collectBeyond(t, complete, found);
    }
}

// Readings without a reply beyond the total. A node is a reply end (or a data start) together
// with sigma, its position less the data before it; a node keeps the first reading that reached
// it and whether others reached it with other data. Nodes of one sigma reach a later reply end
// with one data only when each, in order, is the one before it plus the bytes between them.
void UploadReplyCutter::collectCut(const Trailer &t, bool complete, Blocks &found)
{
    const int n = m_s.size();
    const QVector<int> &occ = t.ends;
    // Where readings end: the last reply closed by the copy at the end, and, while more may come,
    // data whole with its trailer begun or to come (as if closed by a copy 4 bytes after it).
    struct End
    {
        int pos;
        qint64 sigma;
    };
    QVector<End> ends;
    if (!occ.isEmpty() && occ.last() == n)
        ends.append({ n, n - m_total });
    for (int tp = 0; !complete && tp < trailerSize; ++tp) {
        if (tp == 0 || startsWith(t.bytes, m_s.constData() + n - tp, tp))
            ends.append({ n - tp + trailerSize, n - tp + trailerSize - m_total });
    }
    qint64 lowestEnd = LLONG_MAX;
    qint64 highestEnd = LLONG_MIN;
    for (const End &end : ends) {
        lowestEnd = std::min(lowestEnd, end.sigma);
        highestEnd = std::max(highestEnd, end.sigma);
    }
    if (highestEnd < m_sizeEnd + trailerSize)
        return;

    // best[i]: the most copies from the i-th on that can end replies.
    QVector<int> best(occ.size() + 1, 0);
    for (int i = occ.size() - 1, j = occ.size(); i >= 0; --i) {
        while (j - 1 > i && occ.at(j - 1) >= occ.at(i) + trailerSize + 1)
            --j;
        best[i] = 1 + best.at(j);
    }
    const auto reach = [&](int pos) {
        return 1 + best.at(int(std::lower_bound(occ.cbegin(), occ.cend(), pos + trailerSize + 1) - occ.cbegin()));
    };
    const auto useful = [&](int pos, qint64 sigma) {
        const int most = reach(pos);
        for (const End &end : ends) {
            const qint64 gap = end.sigma - sigma;
            if (gap >= 0 && gap % trailerSize == 0 && gap / trailerSize <= most)
                return true;
        }
        return false;
    };

    struct Node
    {
        int pos;
        int pred;
        bool multi;
    };
    struct List
    {
        QVector<int> nodes; // in the order of their positions
        int clean = 0; // the first `clean` nodes give one and the same data
        bool broken = false;
    };
    QVector<Node> nodes;
    std::map<qint64, List> lists;
    const auto add = [&](int pos, qint64 sigma, int pred, bool multi) {
        nodes.append({ pos, pred, multi });
        lists[sigma].nodes.append(nodes.size() - 1);
    };
    // P(b) == P(a) + the bytes from a to b, compared from the end until both readings meet.
    const auto extends = [&](int a, int b) {
        struct Cursor
        {
            int node;
            int lo;
            int hi;
        };
        Cursor x { b, 0, 0 };
        Cursor y { a, nodes.at(a).pos, nodes.at(b).pos };
        const auto open = [&nodes](Cursor &c) {
            const Node &node = nodes.at(c.node);
            if (node.pred < 0)
                return false;
            c.lo = nodes.at(node.pred).pos;
            c.hi = node.pos - trailerSize;
            c.node = node.pred;
            return true;
        };
        for (;;) {
            if (x.lo == x.hi && y.lo == y.hi && x.node == y.node)
                return true;
            if ((x.lo == x.hi && !open(x)) || (y.lo == y.hi && !open(y)))
                return true; // as long as each other: both at their data's start
            const int len = std::min(x.hi - x.lo, y.hi - y.lo);
            m_budget -= 1 + len / 64;
            if (m_budget < 0 || std::memcmp(m_s.constData() + x.hi - len, m_s.constData() + y.hi - len, size_t(len)))
                return false;
            x.hi -= len;
            y.hi -= len;
        }
    };
    // The first r nodes of a list give one data.
    const auto one = [&](List &list, int r) {
        while (!list.broken && list.clean < r) {
            const int k = list.clean;
            if (nodes.at(list.nodes.at(k)).multi || (k > 0 && !extends(list.nodes.at(k - 1), list.nodes.at(k))))
                list.broken = true;
            else
                ++list.clean;
        }
        return list.clean >= r;
    };
    // Nodes of a list up to a position.
    const auto upTo = [&](const List &list, int pos) {
        return int(std::upper_bound(list.nodes.cbegin(), list.nodes.cend(), pos, [&nodes](int p, int node) {
            return p < nodes.at(node).pos;
        }) - list.nodes.cbegin());
    };
    const auto dataOf = [&](int node, int to) {
        QVector<int> chain;
        for (int at = node; at >= 0; at = nodes.at(at).pred)
            chain.append(at);
        std::reverse(chain.begin(), chain.end());
        QByteArray data;
        data.reserve(int(m_total));
        for (int i = 1; i < chain.size(); ++i) {
            const int from = nodes.at(chain.at(i - 1)).pos;
            data.append(m_s.constData() + from, nodes.at(chain.at(i)).pos - trailerSize - from);
        }
        const int from = nodes.at(node).pos;
        return data.append(m_s.constData() + from, to - from);
    };

    for (int e = m_sizeEnd; e <= lastStart() && e < n; ++e) {
        if (useful(e, e))
            add(e, e, -1, false);
    }
    for (const int q : occ) {
        // Predecessors: a sigma 4 lower, data of one byte up to the total, and an end still in reach.
        const qint64 low
            = std::max<qint64>(q - trailerSize - m_total, lowestEnd - qint64(trailerSize) * (reach(q) + 1));
        const qint64 high = std::min<qint64>(q - trailerSize - 1, highestEnd - trailerSize);
        for (auto it = lists.lower_bound(low); it != lists.end() && it->first <= high; ++it) {
            if (--m_budget < 0)
                return;
            const qint64 sigma = it->first + trailerSize;
            if (!useful(q, sigma))
                continue;
            const int r = upTo(it->second, q - trailerSize - 1);
            if (r > 0)
                add(q, sigma, it->second.nodes.first(), !one(it->second, r));
        }
    }
    for (const End &end : ends) {
        const auto it = lists.find(end.sigma - trailerSize);
        if (it == lists.end() || found.count > 1)
            continue;
        const int r = upTo(it->second, end.pos - trailerSize - 1);
        if (r == 0)
            continue;
        if (!one(it->second, r))
            found.count = 2;
        else
            found.add(dataOf(it->second.nodes.first(), end.pos - trailerSize));
    }
}

// Readings with a reply beyond the total: every copy of the trailer after the data's start ends
// a reply, so such a reading is fixed by which copy ends the block.
void UploadReplyCutter::collectBeyond(const Trailer &t, bool complete, Blocks &found)
{
    const int n = m_s.size();
    const QVector<int> &occ = t.ends;
    const int count = occ.size();
    m_budget -= count;
    // `from`: the first copy after the data's start; a copy before it starts in the run.
    for (int from = 0; from < 2 && from < count; ++from) {
        bool spaced = true;
        for (int i = from + 1; i < count && spaced; ++i)
            spaced = occ.at(i) - occ.at(i - 1) >= trailerSize + 1;
        if (!spaced)
            continue;
        for (int k = count - 1; k >= std::max(from, count - 2); --k) {
            const int q = occ.at(k);
            const qint64 e = q - qint64(trailerSize) * (k - from + 1) - m_total;
            if (e < m_sizeEnd || e > lastStart() || occ.at(from) - trailerSize < e + 1
                || (from > 0 && occ.at(from - 1) - trailerSize >= e))
                continue;
            const int rest = n - q;
            bool fits = false;
            if (k == count - 1) {
                // The reply beyond the total begun: its data, perhaps a trailer begun.
                for (int tp = 0; !complete && !fits && tp < trailerSize; ++tp) {
                    fits = rest - tp >= 1 && rest - tp <= m_total
                        && (tp == 0 || startsWith(t.bytes, m_s.constData() + n - tp, tp));
                }
            } else {
                fits = occ.at(count - 1) == n && rest - trailerSize >= 1 && rest - trailerSize <= m_total;
            }
            if (!fits)
                continue;
            QByteArray block;
            for (int i = from, at = int(e); i <= k; at = occ.at(i++))
                block.append(m_s.constData() + at, occ.at(i) - trailerSize - at);
            found.add(block);
        }
    }
}

UploadWait::UploadWait(qint64 maxSize)
    : m_cutter(maxSize)
{
}

qint64 UploadWait::limitMs() const
{
    const qint64 total = m_cutter.total();
    if (total < 0 || total > longestMs / replyWaitMs)
        return longestMs;
    return std::min<qint64>(longestMs, (total + 2) * replyWaitMs);
}

QString UploadWait::why() const
{
    return m_timedOut ? QStringLiteral("no block within the time allowed") : m_cutter.why();
}

void UploadWait::read(const QByteArray &bytes, qint64 nowMs)
{
    if (settled() || bytes.isEmpty() || m_cutter.state() != UploadReplyCutter::Waiting)
        return;
    m_lastRead = nowMs;
    m_pending << bytes;
    m_pendingSize += bytes.size();
    // A module that floods the link is judged before its bytes pile up.
    if (m_pendingSize > (1 << 20))
        judge();
}

void UploadWait::judge()
{
    if (m_pending.isEmpty())
        return;
    m_cutter.feed(m_pending.join());
    m_pending.clear();
    m_pendingSize = 0;
}

bool UploadWait::tick(qint64 nowMs)
{
    if (settled())
        return true;
    judge();
    if (m_cutter.state() == UploadReplyCutter::Waiting) {
        if (nowMs - m_lastRead >= replyWaitMs)
            m_cutter.finish();
        else if (nowMs >= limitMs())
            m_timedOut = true;
    }
    if (m_cutter.state() != UploadReplyCutter::Waiting || m_timedOut)
        m_settledAt = nowMs;
    return settled();
}

void UploadWait::closed(qint64 nowMs)
{
    if (settled())
        return;
    judge();
    m_cutter.finish();
    m_settledAt = nowMs;
}
