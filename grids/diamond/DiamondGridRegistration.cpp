// The grid components and the placement children by name.
#include "engine/content/EngineTypes.h"
#include "grids/diamond/DiamondChildren.h"
#include "grids/diamond/DiamondGrids.h"
#include "grids/diamond/SDChildBase.h"
#include "grids/diamond/SceneDiamond.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

DURU_REGISTER_TYPES(RegisterDiamondGridComponents) {
    using namespace BF;
    using B = IDiamondGridBase;
    engine::ComponentClass<B>(m, "BF.IDiamondGridBase")
        .Base<engine::Behaviour>()
        .Field("position", &B::position)
        .Field("lastVaildWorldPosition", &B::lastVaildWorldPosition)
        .NonPublic()
        .Field("colliderScale", &B::colliderScale)
        .NonPublic()
        .Method("CheckGridData", &B::CheckGridData)
        .Method(
            "toLocalPos", +[](B& b, int32_t x, int32_t y, int32_t type) { return b.toLocalPos(x, y, type); })
        .Method(
            "toLocalPos", +[](B& b, engine::Vector2Int c, int32_t type) { return b.toLocalPos(c, type); })
        .Method(
            "toWorldPos", +[](B& b, int32_t x, int32_t y, int32_t type) { return b.toWorldPos(x, y, type); })
        .Method(
            "toWorldPos", +[](B& b, engine::Vector2Int c, int32_t type) { return b.toWorldPos(c, type); })
        .Method("GetWorldPos", &B::GetWorldPos)
        .Method(
            "localPositionToIndex",
            +[](B& b, engine::Vector3 p, int32_t type) { return b.localPositionToIndex(p, type); })
        .Method("worldPositionToIndex", &B::worldPositionToIndex)
        .Method(
            "SetPosition", +[](B& b, int32_t x, int32_t y) { b.SetPosition(x, y); })
        .Method(
            "SetPosition", +[](B& b, engine::Vector2Int c) { b.SetPosition(c); })
        .Method("SetLastVaildWorldPosition", &B::SetLastVaildWorldPosition)
        .Method("ShowDiamondWire", &B::ShowDiamondWire)
        .Method("HideDiamondWire", &B::HideDiamondWire)
        .Property("isOpenCollider", static_cast<bool (B::*)() const>(&B::isOpenCollider),
                  static_cast<void (B::*)(bool)>(&B::isOpenCollider))
        .Method(
            "isCanPlace",
            +[](B& b, int32_t x, int32_t y, int32_t w, int32_t h) { return b.isCanPlace(x, y, w, h); })
        .Method(
            "isCanPlace", +[](B& b, int32_t x, int32_t y) { return b.isCanPlace(x, y); })
        .Method(
            "isCanPlace",
            +[](B& b, engine::Handle<B> gb) {
                if (!gb) throw rt::NullReferenceException();
                return b.isCanPlace(*gb);
            })
        .Method(
            "isCanPlace", +[](B& b, int32_t x, int32_t y, int32_t w, int32_t h, engine::Handle<B> gb) {
                return b.isCanPlace(x, y, w, h, gb.get());
            });
    engine::ComponentClass<DiamondGridBase>(m, "BF.DiamondGridBase")
        .Base<B>()
        .Field("gridData", &DiamondGridBase::gridData);
    engine::ComponentClass<DiamondSceneGrid>(m, "BF.DiamondSceneGrid").Base<DiamondGridBase>();
    engine::ComponentClass<DiamondCreate>(m, "BF.DiamondCreate")
        .Base<DiamondSceneGrid>()
        .Field("width", &DiamondCreate::width)
        .Field("height", &DiamondCreate::height)
        .Field("child", &DiamondCreate::child)
        .Field("parent", &DiamondCreate::parent)
        .Field("isLimit", &DiamondCreate::isLimit)
        .Field("copyRoot", &DiamondCreate::copyRoot);
    engine::ComponentClass<LockedArea>(m, "BF.LockedArea").Base<DiamondSceneGrid>();
    engine::ComponentClass<RectDiamond>(m, "BF.RectDiamond").Base<DiamondGridBase>();
    engine::ComponentClass<CustomDiamond>(m, "BF.CustomDiamond")
        .Base<DiamondGridBase>()
        .Field("angle", &CustomDiamond::angle)
        .Field("size", &CustomDiamond::size);
    engine::ComponentClass<CustomRectDiamond>(m, "BF.CustomRectDiamond")
        .Base<DiamondGridBase>()
        .Field("diamondInfo", &CustomRectDiamond::diamondInfo)
        .NonPublic()
        .Field("size", &CustomRectDiamond::size);
    engine::ComponentClass<DDByteDiamond>(m, "BF.DDByteDiamond")
        .Base<B>()
        .Field("gridData", &DDByteDiamond::gridData);
    engine::ComponentClass<DiamondParent>(m, "BF.DiamondParent").Base<engine::Behaviour>();
    engine::ComponentClass<GridGizmos>(m, "BF.GridGizmos").Base<engine::Behaviour>();
    engine::ComponentClass<DiamondChildren>(m, "BF.DiamondChildren")
        .Base<engine::Behaviour>()
        .Field("Parent", &DiamondChildren::Parent)
        .NonPublic()
        .Method(
            "SetParent", +[](DiamondChildren& c, engine::Handle<B> p) { c.SetParent(p.get()); });

    using S = SceneDiamond;
    engine::ComponentClass<S>(m, "BF.SceneDiamond")
        .Base<DiamondSceneGrid>()
        .Field("pnodes", &S::pnodes)
        .Property("findGrid", &S::findGrid)
        .Property("find2Grid", &S::find2Grid)
        .Property("currentPlace", &S::currentPlace)
        .Method("worldToIndex", &S::worldToIndex)
        .Method("ResetReplace", &S::ResetReplace)
        .Method("ResetAllChild", &S::ResetAllChild)
        .Method("ResetFind", &S::ResetFind)
        .Method("ResetFind2", &S::ResetFind2)
        .Method("ShowPlaceDiamondWire", &S::ShowPlaceDiamondWire)
        .Method("RefreshPlaceDiamondWire", &S::RefreshPlaceDiamondWire)
        .Method("HidePlaceDiamondWire", &S::HidePlaceDiamondWire)
        .Method("IsScope", &S::IsScope)
        .Method("FindNearWalkPoint", &S::FindNearWalkPoint)
        .Method("isCanWalker", &S::isCanWalker)
        .Method("RandomWalker", &S::RandomWalker)
        .StaticMethod("next_p2", &S::next_p2)
        .Method(
            "RemoveChild",
            +[](S& s, const rt::Ref<ISDChild>& c) {
                if (!c) throw rt::NullReferenceException();
                return s.RemoveChild(*c);
            })
        .Method(
            "AddChild", +[](S& s, const rt::Ref<ISDChild>& c) { s.AddChild(c); });

    rt::Class<ISDChild>(m, "BF.ISDChild")
        .Interface()
        .Property("oid", &ISDChild::oid)
        .Method("ResetPlaceNow", &ISDChild::ResetPlaceNow)
        .Method("ResetFindNow", &ISDChild::ResetFindNow)
        .Method("ResetFind2Now", &ISDChild::ResetFind2Now)
        .Method("GetPlace", &ISDChild::GetPlace)
        .Method("Remove", &ISDChild::Remove);
    rt::Class<SDChildBase>(m, "BF.SDChildBase").Implements<ISDChild>();
}
