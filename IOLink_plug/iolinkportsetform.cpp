/*
 * Builds the IO-Link master's port set-up page. The form is set up in buildPage with
 * Channel_Ctrl::DeferBuild in force, so the four port panels hold back their own build until their
 * tab is shown. The owning module may arrive before or after that build. attachModule, buildPage
 * and showEvent each hand the four frames to IoLinkPages::attach, but only once both an owner and
 * a built form exist, so either order works. Retranslation waits in the same way until the form is
 * built.
 */
#include "iolinkportsetform.h"
#include "ui_iolinkportsetform.h"

#include "channel_ctrl.h"
#include "iolink_module.h"
#include "iolinkpages.h"

IoLinkPortSetform::IoLinkPortSetform(QWidget *parent)
    : menubase(parent)
    , ui(new Ui::IoLinkPortSetform)
{
    buildUnlessDeferred();
}

void IoLinkPortSetform::buildPage()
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

IoLinkPortSetform::~IoLinkPortSetform()
{
    // The shared IoLink_Module instance is deleted before the form's widgets.
    IoLink_Module::deleteInstance();
    delete ui;
}

void IoLinkPortSetform::showEvent(QShowEvent *event)
{
    menubase::showEvent(event);
    // This runs again on every show while an owner is set, so the frames are handed over each time
    // the page appears, not only the first time.
    if (owner && isBuilt())
        attachFrames();
}

int IoLinkPortSetform::attachModule(modulebase *module)
{
    owner = module;
    if (isBuilt())
        attachFrames();
    return 0;
}

void IoLinkPortSetform::attachFrames()
{
    IoLinkPages::attach(this, owner,
        { ui->portSetframeFrame_Ctrl_0, ui->portSetframeFrame_Ctrl_1, ui->portSetframeFrame_Ctrl_2,
            ui->portSetframeFrame_Ctrl_3 });
}

void IoLinkPortSetform::retranslate(int language)
{
    // While the form is still unbuilt only the title is translated. Its widgets get their text
    // from setupUi when it runs later.
    if (deferRetranslate(language)) {
        setTitle(tr("端口设置"));
        return;
    }
    ui->retranslateUi(this);
    setTitle(tr("端口设置"));
    ui->portSetframeFrame_Ctrl_0->retranslate(language);
    ui->portSetframeFrame_Ctrl_1->retranslate(language);
    ui->portSetframeFrame_Ctrl_2->retranslate(language);
    ui->portSetframeFrame_Ctrl_3->retranslate(language);
}

void IoLinkPortSetform::resetPage()
{
    IoLinkPages::releasePort();
}
