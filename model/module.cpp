#include "module.h"

#include "iopoint.h"
#include "moduleshowform.h"
#include "prompts.h"
#include "submodule.h"

#include <QCoreApplication>
#include <limits>

module::module(QString name, QString family) :moduleFrame(name, family)
{
    showForm = moduleshowform::createForFamily(family);
    kind = 0;
    addShowWidget(this);
    setSlotNum(QStringLiteral("0"));
    comstr = QLatin1String("");
}

module::~module()
{
    qDeleteAll(ioPoints);
    ioPoints.clear();
    // Off the tree in one go first: while the tree empties itself it has freed the modules before
    // this one, and a sub-module item deleted on its own would name its row to the view, which
    // then walks those freed items.
    takeChildren();
    const QList<submodule *> subs = submodules;
    submodules.clear();
    for (submodule *sub : subs) {
        sub->parentModule = nullptr;
        delete sub;
    }
    // When the picture form is being destroyed it is what deletes this module: our parent has
    // already let go of us, and the form must not be deleted a second time.
    QWidget *holder = parentWidget();
    const bool formDying = holder && !holder->children().contains(this);
    // isNull() does not touch the object, which may be half destroyed.
    if (!formDying && !showForm.isNull()) {
        setParent(nullptr);
        delete showForm.data();
    }
}

void module::setIP(QString ip)
{
    ip.replace(':', '.');
    this->ip = ip;
    ipAddress = ip;
    setData(0, Qt::DisplayRole, QStringLiteral("%1(%2)").arg(ModuleShowName, ip));
    shareConnection();
}

void module::setSlotNum(QString slot)
{
    moduleFrame::setSlotNum(slot);
}

submodule *module::addSubmodule(QString name, QString family, int slot)
{
    auto *sub = new submodule(name, family);
    sub->setSlot(QString::number(slot));
    sub->parentModule = this;
    addShowWidget(sub);
    addChild(sub);
    submodules.append(sub);
    sub->connType = connType;
    sub->comstr = comstr;
    sub->ipAddress = ipAddress;
    return sub;
}

void module::shareConnection()
{
    for (submodule *sub : submodules) {
        sub->connType = connType;
        sub->comstr = comstr;
        sub->ipAddress = ipAddress;
    }
}

QByteArray module::getParamData()
{
    QByteArray data = moduleFrame::getParamData();
    for (submodule *sub : qAsConst(submodules))
        data.append(submoduleParamData(sub));
    return data;
}

QByteArray module::submoduleParamData(submodule *sub)
{
    const int count = qMax(0, sub->paramLen);
    QByteArray share = sub->getParamData();
    if (share.size() >= count)
        return share.left(count);
    for (const auto &dealt : qAsConst(m_dealt)) {
        if (dealt.first.data() == static_cast<moduleFrame *>(sub)) {
            share += dealt.second.mid(share.size(), count - share.size());
            break;
        }
    }
    return share.leftJustified(count, '\0');
}

void module::setParamData(QByteArray data)
{
    // A table page of the coupler takes every byte it is given: it is given none of the
    // sub-modules' blocks, or it would swallow their parameters.
    int subsLen = 0;
    for (submodule *sub : qAsConst(submodules))
        subsLen += qMax(0, sub->paramLen);
    qint64 offset = moduleFrame::setParamData(data, subsLen);
    m_dealt.clear();
    for (submodule *sub : qAsConst(submodules)) {
        const int len = qMax(0, sub->paramLen);
        const QByteArray share = offset < data.size() ? data.mid(int(offset), len) : QByteArray();
        m_dealt.append({ sub, share });
        sub->setParamData(share);
        offset += len;
    }
}

QStringList module::paramLengthMismatches()
{
    QStringList lines;
    const QString self = ip.isEmpty() ? ModuleShowName : QStringLiteral("%1(%2)").arg(ModuleShowName, ip);
    for (submodule *sub : qAsConst(submodules)) {
        const int count = qMax(0, sub->paramLen);
        const int written = sub->getParamData().size();
        if (written == count)
            continue;
        lines << ProjectFile::fillTemplate(
            QCoreApplication::translate("module", "%1 插槽%2的%3：描述文件规定%4字节，页面写出%5字节"),
            { self, sub->slot, sub->ModuleShowName, QString::number(count), QString::number(written) });
    }
    return lines;
}

void module::sayParamLengthMismatches(const QList<module *> &modules, QObject *context)
{
    QStringList lines;
    for (module *m : modules)
        lines += m->paramLengthMismatches();
    if (lines.isEmpty())
        return;
    const QString caption = QCoreApplication::translate("module", "参数长度不符");
    const QString text = ProjectFile::fillTemplate(
        QCoreApplication::translate("module",
            "下列子模块的页面写出的参数字节数与其描述文件规定的不同：\n%1\n"
            "保存项目和下载参数时，每个子模块只占描述文件规定的字节数：多出的字节不保存也不下载，"
            "缺少的字节按读入的值或0补齐，其他模块的参数不会因此错位。请检查这些子模块的参数。"),
        { lines.join(QLatin1Char('\n')) });
    if (context)
        Prompts::warningLater(context, caption, text);
    else
        Prompts::warning(nullptr, caption, text);
}

void module::restoreDefaults()
{
    restorePagesDefaults();
    for (submodule *sub : submodules)
        sub->restorePagesDefaults();
}

namespace {
// A process image is addressed with 16-bit byte numbers, so no direction can hold more.
constexpr qint64 maxImageBytes = 65535;

qint64 decimalOrZero(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok, 10);
    return ok ? n : 0;
}

// The device's own number is not trusted: a reply claiming millions of bytes would otherwise
// build millions of points in the GUI thread, and the sum with the page sizes could overflow.
int imageSize(const QString &reported, qint64 pagesSum, const QString &moduleName, const char *direction)
{
    const qint64 own = decimalOrZero(reported);
    const qint64 sum = qMin(own, maxImageBytes) + pagesSum;
    if (own > maxImageBytes || sum > maxImageBytes)
        qWarning("module %s: %s size %s (pages %lld) exceeds %lld bytes, using %lld", qUtf8Printable(moduleName),
            direction, qUtf8Printable(reported.trimmed()), pagesSum, maxImageBytes, maxImageBytes);
    return int(qBound(qint64(std::numeric_limits<int>::min()), sum, maxImageBytes));
}
} // namespace

int module::inputSize()
{
    qint64 pages = pagesInputSize();
    for (submodule *sub : submodules)
        pages += sub->pagesInputSize();
    return imageSize(inlen, pages, name, "input");
}

int module::outputSize()
{
    qint64 pages = pagesOutputSize();
    for (submodule *sub : submodules)
        pages += sub->pagesOutputSize();
    return imageSize(outlen, pages, name, "output");
}

void module::buildIoPoints()
{
    const int inputs = inputSize();
    const int outputs = outputSize();
    for (int direction = 0; direction < 2; ++direction) {
        const int count = direction == 0 ? inputs : outputs;
        for (int i = 0; i < count; ++i) {
            auto *point = new IoPoint;
            point->number = i;
            point->direction = direction;
            point->updateAddress();
            ioPoints.append(point);
        }
    }
}

ModuleAttributes module::attributes() const
{
    ModuleAttributes a;
    a.mac = mac;
    a.ip = ip;
    a.mask = mask;
    a.gateway = gateway;
    a.inlen = inlen;
    a.outlen = outlen;
    a.Paralen = Paralen;
    a.softwareVer = softwareVer;
    a.backbusVer = backbusVer;
    a.subnum = subnum;
    return a;
}

void module::setAttributes(const ModuleAttributes &a)
{
    mac = a.mac;
    setIP(a.ip);
    mask = a.mask;
    gateway = a.gateway;
    inlen = a.inlen;
    outlen = a.outlen;
    Paralen = a.Paralen;
    softwareVer = a.softwareVer;
    backbusVer = a.backbusVer;
    subnum = a.subnum;
}

ProjectFile::ModuleRecord module::toRecord()
{
    ProjectFile::ModuleRecord r;
    r.name = name;
    static_cast<ModuleAttributes &>(r) = attributes();
    for (submodule *sub : submodules)
        r.submodules.append(sub->toRecord());
    r.parameters = getParamData();
    return r;
}

QString module::toXmlString()
{
    return ProjectFile::moduleXml(toRecord());
}
