/*
 * Shows way tiles for a whole grid rectangle and registers the block display classes with the
 * runtime. OnLoadEnd takes the tile set from the loaded template and works out a centring offset.
 * OnRefresh later sizes the renderer pool to the grid and gives each cell one renderer, with a
 * sprite picked by its neighbours. Both share asset: while it is null, a refresh asks for a pool
 * of size 0.
 */
#include "tilerender/WayDiamondR.h"

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"
#include "tilerender/IWayRenderer.h"
#include "tilerender/WayBlockDiamond.h"
#include "tilerender/WayRegistration.h"
#include "tilerender/WayRendererBase.h"

namespace BF {

void WayDiamondR::OnLoadEnd(IAsset* loaded) {
    // The old set is dropped first, so a load that brings no way renderer leaves asset null and
    // the next refresh shows no tiles.
    asset = nullptr;
    engine::SceneObject* live = LiveTemplate(loaded, "WayDiamondR");
    IWayRenderer* r = FindInterface<IWayRenderer>(live);
    // Only a live template without the interface is reported here; a null one just leaves asset
    // empty.
    if (live && !r)
        Log::Error("WayDiamondR {0}: the template {1} has no way renderer; nothing is shown", name(),
                   live->name());
    if (r) asset = r->get_asset();
    // The offset is set nowhere else, so parent has to be in place before the load ends.
    offset = WayCells::CentreOffset(parent.get());
}

void WayDiamondR::OnRefresh() {
    int32_t xCount = 0, yCount = 0;
    WayResources* set = asset.get();
    if (!GridSize(xCount, yCount, "WayDiamondR") || !set) {
        CreateSize(0);
        return;
    }
    CreateSize(int32_t(int64_t(xCount) * yCount));
    DiamondGridBase* grid = parent.get();
    auto has = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < xCount && y < yCount; };
    size_t j = 0;
    for (int32_t y = 0; y < yCount; ++y)
        for (int32_t x = 0; x < xCount; ++x, ++j) {
            // Slots run row by row: with 4 columns, cell (1, 2) uses slot 2 * 4 + 1 = 9. The index
            // steps in the loop header, so skipping an empty slot does not shift later cells.
            engine::SpriteRenderer* sr = currents[j].get();
            if (!sr) continue;
            sr->enabled(true);
            sr->transform()->localPosition(grid->toLocalPos(x, y, 0) + offset);
            sr->sprite(set->GetCurrent(x, y, has));
        }
}

}  // namespace BF

// The base class is registered before the two displays that name it in Base. Lambdas choose
// between overloads such as the two Refresh forms, and in Load they turn the delegate into a plain
// function.
DURU_REGISTER_TYPES(RegisterWayBlockDisplays) {
    using namespace BF;
    engine::ComponentClass<WayDiamondBase>(m, "BF.WayDiamondBase")
        // The loading base is not registered by name; hot code reaches its
        // members through this class.
        .Base<engine::Behaviour>()
        .Field("assetPath", &WayDiamondBase::assetPath)
        .Field("parent", &WayDiamondBase::parent)
        .Field("beginColor", &WayDiamondBase::beginColor)
        .Field("endColor", &WayDiamondBase::endColor)
        .Field("time", &WayDiamondBase::time)
        .Field("singleIndex", &WayDiamondBase::singleIndex)
        .Field("beginSingleColor", &WayDiamondBase::beginSingleColor)
        .Field("endSingleColor", &WayDiamondBase::endSingleColor)
        .Field("singleColorTime", &WayDiamondBase::singleColorTime)
        .Method(
            "Load", +[](WayDiamondBase& d, const std::string& path,
                        const rt::Ref<rt::Delegate>& onEnd) { d.Load(path, BF::DelegateAction(onEnd)); })
        .Method(
            "Refresh", +[](WayDiamondBase& d) { d.Refresh(); })
        .Method(
            "Refresh",
            +[](WayDiamondBase& d, engine::Color b, engine::Color e, float t) { d.Refresh(b, e, t); })
        .Method("Hide", &WayDiamondBase::Hide)
        .Method("BeginColorAnim", &WayDiamondBase::BeginColorAnim)
        .Method("BeginSingleColorAnim", &WayDiamondBase::BeginSingleColorAnim)
        .Method(
            "get_color", +[](WayDiamondBase& d) { return d.color(); })
        .Method(
            "set_color", +[](WayDiamondBase& d, engine::Color c) { d.color(c); })
        .Method("CreateSize", &WayDiamondBase::CreateSize);
    engine::ComponentClass<WayDiamondR>(m, "BF.WayDiamondR")
        .Base<WayDiamondBase>()
        .Field("asset", &WayDiamondR::asset)
        .Method("get_width", &WayDiamondR::width)
        .Method("get_height", &WayDiamondR::height);
    engine::ComponentClass<WayBlockDiamond>(m, "BF.WayBlockDiamond")
        .Base<WayDiamondBase>()
        .Field("asset", &WayBlockDiamond::asset)
        .Method("get_width", &WayBlockDiamond::width)
        .Method("get_height", &WayBlockDiamond::height);
}
