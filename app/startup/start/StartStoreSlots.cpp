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
using Use = MicroendPack::DialogUse;
// The dialog the store showed last through the dialog service, for each use:
// a box shown while the network dialog is up keeps its own handle.
engine::Handle<DialogBase>& ServiceDialog(Use use) {
    static engine::Handle<DialogBase> h[2];
    return h[use == Use::NetCheck ? 0 : 1];
}
// Compared only, never used: the start scene instance that showed the box.
const StartInit*& StartBoxOwner() {
    static const StartInit* owner = nullptr;
    return owner;
}
// What the start scene's one box shows now, as the store last put it up.
Use& StartBoxUse() {
    static Use use = Use::NetCheck;
    return use;
}
}  // namespace

void StartStoreSlots::Install() {
    StartSlots::initMicroend = [] { return ResourcesPack::InitMicroend(); };
    // The update may now run in the on-demand delivery modes.
    VersionUpdate::onDemandStoreReady = true;
    MicroendPack::Slots::serviceDialog = [](Use use, const std::string& title, const std::string& message,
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
        ServiceDialog(use) = engine::Handle<DialogBase>(d);
        return true;
    };
    // Up while the dialog lives and shows (a hidden one goes back to the panel's pool).
    MicroendPack::Slots::serviceDialogShown = [](Use use) {
        DialogBase* d = ServiceDialog(use).get();
        return d && (d->state == DialogBase::State::Show || d->state == DialogBase::State::ShowAniming);
    };
    MicroendPack::Slots::startDialog = [](Use use, const std::string& title, const std::string& message,
                                          const std::string& ok, MicroendPack::Action onOk) {
        StartInit* si = StartInit::instance();
        if (!si || !si->dialog) return false;
        si->dialog->Show(title, message, ok, std::move(onOk));
        StartBoxOwner() = si;
        StartBoxUse() = use;
        return true;
    };
    // Up while the start scene that showed it lives and its box shows it: the
    // scene has one box, so the other use showing there replaces it.
    MicroendPack::Slots::startDialogShown = [](Use use) {
        StartInit* si = StartInit::instance();
        return si && si == StartBoxOwner() && StartBoxUse() == use && si->dialog && si->dialog->isVisable();
    };
    MicroendPack::Slots::startProgress = [](const std::optional<std::string>& text, float progress) {
        StartInit* si = StartInit::instance();
        if (!si) return false;
        si->UpdateSliderAndText(text.value_or(std::string()), text ? progress : -1.0f, 1.0f);
        return true;
    };
}

}  // namespace BF
