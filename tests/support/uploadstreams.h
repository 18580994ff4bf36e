#ifndef UPLOADSTREAMS_H
#define UPLOADSTREAMS_H

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>

class QRandomGenerator;

// Choices for the generators below: a seeded generator, or the bytes of a fuzz input (read in
// order; 0 once they run out).
class UploadChoices
{
public:
    explicit UploadChoices(QRandomGenerator &random);
    UploadChoices(const uint8_t *data, size_t size);

    // In [low, high); low when the range is empty.
    int bounded(int low, int high);
    int bounded(int high) { return bounded(0, high); }
    char byte() { return char(bounded(256)); }

private:
    QRandomGenerator *m_random = nullptr;
    const uint8_t *m_data = nullptr;
    size_t m_size = 0;
};

// What a module writes in answer to a configuration block upload, and when.
struct UploadSample
{
    enum Kind {
        Plain, // no "end" in the block, no leading line end, zero or space
        LeadingRun, // starts with line ends, zeros or spaces
        TrailerCopies, // holds copies of its own trailer, some where a reply ends
        Marker, // holds "end" elsewhere
        Runs, // runs of line ends, zeros and spaces, and "end" after some
    };

    Kind kind = Plain;
    QByteArray block;
    QByteArray trailer;
    QByteArray sizeTail; // after the total: the marker and its run
    QList<int> replyLengths; // data bytes of each data reply
    QByteArray surplus; // data of a reply sent after the block; empty: none
    // Pause in ms before each write after the "SIZE" reply: one per data reply, then one before
    // the surplus reply.
    QList<int> pauses;

    // The "SIZE" reply and each reply after it, as written.
    QList<QByteArray> replies() const;
    QByteArray stream() const;
    // When each reply is written, in ms after the request (the "SIZE" reply at 0).
    QList<int> writeTimes() const;
    bool plain() const { return kind == Plain; }
    QByteArray describe() const;
};

// One read of the upload's bytes: when it arrives and what it brings.
struct UploadRead
{
    int atMs;
    QByteArray bytes;
};

// Every reading of some upload bytes, enumerated reply by reply from the module's rules (see the
// cutter's header), written apart from the cutter's own way of counting them so that each checks
// the other.
struct UploadReadings
{
    bool failed = false; // no "SIZE" reply in 256 bytes, no total, or more than accepted
    bool sizeKnown = false;
    qint64 total = -1;
    // A reading still short of the total (only while more may come).
    bool shortOfTotal = false;
    // The different blocks of the readings that hold all their data, up to two (two decide):
    // whole ones, and while more may come the open ones too.
    QList<QByteArray> blocks;
    bool gaveUp = false;

    enum Verdict { Waiting, Taken, Failed };
    // What the rule makes of these readings.
    Verdict verdict(bool complete) const;
};

namespace UploadStreams {

// The trailer forms of the data replies and the endings of the "SIZE" reply modules use.
QList<QByteArray> trailers();
QList<QByteArray> sizeTails();

// "SIZE", the total, the tail, then the block in replies of `chunk` data bytes, each followed
// by the trailer.
QByteArray stream(const QByteArray &block, const QByteArray &sizeTail, const QByteArray &trailer, int chunk,
    QList<int> *replyEnds = nullptr);
QByteArray sizeReply(quint32 total, const QByteArray &tail);

// A module's answer of any shape the rules allow: a block of 1 to `largest` bytes of one kind,
// any trailer (the usual forms or any byte before or after "end") and "SIZE" ending, replies of
// unequal lengths (one byte to twice a typical length from typicalFrom to 1000), now and then a
// reply beyond the total (only when no copy of the trailer stands anywhere but at the reply
// ends), pauses of up to 600 ms at some reply ends.
UploadSample randomSample(UploadChoices &choices, int typicalFrom = 64, int largest = 3000);

// How a network hands the sample over: the bytes cut anywhere (just after an "end" more often),
// pieces that come close together often joined, each piece at or after its write's time, and
// stalls inside the writes of up to 600 ms in all, so no two reads are a reply wait apart. With
// `gapAfter` > 0 the reads stop for gapMs once that many bytes are in.
QList<UploadRead> randomReads(const UploadSample &sample, UploadChoices &choices, int gapAfter = -1, int gapMs = 0);

// The readings of the bytes: complete, when nothing more comes; otherwise as far as they go.
// Gives up after `steps` steps.
UploadReadings readings(const QByteArray &bytes, qint64 maxSize, bool complete, qint64 steps = 2000000);

} // namespace UploadStreams

#endif
