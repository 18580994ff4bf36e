#ifndef MODULE_H
#define MODULE_H

#include "firmwareheader.h"
#include "moduleframe.h"
#include "projectfile.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

class IoPoint;
class submodule;

// A coupler found by a scan or read from a project file. It owns its sub-modules (slot
// order), its process-image points, its pages and its picture form.
class module : public moduleFrame
{
public:
    module(QString name, QString family);
    ~module() override;

    void setIP(QString ip);
    void setSlotNum(QString slot);
    submodule *addSubmodule(QString name, QString family, int slot);
    // Hands connType, comstr and ipAddress on to every sub-module.
    void shareConnection();

    // The whole unit's parameter bytes: the module's pages' blocks, then each sub-module's share
    // in slot order.
    QByteArray getParamData();
    // Deals data out: the module's pages take theirs from the front, then each sub-module gets
    // exactly its description's byte count.
    void setParamData(QByteArray data);
    // A sub-module's share of the unit's bytes, always its description's count: what its pages
    // write, cut there, or filled up with the bytes it was dealt beyond them, then zeros. The way
    // in gives each sub-module that count, so saved or downloaded bytes are read back in place and
    // no block shifts into its neighbour.
    QByteArray submoduleParamData(submodule *sub);
    // One line per sub-module whose pages write another count of bytes than its description
    // gives (their surplus is not kept, their shortfall is filled); empty when all agree.
    QStringList paramLengthMismatches();
    // Tells the user in one box of such sub-modules among modules; nothing when there are none.
    // With a context the box waits for the event loop (asked for from a reply handler) and opens
    // only while context lives.
    static void sayParamLengthMismatches(const QList<module *> &modules, QObject *context = nullptr);
    void restoreDefaults();
    int inputSize();
    int outputSize();
    void buildIoPoints();
    // The module's record and element of the project file (parameters from getParamData).
    ProjectFile::ModuleRecord toRecord();
    ModuleAttributes attributes() const;
    // Takes over what a scan reply or a project file says of the coupler (the address through setIP).
    void setAttributes(const ModuleAttributes &a);
    QString toXmlString();

    FirmwareHeader firmwareHeader;
    QByteArray firmwareData;
    QList<IoPoint *> ioPoints;
    QString ip;
    QString mask;
    QString gateway;
    QString inlen;
    QString outlen;
    QString Paralen;
    QString softwareVer;
    QString backbusVer;
    int subnum = 0;
    int downFlag = 0;
    int firmwareFlag = 0;
    QList<submodule *> submodules;
    // CAx export texts.
    QString gsdmlFile;
    QString dapId;
    QString dnsName;

private:
    // What each sub-module was last dealt: the bytes its pages do not write are given back.
    QList<QPair<QPointer<moduleFrame>, QByteArray>> m_dealt;
};

#endif
