/*
 * The parameter page of an IO-Link master, with one parameter frame for each of ports 0..3. Once
 * its widgets are built, it hands those frames and its owner module to IoLinkPages::attach. This
 * happens when a module is attached and again each time the page is shown, so the shared link
 * moves to this page's master. resetPage only closes the link's serial port, while destroying the
 * page deletes the link itself.
 */
#include "iolinkparamform.h"
#include "ui_iolinkparamform.h"

#include "channel_ctrl.h"
#include "iolink_module.h"
#include "iolinkpages.h"

IoLinkParamForm::IoLinkParamForm(QWidget *parent)
    : menubase(parent)
    , ui(new Ui::IoLinkParamForm)
{
    buildUnlessDeferred();
}

void IoLinkParamForm::buildPage()
{
    {
        // Only the port in view builds its panel; the others when their tab is shown.
        Channel_Ctrl::DeferBuild defer;
        ui->setupUi(this);
    }
    // The owner the factory attached before the first show gets the frames now.
    if (owner)
        attachFrames();
}

IoLinkParamForm::~IoLinkParamForm()
{
    // The next call to instance() makes a new link that has no frames registered.
    IoLink_Module::deleteInstance();
    delete ui;
}

void IoLinkParamForm::showEvent(QShowEvent *event)
{
    menubase::showEvent(event);
    if (owner && isBuilt())
        attachFrames();
}

int IoLinkParamForm::attachModule(modulebase *module)
{
    owner = module;
    if (isBuilt())
        attachFrames();
    return 0;
}

void IoLinkParamForm::attachFrames()
{
    IoLinkPages::attach(
        this, owner, { ui->paramframe_ctrl_0, ui->paramframe_ctrl_1, ui->paramframe_ctrl_2, ui->paramframe_ctrl_3 });
}

void IoLinkParamForm::retranslate(int language)
{
    if (deferRetranslate(language)) {
        setTitle(tr("参数设置"));
        return;
    }
    ui->retranslateUi(this);
    setTitle(tr("参数设置"));
    ui->paramframe_ctrl_0->retranslate(language);
    ui->paramframe_ctrl_1->retranslate(language);
    ui->paramframe_ctrl_2->retranslate(language);
    ui->paramframe_ctrl_3->retranslate(language);
}

void IoLinkParamForm::resetPage()
{
    IoLinkPages::releasePort();
}
