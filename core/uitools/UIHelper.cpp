/*
 * Puts sprites on UI images and sets up parents, layers, effects and raycasters for UI objects. A
 * sprite name is tried in the adaptive-icon table first where the method uses it, then goes to the
 * texture-asset slot if it ends in ".prefab", else to the sprite slot. The loading itself is done
 * by the functions in UIToolSlots, so those must be installed before these methods can show
 * anything. An uninstalled slot is logged, and the completion callback passed in is then not
 * called. Scene objects are checked for liveness before they are touched.
 */
#include "core/uitools/UIHelper.h"

#include <cmath>
#include <cstdint>

#include "core/uitools/UISeams.h"
#include "core/uitools/UITools.h"
#include "core/util/IconAdaptive.h"
#include "engine/content/Template.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/controls/Toggle.h"

namespace BF {

namespace {
UIToolSlots& Slots() { return UIToolSlots::current(); }

bool EndsWithPrefab(const std::string& name) {
    // The length test comes first because the subtraction below it is unsigned and would wrap for
    // a shorter name. The comparison is case-sensitive.
    return name.size() >= UIHelper::kPrefab.size() &&
           name.compare(name.size() - UIHelper::kPrefab.size(), UIHelper::kPrefab.size(), UIHelper::kPrefab) == 0;
}

// The image at `width` wide with the height of the aspect h / w, the sprite
// assigned (also none) and the graphic rebuilt in full.
void SizeToWidth(engine::Image* image, engine::Sprite* sprite, float w, float h, int32_t width) {
    // This runs from a loader's completion, by which time the image may have been destroyed.
    if (!engine::IsAlive(image)) return;
    const float fw = float(width);
    // A 200 x 100 sprite at width 300 gets the height 100 / 200 * 300 = 150.
    image->rectTransform()->sizeDelta(engine::Vector2(fw, h / w * fw));
    image->SetSprite(sprite);
    image->SetAllDirty();
}
}  // namespace

void UIHelper::Destroy(engine::Object* obj) { engine::Object::Destroy(obj); }

engine::Toggle* UIHelper::GetSelect(engine::ToggleGroup* group) {
    return engine::IsAlive(group) ? group->GetFirstActiveToggle() : nullptr;
}

std::vector<engine::Toggle*> UIHelper::GetSelects(engine::ToggleGroup* group) {
    if (!engine::IsAlive(group)) return {};
    return group->ActiveToggles();
}

std::string UIHelper::GetColor(engine::Color c) {
    // Truncated toward zero; out of range saturates and NaN gives 0, as the
    // target phones' float conversion does (a plain cast would be undefined).
    auto channel = [](float v) -> int32_t {
        // 0.5 gives 127.5, cut to 127 and written "7F". A component of 2.0 gives 510 and "1FE", so
        // colours brighter than 1 make the text longer than eight digits.
        const float x = v * 255.0f;
        if (std::isnan(x)) return 0;
        // The bound is 2 to the 31st, which a float holds exactly; INT32_MAX itself has no exact
        // float value.
        if (x >= 2147483648.0f) return INT32_MAX;
        if (x <= -2147483648.0f) return INT32_MIN;
        return int32_t(x);
    };
    return rt::Format("{0:X2}{1:X2}{2:X2}{3:X2}", channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}

void UIHelper::SetSprite(engine::Image* image, const std::string& name) { SetSprite(image, name, nullptr); }

void UIHelper::SetSprite(engine::Image* image, const std::string& name, End onEnd) {
    // The adaptive-icon table reads the image's name, so a missing image
    // stops here as the two-argument form does.
    if (!engine::IsAlive(image)) {
        Log::Error("设置图片 是空 " + name);
        return;
    }
    std::string assetPath;
    // On a hit the table hands back a full asset path, so the slot that skips the name lookup is
    // used. The callback is moved only inside a branch that returns, which leaves it intact for
    // the direct path below.
    if (IconAdaptive::AutoAndImageName(name, image, assetPath)) {
        if (auto fn = Slots().AutoImageSetAssetPath)
            fn(image, assetPath, false, std::move(onEnd));
        else
            UIToolSlots::Missing("AutoImageSetAssetPath");
        return;
    }
    SetSpriteDirect(image, name, false, std::move(onEnd));
}

void UIHelper::SetSpriteNativeSize(engine::Image* image, const std::string& name) {
    SetSpriteDirect(image, name, true, nullptr);
}

void UIHelper::SetSpriteNativeSize(engine::Image* image, const std::string& name, End onEnd) {
    SetSpriteDirect(image, name, true, std::move(onEnd));
}

// Shared end of the SetSprite and SetSpriteNativeSize forms. Unlike SetSprite, it returns without
// a log entry when the image is missing.
void UIHelper::SetSpriteDirect(engine::Image* image, const std::string& name, bool isSetNativeSize, End onEnd) {
    if (!engine::IsAlive(image)) return;
    // An empty name clears the image at once, and onEnd is not called.
    if (name.empty()) {
        image->SetSprite(nullptr);
        return;
    }
    if (EndsWithPrefab(name)) {
        // The slot is copied into a local, so the function being run stays alive even if the slots
        // are replaced during the call.
        if (auto fn = Slots().TextureAssetSet)
            fn(image, name, isSetNativeSize, std::move(onEnd));
        else
            UIToolSlots::Missing("TextureAssetSet");
        return;
    }
    if (auto fn = Slots().AutoImageSet)
        fn(image, name, isSetNativeSize, std::move(onEnd));
    else
        UIToolSlots::Missing("AutoImageSet");
}

// An empty result means either that the lookup slot is not installed, which is logged, or that the
// slot itself found no path.
std::optional<std::string> UIHelper::GetSpritePath(const std::string& name, engine::RectTransform* rect) {
    std::string assetPath;
    if (IconAdaptive::Auto(name, rect, assetPath)) return assetPath;
    if (auto fn = Slots().GetAssetPathByName) return fn(name);
    UIToolSlots::Missing("GetAssetPathByName");
    return std::nullopt;
}

void UIHelper::SetSpriteScaleOnWidth(engine::Image* image, const std::string& name, int32_t width) {
    if (!engine::IsAlive(image)) return;
    if (name.empty()) {
        image->SetSprite(nullptr);
        return;
    }
    if (EndsWithPrefab(name)) {
        auto fn = Slots().TextureAssetSetWith;
        if (!fn) return UIToolSlots::Missing("TextureAssetSetWith");
        // Width is captured by value because the completion may run after this method has
        // returned. The integer sizes become floats before the division, as 100 / 200 in integers
        // would give a height of 0.
        fn(image, name, [width](engine::Image* img, engine::Sprite* sprite, int w, int h) {
            SizeToWidth(img, sprite, float(w), float(h), width);
        });
        return;
    }
    auto fn = Slots().AutoImageSetWith;
    if (!fn) return UIToolSlots::Missing("AutoImageSetWith");
    fn(image, name, [width](engine::Image* img, engine::Sprite* sprite) {
        // Without a live sprite there is no rectangle to take the aspect from, so the image keeps
        // its present sprite and size. The texture completion above gets its size as arguments and
        // does not need this test.
        if (!engine::IsAlive(sprite)) return;
        const engine::Rect r = sprite->rect();
        SizeToWidth(img, sprite, r.width, r.height, width);
    });
}

void UIHelper::SetLayer(engine::Component* component, int32_t layer) {
    if (engine::IsAlive(component)) SetLayer(component->sceneObject(), layer);
}

void UIHelper::SetLayer(engine::SceneObject* go, int32_t layer) {
    if (engine::IsAlive(go)) UITools::SetLayer(go->transform(), layer);
}

engine::SceneObject* UIHelper::CreateEffect(engine::SceneObject* parent, const engine::Object* effect,
                                            engine::Canvas* sortLayer, int32_t relativeSortingOrder) {
    engine::Object* made = engine::InstantiateObject(effect);
    // The effect may be a scene object or a component; for a component, the object carrying it is
    // the one placed and returned.
    engine::SceneObject* go = dynamic_cast<engine::SceneObject*>(made);
    if (!go)
        if (auto* c = dynamic_cast<engine::Component*>(made)) go = c->sceneObject();
    if (!engine::IsAlive(go)) return nullptr;
    if (engine::IsAlive(parent)) {
        UITools::SetLayer(go->transform(), parent->layer());
        go->transform()->SetParent(parent->transform(), true);
    }
    // These follow SetParent because keeping the world position rewrites the local values. They
    // also apply when there is no live parent. Rotation is not reset, so the copy keeps the one it
    // has after parenting.
    go->transform()->localPosition(engine::Vector3::zero());
    go->transform()->localScale(engine::Vector3(1, 1, 0));
    // Without the sorter the effect is still returned, placed but with no sorting order applied.
    if (auto fn = Slots().SetEffectSorting)
        fn(go, sortLayer, relativeSortingOrder);
    else
        UIToolSlots::Missing("SetEffectSorting");
    return go;
}

engine::Behaviour* UIHelper::CheckRaycaster(engine::SceneObject* go) {
    if (!engine::IsAlive(go)) return nullptr;
    const UIToolSlots& slots = Slots();
    auto find = slots.FindRaycaster;
    auto is = slots.IsGraphicRaycaster;
    auto add = slots.AddGraphicRaycaster;
    // All three slots are required before anything is destroyed, so a missing adder cannot cost
    // the object the raycaster it has.
    if (!find || !is || !add) {
        UIToolSlots::Missing("GraphicRaycaster");
        return nullptr;
    }
    if (engine::Behaviour* found = find(go)) {
        if (is(found)) return found;
        // Destruction is deferred, so the old raycaster is still on the object while the new one
        // is added.
        engine::Object::Destroy(found);
    }
    return add(go);
}

void UIHelper::SetParent(engine::SceneObject* go, engine::Transform* parent) {
    if (!engine::IsAlive(go)) return;
    engine::Transform* t = go->transform();
    t->SetParent(parent, true);
    t->localScale(engine::Vector3::one());
    t->localPosition(engine::Vector3::zero());
    // The stretch comes after the local position, so the zero offsets have the last word on where
    // the rectangle lies. Anchors at (0, 0) and (1, 1) with zero offsets make it match the
    // parent's rectangle.
    if (auto* rt = dynamic_cast<engine::RectTransform*>(t)) {
        rt->anchorMin(engine::Vector2(0, 0));
        rt->anchorMax(engine::Vector2(1, 1));
        rt->offsetMin(engine::Vector2(0, 0));
        rt->offsetMax(engine::Vector2(0, 0));
    }
}

void UIHelper::ParentSet(engine::SceneObject* go, engine::Transform* parent) { ParentSet(go, parent, 0.0f); }

// Differs from SetParent in two ways: rotation is reset as well, and the anchors and offsets of a
// rect transform are not set.
void UIHelper::ParentSet(engine::SceneObject* go, engine::Transform* parent, float zValue) {
    if (!engine::IsAlive(go)) return;
    engine::Transform* t = go->transform();
    t->SetParent(parent, true);
    t->localScale(engine::Vector3::one());
    t->localPosition(engine::Vector3(0, 0, zValue));
    t->localEulerAngles(engine::Vector3::zero());
}

// FindComnpnent calls this when the path leads to no object. An object that is found but lacks the
// component gives null without a log entry.
void UIHelper::MissingComponent(const std::string& type, const std::string& path) {
    engine::EngineLog::LogFormat(engine::LogType::Error, "找不到组件{0} path={1}", type, path);
}

}  // namespace BF
