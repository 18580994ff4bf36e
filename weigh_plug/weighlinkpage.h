#ifndef WEIGHLINKPAGE_H
#define WEIGHLINKPAGE_H

#include "menubase.h"
#include "plugframe.h"
#include "seriallink.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>

class QLabel;

// A weighing page on its coupler's shared serial line. While linked, a 100 ms tick writes one
// frame, the oldest queued, else the page's poll, whatever the module answers and whenever: the
// replies are plug frames the page claims, and reach it whenever they come. The link is taken
// down on the tick after more than five frames went out since the module was last heard (a
// frame of the page, or any byte nobody else's); a tick whose frame cannot reach the port counts
// as well. While a scan or a download has the port nothing goes out and nothing counts, and the
// count starts afresh when the port is lent and when it is back. The page shows one state at a
// time: linked without an error, or not linked with the reason; while a scan or a download has
// the port it says its values are on hold, from the moment it links. Replies go to dispatchFrame.
//
// A coupler cannot address two weighing modules apart: while another weighing module's page
// holds the line, linking is refused with a word naming it, and the page stays unlinked; the
// word goes once that page has let go.
// Every command the user gives (a queued frame other than the poll) ends in a word: its reply,
// commandFailed with why it did not go out or was not answered, or commandUnconfirmed when a reply
// came that may have been an earlier command's. A command never outlives its link: one given
// while the link is down (once the page has linked) is said not sent at once, and those still
// queued when the link goes down are said not sent; before the first link they wait for it.
// A command whose reply could not be told from that of another still awaited stays queued, and
// the ticks poll meanwhile, until it may go. A reply says its word only for the commands it
// answers: one that comes once its command has ended (its wait over, its link lost) says nothing,
// so a command is never said both failed and done.
class WeighLinkPage : public menubase
{
    Q_OBJECT

public:
    explicit WeighLinkPage(QWidget *parent = nullptr);
    ~WeighLinkPage() override;

    bool checkSum(const QByteArray &frame) const { return PlugFrame::checkSum(frame); }
    QByteArray _SplitData(QByteArray aryBuf) { return PlugFrame::cut(aryBuf); }
    QByteArray SplitData() { return PlugFrame::take(residuedata); }
    virtual int dispatchFrame(QByteArray frame) = 0;
    virtual void connectLink() = 0;
    virtual void disconnectLink() = 0;

    QList<QByteArray> sendQueue;
    QByteArray residuedata;
    SerialLink *uart = nullptr;
    int noReplyCount = 0;
    int timerId = -1;
    bool linkUp = false;

public slots:
    void eth_messageReceive();
    // A whole frame the page claims.
    void com_messageReceive(const QByteArray &frame);

protected:
    void timerEvent(QTimerEvent *event) override;

    // The frame a tick writes when nothing is queued.
    virtual QByteArray pollFrame() = 0;
    // The first bytes have come since the link was opened.
    virtual void showLinkUp() = 0;
    // The replies of this page by their first bytes (the line's claim).
    virtual FrameClaim claim() const = 0;
    // A command of the page (frame) did not go out or was not answered; why says which.
    virtual void commandFailed(const QByteArray &frame, const QString &why) = 0;
    // A reply came within the wait of a command (frame) that may have been an earlier command's
    // of its kind, and none that is surely its own: whether the module took it is unknown.
    virtual void commandUnconfirmed(const QByteArray &frame) = 0;
    // Queues a command the user gave, unless the link is down after the page had linked: then it
    // is said not sent at once.
    void queueCommand(const QByteArray &frame);
    // Put away by the user: the page starts afresh, its queue waiting for the next link.
    void forgetLink() { m_everLinked = false; }
    // Where the page says what went wrong with its link and its commands; made by the page with
    // its form.
    void setProblemLabel(QLabel *label);
    // Says why the link is down or cannot carry the page's frames; empty takes it away.
    void showProblem(const QString &text);
    // Says what became of a command, on a line of its own (one per key, a channel say) above
    // what is said of the link; empty takes it away.
    void showCommandProblem(const QString &text, int key = 0);

    // How many of a command's first payload bytes the page's replies carry back (null: the
    // channel byte; the factory page's carry none).
    virtual NamedBytes namedBytes() const { return nullptr; }
    // While dispatchFrame runs for a frame from the link: how many commands of the page it
    // answers, each of which ends in its word (one outside the link: a frame handed in).
    int commandsAnswered() const { return m_commandsAnswered; }

    // What the page's link button does when checked (on) or unchecked.
    void setLinked(bool on);
    // The link on the owner's serial port, ticking; false, with nothing done, when the owner
    // is not reached over a serial port. When another weighing module's page holds the line, the
    // page is left unlinked with the reason shown, and linkRefused() tells.
    bool openLink();
    bool linkRefused() const { return m_refused; }
    // Stops the tick and lets the port go.
    void closeLink();
    // Hands frame to the line: the request's id, or 0 with the reason kept for the page to show
    // when it cannot go out; waitMs: how long its reply is awaited (0: a poll's wait).
    quint64 send(const QByteArray &frame, int waitMs = 0);
    // The frame a link opens with, written at once and not counted.
    bool writeOpening(const QByteArray &frame);

private:
    bool joinLine();
    QString linkPortName() const;
    // What a request came to: a command's failure is said on the page.
    void requestEnded(quint64 id, SerialLink::Outcome outcome, bool sent, const QString &reason);
    QString holdText() const;
    // A sign of life from the module: the first makes the link up.
    void heard();
    // How many of the commands the line has just said answered reply answers.
    int takeAnswered(const QByteArray &reply);
    // Why frames do not go out or the port failed: kept for when the link goes down, and said
    // at once unless the link is up.
    void noteProblem(const QString &text);
    void renderProblem();

    // The page's place on the line, kept across links: replies to what it asked before it
    // linked again are still its own.
    SerialLink *m_link = nullptr;
    QLabel *m_problemLabel = nullptr;
    QString m_linkNote;
    QMap<int, QString> m_commandNotes;
    // Why the frames did not go out since the module was last heard.
    QString m_problem;
    // Another sub-module of the kind holds the line.
    bool m_refused = false;
    // The page has linked since it was made or put away: its queue no longer waits for a link.
    bool m_everLinked = false;
    // The commands handed to the line and not yet ended, by request id.
    QHash<quint64, QByteArray> m_commands;
    // Commands the line has said answered: it hands on the reply that answered them next.
    QList<QByteArray> m_answered;
    int m_commandsAnswered = 1;
};

#endif
