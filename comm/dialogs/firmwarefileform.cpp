/*
 * The file cell of one firmware row: the path of a HEX file, with one button that copies the path
 * to the clipboard and one that picks a .hex file. It also reads that file through readIntelHex
 * into an image, whose header FirmwareHeader::fromImage derives.
 */
#include "firmwarefileform.h"
#include "ui_firmwarefileform.h"

#include "intelhex.h"
#include "prompts.h"
#include "textfit.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

FirmwareFileForm::FirmwareFileForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::FirmwareFileForm)
{
    ui->setupUi(this);
    // 45 pixels unless the translated text needs more.
    for (QPushButton *button : { ui->pushButton, ui->pushButton_2 })
        button->setMaximumWidth(qMax(45, TextFit::pushButtonWidth(button, button->text())));
}

FirmwareFileForm::~FirmwareFileForm()
{
    delete ui;
}

QString FirmwareFileForm::getPath() const
{
    return ui->lineEdit->text();
}

void FirmwareFileForm::setPath(const QString &path)
{
    ui->lineEdit->setText(path);
}

bool FirmwareFileForm::isPathEmpty() const
{
    return ui->lineEdit->text().isEmpty();
}

void FirmwareFileForm::on_pushButton_clicked()
{
    QGuiApplication::clipboard()->setText(getPath());
}

void FirmwareFileForm::on_pushButton_2_clicked()
{
    const QString file = Prompts::getOpenFileName(this, "Open hex", ".", "Files(*.hex)");
    // A cancelled dialog returns an empty name and leaves the old path in place.
    if (!file.isEmpty())
        setPath(file);
}

bool FirmwareFileForm::readHexFile(QByteArray &image)
{
    const QString path = getPath();
    // readFirmware still shows its file error for this case.
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Prompts::information(nullptr, tr("打开失败"), tr("打开失败"));
        return false;
    }
    HexReadResult result = readIntelHex(file);
    image = result.image;
    return result.ok();
}

FirmwareHeader FirmwareFileForm::readFirmware(QByteArray &image)
{
    if (!readHexFile(image)) {
        Prompts::information(nullptr, tr("文件错误"), tr("提供的hex文件不对"));
        return FirmwareHeader();
    }
    // Only a successful read reaches fromImage.
    return FirmwareHeader::fromImage(image);
}
