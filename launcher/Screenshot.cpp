/*
 * Draws a single chosen frame with the rasteriser's pixel work on and stores the read-back screen
 * in a file. The constructor turns that process-wide switch off and the destructor restores it.
 * Frame chooses, for each frame it is given, between a plain step and a drawn step followed by
 * Save. The status leaves Idle through Arm and leaves Waiting through Save, so a run must call Arm
 * first and then keep calling Frame until the status changes.
 */
#include "launcher/Screenshot.h"

#include <utility>
#include <vector>

#include "anim/AnimatorSet.h"
#include "core/util/UtilityTexture.h"
#include "engine/loop/Player.h"
#include "engine/math/Rect.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture.h"
#include "ui/dialogs/UIDialogPanel.h"

namespace launcher {

Screenshot::Screenshot(std::string file) : file_(std::move(file)), pixelWorkBefore_(engine::Raster::pixelWork()) {
    engine::Raster::pixelWork(false);
}

Screenshot::~Screenshot() { engine::Raster::pixelWork(pixelWorkBefore_); }

void Screenshot::Arm() {
    // After Saved or Failed another Arm changes nothing, so the first result stands.
    if (status_ == Status::Idle) status_ = Status::Waiting;
}

bool Screenshot::Settled() {
    BF::UIDialogPanel* panel = BF::UIDialogPanel::instance.get();
    if (!panel || !panel->pools) return true;
    for (const auto& go : panel->pools->CloneUsed()) {
        engine::SceneObject* o = go.get();
        const BF::DialogBase* d = o ? o->GetComponent<BF::DialogBase>() : nullptr;
        // A pooled object without a DialogBase has no open or close state to wait for.
        if (!d) continue;
        if (d->state == BF::DialogBase::State::ShowAniming || d->state == BF::DialogBase::State::Hiding) return false;
        const zel::Animator::AnimatorSet* set = d->openOrCloseAnimator.get();
        // The state alone is not enough: an enabled open/close animator that is still playing also
        // holds the picture back.
        if (set && set->isActiveAndEnabled() && set->playingState != 0) return false;
    }
    return true;
}

void Screenshot::Frame(engine::Player& player) {
    // Settled is asked before the step, so it judges the dialogs as the previous frame left them.
    if (status_ != Status::Waiting || !Settled()) {
        player.Step();
        return;
    }
    // This one frame draws its pixels; the switch goes off again even when
    // a phase throws past the player's guards.
    struct PixelFrame {
        PixelFrame() { engine::Raster::pixelWork(true); }
        ~PixelFrame() { engine::Raster::pixelWork(false); }
    } pixels;
    player.Step();
    Save();
}

void Screenshot::Save() {
    const engine::Vector2Int size = engine::Raster::TargetSize(nullptr);
    engine::Texture2D* tex = engine::Texture2D::Create(size.x, size.y, engine::TextureFormat::ARGB32, "Screenshot");
    if (!tex) {
        status_ = Status::Failed;
        error_ = "no texture for the screen's " + std::to_string(size.x) + " x " + std::to_string(size.y) + " pixels";
        return;
    }
    engine::Handle<engine::RenderTexture> previous(engine::RenderTexture::active());
    engine::RenderTexture::active(nullptr);  // the screen
    const bool read = tex->ReadPixels(engine::Rect(0, 0, float(size.x), float(size.y)), 0, 0, false);
    // Restored before the result is examined, so a failed read also leaves the active target as it
    // was.
    engine::RenderTexture::active(previous.get());
    if (read) {
        // The screen is shown opaque: a camera's clear alpha (0 by default)
        // must not make the picture transparent.
        std::vector<engine::Color32> pixels = tex->GetPixels32();
        for (engine::Color32& p : pixels) p.a = 255;
        tex->SetPixels32(pixels);
    }
    const bool saved = read && Utility::SaveToFile(tex, file_);
    engine::Object::DestroyImmediate(tex);
    if (!read) {
        status_ = Status::Failed;
        error_ = "the screen could not be read back";
    } else if (!saved) {
        status_ = Status::Failed;
        error_ = "the file could not be written";
    } else {
        status_ = Status::Saved;
        width_ = size.x;
        height_ = size.y;
    }
}

}  // namespace launcher
