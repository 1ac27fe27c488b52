/*
 * Gives a wall piece its sprite description and its place, and registers the component's fields
 * and methods under the names the runtime looks them up by.
 */
#include "tilerender/Wall2ObjectZ.h"

#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Registry.h"

namespace BF {

// The description is stored before it is shown, so sprite holds the latest value even when
// ShowSprite returns false. The piece is moved only when the showing succeeded and there is a
// description; otherwise it keeps its old position.
void Wall2ObjectZ::SetSprite(WallAsset::Sprite* value, bool open, engine::Vector2 position) {
    sprite = WallAsset::SpriteRef(value);
    if (ShowSprite(value, open) && value) SetPosition(position);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterWall2ObjectZ) {
    using W = BF::Wall2ObjectZ;
    // openCollider is both getter and setter, so the two lambdas below pick one overload each.
    engine::ComponentClass<W>(m, "BF.Wall2ObjectZ")
        .Base<engine::Behaviour>()
        .Field("isVZDestroy", &W::isVZDestroy_)
        .Field("sr", &W::sr)
        .Field("root", &W::root)
        .Field("sortingOrder", &W::sortingOrder_)
        .Field("worldPosition", &W::worldPosition)
        .Field("worldPositionSort", &W::worldPositionSort)
        .Field("X", &W::X)
        .Field("Y", &W::Y)
        .Field("linkerType", &W::linkerType)
        .Field("sprite", &W::sprite)
        .Method("get_isLinker", &W::isLinker)
        .Method("get_isLinkerX", &W::isLinkerX)
        .Method("get_isLinkerY", &W::isLinkerY)
        .Method("SetLinkerX", &W::SetLinkerX)
        .Method("SetLinkerY", &W::SetLinkerY)
        .Method("CleraLinker", &W::CleraLinker)
        .Method(
            "get_openCollider", +[](W& w) { return w.openCollider(); })
        .Method(
            "set_openCollider", +[](W& w, bool v) { w.openCollider(v); })
        .Method(
            "GetSprite", +[](W& w) { return rt::Ref<BF::WallAsset::Sprite>(w.GetSprite()); });
}
