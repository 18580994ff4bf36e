#ifndef SERIALFRAME_H
#define SERIALFRAME_H

#include <QByteArray>

// The binary frames the coupler's pages get over its serial line: the head 0xA5, a body, a
// 16-bit big-endian check that brings the 16-bit sum of every byte before it to zero, and the
// end byte 0x5A after it. Plug frames (IO-Link, weighing) say their size in a length field; an
// I/O monitor reply has the size of its module's process image. This is the one place that
// tells such a frame in received bytes: the line, a borrower's answer and the pages' own cutters
// all ask here.
namespace SerialFrame {

constexpr quint8 head = 0xA5;
constexpr quint8 end = 0x5A;
// The types of the plug frames the coupler's sub-modules speak: weighing and IO-Link.
constexpr quint8 weighType = 0x14;
constexpr quint8 ioLinkType = 0x15;
inline bool isPlugType(quint8 type)
{
    return type == weighType || type == ioLinkType;
}
// The longest frame looked for without a size to go by.
constexpr int maxBytes = 4096;

// The check that closes size bytes, high byte first.
quint16 checkOf(const char *data, int size);
// True when the last two of size bytes hold the check of the bytes before them (3 bytes at least).
bool checks(const char *data, int size);
inline bool checks(const QByteArray &bytes)
{
    return checks(bytes.constData(), bytes.size());
}

struct Match
{
    enum Kind {
        // No frame begins there.
        None,
        // A frame may begin there; its end has not come yet.
        Part,
        // A whole frame: size bytes from the head to the check, the end byte after them.
        Whole,
    };
    Kind kind = None;
    int size = 0;
    // Whole: its check holds (a frame of a given size may be whole with a wrong check).
    bool checked = false;
};

// The frame whose head is at from. Given its size (head to check, without the end byte), it is
// whole once those bytes and an end byte after them are there, and a part while fewer are.
// Without a size it ends at the first end byte whose check holds, minSize to maxSize bytes on;
// a part while none holds yet and maxSize has not been reached.
Match at(const QByteArray &bytes, int from, int size = 0, int maxSize = maxBytes, int minSize = 3);

// The size a typed frame (head, type, command, a 32-bit big-endian payload length, payload,
// check) at the front of frameSoFar has by its length field: 0 while too few bytes are in.
qint64 sizeFromLength(const QByteArray &frameSoFar);

// The first whole frame (found without a size) whose head is at or after from: sets headAt and
// the frame's size. Every head is tried in order, and for each the end bytes after it, the sums
// taken from running totals, so noise full of heads costs one pass.
bool find(const QByteArray &bytes, int from, int *headAt, int *size, int maxSize = maxBytes);

} // namespace SerialFrame

#endif
