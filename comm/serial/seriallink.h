#ifndef SERIALLINK_H
#define SERIALLINK_H

#include "serialmatch.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;
class SerialLine;

// Takes every whole frame off the front of buffer and returns them in order; bytes that can
// never start a frame are dropped, a part frame stays in buffer for the next read.
using FrameCutter = std::function<QList<QByteArray>(QByteArray &buffer)>;

// One user's handle on the shared serial line of a port (SerialLine): a page, monitor or dialog
// of a coupler writes requests here and learns what became of each (requestLeft, requestEnded),
// and receives what answers them, without waiting in the GUI thread. Users are of three kinds:
// - framed (a claim set): speaks plug frames, whose bytes name what they answer; its requests go
//   out as it writes them, and the frames it claims reach it whenever they come;
// - turn-taking: its replies name nothing, so its request holds the line for the other
//   turn-taking users from when it goes out until its reply is taken or the late time is over,
//   unless their replies are told apart by their shapes; it asks again once answered or its
//   wait is over; only its own reply reaches it;
// - streaming: its requests await nothing (a keep-alive); the bytes nobody else takes are its.
// A handle keeps its place on the line across close() and open(): the late replies to what it
// asked before it let go are still its own once it has joined again.
// Closing (or destroying) the handle lets go of the line; the port closes when its last user
// lets go.
class SerialLink : public QObject
{
    Q_OBJECT
public:
    enum Outcome { Answered, Expired, Unconfirmed, Withdrawn, Replaced, Abandoned, Failed };
    Q_ENUM(Outcome)

    static constexpr int defaultMaxBuffer = 64 * 1024;
    static constexpr int defaultReplyWaitMs = 300;
    // A framed user's request is awaited this long unless its user says otherwise: an IO-Link
    // master may take its time over a device's parameters.
    static constexpr int defaultFrameWaitMs = 2000;

    explicit SerialLink(QObject *parent = nullptr);
    ~SerialLink() override;

    // Joins the line of portName (a COM name or a device path such as a pty), opening the port
    // unless another user has. False, with errorString() naming the port and the reason (missing,
    // in use, no permission) and systemError() the system's own words, when the port cannot be
    // had, or names the sub-module that holds the line for frames of its type. A port lent to a
    // scan or a download is no failure: the link joins it paused.
    bool open(const QString &portName);
    // Joins line as it is (a simulated line); false as open().
    bool join(SerialLine *line);
    void close();
    // Joined to a line (whose port may be lent out or gone for the moment).
    bool isOpen() const;
    QString portName() const { return m_portName; }
    QString errorString() const { return m_error; }
    // The last open was refused: another sub-module of its frame type holds the line.
    bool isRefused() const { return m_refused; }
    QString systemError() const { return m_systemError; }
    // Its number on every line, for as long as it lives.
    quint64 id() const { return m_id; }

    // Makes this a framed user of plug frames of type: the frames claim accepts come here whole,
    // one frameReceived each, without their 0x5A.
    void setClaim(quint8 type, FrameClaim claim);
    bool isFramed() const { return m_claim != nullptr; }
    // The sub-module a framed user speaks for (0: none named), and its name as the user sees it:
    // one sub-module of a frame type is served on a line at a time.
    void setSubModule(quint64 key, const QString &name);
    // How many of a request's first payload bytes its replies carry back, by command (a channel,
    // a port, a port and a row): what a reply names of the request it answers. By default the
    // first one.
    void setNamedBytes(NamedBytes namedBytes);
    // Makes this a streaming user: its requests await no reply.
    void setStreaming(bool streaming) { m_streaming = streaming; }
    // Without a cutter every read is handed on as it came.
    void setCutter(FrameCutter cutter);
    // How long a request is awaited before its user is told it expired.
    void setReplyWait(int ms);
    int replyWait() const;
    // What a whole reply looks like (turn-taking users): its size from its head on (0: not known,
    // and a reply runs from a head while its bytes keep coming), its check, its first bytes.
    // Bytes inside such a reply are never taken for a frame.
    void setReplyShape(const SerialReplyShape &shape);
    // A checked reply of size (an I/O image).
    void setReplySize(int size);
    // Whole replies of its shape reach it whenever they come, asked or not.
    void setTakesUnasked(bool takes);
    // Bytes kept while waiting for a frame's end; past it the buffer is dropped.
    void setMaxBuffer(int bytes);

    // Hands a request to the line: its id, or 0 with lastError() naming the port and the
    // reason when it failed at once (the port gone or refused). What becomes of it is told.
    // waitMs: how long this one is awaited (0: replyWait()).
    quint64 send(const QByteArray &bytes, int waitMs = 0);
    // The same; true unless it failed at once.
    bool write(const QByteArray &bytes) { return send(bytes) != 0; }
    QString lastError() const { return m_lastError; }
    // Tells the user in a message box, from the event loop (never inside the caller), why the
    // port could not be had (errorString()).
    void showRefusal(QWidget *parent) const;

    // A request of this link waits or is awaited.
    bool isWaiting() const;
    // A plug frame request in bytes would wait now: another of its key but other bytes is still
    // awaited, whose reply could not be told from its own. A page that keeps its own pace keeps
    // such a request until it may go.
    bool wouldWait(const QByteArray &bytes) const;
    // The port is lent to a blocking user (a scan or a download); requests wait until it is back.
    bool isPaused() const;

signals:
    void frameReceived(const QByteArray &frame);
    // Bytes that nobody's frame or reply holds reached the line: a sign of life to the framed
    // users, and to the turn-taking user whose request holds the line.
    void bytesHeard(int count);
    // The port failed or vanished: every pending request failed; the link stays joined and the
    // next request opens the port again.
    void linkError(const QString &message);
    void pausedChanged(bool paused);
    // A request of this link leaves for the wire now (one that waited, when it could go).
    void requestSent(const QByteArray &bytes);
    void requestLeft(quint64 id);
    // What became of a request: answered, expired (unanswered within its wait, or kept back by
    // this link's own unanswered request until a newer one stood in for it), unconfirmed (a
    // reply came within its wait that may have been an earlier request's of its key, and none
    // that is surely its own), withdrawn (it never
    // went out: reason says why), replaced (a newer one of this link stands in for it while
    // another user's request held it back), failed (reason says why); sent tells whether it had
    // gone out.
    void requestEnded(quint64 id, SerialLink::Outcome outcome, bool sent, const QString &reason);
    // The sub-module that held the line when this link was refused has let go: it may join now.
    void refusalLifted();

private:
    friend class SerialLine;

    SerialUserInfo info() const;
    void watchRefusal(SerialLine *line);
    void forgetRefusal();
    // Bytes for this link, cut into frames.
    void takeBytes(const QByteArray &data);

    QPointer<SerialLine> m_line;
    // The line that refused it last, watched until it would take it.
    QPointer<SerialLine> m_refusedBy;
    quint64 m_id;
    QString m_portName;
    QString m_error;
    QString m_systemError;
    QString m_lastError;
    bool m_refused = false;
    FrameClaim m_claim = nullptr;
    quint8 m_frameType = 0;
    quint64 m_subModule = 0;
    QString m_subModuleName;
    NamedBytes m_namedBytes = nullptr;
    bool m_streaming = false;
    FrameCutter m_cutter;
    SerialReplyShape m_shape;
    bool m_takesUnasked = false;
    QByteArray m_buffer;
    // 0: the default of the user's kind.
    int m_replyWaitMs = 0;
    int m_maxBuffer = defaultMaxBuffer;
};

#endif
