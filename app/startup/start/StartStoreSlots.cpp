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

namespace {
// The dialog the store's network check showed last, through each form.
engine::Handle<DialogBase>& ServiceDialog() {
    static engine::Handle<DialogBase> h;
    return h;
}
// Compared only, never used: the start scene instance that showed the box.
const StartInit*& StartBoxOwner() {
    static const StartInit* owner = nullptr;
    return owner;
}
}  // namespace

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
        ServiceDialog() = engine::Handle<DialogBase>(d);
        return true;
    };
    // Up while the dialog lives and shows (a hidden one goes back to the panel's pool).
    MicroendPack::Slots::serviceDialogShown = [] {
        DialogBase* d = ServiceDialog().get();
        return d && (d->state == DialogBase::State::Show || d->state == DialogBase::State::ShowAniming);
    };
    MicroendPack::Slots::startDialog = [](const std::string& title, const std::string& message,
                                          const std::string& ok, MicroendPack::Action onOk) {
        StartInit* si = StartInit::instance();
        if (!si || !si->dialog) return false;
        si->dialog->Show(title, message, ok, std::move(onOk));
        StartBoxOwner() = si;
        return true;
    };
    // Up while the start scene that showed it lives and its box shows.
    MicroendPack::Slots::startDialogShown = [] {
        StartInit* si = StartInit::instance();
        return si && si == StartBoxOwner() && si->dialog && si->dialog->isVisable();
    };
    MicroendPack::Slots::startProgress = [](const std::optional<std::string>& text, float progress) {
        StartInit* si = StartInit::instance();
        if (!si) return false;
        si->UpdateSliderAndText(text.value_or(std::string()), text ? progress : -1.0f, 1.0f);
        return true;
    };
}

}  // namespace BF
