/*
 * Shows a skeleton from a template asset on a SkeletonGraphic, with AutoRelease handling the load
 * and the handle's reference. Both Set forms install the begin-load hook, resolve the name to a
 * path and start the load. They differ in the end step: one hands the skeleton data to the caller,
 * the other applies it to the graphic before calling back. SetAsync wraps the second form in a
 * routine.
 */
#include "resources/assets/AutoSpineRenderer.h"

#include <memory>

#include "core/log/LOG.h"
#include "engine/bundles/AssetKinds.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "resources/assets/IntGroup.h"

namespace BF {

namespace {
struct ClassSetUp {
    ClassSetUp() {
        AutoRelease<engine::SkeletonGraphic, engine::Template>::OnBeginLoad = &AutoSpineRenderer::BeginLoad;
    }
};
// The local static installs the hook on the first call only. The hook belongs to the AutoRelease
// instantiation, so other binding classes for the same component and asset types share it.
void SetUpOnce() {
    static ClassSetUp once;
}
}  // namespace

void AutoSpineRenderer::BeginLoad(engine::SkeletonGraphic* graphic) {
    if (!engine::IsAlive(graphic)) return;
    graphic->skeletonDataAsset.reset();
    graphic->startingAnimation.clear();
    graphic->Clear();
}

engine::SkeletonDataAsset* AutoSpineRenderer::GetSkeletonDataAsset(engine::Template* tpl) {
    if (!engine::IsAlive(tpl)) return nullptr;
    // Read through a copy under an inactive holder, destroyed at once: the
    // skeleton data is an asset the copy only refers to.
    engine::SceneObject* holder = engine::SceneObject::Create("SpineTemplateRead");
    holder->SetActive(false);
    engine::SceneObject* copy = engine::Instantiate(tpl, holder->transform());
    auto* g = copy ? copy->GetComponentInChildren<engine::SkeletonGraphic>(true) : nullptr;
    engine::SkeletonDataAsset* data = g ? g->skeletonDataAsset.get() : nullptr;
    engine::Object::DestroyImmediate(holder);
    return data;
}

// Copies the skeleton and starting animation from a temporary instance of the template and plays
// it in a loop. A null template leaves the graphic as it is.
void AutoSpineRenderer::OnEnd(engine::SkeletonGraphic* graphic, engine::Template* tpl) {
    if (!tpl || !engine::IsAlive(graphic)) return;
    engine::SceneObject* holder = engine::SceneObject::Create("SpineTemplateRead");
    holder->SetActive(false);
    engine::SceneObject* copy = engine::Instantiate(tpl, holder->transform());
    auto* source = copy ? copy->GetComponentInChildren<engine::SkeletonGraphic>(true) : nullptr;
    // If the graphic already shows this skeleton data, it is not initialized again and its current
    // animation is not restarted.
    if (source && source->skeletonDataAsset.get() != graphic->skeletonDataAsset.get()) {
        graphic->skeletonDataAsset = source->skeletonDataAsset;
        graphic->startingAnimation = source->startingAnimation;
        graphic->startingLoop = true;
        graphic->Initialize(true);
        graphic->SetMaterialDirty();
        graphic->PlayAnimation(graphic->startingAnimation, true);
    }
    engine::Object::DestroyImmediate(holder);
}

// Rewrites name in place when it is a short name the group lookup knows, adding the template
// extension if it is missing. A full "Assets/" path or an unknown name stays unchanged.
AutoSpineRenderer::Loader AutoSpineRenderer::GetLoadFun(std::string& name) {
    if (!name.starts_with("Assets/")) {
        std::string file = name;
        if (!file.ends_with(engine::extensions::kTemplate)) file += engine::extensions::kTemplate;
        std::string path;
        if (IntGroup::TryGetValue(IntGroup::Bale, file, path)) name = path;
    }
    return &DefaultLoad;
}

AutoRelease<engine::SkeletonGraphic, engine::Template>::OnEnd AutoSpineRenderer::OnEndAction(
    GraphicEnd onend) {
    return [onend](engine::SkeletonGraphic* g, engine::Template* tpl) {
        // The graphic is updated first, so the caller's callback sees the new skeleton.
        OnEnd(g, tpl);
        if (onend) onend(g);
    };
}

void AutoSpineRenderer::Set(engine::SkeletonGraphic* graphic, const std::string& name, DataEnd onEnd) {
    SetUpOnce();
    // AutoRelease runs the hook only when a load has to wait, so a graphic without skeleton data
    // is reset here in either case.
    if (engine::IsAlive(graphic) && !graphic->skeletonDataAsset.get()) BeginLoad(graphic);
    std::string path = name;
    Loader load = GetLoadFun(path);
    AutoRelease::Set<AutoSpineRenderer>(
        graphic, path,
        [onEnd](engine::SkeletonGraphic* g, engine::Template* tpl) {
            if (onEnd) onEnd(g, GetSkeletonDataAsset(tpl));
        },
        std::move(load));
}

void AutoSpineRenderer::Set(engine::SkeletonGraphic* graphic, const std::string& name, GraphicEnd onend) {
    SetUpOnce();
    if (engine::IsAlive(graphic) && !graphic->skeletonDataAsset.get()) BeginLoad(graphic);
    std::string path = name;
    Loader load = GetLoadFun(path);
    AutoRelease::Set<AutoSpineRenderer>(graphic, path, OnEndAction(std::move(onend)), std::move(load));
}

rt::Routine AutoSpineRenderer::SetAsync(engine::SkeletonGraphic* graphic, std::string name) {
    // The flag is shared because the load's callback may outlive this routine. If the asset is
    // already loaded, Set calls back before it returns and the loop never yields.
    auto done = std::make_shared<bool>(false);
    // The handle lets the loop notice that the graphic was destroyed and stop waiting.
    engine::Handle<engine::SkeletonGraphic> shown(graphic);
    Set(graphic, name, GraphicEnd([done](engine::SkeletonGraphic*) { *done = true; }));
    while (!*done && shown.get()) co_yield nullptr;
}

}  // namespace BF
