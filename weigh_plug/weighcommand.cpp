/*
 * Byte helpers for weighing frames. They build requests through PlugFrame and turn one-decimal
 * entries into rounded tenths. They split replies into command, channel and data, and size partly
 * received replies so a reader knows when one is complete. As the code reads a reply: byte 1 is
 * the type, byte 2 the command and the payload starts at byte 7. The whole frame is the payload
 * length plus 9 bytes.
 */
#include "weighcommand.h"

#include "bytecodec.h"
#include "plugframe.h"

#include <cmath>

namespace WeighCodec {

QByteArray request(int command, const QByteArray &payload)
{
    return PlugFrame::build(PlugFrame::typeWeigh, command, payload);
}

QByteArray onWire(const QByteArray &frame)
{
    return QByteArray(1, char(PlugFrame::requestPrefix)) + frame;
}

namespace {

    quint32 tenths(double value, double carry)
    {
        // Worked: weightTenths(12.34) gives 123.4 + 0.05 = 123.45, cut to 123;
        // zeroRangeTenths(2.36) gives 23.6 + 0.5 = 24.1, cut to 24.
        const double scaled = value * 10 + carry;
        // Written as !(scaled > 0) so zero, negatives and NaN all give 0.
        if (!(scaled > 0))
            return 0;
        // Saturates at the largest 32-bit value instead of overflowing the cast.
        if (scaled >= 4294967295.0)
            return 0xFFFFFFFFu;
        return quint32(std::trunc(scaled));
    }

} // namespace

quint32 zeroRangeTenths(double value)
{
    return tenths(value, 0.5);
}

quint32 weightTenths(double value)
{
    // The float 0.05 is slightly above 0.05, which nudges a value ending in exactly a half tenth
    // upward before the cut.
    return tenths(value, double(0.05f));
}

QByteArray bigEndian32(quint32 value)
{
    return ByteWriter().u32be(value).data();
}

bool splitFactoryReply(const QByteArray &frame, int *command, QByteArray *data)
{
    // Ten bytes is the least a reply can be: seven before the payload, at least one payload byte
    // and two after it.
    if (frame.size() < 10 || quint8(frame.at(1)) != PlugFrame::typeWeigh)
        return false;
    const quint32 length = PlugFrame::payloadLength(frame);
    // Widened to qint64 so a length field near 2^32 cannot overflow the sum.
    if (qint64(length) + 9 != frame.size())
        return false;
    *command = quint8(frame.at(2));
    *data = frame.mid(7, int(length));
    return true;
}

bool splitReply(const QByteArray &frame, int *command, int *channel, QByteArray *data)
{
    QByteArray all;
    if (!splitFactoryReply(frame, command, &all))
        return false;
    *channel = quint8(all.at(0));
    *data = all.mid(1);
    return true;
}

namespace {
    // Weighing replies are short; a length beyond this is no reply of ours.
    constexpr quint32 maxReplyLength = 256;

    // Size by the length field of a weighing frame whose command passes isOurs.
    template <class F> int replySize(const QByteArray &frameSoFar, F isOurs)
    {
        const int command = PlugFrame::commandOf(frameSoFar, PlugFrame::typeWeigh);
        // Waits (0) while commandOf reports -2, or while a command of ours has fewer than 7 bytes
        // in, so the length field is never read too early.
        if (command == -2 || (command >= 0 && isOurs(quint8(command)) && frameSoFar.size() < 7))
            return 0;
        if (command < 0 || !isOurs(quint8(command)))
            return -1;
        const quint32 length = PlugFrame::payloadLength(frameSoFar);
        // E.g. a length field of 3 means a 12-byte frame; anything over 256 is rejected as not
        // ours.
        return length > maxReplyLength ? -1 : int(length) + 9;
    }
} // namespace

int pageReplySize(const QByteArray &frameSoFar, int channels)
{
    const int size = replySize(frameSoFar, [](quint8 command) {
        return command == WEIGH_READ || command == WEIGH_TARE || command == WEIGH_ZERO_SET || command == WEIGH_SAMPLING
            || command == WEIGH_ZERO_CALIB || command == WEIGH_FREE_CALIB
            || (command >= WEIGH_CALIB_POINT && command <= WEIGH_CALIB_END);
    });
    // The channel byte names the panel; a reply without one is none of the page's.
    if (size > 0 && (size < 10 || (frameSoFar.size() > 7 && quint8(frameSoFar.at(7)) >= channels)))
        return -1;
    return size;
}

int panelReplySize(const QByteArray &frameSoFar)
{
    return pageReplySize(frameSoFar, 2);
}

int factoryReplySize(const QByteArray &frameSoFar)
{
    const int size = replySize(frameSoFar, [](quint8 command) {
        return command == WEIGH_FACTORY_READ || command == WEIGH_FACTORY_POINT || command == WEIGH_FACTORY_END;
    });
    // Factory replies also need at least one payload byte.
    return size > 0 && size < 10 ? -1 : size;
}

QString tenthsText(const QByteArray &data, int offset, bool isSigned)
{
    ByteReader reader(data, offset);
    const quint32 raw = reader.u32be();
    // Signed weights reinterpret the 32 bits, e.g. 0xFFFFFFF6 is -10 and shows as "-1.0"; unsigned
    // raw values would show 429496729.4.
    const double value = isSigned ? double(qint32(raw)) : double(raw);
    return QString::number(value / 10.0, 'f', 1);
}

} // namespace WeighCodec
