#ifndef FAKEWEIGHING_H
#define FAKEWEIGHING_H

#include "serialpeer.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <memory>

// A weighing module with two channels on a serial peer: answers weight polls with its gross,
// tare and net weight (in tenths), takes tare, zero, filter and calibration requests, and answers
// the factory page's raw-value polls. Requests arrive as the prefix byte and a plug frame.
class FakeWeighing : public SerialPeer::Device
{
public:
    struct Request
    {
        int command;
        QByteArray payload;
    };

    // Weights of a channel in tenths; net is gross less tare.
    void setGross(int channel, qint32 tenths);
    // The result byte of every one-byte reply (non-zero: success).
    void setResult(quint8 result);
    // The factory page's raw values of both channels: each answer moves them by up to swing
    // (tenths) about these centres, in steps of one, and never past either end of their unsigned
    // 32 bits, as a loaded cell's readings do. A swing of 0 answers the centres as they are. At
    // first 1234 and 2345 (123.4 and 234.5 KG on the page) with a swing of 5.
    void setRawValues(quint32 first, quint32 second);
    void setRawSwing(quint32 swing);
    // Requests understood so far, in order.
    QList<Request> requests() const;
    qint32 tare(int channel) const;
    int filter(int channel) const;
    int unit(int channel) const;

    int consume(const QByteArray &pending, QList<SerialPeer::Reply> &replies) override;

private:
    struct Channel
    {
        qint32 gross = 0;
        qint32 tare = 0;
        int filter = 0;
        int unit = 0;
    };

    mutable std::mutex m_mutex;
    Channel m_channels[2];
    quint8 m_result = 1;
    quint32 m_raw[2] = { 1234, 2345 };
    quint32 m_rawSwing = 5;
    quint64 m_rawAnswers = 0;
    QList<Request> m_requests;
};

// Two weighing modules behind one coupler, each with a page of the program. Their requests name
// no slot, so which module a request reaches is the coupler's own business: the test tells it,
// in the order the requests leave the program (a link's requestSent), which module each one is
// for; a request it was not told of goes to the module named for such requests, or is not
// answered. Module 0 weighs from 100.0 on and module 1 from 500.0 on, a tenth more at each of its
// answers, so that a weight shown says which module sent it. Each module may answer late.
class FakeWeighingPair : public SerialPeer::Device
{
public:
    FakeWeighingPair();

    // The next request the program sends is for module (0 or 1).
    void asked(int module);
    // Requests nobody announced go to module; -1 (the default): they are not answered.
    void setUnannounced(int module);
    // Every answer of module comes this much later.
    void setLateMs(int module, int ms);
    // Which module a weight came from: 0, 1, or -1 for none of theirs.
    static int moduleOf(double weight);
    // Answers module gave so far.
    int answers(int module) const;

    int consume(const QByteArray &pending, QList<SerialPeer::Reply> &replies) override;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<FakeWeighing> m_modules[2];
    QList<int> m_askers;
    int m_unannounced = -1;
    int m_lateMs[2] = { 0, 0 };
    int m_answers[2] = { 0, 0 };
};

#endif
