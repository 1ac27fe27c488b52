/*
 * Fills a grid-sized rectangle with wall pieces, using the wall set of a loaded template, then
 * keeps them pulsing and can highlight one. Prepare hooks the renderer and makes the highlight
 * material, BeginLoad recycles the old pieces, LoadEnd takes over the template's wall set, and
 * Refresh builds the walls and starts the pulse. Refresh does nothing until LoadEnd has succeeded;
 * loaded_ carries that state between them. The forms supply Build and PieceAt, which Refresh calls
 * only once it has a renderer.
 */
#include "tilerender/WallBlockDiamond.h"

#include <limits>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "runtime/Registry.h"
#include "tilerender/Wall2BlockDiamond.h"
#include "tilerender/WayRegistration.h"

namespace BF {

template <class R, class Z>
int32_t WallBlockT<R, Z>::width() const {
    const R* r = wallRenderer.get();
    return r && r->asset ? r->asset->width : 0;
}

template <class R, class Z>
int32_t WallBlockT<R, Z>::height() const {
    const R* r = wallRenderer.get();
    return r && r->asset ? r->asset->height : 0;
}

template <class R, class Z>
void WallBlockT<R, Z>::SetParam(engine::Object* param) {
    woz = dynamic_cast<Z*>(engine::IsAlive(param) ? param : nullptr);
}

template <class R, class Z>
void WallBlockT<R, Z>::Hide() {
    this->sceneObject()->SetActive(false);
}

template <class R, class Z>
void WallBlockT<R, Z>::Prepare() {
    if (prepared_) return;
    R* r = wallRenderer.get();
    if (!r) return;
    // Set only once a renderer is found, so a block whose renderer is assigned after Awake is
    // still prepared by a later BeginLoad or Refresh.
    prepared_ = true;
    // For a WallObjectZ, switching the component off runs WallPieceZ::OnDisable, which takes the
    // piece out of the VirtualZSlot. The handler captures nothing, so it holds no pointer back to
    // this block.
    r->onCreate = [](Z* piece) {
        if (engine::IsAlive(piece)) piece->enabled(false);
    };
    if (engine::Material* m = r->material.get()) {
        // A separate copy keeps the highlight tint off the material the other walls share, and out
        // of the pulse, which recolours only the shared one.
        engine::Material* copy = engine::Material::Create(m);
        copy->color(endSingleColor);
        selectMat = copy;
    }
}

template <class R, class Z>
void WallBlockT<R, Z>::BeginLoad() {
    Prepare();
    if (R* r = wallRenderer.get()) r->RecycleAll();
}

template <class R, class Z>
void WallBlockT<R, Z>::LoadEnd(IAsset* asset) {
    // Cleared first, so a failed load leaves Refresh inert even when an earlier template had
    // succeeded.
    loaded_ = false;
    R* r = wallRenderer.get();
    auto* go = dynamic_cast<engine::SceneObject*>(asset ? asset->asset() : nullptr);
    R* source = go ? go->GetComponent<R>() : nullptr;
    if (!r || !source) {
        Log::Error("{0} {1}: the template {2} has no {3}; nothing is shown", what(),
                   this->sceneObject()->name(), assetPath,
                   r ? "wall renderer" : "wall renderer (and the block has none)");
        return;
    }
    r->asset = source->asset;
    // Compiled in only for a renderer type that has Init, so one body serves both forms.
    if constexpr (requires { r->Init(); }) r->Init();
    loaded_ = true;
}

template <class R, class Z>
void WallBlockT<R, Z>::Refresh() {
    if (!loaded_ || !assetRequest || !assetRequest->asset()) return;
    Prepare();
    R* r = wallRenderer.get();
    IDiamondGridBase* grid = parent.get();
    IDiamondData* data = grid ? grid->grid_data() : nullptr;
    rt::Ref<IDiamondGrid> base = data ? data->GetBase() : rt::Ref<IDiamondGrid>();
    if (!r || !base) {
        Log::Error("{0} {1}: {2}; nothing is shown", what(), this->sceneObject()->name(),
                   r ? "no parent grid with a cell layer" : "no wall renderer");
        return;
    }
    // Undoes an earlier Hide, whose OnDisable stopped the pulse and dropped the highlight; both
    // are set up again below.
    this->sceneObject()->SetActive(true);
    Build(base->xCount, base->yCount);
    Pulse();
    if (!db) db = this->template GetComponentInParent<DiamondBuilding>(true);
    if (DiamondBuilding* b = db.get()) b->rendererSortingOrder().ResetSortingOrder();
    engine::SpriteRenderer* pick = nullptr;
    // The key holds x in its low 16 bits and y in its high 16, so 131075 (2 * 65536 + 3) picks x
    // 3, y 2.
    if (singleIndex != -1) {
        int32_t x, y;
        SplitCellKey(singleIndex, x, y);
        pick = PieceAt(x, y);
    }
    Select(pick);
}

template <class R, class Z>
void WallBlockT<R, Z>::Pulse() {
    // Repeated calls must not stack endless tweens on one material, so the running one is stopped
    // first.
    sequence.Kill();
    sequence = engine::Sequence();
    R* r = wallRenderer.get();
    engine::Material* m = r ? r->material.get() : nullptr;
    if (!m) {
        if (!noMaterialReported_)
            Log::Error("{0} {1}: the wall renderer has no material; the walls do not pulse", what(),
                       this->sceneObject()->name());
        noMaterialReported_ = true;
        return;
    }
    m->color(beginColor);
    // The endless tween may outlast the material, so the callbacks hold a handle: once the
    // material is gone the getter gives a default colour and the setter does nothing.
    engine::Handle<engine::Material> mh(m);
    sequence = engine::TweenDriver::NewSequence();
    sequence.Append(engine::TweenDriver::To([mh] { return mh ? mh->color() : engine::Color(); },
                                            [mh](engine::Color c) {
                                                if (engine::Material* mm = mh.get()) mm->color(c);
                                            },
                                            endColor, time));
    // Yoyo plays every second loop backwards: with time 1 the colour reaches endColor after 1
    // second and is back at beginColor after 2.
    sequence.SetLoops(std::numeric_limits<double>::infinity(), engine::LoopType::Yoyo);
    sequence.SetTarget(this);
}

template <class R, class Z>
void WallBlockT<R, Z>::Select(engine::SpriteRenderer* sr) {
    // Only a repeated live piece returns early; a null sr must go on so that the old piece gets
    // the shared material back.
    if (sr == selectSR.get() && sr) return;
    R* r = wallRenderer.get();
    if (engine::SpriteRenderer* old = selectSR.get()) old->sharedMaterial(r ? r->material.get() : nullptr);
    selectSR = nullptr;
    if (!sr) return;
    selectSR = sr;
    if (engine::Material* m = selectMat.get()) sr->sharedMaterial(m);
}

template <class R, class Z>
void WallBlockT<R, Z>::OnDisable() {
    sequence.Kill();
    sequence = engine::Sequence();
    Select(nullptr);
}

template <class R, class Z>
void WallBlockT<R, Z>::OnDestroy() {
    if (engine::Material* m = selectMat.get()) engine::Object::Destroy(m);
    selectMat = nullptr;
    MonoLoadAsset::OnDestroy();
}

// The member bodies live in this .cpp, so other files link against these two instantiations; a
// further renderer and piece pair needs its own line here.
template class WallBlockT<WallRenderer, WallObjectZ>;
template class WallBlockT<WallRenderer2, Wall2ObjectZ>;

// The first form -----------------------------------------------------------------

void WallBlockDiamond::Build(int32_t xCount, int32_t yCount) {
    WallRenderer* r = wallRenderer.get();
    r->Refresh(0, 0, xCount, yCount);
    // A piece given through SetParam lends its sprite description to the corner block, in slot 0,
    // the one PieceAt reads as the pier.
    if (WallObjectZ* given = woz.get())
        if (WallRenderer::AssetType* corner = r->Get(0, 0)) r->SetValue(*corner, given->GetSprite(), 0);
    r->currents.Sort(0, 0.001f);
}

engine::SpriteRenderer* WallBlockDiamond::PieceAt(int32_t x, int32_t y) {
    WallRenderer::AssetType* at = wallRenderer->Get(x, y);
    WallObjectZ* pier = at ? at->srs[0].get() : nullptr;
    return pier ? pier->sr.get() : nullptr;
}

}  // namespace BF

namespace TQ {

void Wall2BlockDiamond::Build(int32_t xCount, int32_t yCount) {
    BF::WallRenderer2* r = wallRenderer.get();
    r->Refresh(0, 0, xCount, yCount);
    // Passes the renderer's own world z, where the first form passes 0 to its sort.
    r->RefreshPosition(r->transform()->position().z, 0.001f);
}

engine::SpriteRenderer* Wall2BlockDiamond::PieceAt(int32_t x, int32_t y) {
    BF::Wall2ObjectZ* w = wallRenderer->Get(x, y);
    return w ? w->sr.get() : nullptr;
}

}  // namespace TQ

namespace {

template <class B>
void RegisterBlock(rt::ModuleBuilder& m, const char* name) {
    engine::ComponentClass<B>(m, name)
        .template Base<engine::Behaviour>()
        .Field("assetPath", &B::assetPath)
        .Field("parent", &B::parent)
        .Field("wallRenderer", &B::wallRenderer)
        .Field("beginColor", &B::beginColor)
        .Field("endColor", &B::endColor)
        .Field("time", &B::time)
        .Field("singleIndex", &B::singleIndex)
        .Field("endSingleColor", &B::endSingleColor)
        .Method("get_width", &B::width)
        .Method("get_height", &B::height)
        .Method(
            "SetParam", +[](B& b, const rt::Object& p) { b.SetParam(engine::UnboxObject(p)); })
        .Method("Hide", &B::Hide)
        .Method(
            "Load", +[](B& b, const std::string& path,
                        const rt::Ref<rt::Delegate>& onEnd) { b.Load(path, BF::DelegateAction(onEnd)); })
        .Method("Refresh", &B::Refresh);
}

}  // namespace

DURU_REGISTER_TYPES(RegisterWallBlocks) {
    RegisterBlock<BF::WallBlockDiamond>(m, "BF.WallBlockDiamond");
    RegisterBlock<TQ::Wall2BlockDiamond>(m, "TQ.Wall2BlockDiamond");
}
