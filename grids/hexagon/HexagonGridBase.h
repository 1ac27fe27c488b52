#pragma once
// HexagonGridBase: the base of hexagon grid components. It holds one layout
// (pointy-top unless a subclass says otherwise) and one IHexagonData,
// converts between cells and local or world points, makes its outline,
// box, filled-cell, marker and label children, and finds paths over its set
// cells with a grid A* (InitAStar first). It is also the A*'s grid: a
// maxSize x maxSize square whose cells are passable where the data is set.
//
// HexagonTerrain is the plain grid: HexagonGridData, one bit per cell.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "astar/IPathData.h"
#include "astar/PathFinderFast.h"
#include "core/geometry/xRect.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/objects/SceneObject.h"
#include "grids/hexagon/HexagonGridData.h"
#include "grids/hexagon/HexagonMesh.h"
#include "grids/hexagon/HexagonPosLabel.h"
#include "grids/hexagon/HexmapEdges.h"
#include "grids/hexagon/IHexagonData.h"
#include "grids/hexagon/IHexmapInfo.h"

namespace BF {

// How GetChild finds and adds a child component of one type.
struct HexChildKind {
    engine::Component* (*find)(engine::SceneObject* go) = nullptr;
    engine::Component* (*add)(engine::SceneObject* go) = nullptr;

    template <class T>
    static HexChildKind Of() {
        static_assert(std::is_base_of_v<engine::Component, T>, "a grid child is a component");
        return {[](engine::SceneObject* go) -> engine::Component* { return go->GetComponent<T>(); },
                [](engine::SceneObject* go) -> engine::Component* { return go->AddComponent<T>(); }};
    }
    // The kinds hot code may name: "BF.HexmapEdges", "BF.UIHexmapEdges",
    // "BF.HexmapRectEdges", "BF.HexagonMesh", "BF.HexagonCenterPoint"; false otherwise.
    static bool ByName(std::string_view type, HexChildKind& kind);
};

class HexagonGridBase : public engine::Behaviour, public AStar::IPathData {
public:
    class Editor {
    public:
        bool isFoldout = false;
        engine::Color color{0, 1, 0, 1};
        uint8_t setValue = 0;
        bool isShowBaseGrid = false;
        bool editorCellType = false;
        bool isDragSize = false;
        bool isShowMoveHandler = false;
        bool findPath = false;
        bool showLabel = false;
        bool showCenterPoint = false;
        bool showNegative = false;
    };

    // Children; each holds an IHexmapEdges component (or the named type).
    engine::Handle<engine::Component> _show_running_edge;
    engine::Color runningEdgeColor{0.5f, 0.5f, 0.5f, 0.75f};
    Editor editor;
    engine::Handle<engine::Component> _editor_BaseEdge;
    engine::Handle<HexmapRectEdges> _editor_RectEdge;
    engine::Handle<HexagonMesh> _editor_Mesh;
    engine::Handle<HexagonPosLabel> _editor_PosLabel;
    static inline bool showGridIndex = false;
    engine::Handle<HexagonCenterPoint> _editor_centerPoint;
    int32_t maxSize = 0;
    std::unique_ptr<AStar::PathFinderFast> pathFinder;
    float pathfind_size = 0;
    rt::Ref<IHexagonData> source_data;

    ~HexagonGridBase() override;

    // ---- slots
    virtual IHexagonData* grid_data() const = 0;
    virtual void InitGridData() = 0;
    virtual rt::Ref<IHexmapInfo> Hexmap() const;
    virtual void OnCreateChild(engine::Component* component) {}
    virtual HexChildKind EdgesType() const { return HexChildKind::Of<HexmapEdges>(); }
    virtual void OnEditorChangeSetValue() { editor.setValue = editor.setValue == 0 ? 1 : 0; }
    // "设置" when setValue is not 0, else "清除".
    virtual std::string GetEditorSetValueDesc() const;
    virtual engine::Color defaultLineColor() const { return {1, 0, 0, 0.75f}; }
    virtual void UpdateCellMesh();

    // ---- the A*'s grid
    int32_t x() const override { return maxSize; }
    int32_t y() const override { return maxSize; }
    uint8_t operator()(int32_t cx, int32_t cy) const override;

    // ---- geometry (a grid without data counts offset (0, 0) and no cells)
    engine::Vector2 offset() const;
    int32_t xCount() const;
    int32_t yCount() const;
    engine::Vector3 toLocalPos(int32_t cx, int32_t cy) const;
    engine::Vector3 toLocalPos(engine::Vector2Int cell) const { return toLocalPos(cell.x, cell.y); }
    engine::Vector3 toWorldPos(int32_t cx, int32_t cy) const;
    engine::Vector3 toWorldPos(engine::Vector2Int cell) const { return toWorldPos(cell.x, cell.y); }
    engine::Vector2Int worldToIndex(engine::Vector3 worldPos) const;
    // Corner: the world (x, y) of offset; size: Hexmap().getSize(xCount - 1, yCount - 1).
    xRect sceneRect() const;

    // ---- children
    // The component of the kind on the direct child named name, moved to
    // (0, 0, offsetZ); a child of that name without one is destroyed at once
    // and made again. A new child is on the grid's layer, under the grid at
    // (0, 0, offsetZ); the untyped form calls OnCreateChild with the new component.
    engine::Component* GetChild(const HexChildKind& kind, const std::string& name, float offsetZ);
    template <class T>
    T* GetChild(const std::string& name, float offsetZ) {
        return static_cast<T*>(MakeChild(HexChildKind::Of<T>(), name, offsetZ, false));
    }

    void ShowRunningEdge(bool value);
    void ShowBaseEdge();
    void ShowRectEdge();
    void ShowPosLabel();
    void ShowCenterPoint();

    // ---- path finding
    // maxSize = the next power of two of the larger count (at least 1); a new
    // finder over this grid stepping to the layout's neighbours; source_data
    // = a copy of the data. Without data, or with a count past kMaxPathSide:
    // logged, nothing is made.
    void InitAStar();
    // The finder keeps 13 bytes for each cell of its square: 4096 is 218 MB.
    static constexpr int32_t kMaxPathSide = 4096;
    AStar::PathFinderFast* PathFinder() const { return pathFinder.get(); }
    IHexagonData* SourceData() const { return source_data.get(); }
    // A path from (ax, ay) to (bx, by); with worldPos, the world points of its
    // cells (end first) are appended as one more list. Before InitAStar:
    // logged, false.
    bool isCanPath(int32_t ax, int32_t ay, int32_t bx, int32_t by,
                   std::vector<std::vector<engine::Vector2>>* worldPos = nullptr);
    // Clears points; the world points from start's cell to end's cell; false
    // within one cell, without a path, or before InitAStar (logged).
    bool FindPath(engine::Vector3 start, engine::Vector3 end, std::vector<engine::Vector2>& points);

    // Whether the label template is being loaded.
    bool labelLoading() const { return labelLoading_; }

protected:
    HexagonGridBase() = default;
    void Start() override { editor.showLabel = false; }

private:
    engine::Component* MakeChild(const HexChildKind& kind, const std::string& name, float offsetZ,
                                 bool notify);
    static IHexmapEdges* Edges(engine::Component* c);
    void ShowLabelNow(bool show);
    bool labelLoading_ = false;
};

class HexagonTerrain : public HexagonGridBase {
public:
    rt::Ref<HexagonGridData> gridData;
    std::string logicFile;
    engine::Handle<engine::Transform> pointLayer;

    IHexagonData* grid_data() const override { return gridData.get(); }
    void InitGridData() override {
        if (!gridData) gridData = rt::New<HexagonGridData>();
    }
    void Init() {
        InitAStar();
        ShowRunningEdge(true);
    }
};

}  // namespace BF
