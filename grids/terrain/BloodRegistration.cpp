// The tile-map cell map's types by name, for templates, scenes and hot code.
#include <vector>

#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Sprite.h"
#include "grids/terrain/BloodDiamond.h"
#include "grids/terrain/BloodMapCell.h"
#include "grids/terrain/BloodTileMap.h"
#include "runtime/Builder.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"

// Registered names are what templates, scenes and hot code look up, so renaming one breaks them
// even if the C++ still compiles. Lambdas stand in where a native signature uses raw pointers or
// std types, turning these into handles, lists and delegates. Types attached to scene objects
// register through ComponentClass with a base; the tile map and the pool are plain classes.
DURU_REGISTER_TYPES(RegisterGridsBloodMap) {
    using namespace BF;
    // ShowOrHideTile refuses other values, so a new animation type needs a branch there as well as
    // an entry here.
    rt::Enum<BloodTileAniType>(m, "BF.BloodTileAniType")
        .Value("None", BloodTileAniType::None)
        .Value("FadeInOut", BloodTileAniType::FadeInOut);

    using T = BloodTileMap;
    // A created map can show cells only once it has a tile map and bounds of positive size, which
    // Init sets together. GetTile and GetCell wrap their pointers, so a missing tile or cell
    // arrives as a null handle.
    rt::Class<T>(m, "BF.BloodTileMap")
        .Ctor<>()
        .Field("tilemapKey", &T::tilemapKey)
        .Field("tilemap", &T::tilemap)
        .Field("bounds", &T::bounds)
        .Field("isDynamic", &T::isDynamic)
        .Method(
            "Init", +[](T& t, const std::string& key,
                        engine::Handle<engine::Tilemap> map) { t.Init(key, map.get()); })
        .Method(
            "GetTile", +[](T& t, engine::Vector2Int p) { return engine::Handle<engine::Tile>(t.GetTile(p)); })
        .Method(
            "GetCell", +[](T& t, engine::Vector2Int p) { return engine::Handle<BloodMapCell>(t.GetCell(p)); })
        .Method("ShowTile", &T::ShowTile)
        .Method("HideTile", &T::HideTile)
        .Method("ShowOrHideTile", &T::ShowOrHideTile)
        .Method("HidenTileMapRender", &T::HidenTileMapRender)
        .Method(
            "InitDynamicGrid",
            +[](T& t, const rt::ListOf<engine::Vector2Int>& set) {
                // Null is passed on as null, which InitDynamicGrid ignores.
                if (!set) return t.InitDynamicGrid(nullptr);
                std::vector<engine::Vector2Int> cells;
                cells.reserve(set.Count());
                for (size_t i = 0; i < set.Count(); ++i) cells.push_back(set[i]);
                // The temporary vector may die after this call because the map keeps packed keys,
                // not the pointer.
                t.InitDynamicGrid(&cells);
            })
        .Method("DynamicDistributeGrid", &T::DynamicDistributeGrid)
        .Method("OnFree", &T::OnFree);

    using C = BloodMapCell;
    // CellIndex and IsVisible have getters only. Writing _position directly does not move the
    // cell; it changes the height that the next Show or AnimateClick aims for.
    engine::ComponentClass<C>(m, "BF.BloodMapCell")
        .Base<engine::Behaviour>()
        .Field("_cell", &C::_cell)
        .Field("_position", &C::_position)
        .Field("gridHeight", &C::gridHeight)
        .Field("sprite", &C::sprite)
        .Property("CellIndex", &C::CellIndex)
        .Property("IsVisible", &C::IsVisible)
        .Method(
            "InitCell", +[](C& c, engine::Handle<engine::Sprite> s,
                            engine::Handle<engine::Transform> parent) { c.InitCell(s.get(), parent.get()); })
        .Method("SetPosition", &C::SetPosition)
        .Method("Show", &C::Show)
        .Method(
            "Hide",
            +[](C& c, const rt::Ref<rt::Delegate>& onHide) {
                // Stays empty without a delegate, and Hide tests for that before calling it.
                std::function<void(C*)> f;
                // The captured reference keeps the delegate alive until the fade has ended, well
                // after this call returns.
                if (onHide) f = [onHide](C* cell) { onHide->Call(engine::Handle<C>(cell)); };
                c.Hide(std::move(f));
            })
        .Method("AnimateClick", &C::AnimateClick)
        .Method("OnRelease", &C::OnRelease);

    // Registered without a constructor, as the pool has static members only. GetMapCell can give a
    // null handle when copying the template fails.
    rt::Class<BloodCellPool>(m, "BF.BloodCellPool")
        .StaticProperty(
            "mapCellTmlp", +[] { return engine::Handle<C>(BloodCellPool::mapCellTmlp()); })
        .StaticMethod(
            "GetMapCell", +[] { return engine::Handle<C>(BloodCellPool::GetMapCell()); })
        .StaticMethod(
            "OnFree", +[](engine::Handle<C> c) { BloodCellPool::OnFree(c.get()); })
        .StaticMethod("RemoveParent", &BloodCellPool::RemoveParent)
        .StaticMethod("OnRelease", &BloodCellPool::OnRelease);

    using D = BloodDiamond;
    // The two methods use just allTilemap, WalkLayer and BindLayer; the other fields are carried
    // for readers that look them up by name.
    engine::ComponentClass<D>(m, "BF.BloodDiamond")
        .Base<engine::Behaviour>()
        .Field("viewRange", &D::viewRange)
        .Field("NpcLayer", &D::NpcLayer)
        .Field("GridLayer", &D::GridLayer)
        .Field("WalkLayer", &D::WalkLayer)
        .Field("BindLayer", &D::BindLayer)
        .Field("DecorateLayer", &D::DecorateLayer)
        .Field("StartVec2", &D::StartVec2)
        .Field("allTilemap", &D::allTilemap)
        .Field("sizeBounds", &D::sizeBounds)
        .Field("gridBounds", &D::gridBounds)
        .Field("grid", &D::grid)
        .Method("HidenTileMapRender", &D::HidenTileMapRender)
        .Method("HidenWalkbleFlag", &D::HidenWalkbleFlag);

    using E = BloodDiamondEventData;
    // Plain data: setting HidenCell or PreShow triggers nothing by itself.
    engine::ComponentClass<E>(m, "BF.BloodDiamondEventData")
        .Base<engine::Behaviour>()
        .Field("cell", &E::cell)
        .Field("HidenCell", &E::HidenCell)
        .Field("PreShow", &E::PreShow)
        .Field("img", &E::img)
        .Field("model", &E::model)
        .Field("spine", &E::spine);

    using O = BloodMachineObstacleData;
    engine::ComponentClass<O>(m, "BF.BloodMachineObstacleData")
        .Base<engine::Behaviour>()
        .Field("state", &O::state)
        .Field("modelId", &O::modelId)
        .Field("sprite", &O::sprite)
        .Field("eventId", &O::eventId)
        .Field("cell", &O::cell);

    engine::ComponentClass<BloodDiamondMagnet>(m, "BF.BloodDiamondMagnet").Base<engine::Behaviour>();
}
