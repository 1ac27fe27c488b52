/*
 * Steps a sprite loop on an image and feeds it from templates found by name. A name goes through
 * IntGroup and the AutoRelease loader, the loaded template becomes one inactive scene object per
 * template id, and Default copies that object's settings into the anim. From then on CustomUpdate
 * moves the loop by the frame's delta time until Step finds no image or no sprites and disables
 * the component.
 */
#include "anim/SFrameAnim.h"

#include <unordered_map>

#include "anim/FrameLoop.h"
#include "core/log/LOG.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/bundles/AssetKinds.h"
#include "engine/content/EngineTypes.h"
#include "engine/loop/Time.h"
#include "resources/assets/IntGroup.h"
#include "runtime/Registry.h"

namespace BF {

// The component is enabled before the step, because Step may disable it again when there is
// nothing to show. The native size comes last, so that it follows the sprite just set.
void SFrameAnim::Set(const SFrameAnim& templ) {
    frameIndex = -1;
    mDelta = 0.0f;
    time = templ.time;
    width = templ.width;
    height = templ.height;
    sprites = templ.sprites;
    enabled(true);
    Step(engine::Time::deltaTime());
    if (engine::Image* shown = image.get()) shown->SetNativeSize();
}

void SFrameAnim::SetName(const std::string& name) {
    AutoSFrameAnim::Set(this, name);
}

void SFrameAnim::CustomUpdate() {
    Step(engine::Time::deltaTime());
}

void SFrameAnim::Step(float frameTime) {
    engine::Image* shown = image.get();
    if (!shown || sprites.Count() == 0) {
        enabled(false);
        return;
    }
    const int32_t kept = frameloop::Step(frameIndex, mDelta, time, frameTime, sprites.Count());
    // The image is written only when the index differs from the one the step returned, so a frame
    // that stays on its sprite costs no image change.
    if (frameIndex != kept) shown->SetSprite(sprites[size_t(frameIndex)].get());
}

void AutoSFrameAnim::Default(SFrameAnim* anim, engine::SceneObject* templ) {
    if (!engine::IsAlive(anim) || !engine::IsAlive(templ)) return;
    if (SFrameAnim* source = templ->GetComponent<SFrameAnim>()) anim->Set(*source);
}

engine::SceneObject* AutoSFrameAnim::TemplateObject(engine::Template* templ) {
    if (!engine::IsAlive(templ)) return nullptr;
    static std::unordered_map<int32_t, engine::Handle<engine::SceneObject>> copies;
    static engine::Handle<engine::SceneObject> shelf;
    // The reference stays valid while Instantiate runs, since an unordered_map does not move its
    // elements. A copy that was destroyed reads as null here and is made again.
    engine::Handle<engine::SceneObject>& copy = copies[templ->GetInstanceID()];
    if (engine::SceneObject* live = copy.get()) return live;
    if (!shelf.get()) {
        // Inactive, so the copies below take no per-frame calls.
        engine::SceneObject* root = engine::SceneObject::Create("SFrameAnimTemplates");
        root->SetActive(false);
        engine::Object::DontDestroyOnLoad(root);
        shelf = engine::Handle<engine::SceneObject>(root);
    }
    copy = engine::Handle<engine::SceneObject>(engine::Instantiate(templ, shelf.get()->transform()));
    return copy.get();
}

void AutoSFrameAnim::Set(SFrameAnim* anim, const std::string& name, Completion completion) {
    std::string path = name;
    // A name without a dot gets the template extension; one with a dot is looked up as it stands.
    if (path.find('.') == std::string::npos) path += engine::extensions::kTemplate;
    std::string found;
    if (!IntGroup::TryGetValue(IntGroup::Bale, path, found)) {
        if (!completion) return;
        const auto& frames = TimerMgrObj::Instance();
        if (!frames) {
            LOG::Error("AutoSFrameAnim: no frame manager, the completion for {0} is dropped", name);
            return;
        }
        // The queued completion holds a handle, not a raw pointer, so an anim destroyed before it
        // runs arrives as null. The null template makes Default leave the anim unchanged.
        engine::Handle<SFrameAnim> held(anim);
        frames->AddUpdate([held, completion] { completion(held.get(), nullptr); });
        return;
    }
    Base::Set<AutoSFrameAnim>(
        anim, found,
        [completion](SFrameAnim* a, engine::Template* t) {
            if (completion) completion(a, TemplateObject(t));
        },
        loader);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSFrameAnim) {
    using namespace BF;
    engine::ComponentClass<SFrameAnim>(m, "BF.SFrameAnim")
        .Base<engine::Behaviour>()
        .Field("image", &SFrameAnim::image)
        .Field("sprites", &SFrameAnim::sprites)
        .Field("width", &SFrameAnim::width)
        .Field("height", &SFrameAnim::height)
        .Field("time", &SFrameAnim::time)
        .Method(
            "Set",
            +[](SFrameAnim& a, engine::Handle<SFrameAnim> t) {
                if (SFrameAnim* from = t.get()) a.Set(*from);
            })
        .Method("SetName", &SFrameAnim::SetName);
    engine::ComponentClass<AutoSFrameAnim>(m, "BF.AutoSFrameAnim")
        .Base<engine::Behaviour>()
        .StaticMethod(
            "Set",
            +[](engine::Handle<SFrameAnim> a, std::string name) { AutoSFrameAnim::Set(a.get(), name); });
}
