#ifndef LEASEREPLY_H
#define LEASEREPLY_H

#include <QByteArray>
#include <QList>

// A scan or a download that borrows a coupler's serial port may read, beside the module's answer
// to its own request, the late replies to what the coupler's pages asked before the port was
// lent. They are told apart by what they are: a page's reply is binary, from the head 0xA5 to
// the end byte 0x5A, with a check just before the end that brings the 16-bit sum of all its bytes
// to zero (plug frames and the I/O monitor's serial replies alike); the module's answers to the
// borrower are text, and never start with 0xA5.
namespace LeaseReply {

// The longest page reply looked for.
constexpr int maxPageReply = 4096;

// The size of the whole page reply that starts at from (its 0xA5 to its 0x5A), or 0 when none
// starts there.
int pageReplyAt(const QByteArray &bytes, int from);

// The borrower's own answer in what one reply wait read: the page replies before it are taken
// off, and for an answer that ends with "end" (endMarked: the information and parameter answers)
// those after that end too. The page replies taken off are added to pages in the order they
// came. Bytes that are neither stay in the answer.
QByteArray own(const QByteArray &read, bool endMarked, QList<QByteArray> *pages = nullptr);

} // namespace LeaseReply

#endif
