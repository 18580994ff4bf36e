/*
 * Builds, checks and cuts out the framed messages of the serial link. build lays out the header
 * and payload and ends the frame with SerialFrame's check. Recognising a frame in received bytes
 * is left to SerialFrame's at, find and sizeFromLength. take and takeAll remove whole frames from
 * a receive buffer and leave only bytes that may still begin one.
 */
#include "plugframe.h"

#include "serialframe.h"

QByteArray PlugFrame::build(quint8 type, int command, const QByteArray &payload)
{
    QByteArray frame;
    // The fixed part is 9 bytes: head, type, command, 4 length bytes and 2 check bytes. A 3-byte
    // payload gives a 12-byte frame.
    frame.reserve(9 + payload.size());
    frame.append(char(head));
    frame.append(char(type));
    // Only the low byte of command is kept: 0x1234 is sent as 0x34.
    frame.append(char(command & 0xFF));
    const quint32 n = quint32(payload.size());
    frame.append(char(n >> 24));
    frame.append(char(n >> 16));
    frame.append(char(n >> 8));
    frame.append(char(n));
    frame.append(payload);
    // The check covers every byte already appended, head through payload.
    const quint16 check = SerialFrame::checkOf(frame.constData(), frame.size());
    frame.append(char(check >> 8));
    frame.append(char(check & 0xFF));
    return frame;
}

bool PlugFrame::checkSum(const QByteArray &frame)
{
    return SerialFrame::checks(frame);
}

QByteArray PlugFrame::cut(const QByteArray &bytes)
{
    const int first = int(bytes.indexOf(char(head)));
    if (first < 0)
        return QByteArray();
    // Only the first head is tried, as a frame must begin there.
    const SerialFrame::Match m = SerialFrame::at(bytes, first, 0, bytes.size());
    return m.kind == SerialFrame::Match::Whole ? bytes.mid(first, m.size) : QByteArray();
}

QByteArray PlugFrame::take(QByteArray &buffer)
{
    int h = 0;
    int size = 0;
    if (!SerialFrame::find(buffer, 0, &h, &size, buffer.size()))
        return QByteArray();
    const QByteArray frame = buffer.mid(h, size);
    // The extra byte is the 0x5A that follows the frame. With h = 2 and size = 10, 13 bytes go,
    // including the 2 noise bytes before the head.
    buffer.remove(0, h + size + 1);
    return frame;
}

QList<QByteArray> PlugFrame::takeAll(QByteArray &buffer)
{
    QList<QByteArray> frames;
    for (;;) {
        const QByteArray frame = take(buffer);
        if (frame.isEmpty())
            break;
        frames.append(frame);
    }
    // What is left either starts at a head, waiting for the rest of its frame, or is dropped as
    // noise.
    const int first = int(buffer.indexOf(char(head)));
    if (first < 0)
        buffer.clear();
    else if (first > 0)
        buffer.remove(0, first);
    if (buffer.size() > maxBuffer)
        buffer.clear();
    return frames;
}

quint32 PlugFrame::payloadLength(const QByteArray &frame)
{
    if (frame.size() < 7)
        return 0;
    // Bytes 3 to 6 are read big-endian: 00 00 01 02 gives 258.
    return quint32(quint8(frame.at(3))) << 24 | quint32(quint8(frame.at(4))) << 16 | quint32(quint8(frame.at(5))) << 8
        | quint8(frame.at(6));
}

int PlugFrame::commandOf(const QByteArray &frameSoFar, quint8 type)
{
    if (frameSoFar.size() < 2)
        return -2;
    if (quint8(frameSoFar.at(1)) != type)
        return -1;
    // A frame seen up to its type byte only, such as A5 then the matching type, still gives -2.
    return frameSoFar.size() < 3 ? -2 : quint8(frameSoFar.at(2));
}

qint64 PlugFrame::sizeFromLength(const QByteArray &frameSoFar)
{
    if (frameSoFar.size() < 2)
        return frameSoFar.isEmpty() || quint8(frameSoFar.at(0)) == head ? 0 : -1;
    const quint8 type = quint8(frameSoFar.at(1));
    if (quint8(frameSoFar.at(0)) != head || !SerialFrame::isPlugType(type))
        return -1;
    return SerialFrame::sizeFromLength(frameSoFar);
}
