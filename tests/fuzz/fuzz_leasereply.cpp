#include "iolink_module.h"
#include "plugframe.h"
#include "serialframe.h"
#include "serialmatch.h"
#include "weighcommand.h"

#include <cstddef>
#include <cstdint>

// What a scan or a download that was lent the port reads while the coupler's pages' late replies
// come too, matched as the line matches it: the borrower's answer, the page replies taken aside
// and what is held are the bytes read, nothing lost or made up; each page reply taken aside is
// a whole checked frame (or, before the answer, bytes that can become none), and the answer
// never begins with one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray read(reinterpret_cast<const char *>(data), int(size));
    for (bool endMarked : { false, true }) {
        QVector<SerialUserInfo> users(3);
        users[0].id = 1;
        users[0].kind = SerialRequest::Framed;
        users[0].claim = &IoLink_Module::claimReply;
        users[0].frameType = PlugFrame::typeIoLink;
        users[1].id = 2;
        users[1].kind = SerialRequest::Framed;
        users[1].claim = &WeighCodec::panelReplySize;
        users[1].frameType = PlugFrame::typeWeigh;
        users[2].id = 3;
        users[2].kind = SerialRequest::Borrow;
        QVector<SerialRequest> requests(1);
        SerialRequest &borrow = requests[0];
        borrow.id = 1;
        borrow.user = 3;
        borrow.kind = SerialRequest::Borrow;
        borrow.bytes = "R\r\n";
        borrow.state = SerialRequest::Sent;
        borrow.sentAt = 0;
        borrow.endMarked = endMarked;
        QByteArray rx;
        QByteArray answer;
        QByteArray pages;
        // Read in pieces of one to seven bytes, as the first byte of the read says.
        const int step = size > 0 ? 1 + data[0] % 7 : 1;
        for (int at = 0; at < read.size(); at += step) {
            rx.append(read.mid(at, step));
            for (;;) {
                SerialMatch::Input in;
                in.rx = &rx;
                in.now = 10;
                in.lastBytesAt = 10;
                in.users = &users;
                in.requests = &requests;
                const SerialMatch::Step s = SerialMatch::next(in);
                if (s.kind == SerialMatch::Step::Wait)
                    break;
                if (s.take <= 0 || s.take > rx.size())
                    __builtin_trap();
                if (s.kind == SerialMatch::Step::Bytes && s.user == 3) {
                    if (answer.isEmpty() && SerialFrame::at(rx, 0).kind == SerialFrame::Match::Whole)
                        __builtin_trap();
                    if (s.bytes != rx.left(s.take))
                        __builtin_trap();
                    answer += s.bytes;
                    borrow.reply += s.bytes;
                    borrow.answerBegun = borrow.answerBegun || s.answerBegins;
                    borrow.answerEnded = borrow.answerEnded || s.answerEnds;
                } else {
                    const QByteArray frame = rx.left(s.take - 1);
                    const bool whole = quint8(rx.at(s.take - 1)) == SerialFrame::end && SerialFrame::checks(frame);
                    // Before the answer begins, bytes that can become no frame are what is left
                    // of a page's reply, and dropped; all else taken aside is a whole frame.
                    if (!whole && !(s.kind == SerialMatch::Step::Drop && !borrow.answerBegun))
                        __builtin_trap();
                    pages += rx.left(s.take);
                }
                rx.remove(0, s.take);
            }
        }
        if (answer.size() + pages.size() + rx.size() != read.size())
            __builtin_trap();
    }
    return 0;
}
