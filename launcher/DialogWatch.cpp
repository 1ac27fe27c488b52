/*
 * Finds newly shown dialogs by comparing those in state Show or ShowAniming with the list kept
 * from the previous poll, so one that opens and closes between two polls goes unreported.
 */
#include "launcher/DialogWatch.h"

#include <algorithm>

#include "engine/ui/layout/Text.h"
#include "ui/dialogs/DialogBase.h"
#include "ui/dialogs/DialogCtrls.h"
#include "ui/dialogs/UIDialogPanel.h"

namespace launcher {

namespace {

std::string TextOf(const BF::DialogBase& dialog, const char* control) {
    auto* ctrl = dynamic_cast<BF::Dialog::DText*>(dialog.Get(control));
    // A missing control, or one that is no DText, reads as empty text.
    if (!ctrl || !ctrl->text) return {};
    return ctrl->text->GetText();
}

}  // namespace

std::vector<DialogWatch::Opened> DialogWatch::Poll() {
    std::vector<Opened> opened;
    std::vector<Open> now;
    if (BF::UIDialogPanel* panel = BF::UIDialogPanel::instance.get()) {
        std::vector<BF::DialogBase*> dialogs;
        panel->sceneObject()->GetComponentsInChildren(dialogs, false);
        for (BF::DialogBase* d : dialogs) {
            if (d->state != BF::DialogBase::State::Show && d->state != BF::DialogBase::State::ShowAniming) continue;
            Open o{d->GetInstanceID(), TextOf(*d, BF::DialogBase::Title), TextOf(*d, BF::DialogBase::Content)};
            const auto was = std::find_if(open_.begin(), open_.end(), [&](const Open& p) { return p.id == o.id; });
            // A known id is reported again once either text differs.
            if (was == open_.end() || was->title != o.title || was->content != o.content)
                opened.push_back({o.title, o.content});
            now.push_back(std::move(o));
        }
    }
    // Replacing the whole list forgets closed dialogs, so an instance shown again after a poll
    // without it counts as new.
    open_ = std::move(now);
    return opened;
}

}  // namespace launcher
