/*
 * Simulates a module's I/O monitor for tests: a shared, mutex-guarded process image answers framed
 * polls that arrive either as UDP datagrams or on a serial line. A poll that carries data
 * overwrites the leading output bytes and is recorded. The reply is the inputs followed by the
 * outputs, framed between A5 and 5A, with a checksum added only on the serial path. Tests change
 * inputs directly, through a ticked changer, or by rewriting replies with a filter. Two free
 * helpers build random frame-like images and serial replies.
 */
#include "fakeiomonitor.h"

#include "endpoints.h"
#include "iomonitorcodec.h"

// Negative sizes become zero. These sizes stay fixed until setSizes, because setInputs and tick
// pad or cut to them.
FakeIoImage::FakeIoImage(int inputBytes, int outputBytes)
    : m_inputs(qMax(0, inputBytes), '\0')
    , m_outputs(qMax(0, outputBytes), '\0')
{
}

void FakeIoImage::setInputs(const QByteArray &inputs)
{
    QMutexLocker lock(&m_mutex);
    const int size = m_inputs.size();
    // Keeps the input size: with size 4, inputs "AB" become "AB\0\0" and "ABCDEF" becomes "ABCD".
    m_inputs = inputs.left(size);
    m_inputs.append(QByteArray(size - m_inputs.size(), '\0'));
}

void FakeIoImage::setSizes(int inputBytes, int outputBytes)
{
    QMutexLocker lock(&m_mutex);
    // Clears contents only; the recorded writes and the poll count survive.
    m_inputs = QByteArray(qMax(0, inputBytes), '\0');
    m_outputs = QByteArray(qMax(0, outputBytes), '\0');
}

QByteArray FakeIoImage::inputs() const
{
    QMutexLocker lock(&m_mutex);
    return m_inputs;
}

QByteArray FakeIoImage::outputs() const
{
    QMutexLocker lock(&m_mutex);
    return m_outputs;
}

QList<QByteArray> FakeIoImage::writes() const
{
    QMutexLocker lock(&m_mutex);
    return m_writes;
}

bool FakeIoImage::streamOn() const
{
    QMutexLocker lock(&m_mutex);
    return m_streamOn;
}

int FakeIoImage::pollCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_polls;
}

void FakeIoImage::setInputChanger(std::function<void(QByteArray &)> changer, int tickMs)
{
    QMutexLocker lock(&m_mutex);
    m_changer = std::move(changer);
    m_tickMs = tickMs;
}

int FakeIoImage::tickMs() const
{
    QMutexLocker lock(&m_mutex);
    return m_tickMs;
}

void FakeIoImage::tick()
{
    QMutexLocker lock(&m_mutex);
    if (m_changer) {
        const int size = m_inputs.size();
        m_changer(m_inputs);
        // The changer may resize the array, so its length is restored here the same way setInputs
        // does it.
        m_inputs = m_inputs.left(size);
        m_inputs.append(QByteArray(size - m_inputs.size(), '\0'));
    }
}

void FakeIoImage::setReplyFilter(std::function<QByteArray(const QByteArray &)> filter)
{
    QMutexLocker lock(&m_mutex);
    m_filter = std::move(filter);
}

void FakeIoImage::command(const QByteArray &bytes)
{
    // Only 'D' commands of at least three bytes count; a nonzero third byte turns streaming on.
    if (bytes.size() < 3 || bytes.at(0) != 'D')
        return;
    QMutexLocker lock(&m_mutex);
    m_streamOn = bytes.at(2) != 0;
}

QByteArray FakeIoImage::answer(const QByteArray &poll, bool serial)
{
    if (poll.size() < 4 || quint8(poll.at(0)) != 0xA5 || quint8(poll.back()) != 0x5A)
        return QByteArray();
    // The length is big-endian. A frame is the head, two length bytes, the data and the end, so
    // length 2 needs exactly 6 bytes.
    const int length = (quint8(poll.at(1)) << 8) | quint8(poll.at(2));
    if (poll.size() != 4 + length)
        return QByteArray();
    QMutexLocker lock(&m_mutex);
    // Only polls that passed the checks above are counted.
    ++m_polls;
    if (length > 0) {
        const QByteArray data = poll.mid(3, length);
        m_writes.append(data);
        // Overlays without resizing: with 4 output bytes and 2 data bytes, the result is the data
        // followed by old bytes 2 and 3. Extra data beyond the output size is dropped.
        m_outputs = data.left(m_outputs.size()) + m_outputs.mid(data.size());
    }
    const QByteArray image = m_inputs + m_outputs;
    QByteArray reply;
    reply.append(char(0xA5));
    reply.append(char((image.size() >> 8) & 0xFF));
    reply.append(char(image.size() & 0xFF));
    reply.append(image);
    if (serial) {
        // The checksum covers the head, the length and the image, but not the closing 5A.
        const quint16 check = ioCheckSum(reply);
        reply.append(char(check >> 8));
        reply.append(char(check & 0xFF));
    }
    reply.append(char(0x5A));
    // The filter runs with the mutex held, so it must not call back into this image.
    return m_filter ? m_filter(reply) : reply;
}

FakeIoMonitor::FakeIoMonitor(std::shared_ptr<FakeIoImage> image)
    : m_image(std::move(image))
    , m_port(Endpoints::current().ioMonModulePort)
{
}

void FakeIoMonitor::datagram(FakeUdpContext &ctx, const QByteArray &data, const QHostAddress &from, quint16 fromPort)
{
    // UDP replies carry no checksum. An empty answer means an invalid poll, and nothing is sent.
    const QByteArray reply = m_image->answer(data, false);
    if (!reply.isEmpty())
        ctx.reply(reply, from, fromPort);
}

FakeIoMonitorSerial::FakeIoMonitorSerial(std::shared_ptr<FakeIoImage> image)
    : m_image(std::move(image))
{
}

int FakeIoMonitorSerial::consume(const QByteArray &pending, QList<SerialPeer::Reply> &replies)
{
    if (pending.isEmpty() || pending.at(0) != 0x44)
        return notMine;
    // With only the 0x44 byte pending, the second-byte check is skipped and the code waits for
    // more.
    if (pending.size() >= 2 && quint8(pending.at(1)) != 0xA5)
        return notMine;
    if (pending.size() < 4)
        return needMore;
    const int length = (quint8(pending.at(2)) << 8) | quint8(pending.at(3));
    // The frame is 0x44, A5, two length bytes, the data, 5A, then two check bytes; for length 2
    // that is 9 bytes. The checksum also covers the 0x44 prefix.
    const int whole = 1 + 3 + length + 1 + 2;
    if (pending.size() < whole)
        return needMore;
    const QByteArray framed = pending.left(whole);
    const QByteArray body = framed.left(whole - 2);
    const quint16 check = (quint8(framed.at(whole - 2)) << 8) | quint8(framed.at(whole - 1));
    if (check != ioCheckSum(body))
        return whole; // a module drops a poll whose check fails
    // Stripping 0x44 leaves the A5…5A poll that answer expects.
    const QByteArray reply = m_image->answer(body.mid(1), true);
    if (!reply.isEmpty())
        replies.append(SerialPeer::now(reply));
    return whole;
}

QByteArray frameLikeImage(std::minstd_rand &random, int size)
{
    QByteArray image;
    while (image.size() < size) {
        // About one step in three plants a head; its trailing bytes are 0 to 3, never 0x5A.
        if (random() % 3 == 0) {
            image.append(char(0xA5));
            image.append(char(random() % 2 ? 0x14 : 0x15));
            // Small numbers: mostly zero bytes, so that what would be a frame's length is short.
            for (int n = 3 + int(random() % 4); n > 0; --n)
                image.append(char(random() % 4 == 0 ? random() % 4 : 0));
        } else {
            char c = char(random() % 256);
            if (quint8(c) == 0x5A)
                c = 0x00;
            image.append(c);
        }
    }
    // A planted head can overshoot size, so the result is cut back.
    return image.left(size);
}

QByteArray serialIoReply(const QByteArray &image)
{
    QByteArray reply;
    reply.append(char(0xA5));
    reply.append(char((image.size() >> 8) & 0xFF));
    reply.append(char(image.size() & 0xFF));
    reply.append(image);
    // Built the same way as answer's serial path, so it equals an unfiltered serial answer for the
    // same image.
    const quint16 check = ioCheckSum(reply);
    reply.append(char(check >> 8));
    reply.append(char(check & 0xFF));
    reply.append(char(0x5A));
    return reply;
}
