#include "iolink_module.h"
#include "plugframe.h"
#include "serialframe.h"
#include "serialmatch.h"
#include "weighcommand.h"

#include <cstddef>
#include <cstdint>

// Bytes on a coupler's serial line, read in pieces of the sizes the first byte picks, matched as
// the line matches them for an IO-Link master, a weighing page and a factory page with requests
// awaited, and, as the first byte says, a monitor whose turn holds the line with replies of a
// known size: every byte is accounted for exactly once, every frame handed on is whole, checked
// and of the size its claims give, a reply never runs past its size, and nothing is held back
// that could no longer become a frame.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int step = 1 + data[0] % 64;
    const int replySize = (data[0] & 0x40) ? 4 + data[0] % 37 : 0;
    const QByteArray input(reinterpret_cast<const char *>(data) + 1, int(size) - 1);

    QVector<SerialUserInfo> users(4);
    users[0].id = 1;
    users[0].kind = SerialRequest::Framed;
    users[0].claim = &IoLink_Module::claimReply;
    users[0].frameType = PlugFrame::typeIoLink;
    users[1].id = 2;
    users[1].kind = SerialRequest::Framed;
    users[1].claim = &WeighCodec::panelReplySize;
    users[1].frameType = PlugFrame::typeWeigh;
    users[2].id = 3;
    users[2].kind = SerialRequest::Framed;
    users[2].claim = &WeighCodec::factoryReplySize;
    users[2].frameType = PlugFrame::typeWeigh;
    users[2].selectorEchoed = false;
    users[3].id = 4;
    users[3].kind = SerialRequest::Turn;
    users[3].replySize = replySize;

    QVector<SerialRequest> requests;
    const auto ask = [&requests, &users](quint64 user, SerialRequest::Kind kind, const QByteArray &bytes) {
        SerialRequest r;
        r.id = quint64(requests.size() + 1);
        r.user = user;
        r.kind = kind;
        r.bytes = bytes;
        r.state = SerialRequest::Sent;
        r.waitMs = 300;
        r.sentAt = 0;
        r.echoed = users[int(user - 1)].selectorEchoed;
        r.replySize = users[int(user - 1)].replySize;
        if (kind == SerialRequest::Framed)
            r.readKey();
        requests << r;
    };
    ask(1, SerialRequest::Framed, char(PlugFrame::requestPrefix) + PlugFrame::build(0x15, IOLINK_GET_PORT, "\x01"));
    ask(2, SerialRequest::Framed, WeighCodec::onWire(WeighCodec::request(WEIGH_READ, QByteArray(1, '\0'))));
    ask(3, SerialRequest::Framed, WeighCodec::onWire(WeighCodec::request(WEIGH_FACTORY_READ, QByteArray(1, '\0'))));
    if (replySize > 0)
        ask(4, SerialRequest::Turn, "D");

    QByteArray rx;
    QByteArray seen;
    for (int at = 0; at < input.size(); at += step) {
        rx.append(input.mid(at, step));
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
            if (s.take <= 0 || s.take > rx.size() || rx.left(s.bytes.size()) != s.bytes)
                __builtin_trap();
            const bool frame = s.kind == SerialMatch::Step::Frame || s.kind == SerialMatch::Step::Undecided
                || (s.kind == SerialMatch::Step::Drop && s.take == s.bytes.size() + 1);
            if (frame) {
                if (!SerialFrame::checks(s.bytes) || quint8(s.bytes.at(0)) != SerialFrame::head
                    || quint8(rx.at(s.bytes.size())) != SerialFrame::end)
                    __builtin_trap();
                for (quint64 user : s.told.isEmpty() && s.user ? QList<quint64> { s.user } : s.told) {
                    if (users[int(user - 1)].claim && users[int(user - 1)].claim(s.bytes) != s.bytes.size())
                        __builtin_trap();
                }
            } else if (s.take != s.bytes.size()) {
                __builtin_trap();
            }
            // The turn's reply of a known size goes whole, with its check.
            if (replySize > 0 && s.user == 4) {
                const SerialFrame::Match m = SerialFrame::at(s.bytes, 0, replySize - 1);
                if (s.bytes.size() != replySize || m.kind != SerialFrame::Match::Whole || !m.checked)
                    __builtin_trap();
            }
            for (SerialRequest &r : requests) {
                if (r.id == s.answers)
                    r.state = SerialRequest::Answered;
            }
            seen += rx.left(s.take);
            rx.remove(0, s.take);
        }
        if (rx.size() > 4 * SerialMatch::maxFrameBytes + step)
            __builtin_trap();
    }
    if (seen + rx != input)
        __builtin_trap();
    return 0;
}
