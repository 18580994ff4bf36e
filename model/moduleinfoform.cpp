/*
 * Fills a form with what a scan or project file says of one coupler and, separately, of one of its
 * sub-modules. The restore-defaults and IP buttons are enabled only while a coupler is shown, and
 * the IP button only for a network connection. The shown coupler is remembered together with a
 * connection to its destroyed signal: showModuleInfo swaps that connection when another coupler is
 * shown, and when the coupler dies moduleDestroyed clears the whole form. Caption labels are
 * re-measured on construction, on font or style changes and after retranslation.
 */
#include "moduleinfoform.h"

#include "ipmodfiy_dialog.h"
#include "module.h"
#include "prompts.h"
#include "submodule.h"
#include "textfit.h"
#include "ui_moduleinfoform.h"

#include <QEvent>
#include <QLabel>

namespace {
// The least width of a caption label, in pixels.
constexpr int captionWidth = 100;
}

moduleinfoForm::moduleinfoForm(QWidget *parent)
    : QWidget(parent)
    , form(new Ui::moduleinfoForm)
{
    form->setupUi(this);
    // The buttons start disabled because no coupler is shown yet; pushButton stays hidden and its
    // click slot does nothing.
    form->pushButton_2->setEnabled(false);
    form->pushButton_IP->setEnabled(false);
    form->pushButton->setEnabled(false);
    form->pushButton->hide();
    fitCaptions();
}

void moduleinfoForm::fitCaptions()
{
    // The captions are at least 100 wide, and never narrower than their text: a layout may
    // otherwise squeeze a row of three below what a larger font needs and cut their ends.
    for (QLabel *caption : findChildren<QLabel *>())
        caption->setMinimumWidth(qMax(captionWidth, TextFit::labelWidth(caption, { caption->text() })));
}

void moduleinfoForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new font or style changes text widths, so the captions are fitted again after the base
    // handling.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitCaptions();
}

moduleinfoForm::~moduleinfoForm()
{
    // Dropping the connection first keeps a coupler destroyed later from calling moduleDestroyed
    // on a form whose fields are gone.
    disconnect(m_destroyedConnection);
    delete form;
}

void moduleinfoForm::showModuleInfo(::module *m)
{
    if (!m)
        return;
    // The connection is renewed only when the coupler changes, so showing the same coupler twice
    // does not connect it twice.
    if (module != m) {
        disconnect(m_destroyedConnection);
        m_destroyedConnection = connect(m, &QObject::destroyed, this, &moduleinfoForm::moduleDestroyed);
    }
    form->moduletype->setText(m->ModuleShowName);
    form->macadd->setText(m->mac.toUpper());
    form->ipadd->setText(m->ip);
    form->submodulenum->setText(QString::number(m->subnum));
    form->firmware->setText(m->softwareVer);
    form->interbusver->setText(m->backbusVer);
    form->InsizelineEdit->setText(m->inlen);
    form->OutsizelineEdit->setText(m->outlen);
    form->ConfsizelineEdit->setText(m->Paralen);
    module = m;
    form->pushButton_2->setEnabled(true);
    form->pushButton->setEnabled(true);
    // Couplers on a serial line or with no connection keep the IP button disabled.
    form->pushButton_IP->setEnabled(m->connType == modulebase::CONNEST_NET);
}

void moduleinfoForm::showSubmoduleInfo(submodule *sub)
{
    if (!sub)
        return;
    // The sub-module fields are enabled only while a sub-module is shown; clearSubmoduleInfo
    // disables them again.
    form->submoduletype->setEnabled(true);
    form->subfirmware->setEnabled(true);
    form->subinfo->setEnabled(true);
    form->submoduletype->setText(sub->ModuleShowName);
    form->subfirmware->setText(sub->softwareVer);
    form->subinfo->setText(sub->Text);
}

void moduleinfoForm::clearSubmoduleInfo()
{
    form->submoduletype->clear();
    form->subfirmware->clear();
    form->subinfo->clear();
    form->submoduletype->setEnabled(false);
    form->subfirmware->setEnabled(false);
    form->subinfo->setEnabled(false);
}

void moduleinfoForm::clearModuleInfo()
{
    // The connection is dropped before the pointer is cleared, so a form showing nothing reacts to
    // no coupler's destruction.
    disconnect(m_destroyedConnection);
    module = nullptr;
    for (QLineEdit *field : { form->moduletype, form->macadd, form->ipadd, form->submodulenum, form->firmware,
             form->interbusver, form->InsizelineEdit, form->OutsizelineEdit, form->ConfsizelineEdit })
        field->clear();
    clearSubmoduleInfo();
    form->pushButton_2->setEnabled(false);
    form->pushButton_IP->setEnabled(false);
    form->pushButton->setEnabled(false);
}

void moduleinfoForm::retranslate()
{
    form->retranslateUi(this);
    // Re-setting the form's texts empties the type field; every other field keeps its value.
    form->moduletype->setText(module ? module->ModuleShowName : QString());
    fitCaptions();
}

void moduleinfoForm::moduleDestroyed()
{
    clearModuleInfo();
}

void moduleinfoForm::on_pushButton_2_clicked()
{
    if (module)
        module->restoreDefaults();
}

void moduleinfoForm::on_pushButton_IP_clicked()
{
    // The check is repeated here because the coupler's connection type can change after the button
    // was enabled.
    if (!module || module->connType != modulebase::CONNEST_NET)
        return;
    // The dialog is run modally through Prompts and deleted as soon as it returns.
    auto *dialog = new IPModfiy_Dialog(module.data(), this);
    Prompts::exec(dialog);
    delete dialog;
}

void moduleinfoForm::on_pushButton_clicked() { }
