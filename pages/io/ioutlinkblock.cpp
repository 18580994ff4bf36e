/*
 * Converts the remote I/O link block between bytes and records. Each 33-byte record is a 16-byte
 * name field, four address bytes with the last octet first, five one-byte fields (slot, sub-slot,
 * input size, output size, sub-module count) and two little-endian 32-bit numbers (type id, scan
 * cycle). The writer puts each station's module record before its sub-module records and drops any
 * station whose slot has no byte. The reader splits the data into whole records, and
 * ioutlinkOwners regroups them into modules by slot.
 */
#include "ioutlinkblock.h"

#include "bytecodec.h"

#include <QStringList>

QByteArray ioutlinkAddressBytes(const QString &ip)
{
    QByteArray out(4, '\0');
    const QStringList parts = ip.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return out;
    for (int k = 0; k < 4; ++k)
        out[k] = char(parts.at(k).trimmed().toInt() & 0xFF);
    return out;
}

bool ioutlinkSlotFits(int slot)
{
    return slot >= 0 && slot <= IoutlinkLastSlot;
}

QByteArray encodeIoutlinkRecord(const IoutlinkRecord &record)
{
    if (!ioutlinkSlotFits(record.slot))
        return QByteArray();
    ByteWriter w(IoutlinkRecordSize);
    // A zero inside the name is cut off first, because the reader stops at the first zero and
    // would otherwise read back a shorter name than the one written.
    QByteArray name = record.name.toLatin1();
    const int nul = name.indexOf('\0');
    if (nul >= 0)
        name.truncate(nul);
    name.truncate(IoutlinkNameSize - 1);
    // A name of 20 characters keeps 15 bytes, and the fill brings the field to its 16 bytes. The
    // 16th byte always follows the name's bytes.
    w.bytes(name).fill(IoutlinkNameSize - name.size());
    // Stored as a little-endian number: the last octet comes first.
    const QByteArray address = ioutlinkAddressBytes(record.ip);
    for (int k = 3; k >= 0; --k)
        w.u8(quint8(address.at(k)));
    w.u8(quint8(record.slot)).u8(quint8(record.subSlot)).u8(quint8(record.Inputsize)).u8(quint8(record.Outputsize));
    w.u8(quint8(record.subCount)).u32le(record.typeId).u32le(record.Scantime);
    return w.data();
}

IoutlinkWrite encodeIoutlinkBlock(const QVector<IoutlinkStation> &stations)
{
    IoutlinkWrite out;
    for (int i = 0; i < stations.size(); ++i) {
        const IoutlinkStation &station = stations.at(i);
        IoutlinkRecord module = station.module;
        // The count always comes from the station's subs, whatever the module record held. Only
        // its low 8 bits reach the byte.
        module.subCount = station.subs.size();
        QByteArray records = encodeIoutlinkRecord(module);
        // All of a station's records are encoded before it is accepted. A refused station
        // therefore adds no bytes at all, and the records of later stations stay on 33-byte
        // boundaries.
        bool whole = !records.isEmpty();
        for (IoutlinkRecord sub : station.subs) {
            // An empty address has a single part, so it is written as 0.0.0.0.
            sub.ip.clear();
            sub.subCount = 0;
            sub.Scantime = 0;
            const QByteArray record = encodeIoutlinkRecord(sub);
            whole = whole && !record.isEmpty();
            records.append(record);
        }
        if (whole)
            out.block.append(records);
        else
            out.refused.append(i);
    }
    return out;
}

QVector<IoutlinkRecord> decodeIoutlinkRecords(const QByteArray &data)
{
    QVector<IoutlinkRecord> records;
    // For example, 70 bytes give two records, and the last 4 bytes are not read.
    const int count = ByteReader::wholeRecords(data.size(), IoutlinkRecordSize);
    records.reserve(count);
    ByteReader r(data);
    for (int i = 0; i < count; ++i) {
        IoutlinkRecord rec;
        QByteArray name = r.bytes(IoutlinkNameSize);
        const int nul = name.indexOf('\0');
        if (nul >= 0)
            name.truncate(nul);
        rec.name = QString::fromLatin1(name);
        const quint8 d = r.u8(), c = r.u8(), b = r.u8(), a = r.u8();
        rec.ip = QStringLiteral("%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d);
        rec.slot = r.u8();
        rec.subSlot = r.u8();
        rec.Inputsize = r.u8();
        rec.Outputsize = r.u8();
        rec.subCount = r.u8();
        rec.typeId = r.u32le();
        rec.Scantime = r.u32le();
        records.append(rec);
    }
    return records;
}

QVector<int> ioutlinkOwners(const QVector<IoutlinkRecord> &records)
{
    QVector<int> owners;
    owners.reserve(records.size());
    int current = -1;
    int previousSlot = -1;
    for (int i = 0; i < records.size(); ++i) {
        // A record is compared with the slot of the module that started the group, not with the
        // record just before it. Slots 1, 1, 1, 2, 2 give -1, 0, 0, -1, 3. The first record always
        // starts a module.
        if (current >= 0 && records.at(i).slot == previousSlot) {
            owners.append(current);
        } else {
            owners.append(-1);
            current = i;
            previousSlot = records.at(i).slot;
        }
    }
    return owners;
}
