#pragma once
// A skeletal animation on the engine's UI skeleton graphic, taken from a
// template's own graphic. A short name gets the template extension and is
// looked up in the "Bale" group (an unknown one is logged and loaded as
// given). A template whose skeleton the graphic already shows leaves it
// untouched, so its running animation goes on.
#include <functional>
#include <string>

#include "engine/animation/Skeleton.h"
#include "engine/content/Template.h"
#include "resources/assets/AutoRelease.h"
#include "runtime/Routine.h"

namespace BF {

class AutoSpineRenderer : public AutoRelease<engine::SkeletonGraphic, engine::Template> {
public:
    using DataEnd = std::function<void(engine::SkeletonGraphic* graphic, engine::SkeletonDataAsset* data)>;
    using GraphicEnd = std::function<void(engine::SkeletonGraphic* graphic)>;

    // onEnd gets the template's skeleton data; the graphic is not changed.
    static void Set(engine::SkeletonGraphic* graphic, const std::string& name, DataEnd onEnd);
    // The graphic takes the template's skeleton (OnEnd), then onend.
    static void Set(engine::SkeletonGraphic* graphic, const std::string& name, GraphicEnd onend = nullptr);
    static rt::Routine SetAsync(engine::SkeletonGraphic* graphic, std::string name);
    static Loader GetLoadFun(std::string& name);
    static engine::SkeletonDataAsset* GetSkeletonDataAsset(engine::Template* tpl);
    static void OnEnd(engine::SkeletonGraphic* graphic, engine::Template* tpl);
    static AutoRelease::OnEnd OnEndAction(GraphicEnd onend);
    // Clears the graphic: no skeleton data, no starting animation.
    static void BeginLoad(engine::SkeletonGraphic* graphic);
};

}  // namespace BF
