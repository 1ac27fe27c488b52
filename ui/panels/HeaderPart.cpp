/*
 * Runs a header part through opening, shown, closing and hidden. Init must come first; Show and
 * Hide then start the animation, and its finish callback, OnAnimPlayEnd, completes the change.
 * Without an animator no callback comes, so Show goes straight to shown. Release returns the part
 * to state 0, from which Show starts afresh.
 */
#include "ui/panels/HeaderPart.h"

#include "anim/AnimatorSet.h"
#include "core/log/Log.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "ui/panels/UIPanelBase.h"
#include "ui/panels/UIPanelHeader.h"

namespace BF {

using zel::Animator::AnimatorSet;

void HeaderPart::Init(UIPanelHeader* bar) {
    parent = bar;
    if (!animatorSet.get()) animatorSet = GetComponent<AnimatorSet>();
    if (AnimatorSet* set = animatorSet.get()) {
        // The listener holds a handle, not this, so a finish that arrives after the part is
        // destroyed does nothing.
        engine::Handle<HeaderPart> self(this);
        set->onFinishAction.AddListener([self] {
            if (HeaderPart* p = self.get()) p->OnAnimPlayEnd();
        });
    }
    if (!eventAgent) eventAgent = EventAgent::Create();
    OnInit();
    sceneObject()->SetActive(false);
}

void HeaderPart::ShowZ(bool visible) {
    engine::Transform* t = transform();
    engine::Vector3 p = t->localPosition();
    p.z = visible ? 0.0f : HideZ;
    t->localPosition(p);
}

void HeaderPart::Show(Header& entry) {
    // Runs in every state, since a part without animator is hidden in state 2 and its refresh
    // branch wouldn't move it back.
    ShowZ(true);
    AnimatorSet* set = animatorSet.get();
    switch (state) {
        case 0:
            sceneObject()->SetActive(true);
            BeginCheckRedPoint();
            BeginCheckMoudleOpen();
            OnShow(entry);
            if (set) {
                set->BeginPlay();
                state = 1;
            } else {
                state = 2;
            }
            break;
        case 1:
        case 2:
            OnRefresh(entry);
            break;
        case 3:
            OnRefresh(entry);
            if (set) set->NowToEnd();
            state = 1;
            break;
        // The checks begun in state 0 are still running, so reopening calls OnRefresh rather than
        // OnShow and doesn't begin them twice.
        case 4:
            OnRefresh(entry);
            if (set) {
                set->BeginPlay();
                state = 1;
            } else {
                state = 2;
            }
            break;
        default:
            Log::Error("BF.HeaderPart {type} OnAnimPlayEnd Show error!");
            break;
    }
}

void HeaderPart::Hide() {
    AnimatorSet* set = animatorSet.get();
    switch (state) {
        case 1:
            state = 3;
            if (set) set->NowToStart();
            break;
        case 2:
            // With an animator the move out of view waits for OnAnimPlayEnd, so the reverse
            // animation stays visible.
            if (set) {
                set->ReversePlay(false);
                state = 3;
            } else {
                ShowZ(false);
            }
            break;
        case 0:
        case 3:
        case 4:
            break;
        default:
            Log::Error("BF.HeaderPart " + type + " Hide state error!");
            break;
    }
}

void HeaderPart::OnAnimPlayEnd() {
    if (state == 1) {
        state = 2;
    } else if (state == 3) {
        ShowZ(false);
        state = 4;
    } else {
        Log::Error("BF.HeaderPart {type} OnAnimPlayEnd state error!");
    }
}

// Ends the two checks that Show began in state 0. The event agent is released but kept for the
// next Show; OnDestroyPart recycles it.
void HeaderPart::Release() {
    sceneObject()->SetActive(false);
    EndCheckRedPoint();
    EndCheckMoudleOpen();
    OnHide();
    if (eventAgent) eventAgent->Release();
    state = 0;
}

void HeaderPart::OnDestroyPart() {
    if (eventAgent) EventAgent::Recycle(eventAgent);
}

}  // namespace BF
