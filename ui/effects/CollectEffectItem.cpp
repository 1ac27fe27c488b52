/*
 * Shows and hides one reusable icon. OnSetData switches the object on and sets picture, particle
 * child, place and scale; OnReset switches it off and clears the rotation. OnReset leaves
 * position, scale and sprite as they were, so a reused icon relies on the next OnSetData to
 * overwrite them.
 */
#include "ui/effects/CollectEffectItem.h"

#include "core/uitools/UIHelper.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/canvas/Image.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {

engine::RectTransform* CollectEffectItem::Rect() const {
    return dynamic_cast<engine::RectTransform*>(transform());
}

void CollectEffectItem::OnSetData(const std::string& iconPath, bool isShowFx, engine::Vector3 pos,
                                  engine::Vector3 scal) {
    sceneObject()->SetActive(true);
    if (engine::Image* img = img_icon.get()) {
        if (!iconPath.empty()) {
            // An earlier use with an empty path may have left the image disabled.
            img->enabled(true);
            UIHelper::SetSprite(img, iconPath);
        } else {
            img->enabled(false);
        }
    }
    if (engine::SceneObject* fx = FxTarget.get()) fx->SetActive(isShowFx);
    if (engine::RectTransform* r = Rect())
        r->anchoredPosition3D(pos);
    else
        transform()->localPosition(pos);
    transform()->localScale(scal);
}

void CollectEffectItem::OnReset() {
    sceneObject()->SetActive(false);
    if (engine::SceneObject* fx = FxTarget.get()) fx->SetActive(false);
    // OnSetData does not touch rotation, so without this a reused icon would keep the angle of its
    // last turn.
    transform()->localRotation(engine::Quaternion::identity());
}

DURU_REGISTER_TYPES(RegisterCollectEffectItem) {
    engine::ComponentClass<CollectEffectItem>(m, "BF.CollectEffectItem")
        .Base<engine::Behaviour>()
        .Field("img_icon", &CollectEffectItem::img_icon)
        .Field("FxTarget", &CollectEffectItem::FxTarget);
}

}  // namespace BF
