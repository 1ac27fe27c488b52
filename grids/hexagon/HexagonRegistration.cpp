// The hexagon grid components and their visual children by name.
#include <string>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "grids/hexagon/HexagonGridBase.h"
#include "grids/hexagon/HexagonGridMesh.h"
#include "grids/hexagon/HexagonMesh.h"
#include "grids/hexagon/HexagonObject.h"
#include "grids/hexagon/HexagonPosLabel.h"
#include "grids/hexagon/HexmapEdges.h"
#include "grids/hexagon/HexmapMisc.h"
#include "runtime/Builder.h"
#include "runtime/Collections.h"
#include "runtime/Registry.h"

// Publishes the grid classes to the runtime registry, where classes and members are found by the
// strings given here. Renaming a C++ member therefore does not change its registered name, while
// changing a string breaks lookups that use the old one. The unary plus before a lambda turns it
// into a plain function pointer, which works only as long as the lambda captures nothing.
DURU_REGISTER_TYPES(RegisterHexagonComponents) {
    using namespace BF;
    using B = HexagonGridBase;
    using E = HexagonGridBase::Editor;
    // The plus sign in the name follows the .NET form for nested types, outer class first.
    // NestedIn ties the type to B, which is itself registered in the next statement.
    rt::Class<E>(m, "BF.HexagonGridBase+Editor")
        .NestedIn<B>()
        .Field("isFoldout", &E::isFoldout)
        .Field("color", &E::color)
        .Field("setValue", &E::setValue)
        .Field("isShowBaseGrid", &E::isShowBaseGrid)
        .Field("editorCellType", &E::editorCellType)
        .Field("isDragSize", &E::isDragSize)
        .Field("isShowMoveHandler", &E::isShowMoveHandler)
        .Field("findPath", &E::findPath)
        .Field("showLabel", &E::showLabel)
        .Field("showCenterPoint", &E::showCenterPoint)
        .Field("showNegative", &E::showNegative);
    // toLocalPos and toWorldPos are each registered twice under one name, for two integers and for
    // a cell vector, so a lookup by name has to tell them apart by their arguments. showGridIndex
    // is static: setting it changes the value for all grids. isCanPath takes four coordinates
    // here, and its lambda fills the fifth argument with null.
    engine::ComponentClass<B>(m, "BF.HexagonGridBase")
        .Base<engine::Behaviour>()
        .Field("runningEdgeColor", &B::runningEdgeColor)
        .Field("editor", &B::editor)
        .Field("maxSize", &B::maxSize)
        .Field("pathfind_size", &B::pathfind_size)
        .StaticProperty(
            "showGridIndex", +[] { return B::showGridIndex; }, +[](bool v) { B::showGridIndex = v; })
        .Method(
            "grid_data", +[](B& b) { return rt::Ref<IHexagonData>(b.grid_data()); })
        .Method("InitGridData", &B::InitGridData)
        .Property("Hexmap", &B::Hexmap)
        .Method(
            "SourceData", +[](B& b) { return b.source_data; })
        .Method(
            "toLocalPos", +[](B& b, int32_t x, int32_t y) { return b.toLocalPos(x, y); })
        .Method(
            "toLocalPos", +[](B& b, engine::Vector2Int c) { return b.toLocalPos(c); })
        .Method(
            "toWorldPos", +[](B& b, int32_t x, int32_t y) { return b.toWorldPos(x, y); })
        .Method(
            "toWorldPos", +[](B& b, engine::Vector2Int c) { return b.toWorldPos(c); })
        .Method("worldToIndex", &B::worldToIndex)
        .Method(
            "GetChild",
            +[](B& b, const std::string& type, const std::string& name, float z) -> rt::Object {
                // The kind arrives as text and is resolved by ByName. It is used only after that
                // succeeds; an unknown name is logged and answered with an empty object.
                HexChildKind kind;
                if (!HexChildKind::ByName(type, kind)) {
                    Log::Error("HexagonGridBase.GetChild: '{0}' is not a grid child kind", type);
                    return {};
                }
                // The cast hands Box a pointer to the common engine::Object base, whatever child
                // class GetChild returns.
                return engine::Box(static_cast<engine::Object*>(b.GetChild(kind, name, z)));
            })
        .Method("ShowRunningEdge", &B::ShowRunningEdge)
        .Method("ShowBaseEdge", &B::ShowBaseEdge)
        .Method("ShowRectEdge", &B::ShowRectEdge)
        .Method("UpdateCellMesh", &B::UpdateCellMesh)
        .Method("ShowPosLabel", &B::ShowPosLabel)
        .Method("ShowCenterPoint", &B::ShowCenterPoint)
        .Method("OnEditorChangeSetValue", &B::OnEditorChangeSetValue)
        .Method("GetEditorSetValueDesc", &B::GetEditorSetValueDesc)
        .Method("InitAStar", &B::InitAStar)
        .Method(
            "isCanPath", +[](B& b, int32_t ax, int32_t ay, int32_t bx,
                             int32_t by) { return b.isCanPath(ax, ay, bx, by, nullptr); })
        .Method(
            "FindPath", +[](B& b, engine::Vector3 s, engine::Vector3 e, rt::ListOf<engine::Vector2> points) {
                // The search fills a native vector first, and its points are copied to the
                // caller's list afterwards, so the list is untouched while the search runs.
                std::vector<engine::Vector2> found;
                const bool ok = b.FindPath(s, e, found);
                // A null list is allowed: the caller then learns only whether a path was found. A
                // list that is given loses its old content even when the search fails, so points
                // of an earlier path cannot be mistaken for the new result.
                if (points) {
                    points.Clear();
                    for (const engine::Vector2& p : found) points.Add(p);
                }
                return ok;
            });
    // Lists only what the terrain adds itself; the grid members come from its base B, so a member
    // shared by all grids belongs in the registration of B.
    engine::ComponentClass<HexagonTerrain>(m, "BF.HexagonTerrain")
        .Base<B>()
        .Field("gridData", &HexagonTerrain::gridData)
        .Field("logicFile", &HexagonTerrain::logicFile)
        .Field("pointLayer", &HexagonTerrain::pointLayer)
        .Method("Init", &HexagonTerrain::Init);
    // A static class of read-only properties: each has a getter and no setter. The getters read
    // the value on access, not once at registration.
    rt::Class<HexmapMisc>(m, "BF.HexmapMisc")
        .Static()
        .StaticProperty(
            "_layer_z_", +[] { return HexmapMisc::_layer_z_; })
        .StaticProperty(
            "_editor_terrrain_mr_", +[] { return HexmapMisc::_editor_terrrain_mr_; })
        .StaticProperty(
            "_editor_mr_", +[] { return HexmapMisc::_editor_mr_; })
        .StaticProperty(
            "_editor_wire_", +[] { return HexmapMisc::_editor_wire_; })
        .StaticProperty(
            "_current_editor_wire_", +[] { return HexmapMisc::_current_editor_wire_; })
        .StaticProperty(
            "_editor_data_wire_", +[] { return HexmapMisc::_editor_data_wire_; })
        .StaticProperty(
            "_editor_opt_wire_", +[] { return HexmapMisc::_editor_opt_wire_; })
        .StaticProperty(
            "_wire_mr_", +[] { return HexmapMisc::_wire_mr_; })
        .StaticProperty(
            "_wire_place_mr_", +[] { return HexmapMisc::_wire_place_mr_; })
        .StaticProperty(
            "_wire_place_empty_mr_", +[] { return HexmapMisc::_wire_place_empty_mr_; });

    // The layout is not a registered field; by name it is handed over through UpdateData, together
    // with offset, counts, colour and the negative flag. Writing the count fields directly only
    // stores them, whereas UpdateData also rebuilds the mesh. The lambda takes the layout
    // reference by value and passes it on to the method's const reference.
    engine::ComponentClass<HexmapEdges>(m, "BF.HexmapEdges")
        .Base<CustomMeshRenderBase>()
        .Field("xCount", &HexmapEdges::xCount)
        .Field("yCount", &HexmapEdges::yCount)
        .Field("startPosition", &HexmapEdges::startPosition)
        .Field("showNegative", &HexmapEdges::showNegative)
        .Property("isDestroyed", &HexmapEdges::isDestroyed)
        .Method(
            "UpdateData",
            +[](HexmapEdges& e, rt::Ref<IHexmapInfo> map, engine::Vector2 off, int32_t xc, int32_t yc,
                engine::Color c, bool neg) { e.UpdateData(map, off, xc, yc, c, neg); });
    // Only the graphic base is named here, not the interface shared with HexmapEdges, so
    // isDestroyed and UpdateData are registered again for this class. A change to the signature of
    // UpdateData has to be made in both lambdas.
    engine::ComponentClass<UIHexmapEdges>(m, "BF.UIHexmapEdges")
        .Base<engine::MaskableGraphic>()
        .Field("sprite", &UIHexmapEdges::sprite)
        .Field("xCount", &UIHexmapEdges::xCount)
        .Field("yCount", &UIHexmapEdges::yCount)
        .Field("size", &UIHexmapEdges::size)
        .Field("startPosition", &UIHexmapEdges::startPosition)
        .Field("showNegative", &UIHexmapEdges::showNegative)
        .Property("isDestroyed", &UIHexmapEdges::isDestroyed)
        .Method(
            "UpdateData",
            +[](UIHexmapEdges& e, rt::Ref<IHexmapInfo> map, engine::Vector2 off, int32_t xc, int32_t yc,
                engine::Color c, bool neg) { e.UpdateData(map, off, xc, yc, c, neg); });
    // Both counts start at 30, so boxes cover cells -30 to 29 on each axis, 60 x 60 in all, unless
    // the counts are changed.
    engine::ComponentClass<HexmapRectEdges>(m, "BF.HexmapRectEdges")
        .Base<CustomMeshRenderBase>()
        .Field("xCount", &HexmapRectEdges::xCount)
        .Field("yCount", &HexmapRectEdges::yCount)
        .Field("startPosition", &HexmapRectEdges::startPosition);
    // The cell list is reached by name only through these two methods. ClearAll empties it and
    // marks the mesh dirty, while Add just appends; call ClearAll first and then Add for each
    // cell, before the late per-frame call rebuilds the mesh.
    engine::ComponentClass<HexagonMesh>(m, "BF.HexagonMesh")
        .Base<CustomMeshRenderBase>()
        .Field("texture", &HexagonMesh::texture)
        .Field("startPosition", &HexagonMesh::startPosition)
        .Method("Add", &HexagonMesh::Add)
        .Method("ClearAll", &HexagonMesh::ClearAll);
    // Both counts start at 0, an empty cell range, so no centre is marked until they are set.
    engine::ComponentClass<HexagonCenterPoint>(m, "BF.HexagonCenterPoint")
        .Base<CustomMeshRenderBase>()
        .Field("startPosition", &HexagonCenterPoint::startPosition)
        .Field("xCount", &HexagonCenterPoint::xCount)
        .Field("yCount", &HexagonCenterPoint::yCount);
    // Setting label or showNegative moves nothing by itself; the values are read by the next
    // UpdateMesh.
    engine::ComponentClass<HexagonPosLabel>(m, "BF.HexagonPosLabel")
        .Base<engine::Behaviour>()
        .Field("label", &HexagonPosLabel::label)
        .Field("showNegative", &HexagonPosLabel::showNegative)
        .Method("UpdateMesh", &HexagonPosLabel::UpdateMesh);
    using O = HexagonObject;
    // typeIndex, openCollider and isHighlight each name both a getter and a setter in C++.
    // Overload with no type picks the getter, and with the value's type the setter. The field
    // typeIndex_ is the bare storage: writing it skips the sprite and collider update that the
    // property typeIndex performs.
    engine::ComponentClass<O>(m, "BF.HexagonObject")
        .Base<engine::Behaviour>()
        .Field("x", &O::x)
        .Field("y", &O::y)
        .Field("image", &O::image)
        .Field("asset", &O::asset)
        .Field("direction", &O::direction)
        .Field("polygonCollider2D", &O::polygonCollider2D)
        .Field("typeIndex_", &O::typeIndex_)
        .NonPublic()
        .Property("typeIndex", rt::Overload<>(&O::typeIndex), rt::Overload<int32_t>(&O::typeIndex))
        .Property("currentType", &O::currentType)
        .Property("openCollider", rt::Overload<>(&O::openCollider), rt::Overload<bool>(&O::openCollider))
        .Property("isHighlight", rt::Overload<>(&O::isHighlight), rt::Overload<bool>(&O::isHighlight))
        .Method("GetDirection", &O::GetDirection)
        .Method("SetDirection", &O::SetDirection)
        .Method("SetPosition", &O::SetPosition)
        .Method("OnClick", &O::OnClick);
    using F = HexagonGridMesh;
    // Registered without members of its own, so by name it offers just what its base provides.
    engine::ComponentClass<HexagonHideAnim>(m, "BF.HexagonHideAnim").Base<CustomMeshRenderBase>();
    // expand_size and sUseFindPath are static, so a value set through them is shared by all grid
    // meshes, unlike texture, targetSize and hideTime, which belong to one instance.
    engine::ComponentClass<F>(m, "BF.HexagonGridMesh")
        .Base<CustomMeshRenderBaseAndLateUpdate>()
        .Field("texture", &F::texture)
        .Field("targetSize", &F::targetSize)
        .Field("hideTime", &F::hideTime)
        .StaticProperty(
            "expand_size", +[] { return F::expand_size; }, +[](int32_t v) { F::expand_size = v; })
        .StaticProperty(
            "sUseFindPath", +[] { return F::sUseFindPath; }, +[](bool v) { F::sUseFindPath = v; })
        .Method(
            "InitHexagonGridData",
            +[](F& f, rt::ListOf<int16_t> ids) {
                // Copies the runtime list into the vector that InitHexagonGridData takes, keeping
                // order and duplicates: ids 3, 0, 3 arrive as three entries.
                std::vector<int16_t> v;
                for (size_t i = 0; i < ids.Count(); ++i) v.push_back(ids[i]);
                f.InitHexagonGridData(v);
            })
        .Method("ResetAll", &F::ResetAll)
        .Method("ResetAllGrid", &F::ResetAllGrid)
        .Method("ClearAll", &F::ClearAll);
}
