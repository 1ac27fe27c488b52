/*
 * Looks the overlay up anew on each call, so a missing application, UI system or overlay turns
 * both calls into no-ops.
 */
#include "net/connection/BusyOverlay.h"

#include "app/host/App.h"
#include "ui/panels/UISystem.h"
#include "ui/panels/Waiting.h"

namespace BF::Network::BusyOverlay {

namespace {

BF::Waiting* Overlay() {
    App* app = App::my();
    UISystem* ui = app ? app->uiSystem() : nullptr;
    return ui ? ui->Waiting() : nullptr;
}

}  // namespace

void Show() {
    if (BF::Waiting* w = Overlay()) w->Show();
}

void HideCount(int n) {
    if (BF::Waiting* w = Overlay()) w->HideCount(n);
}

}  // namespace BF::Network::BusyOverlay
