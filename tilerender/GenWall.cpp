/*
 * Answers where a sprite renderer of the wall belongs by searching the stored items in order and
 * falling back to the renderer's live transform, and registers the component and its item type so
 * that their fields and this lookup can be reached by name.
 */
#include "tilerender/GenWall.h"

#include "engine/content/EngineTypes.h"
#include "engine/objects/Transform.h"
#include "runtime/Registry.h"

namespace BF {

engine::Vector3 GenWall::GetSourcePosition(engine::SpriteRenderer* sr) const {
    if (items)
        for (size_t i = 0; i < items.Count(); ++i) {
            const rt::Ref<Item>& it = items[i];
            // The test of sr itself keeps a null argument from matching an item whose own handle
            // reads as null.
            if (it && sr && it->sr.get() == sr) return it->localPosition;
        }
    return engine::IsAlive(sr) ? sr->transform()->localPosition() : engine::Vector3();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterGenWall) {
    using BF::GenWall;
    using Item = GenWall::Item;
    rt::Class<Item>(m, "BF.GenWall+Item")
        .Serializable()
        .Field("sr", &Item::sr)
        .Field("localPosition", &Item::localPosition);
    engine::ComponentClass<GenWall>(m, "BF.GenWall")
        .Base<engine::Behaviour>()
        .Field("scale", &GenWall::scale)
        .Field("xCount", &GenWall::xCount)
        .Field("yCount", &GenWall::yCount)
        .Field("sourceScale", &GenWall::sourceScale)
        .Field("items", &GenWall::items)
        .Method(
            "GetSourcePosition", +[](GenWall& g, engine::Handle<engine::SpriteRenderer> sr) {
                return g.GetSourcePosition(sr.get());
            });
}
