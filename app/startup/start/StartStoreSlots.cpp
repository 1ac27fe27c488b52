#include "app/startup/start/StartStoreSlots.h"

#include "app/host/App.h"
#include "app/startup/start/StartInit.h"
#include "app/startup/start/StartSlots.h"
#include "resources/packs/MicroendPack.h"
#include "resources/packs/ResourcesPack.h"
#include "resources/update/VersionUpdate.h"
#include "ui/dialogs/DialogBase.h"
#include "ui/dialogs/UIDialogPanel.h"
#include "ui/panels/UISystem.h"

namespace BF {

void StartStoreSlots::Install() {
    StartSlots::initMicroend = [] { return ResourcesPack::InitMicroend(); };
    // The update may now run in the on-demand delivery modes.
    VersionUpdate::onDemandStoreReady = true;
    MicroendPack::Slots::serviceDialog = [](const std::string& title, const std::string& message,
                                            const std::string& ok, MicroendPack::Action onOk) {
        App* app = App::my();
        UISystem* ui = app ? app->uiSystem() : nullptr;
        UIDialogPanel* dialogs = ui ? ui->dialogMgr() : nullptr;
        DialogBase* d = dialogs ? dialogs->ShowCustom(true) : nullptr;
        if (!d) return false;
        d->SetTitle(title)
            ->SetContent(message)
            ->SetOkBtn(std::move(onOk), ok, 0.0f, false)
            ->SetCloseBtn(false);
        return true;
    };
    MicroendPack::Slots::startDialog = [](const std::string& title, const std::string& message,
                                          const std::string& ok, MicroendPack::Action onOk) {
        StartInit* si = StartInit::instance();
        if (!si || !si->dialog) return false;
        si->dialog->Show(title, message, ok, std::move(onOk));
        return true;
    };
    MicroendPack::Slots::startProgress = [](const std::optional<std::string>& text, float progress) {
        StartInit* si = StartInit::instance();
        if (!si) return false;
        si->UpdateSliderAndText(text.value_or(std::string()), text ? progress : -1.0f, 1.0f);
        return true;
    };
}

}  // namespace BF
