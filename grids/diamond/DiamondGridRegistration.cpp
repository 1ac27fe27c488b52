// The grid components and the placement children by name.
#include <optional>
#include <string_view>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "grids/diamond/DiamondBuilding.h"
#include "grids/diamond/DiamondChildren.h"
#include "grids/diamond/DiamondCollider.h"
#include "grids/diamond/DiamondColorMesh.h"
#include "grids/diamond/DiamondEdges.h"
#include "grids/diamond/DiamondGrids.h"
#include "grids/diamond/DiamondsLineMesh.h"
#include "grids/diamond/DiamondsMesh.h"
#include "grids/diamond/LockAreaRenderer.h"
#include "grids/diamond/OverlayBlock.h"
#include "grids/diamond/SDChildBase.h"
#include "grids/diamond/SceneDiamond.h"
#include "runtime/Builder.h"
#include "runtime/Collections.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"

namespace {

// The grid child kinds hot code may ask GetChild for, by registered name.
std::optional<BF::DiamondChildKind> ChildKind(std::string_view type) {
    using namespace BF;
    // The comparisons are exact and include the prefix, so "DiamondEdges" alone matches nothing. A
    // new child component needs a line here besides its own registration; without it, GetChild by
    // name logs an error and returns an empty object.
    if (type == "BF.DiamondEdges") return DiamondChildKind::Of<DiamondEdges>();
    if (type == "BF.DiamondCollider") return DiamondChildKind::Of<DiamondCollider>();
    if (type == "BF.DiamondColorMesh") return DiamondChildKind::Of<DiamondColorMesh>();
    if (type == "BF.DiamondsLineMesh") return DiamondChildKind::Of<DiamondsLineMesh>();
    if (type == "BF.DiamondsMesh") return DiamondChildKind::Of<DiamondsMesh>();
    if (type == "BF.LockAreaRenderer") return DiamondChildKind::Of<LockAreaRenderer>();
    // The base type is matched only by its own name. Derived kinds are not found through it and
    // need the separate lines above.
    if (type == "BF.DiamondChildren") return DiamondChildKind::Of<DiamondChildren>();
    return std::nullopt;
}

// A port with an id list of its own.
BF::SceneDiamond::Port CopyPort(BF::SceneDiamond::Port p) {
    // Taking p by value copies the port but not the list behind linkSceneIds, which source and
    // copy would still share. Filling a second list separates them: with ids 4 and 7, adding 9 to
    // the copy leaves the source at 4 and 7. The count given to New only reserves room, as the ids
    // arrive through Add.
    auto ids = rt::ListOf<int32_t>::New(p.linkSceneIds.Count());
    for (size_t i = 0; i < p.linkSceneIds.Count(); ++i) ids.Add(p.linkSceneIds[i]);
    p.linkSceneIds = std::move(ids);
    return p;
}

}  // namespace

// Registers each class after the one it names in Base or Implements, so a new class belongs below
// its base. Several methods are registered repeatedly under one name, and their parameter lists
// tell the overloads apart. The small lambdas pick one overload or convert arguments, for example
// a handle to a pointer or reference; the leading + turns them into plain function pointers.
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
                // This overload needs a reference, so an empty handle is turned into an exception
                // before it is dereferenced. The overload that also takes a rectangle passes
                // gb.get() on, so there an empty handle arrives as a null pointer.
                if (!gb) throw rt::NullReferenceException();
                return b.isCanPlace(*gb);
            })
        .Method(
            "isCanPlace", +[](B& b, int32_t x, int32_t y, int32_t w, int32_t h,
                              engine::Handle<B> gb) { return b.isCanPlace(x, y, w, h, gb.get()); })
        .Method("worldPosition", static_cast<engine::Vector2Int (B::*)()>(&B::worldPosition))
        .Method("canVaildPosition", &B::canVaildPosition)
        // func(grid) for each overlapping grid below; a result of false stops.
        .Method(
            "Find",
            +[](B& b, int32_t x, int32_t y, int32_t w, int32_t h, const rt::Ref<rt::Delegate>& func) {
                // Checked before the search starts, so a null func fails every time and not just
                // when some grid happens to overlap.
                if (!func) throw rt::NullReferenceException();
                b.Find(x, y, w, h, [&](B* g) {
                    const rt::Object r = func->Call(engine::Handle<B>(g));
                    // The type is tested before the value is read, because As<bool> is meaningful
                    // only for a boxed bool. A func that returns nothing, or a number such as 0,
                    // therefore lets the search continue; only a real false ends it.
                    return !(r.Is<bool>() && !r.As<bool>());
                });
            })
        // The child's component of the kind named by its registered type
        // name; an unknown kind logs an error and makes nothing.
        .Method(
            "GetChild",
            +[](B& b, const std::string& name, float offsetZ, const std::string& type) -> rt::Object {
                const std::optional<DiamondChildKind> kind = ChildKind(type);
                if (!kind) {
                    Log::Error("IDiamondGridBase.GetChild: '{0}' is not a grid child kind", type);
                    return {};
                }
                // The cast goes from the type GetChild returns to the engine object that Box is
                // given. A null child stays null through dynamic_cast, so no separate test is
                // needed before boxing.
                return engine::Box(dynamic_cast<engine::Object*>(b.GetChild(name, offsetZ, *kind)));
            });
    engine::ComponentClass<DiamondGridBase>(m, "BF.DiamondGridBase")
        .Base<B>()
        .Field("gridData", &DiamondGridBase::gridData);
    // Adds no members of its own; it is the link through which DiamondCreate, LockedArea and
    // SceneDiamond reach the members registered on DiamondGridBase, such as gridData.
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
    // Derives from IDiamondGridBase directly and not from DiamondGridBase, so it inherits no
    // gridData entry and has to register its own.
    engine::ComponentClass<DDByteDiamond>(m, "BF.DDByteDiamond")
        .Base<B>()
        .Field("gridData", &DDByteDiamond::gridData);
    engine::ComponentClass<DiamondParent>(m, "BF.DiamondParent").Base<engine::Behaviour>();
    engine::ComponentClass<GridGizmos>(m, "BF.GridGizmos").Base<engine::Behaviour>();
    // The overlay components name this class as their base in their own registrations, so the
    // Parent field and SetParent reach them from here. An empty handle passed to SetParent clears
    // Parent, and the next lookup then searches up the hierarchy again.
    engine::ComponentClass<DiamondChildren>(m, "BF.DiamondChildren")
        .Base<engine::Behaviour>()
        .Field("Parent", &DiamondChildren::Parent)
        .NonPublic()
        .Method(
            "SetParent", +[](DiamondChildren& c, engine::Handle<B> p) { c.SetParent(p.get()); });

    using T = IAStartFindTask;
    // FindNearWalkPoint, isCanWalker and RandomWalker are registered on SceneDiamond as well. The
    // two sets are independent entries, so renaming one here leaves the other unchanged.
    rt::Class<T>(m, "BF.IAStartFindTask")
        .Interface()
        .Method("CheckModelGrid", &T::CheckModelGrid)
        .Method("FindNearWalkPoint", &T::FindNearWalkPoint)
        .Method("isCanWalker", &T::isCanWalker)
        .Method("RandomWalker", &T::RandomWalker)
        .Method("Release", &T::Release)
        .Method("SetDataDirty", &T::SetDataDirty);

    using S = SceneDiamond;
    using Port = S::Port;
    // Both fields are the live lists themselves.
    rt::Class<Port>(m, "BF.SceneDiamond+Port")
        .Field("linkIndex", &Port::linkIndex)
        .Field("position", &Port::position)
        .Field("linkSceneIds", &Port::linkSceneIds)
        .Method(
            "GetLinkSceneIds",
            +[](Port& p) {
                // An array is created at its full length and filled by index, while a list starts
                // empty and grows through Add. The result is a snapshot: three ids give an array
                // of length 3, and writing to it does not change the port.
                auto ids = rt::ArrayOf<int32_t>::New(p.linkSceneIds.Count());
                for (size_t i = 0; i < p.linkSceneIds.Count(); ++i) ids.Set(i, p.linkSceneIds[i]);
                return ids;
            })
        .Method(
            "SetLinkSceneIds",
            +[](Port& p, rt::ArrayOf<int32_t> ids) {
                // Replaces the port's list and does not edit it in place. Code that fetched the
                // old list through the linkSceneIds field keeps that old list and does not see the
                // new ids.
                auto list = rt::ListOf<int32_t>::New(ids.Count());
                for (size_t i = 0; i < ids.Count(); ++i) list.Add(ids[i]);
                p.linkSceneIds = std::move(list);
            })
        .Method("ToString", &Port::ToString);

    engine::ComponentClass<S>(m, "BF.SceneDiamond")
        .Base<DiamondSceneGrid>()
        .Field("ports", &S::ports)
        .Field("pnodes", &S::pnodes)
        .Field("center_offset", &S::center_offset)
        .Field("startFindTask", &S::startFindTask)
        // Copies of the ports out, copies in; each port copied keeps its own
        // id list (the field "ports" is the live list itself).
        .Method(
            "GetPorts",
            +[](S& s) {
                // Copying happens on two levels, the outer list here and the ids of each port in
                // CopyPort. With only the outer list copied, editing the ids of a returned port
                // would change the live one. An edited result takes effect once it is handed to
                // SetPorts.
                auto list = rt::ListOf<Port>::New(s.ports.Count());
                for (size_t i = 0; i < s.ports.Count(); ++i) list.Add(CopyPort(s.ports[i]));
                return list;
            })
        .Method(
            "SetPorts",
            +[](S& s, rt::ListOf<Port> list) {
                // The new list is completed before it is assigned, so a failure while copying
                // leaves the old ports in place. Since copies are stored, later edits to the
                // caller's list or its ports do not reach the scene.
                auto ports = rt::ListOf<Port>::New(list.Count());
                for (size_t i = 0; i < list.Count(); ++i) ports.Add(CopyPort(list[i]));
                s.ports = std::move(ports);
            })
        // The cell where the footprint fits nearest to p, or null.
        .Method(
            "FindCanPlace",
            +[](S& s, engine::Vector2Int p, engine::Vector2Int size) -> rt::Object {
                // Filled by FindCanPlace through a reference and used only when that returns true.
                // Returning an empty object on failure keeps "no place found" distinct from a
                // valid result at cell (0, 0).
                engine::Vector2Int pos;
                if (!s.FindCanPlace(p, size, pos)) return {};
                return rt::Object(pos);
            })
        // Raised by hot code only: every listener gets the grid.
        .Method(
            "onWalkerChange", +[](S& s) { s.onWalkerChange.Invoke(&s); })
        .Method(
            "add_onWalkerChange",
            +[](S& s, const rt::Ref<rt::Delegate>& listener) {
                // Refused while subscribing, so the error appears at the faulty call and not
                // later, when the event is raised.
                if (!listener) throw rt::NullReferenceException();
                // The lambda captures listener by value and so holds its own reference, which
                // keeps the delegate alive after this call returns. Capturing the parameter by
                // reference would leave it dangling by the time the event fires.
                s.onWalkerChange.Add([listener](SceneDiamond* sd) { listener->Call(engine::Handle<S>(sd)); });
            })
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
                // RemoveChild takes a reference, so null has to be caught before the dereference.
                // AddChild below passes the Ref itself, so a null one reaches
                // SceneDiamond::AddChild unchanged.
                if (!c) throw rt::NullReferenceException();
                return s.RemoveChild(*c);
            })
        .Method(
            "AddChild", +[](S& s, const rt::Ref<ISDChild>& c) { s.AddChild(c); });

    // This is the type that AddChild and RemoveChild accept, so a child class can be passed to
    // them by registering it as implementing this interface, directly or through a base.
    rt::Class<ISDChild>(m, "BF.ISDChild")
        .Interface()
        .Property("oid", &ISDChild::oid)
        .Method("ResetPlaceNow", &ISDChild::ResetPlaceNow)
        .Method("ResetFindNow", &ISDChild::ResetFindNow)
        .Method("ResetFind2Now", &ISDChild::ResetFind2Now)
        .Method("GetPlace", &ISDChild::GetPlace)
        .Method("Remove", &ISDChild::Remove);
    // Has no entries of its own and only carries the interface: OverlayBlock names it as base and
    // thereby counts as an ISDChild for SceneDiamond.
    rt::Class<SDChildBase>(m, "BF.SDChildBase").Implements<ISDChild>();
    rt::Class<OverlayBlock>(m, "BF.OverlayBlock")
        .Base<SDChildBase>()
        .Field("self", &OverlayBlock::self)
        .Field("bindRoot", &OverlayBlock::bindRoot)
        .StaticMethod(
            "New",
            +[](int64_t oid, engine::Handle<DiamondBuilding> building, bool isUsedPlace, bool isUsedFind) {
                // The handle is unwrapped here, so an empty building reaches the constructor as a
                // null pointer. The two flags are passed in the order place, then find; both are
                // plain bools, so swapping them would still compile.
                return rt::New<OverlayBlock>(oid, building.get(), isUsedPlace, isUsedFind);
            });
}
