/*
 * Collects cells and draws their edges as a line mesh on the parent grid. Add and ClearAll only
 * change the list and mark it dirty; nothing is rebuilt until UpdateMesh is called. That call
 * takes geometry, offset and multiple from the parent at that moment, builds in a scratch shared
 * by all instances, and clears the dirty mark last. PlayAnim works on the material alone and needs
 * no rebuild.
 */
#include "grids/diamond/DiamondsLineMesh.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "resources/assets/ShaderLoad.h"
#include "runtime/Registry.h"

namespace BF {

CellWireBuilder& DiamondsLineMesh::Scratch() {
    // One builder serves every instance, so whoever fills it must clear it again before the next
    // rebuild.
    static CellWireBuilder builder;
    return builder;
}

void DiamondsLineMesh::Setup() {
    setup_ = true;
    OverlayMeshes::FindRenderer(*this, meshRenderer, meshFilter);
    // The queue is set only along with a newly made material, so one that was already assigned
    // keeps its own.
    if (!material) {
        OverlayMeshes::ReadyMaterial(material, &ShaderUtils::DiamondEdgeShader, meshRenderer.get(),
                                     "DiamondsLineMesh");
        material->renderQueue(2000);
    }
}

void DiamondsLineMesh::Awake() {
    Setup();
}

void DiamondsLineMesh::Add(engine::Vector2Int cell) {
    drawDatas.push_back(cell);
    isDirty = true;
}

void DiamondsLineMesh::Add(std::span<const engine::Vector2Int> cells) {
    drawDatas.insert(drawDatas.end(), cells.begin(), cells.end());
    isDirty = true;
}

void DiamondsLineMesh::ClearAll() {
    drawDatas.clear();
    isDirty = true;
}

void DiamondsLineMesh::UpdateMesh() {
    if (!isDirty) return;
    // Covers a call that comes before Awake as well as a material that has gone since.
    if (!setup_ || !material) Setup();
    engine::Mesh* m = OverlayMeshes::ReadyMesh(mesh, meshFilter.get(), false, "DiamondsLineMesh");
    IDiamondGridBase* p = parent();
    IDiamondData* data = p ? p->grid_data() : nullptr;
    rt::Ref<IDiamondGrid> layer = data ? data->GetBase() : nullptr;
    if (!layer) {
        // Still dirty: the cells are drawn once the parent grid is there.
        if (!drawDatas.empty())
            Log::Error("DiamondsLineMesh: no parent grid with a layer 0; {0} cells not drawn",
                       int32_t(drawDatas.size()));
        return;
    }
    const rt::Ref<DiamondInfo> d = p->Diamond();
    CellWireBuilder& w = Scratch();
    try {
        w.Build(*d, data->posOffset, layer->multiple, drawDatas);
        const auto format = w.points.size() > size_t(engine::Mesh::kMaxVertices16)
                                ? engine::IndexFormat::UInt32
                                : engine::IndexFormat::UInt16;
        OverlayMeshes::Load(*m, w.points, {}, {}, w.indexs, engine::MeshTopology::Lines, format, &w.bounds);
    } catch (...) {
        // The scratch is shared, so a failed build must not leave its points for the next
        // instance. The list stays dirty, and a later call tries again.
        w.Clear();
        throw;
    }
    w.Clear();
    isDirty = false;  // only once the mesh holds the cells
}

void DiamondsLineMesh::SetAlpha(float a) {
    if (engine::Material* m = material.get()) {
        engine::Color c = m->color();
        c.a = a;
        m->color(c);
    }
}

void DiamondsLineMesh::PlayAnim(int32_t count) {
    // Two sequences would otherwise write the same alpha at once.
    sequence.Kill();
    if (!material) Setup();
    SetAlpha(1);
    // The callbacks hold the material's handle instead of this component and test it on each use,
    // so a material destroyed in the middle of a fade is skipped.
    engine::Handle<engine::Material> mh = material;
    auto get = [mh]() { return mh ? mh->color().a : 1.0f; };
    auto set = [mh](float a) {
        if (engine::Material* m = mh.get()) {
            engine::Color c = m->color();
            c.a = a;
            m->color(c);
        }
    };
    sequence = engine::TweenDriver::NewSequence();
    sequence.Append(engine::TweenDriver::To(get, set, 0.0f, 0.1f))
        .Append(engine::TweenDriver::To(get, set, 1.0f, 0.1f))
        .SetLoops(double(count), engine::LoopType::Yoyo);
}

void DiamondsLineMesh::OnDisable() {
    sequence.Kill();
    sequence = engine::Sequence();
    // The fade may have been stopped partway, which would leave the lines faint or invisible when
    // the component is enabled again.
    SetAlpha(1);
}

void DiamondsLineMesh::OnDestroy() {
    sequence.Kill();
    OverlayMeshes::DestroyMade(material, mesh);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterDiamondsLineMesh) {
    using BF::DiamondsLineMesh;
    // Add has two overloads, so a small lambda picks the single-cell one; the span form is not
    // registered.
    engine::ComponentClass<DiamondsLineMesh>(m, "BF.DiamondsLineMesh")
        .Base<BF::DiamondChildren>()
        .Field("customData", &DiamondsLineMesh::customData)
        .Method(
            "Add", +[](DiamondsLineMesh& c, engine::Vector2Int cell) { c.Add(cell); })
        .Method("ClearAll", &DiamondsLineMesh::ClearAll)
        .Method("UpdateMesh", &DiamondsLineMesh::UpdateMesh)
        .Method("PlayAnim", &DiamondsLineMesh::PlayAnim);
}
