#pragma once
// A frame loop on a UI image whose sprites come from a template: Set takes
// the template's frame time, size and sprite array (shared, not copied) and
// restarts. It switches itself off when it has no image or nothing to show.
// AutoSFrameAnim loads such a template by short name through the asset
// group "Bale" and keeps it referenced on the anim's object. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/timers/CustomMonoUpdate.h"
#include "engine/content/Template.h"
#include "engine/render/Sprite.h"
#include "engine/ui/canvas/Image.h"
#include "resources/assets/AutoRelease.h"
#include "runtime/Collections.h"

namespace BF {

class SFrameAnim final : public CustomMonoUpdate {
public:
    engine::Handle<engine::Image> image;
    rt::ArrayOf<engine::Handle<engine::Sprite>> sprites;  // a reference: Set shares the template's
    int16_t width = 0;
    int16_t height = 0;
    float time = 0.05f;
    int32_t frameIndex = -1;
    float mDelta = 0.0f;

    // The template's frame time, size and sprite array (the same array), then a step.
    void Set(const SFrameAnim& templ);
    void SetName(const std::string& name);
    void Step(float frameTime);

protected:
    void CustomUpdate() override;
};

class AutoSFrameAnim final : public AutoRelease<SFrameAnim, engine::Template> {
public:
    using Base = AutoRelease<SFrameAnim, engine::Template>;
    // The completion gets the anim and the template's object (null without one).
    using Completion = std::function<void(SFrameAnim* anim, engine::SceneObject* templ)>;

    static inline Base::Loader loader;  // empty: the asset manager
    static void Default(SFrameAnim* anim, engine::SceneObject* templ);
    static void Set(SFrameAnim* anim, const std::string& name, Completion completion);
    static void Set(SFrameAnim* anim, const std::string& name) { Set(anim, name, &AutoSFrameAnim::Default); }
    // The inactive copy of `templ` that anims share their sprites with, made once.
    static engine::SceneObject* TemplateObject(engine::Template* templ);
};

}  // namespace BF
