#pragma once
// Draws a building's platform sprite into the batched shadow layer of the
// decoration that carries it (the nearest IDecorationShadow on the object or
// above it). Re-parenting refreshes the record once, in the next late frame.
#include "core/timers/TimerFrame.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/render/Sprite.h"
#include "grids/diamond/ISpriteSRRoot.h"

namespace BF {

class BuildingPlatform : public engine::Behaviour {
public:
    engine::Handle<engine::Sprite> sprite;  // stored
    ISpriteSRRecord* sprite_sr = nullptr;
    // The batch owner, held with a reference; rootObject_ tells when it is gone.
    ISpriteSRRoot* root = nullptr;
    TimerFrame::Handle refresh_update;

    // Shows or hides the record, making it on first show.
    void Enable(bool value);
    // Frees the record and drops the reference on the owner.
    void DestroyCurrent();

    const engine::MessageTable* messageTable() const override;

protected:
    void OnEnable() override { Enable(true); }
    void OnDisable() override { Enable(false); }
    void Start() override;
    void OnDestroy() override;
    void OnTransformParentChanged();

private:
    // The owner while its component lives.
    ISpriteSRRoot* LiveRoot() const { return rootObject_ ? root : nullptr; }
    engine::Handle<engine::Component> rootObject_;
};

}  // namespace BF
