/*
 * Keeps a building's picture, measures, click tests and tweens in step with its asset. Refresh
 * gets a fitting renderer, draws the asset and refits the click box; colour and height effects
 * then act on that renderer and not on the building's own transform. Each effect has a slot for
 * its sequence, which must be emptied through Forget so that a replaced tween stops writing. The
 * click box lives in a pool, so moving, enabling, disabling and destroying the building are passed
 * on to it by hand.
 */
#include "scene/SceneBuilding.h"

#include <cmath>
#include <limits>

#include "core/log/Log.h"
#include "core/uitools/UITools.h"
#include "engine/animation/Skeleton.h"
#include "engine/content/EngineTypes.h"
#include "engine/physics/MeshCollider.h"
#include "engine/render/Renderer.h"
#include "runtime/Delegate.h"
#include "runtime/Registry.h"
#include "scene/SBAssetFactory.h"

namespace BF {

namespace {

// Kills the sequence, if there is one, before the slot is emptied; dropping the slot alone would
// lose the means to stop it. An empty slot is fine.
void Forget(std::optional<engine::Sequence>& s) {
    if (s) s->Kill();
    s.reset();
}

}  // namespace

// ---- renderer

IAssetRenderer* SceneBuilding::GetOrCreate(engine::Object* asset) {
    IAssetRenderer* r = assetRenderer.get();
    // The renderer is reused as long as it accepts the asset. Otherwise it is destroyed and the
    // reference cleared before a new one is made, so a failed creation leaves none and the old
    // picture is gone.
    if (r && r->isVaild(asset)) return r;
    if (r) r->DestroySelf();
    assetRenderer.reset();
    assetRenderer = SBAssetFactory::CreateRenderer(asset, this);
    return assetRenderer.get();
}

void SceneBuilding::Refresh() {
    engine::Object* asset = spriteTextureAsset.get();
    IAssetRenderer* r = GetOrCreate(asset);
    if (!r) return;
    // The mirror is put on the renderer's transform, so the building's own transform, which the
    // click tests use, is not mirrored.
    r->transform()->localScale(isFlip ? engine::Vector3(-1, 1, 1) : engine::Vector3(1, 1, 1));
    r->Refresh(this, asset, rendererOffset, rendererScale);
    ResetCollider();
}

void SceneBuilding::SetFlip(bool value) {
    if (value == isFlip) return;
    isFlip = value;
    // The footprint is mirrored before the grid is asked below, so that isCanPlace judges the new
    // shape. The wire then turns green or red, and the building is placed again at its unchanged
    // position.
    if (gridData) gridData->Flip();
    Refresh();
    if (IDiamondGridBase* p = parent()) {
        ShowDiamondWire(p->isCanPlace(*this) ? engine::Color::green() : engine::Color::red());
        SetPosition(position);
    }
}

// ---- placement

std::pair<int32_t, int32_t> SceneBuilding::GetPlaceSize() const {
    // The first layer alone gives the size; a building without grid data or layers takes up 0 by
    // 0.
    if (!gridData || gridData->Count() == 0) return {0, 0};
    rt::Ref<IDiamondGrid> layer = Layer(0);
    return {layer->xCount, layer->yCount};
}

bool SceneBuilding::isCanPlace() {
    IDiamondGridBase* p = parent();
    return p && p->isCanPlace(*this);
}

bool SceneBuilding::Overlaps(const xRect& a, const xRect& b) {
    // The comparisons are strict, so rects that merely share an edge do not overlap: x ranges 0 to
    // 1 and 1 to 2 fail at 1 < 1.
    return b.xMax > a.xMin && b.xMin < a.xMax && b.yMax > a.yMin && b.yMin < a.yMax;
}

// ---- measures

void SceneBuilding::Measure() {
    // The flag stays set after the first pass, so later changes of asset or scale do not alter
    // size_x and size_y. The virtual size is set in the same pass, at 100 pixels per unit: 250
    // pixels become 2.5.
    if (isGetSize) return;
    SBAssetFactory::GetSize(assetRenderer.get(), spriteTextureAsset.get(), rendererScale, size_x, size_y);
    SetVirtualSize(float(size_x) * 0.01f, float(size_y) * 0.01f);
    isGetSize = true;
}

int32_t SceneBuilding::GetWidth() {
    Measure();
    return size_x;
}

int32_t SceneBuilding::GetHeight() {
    Measure();
    return size_y;
}

engine::Bounds SceneBuilding::GetAssetBounds() {
    return SBAssetFactory::GetAssetBounds(assetRenderer.get(), spriteTextureAsset.get(), rendererScale);
}

engine::Bounds SceneBuilding::bounds() {
    engine::Bounds b = GetAssetBounds();
    // The offset moves the centre and leaves the size alone, so the result is relative to the
    // building and not a world position.
    b.center += engine::Vector3(rendererOffset.x, rendererOffset.y, 0);
    return b;
}

void SceneBuilding::GetCurrentRect(xRect& rect, float scale) {
    int32_t w = 0, h = 0;
    // Measured anew on each call, unlike GetWidth and GetHeight, so a changed asset or scale
    // counts here at once.
    SBAssetFactory::GetSize(assetRenderer.get(), spriteTextureAsset.get(), rendererScale, w, h);
    if (isFlip) std::swap(w, h);
    engine::Vector3 p = transform()->position();
    // 0.005 is half of 0.01 unit per pixel: w 200 at scale 1 gives hx 1, a rect 2 units wide
    // around the building.
    const float hx = float(w) * 0.005f * scale, hy = float(h) * 0.005f * scale;
    rect.xMin = p.x - hx;
    rect.xMax = p.x + hx;
    rect.yMin = p.y - hy;
    rect.yMax = p.y + hy;
}

// ---- effects

void SceneBuilding::SetColor(engine::Color color) {
    if (IAssetRenderer* r = assetRenderer.get()) r->color(color);
}

float SceneBuilding::RendererY() {
    IAssetRenderer* r = assetRenderer.get();
    return r ? r->transform()->localPosition().y : 0.0f;
}

void SceneBuilding::SetRendererY(float y) {
    IAssetRenderer* r = assetRenderer.get();
    if (!r) return;
    engine::Transform* t = r->transform();
    engine::Vector3 p = t->localPosition();
    p.y = y;
    t->localPosition(p);
}

void SceneBuilding::DoColor(engine::Color endColor, float time) {
    Forget(tweenColor);
    if (!assetRenderer) return;
    // The tween can outlast the building or its renderer, so the callbacks hold a handle and look
    // both up on each call instead of keeping a raw pointer.
    engine::Handle<SceneBuilding> self(this);
    engine::Tween colour = engine::TweenDriver::To(
        [self]() -> engine::Color {
            SceneBuilding* b = self.get();
            IAssetRenderer* r = b ? b->assetRenderer.get() : nullptr;
            return r ? r->color() : engine::Color::white();
        },
        [self](engine::Color c) {
            if (SceneBuilding* b = self.get()) b->SetColor(c);
        },
        endColor, time);
    engine::Sequence s = engine::TweenDriver::NewSequence();
    // One pass lasts 0.4 seconds longer than the fade, and Yoyo plays every second pass backwards.
    // With time 0.6 a pass takes 1 second; the pauses meet at the turns, holding the end colour
    // for 0.2 seconds and the start colour for 0.6.
    s.AppendInterval(0.3f).Append(colour).AppendInterval(0.1f);
    s.SetLoops(std::numeric_limits<double>::infinity(), engine::LoopType::Yoyo);
    s.SetTarget(this);
    tweenColor = s;
}

void SceneBuilding::EndDoColor() {
    // Without a pulse nothing is reset, so a colour given through SetColor survives.
    if (!tweenColor) return;
    Forget(tweenColor);
    SetColor(engine::Color::white());
}

// Bobs the renderer in two stages: one move to start, then an endless swing between start and end.
// DoY(1, 0.2, 2, 0.5) reaches height 1 in 0.2 seconds and then goes from 1 to 2 in 0.5, waits, and
// returns the same way. Both stages use the tweenY slot, so EndDoY stops whichever is running.
void SceneBuilding::DoY(float start, float startTime, float end, float loopTime) {
    Forget(tweenY);
    if (!assetRenderer) return;
    engine::Handle<SceneBuilding> self(this);
    auto moveY = [self](float to, float time) {
        return engine::TweenDriver::To([self] { return self ? self->RendererY() : 0.0f; },
                                       [self](float y) {
                                           if (SceneBuilding* b = self.get()) b->SetRendererY(y);
                                       },
                                       to, time);
    };
    engine::Sequence s = engine::TweenDriver::NewSequence();
    s.Append(moveY(start, startTime));
    s.SetTarget(this);
    s.AppendCallback([self, moveY, end, loopTime] {
        SceneBuilding* b = self.get();
        // The building may be gone or the bob ended by the time this runs; a loop started then
        // would have no one to stop it.
        if (!b || !b->tweenY) return;
        // The slot still holds the opening sequence here. It is killed before the loop takes its
        // place.
        b->tweenY->Kill();
        engine::Sequence loop = engine::TweenDriver::NewSequence();
        loop.Append(moveY(end, loopTime)).AppendInterval(0.05f);
        loop.SetLoops(std::numeric_limits<double>::infinity(), engine::LoopType::Yoyo);
        loop.SetTarget(b);
        b->tweenY = loop;
    });
    tweenY = s;
}

void SceneBuilding::EndDoY() {
    if (!tweenY) return;
    Forget(tweenY);
    SetRendererY(0);
}

void SceneBuilding::DoDown(std::function<void()> onend) {
    // The bob writes the same height as the drop, so it has to stop first. Both calls also put
    // back height 0 and white if their effect was on.
    EndDoY();
    EndDoColor();
    Forget(tweenDown);
    // Without a renderer the drop does not start and onend is not called.
    if (!assetRenderer) return;
    SetRendererY(4);
    engine::Handle<SceneBuilding> self(this);
    engine::Tween drop = engine::TweenDriver::To([self] { return self ? self->RendererY() : 0.0f; },
                                                 [self](float y) {
                                                     if (SceneBuilding* b = self.get()) b->SetRendererY(y);
                                                 },
                                                 0.0f, 0.3f);
    // OutCubic falls fast and lands softly: after 0.15 of the 0.3 seconds the height has gone from
    // 4 to 0.5, since 1 - 0.5^3 = 0.875 of the way is done.
    drop.SetEase(engine::Ease::OutCubic);
    engine::Sequence s = engine::TweenDriver::NewSequence();
    s.Insert(0, drop);
    s.SetTarget(this);
    if (onend) s.OnComplete(std::move(onend));
    tweenDown = s;
}

void SceneBuilding::EndDoDown() {
    // The slot stays filled after a drop has finished, so this also resets colour and height then,
    // until the slot has been emptied once.
    if (!tweenDown) return;
    Forget(tweenDown);
    SetColor(engine::Color::white());
    SetRendererY(0);
}

// ---- clicks

bool SceneBuilding::isVaildPosition(const ISceneHit& hit) {
    // An alpha mask decides alone when there is one. Otherwise a skeleton is tested by a ray
    // against its mesh, and for other assets the whole hit area counts.
    if (alphaAsset) return !isAlphaO(hit.hitPoint());
    if (auto* skeleton = dynamic_cast<engine::SkeletonAnimation*>(spriteTextureAsset.get())) {
        engine::SceneObject* go = skeleton->sceneObject();
        auto* collider = go->GetComponent<engine::MeshCollider>();
        if (!collider) collider = go->AddComponent<engine::MeshCollider>();
        // The mesh is copied from the filter only while the collider has none; a mesh already set
        // is kept.
        if (!collider->sharedMesh())
            if (auto* filter = go->GetComponent<engine::MeshFilter>())
                collider->sharedMesh(filter->sharedMesh());
        // The collider is on just for this one ray, so it does not answer other physics queries
        // between clicks.
        collider->enabled(true);
        engine::MeshRaycastHit result;
        const bool hitIt = collider->Raycast(hit.hitRay(), result, std::numeric_limits<float>::infinity());
        collider->enabled(false);
        return hitIt;
    }
    return true;
}

bool SceneBuilding::isAlphaO(engine::Vector2 worldPosition) {
    TextureAlphaAsset* mask = alphaAsset.get();
    engine::Bounds b = bounds();
    // The mask's rectangle is centred on the building's origin: zeroing the centre drops
    // rendererOffset, and alphaOffsetX and alphaOffsetY place the mask instead.
    b.center = engine::Vector3(0, 0, 0);
    const engine::Vector3 min = b.min(), max = b.max();
    // No area (or no numbers): nothing there to hit.
    if (!(max.x - min.x > 0) || !(max.y - min.y > 0)) return true;
    engine::Vector3 local = transform()->InverseTransformPoint({worldPosition.x, worldPosition.y, 0});
    const float dy = local.y - alphaOffsetY, dx = local.x - alphaOffsetX;
    // Points outside the rectangle count as transparent, which also keeps the coordinates passed
    // to the mask within 0 to 1.
    if (dy > max.y || dx < min.x || dx > max.x || dy < min.y) return true;
    if (!mask) return true;
    // Turns the local point into a fraction of the rectangle: with x from -2 to 2, dx 1 gives (1 +
    // 2) / 4 = 0.75.
    return mask->alphaMask.isAlpha0UV((dx - min.x) / (max.x - min.x), (dy - min.y) / (max.y - min.y));
}

// ---- click box

void SceneBuilding::BoxGeometry(engine::Vector2& center, engine::Vector2& size) {
    engine::Bounds b = bounds();
    center = {b.center.x, b.center.y};
    engine::Vector3 s = b.size();
    size = {s.x, s.y};
}

void SceneBuilding::isOpenBoxCollider(bool value) {
    if (value) {
        // A box already held is kept; taking another would overwrite the reference to the first
        // without releasing it.
        if (isOpenBoxCollider()) return;
        engine::Vector2 c, s;
        BoxGeometry(c, s);
        box = ClickBoxes::Take(transform(), c, s);
    } else {
        ClickBoxes::Release(box);
    }
}

void SceneBuilding::ResetCollider() {
    // A box the pool marks as free counts as none, so it is not refitted here.
    if (!isOpenBoxCollider()) return;
    engine::Vector2 c, s;
    BoxGeometry(c, s);
    box->Refit(transform(), c, s);
}

void SceneBuilding::DestroySelf() {
    ReleaseAnyObj();
    UITools::Destroy(sceneObject());
}

// ---- lifecycle

void SceneBuilding::OnSetPosition() {
    DiamondBuilding::OnSetPosition();
    // A renderer may have parts outside the building's hierarchy, such as the shadow of
    // SSAssetsRenderer, that do not move along by themselves.
    if (IAssetRenderer* r = assetRenderer.get()) r->OnSetPosition();
    // A refit places the box at the building's new world x, y under the pool's root.
    ResetCollider();
}

void SceneBuilding::OnEnable() {
    DiamondBuilding::OnEnable();
    if (isOpenBoxCollider()) box->SetEnabled(true);
}

void SceneBuilding::OnDisable() {
    DiamondBuilding::OnDisable();
    // These put white and height 0 back before the building goes idle; OnEnable does not restart
    // either effect. The box is kept and merely switched off.
    EndDoColor();
    EndDoY();
    if (isOpenBoxCollider()) box->SetEnabled(false);
}

void SceneBuilding::OnDestroy() {
    DiamondBuilding::OnDestroy();
    // Forget is used instead of the EndDo methods because a building being destroyed needs no
    // colour or height put back.
    Forget(tweenColor);
    Forget(tweenY);
    Forget(tweenDown);
    // The box sits under the pool's root and would not go away with the building, so it has to be
    // handed back.
    ClickBoxes::Release(box);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterSceneBuilding) {
    using BF::SceneBuilding;
    // Overloaded names need the casts to choose one version. set_flip only stores the flag, while
    // SetFlip also mirrors the footprint and redraws.
    engine::ComponentClass<SceneBuilding>(m, "BF.SceneBuilding")
        .Base<BF::DiamondBuilding>()
        .Field("spriteTextureAsset", &SceneBuilding::spriteTextureAsset)
        .Field("rendererOffset", &SceneBuilding::rendererOffset)
        .Field("rendererScale", &SceneBuilding::rendererScale)
        .Field("isFlip", &SceneBuilding::isFlip)
        .Field("alphaAsset", &SceneBuilding::alphaAsset)
        .Field("alphaOffsetX", &SceneBuilding::alphaOffsetX)
        .Field("alphaOffsetY", &SceneBuilding::alphaOffsetY)
        .Method("Refresh", &SceneBuilding::Refresh)
        .Method("SetFlip", &SceneBuilding::SetFlip)
        .Method("get_flip", static_cast<bool (SceneBuilding::*)() const noexcept>(&SceneBuilding::flip))
        .Method("set_flip", static_cast<void (SceneBuilding::*)(bool) noexcept>(&SceneBuilding::flip))
        .Method("GetWidth", &SceneBuilding::GetWidth)
        .Method("GetHeight", &SceneBuilding::GetHeight)
        .Method("isCanPlace", static_cast<bool (SceneBuilding::*)()>(&SceneBuilding::isCanPlace))
        .Method("SetColor", &SceneBuilding::SetColor)
        .Method("DoColor", &SceneBuilding::DoColor)
        .Method("EndDoColor", &SceneBuilding::EndDoColor)
        .Method("DoY", &SceneBuilding::DoY)
        .Method("EndDoY", &SceneBuilding::EndDoY)
        .Method(
            "DoDown",
            +[](SceneBuilding& b, rt::Ref<rt::Delegate> onend) {
                // A null delegate leaves the function empty, so DoDown sets no completion
                // callback. Otherwise the closure holds a reference that keeps the delegate alive
                // until the drop has ended.
                std::function<void()> call;
                if (onend) call = [onend] { onend->Call(); };
                b.DoDown(std::move(call));
            })
        .Method("EndDoDown", &SceneBuilding::EndDoDown)
        .Method("isAlphaO", &SceneBuilding::isAlphaO)
        .Method("get_isOpenBoxCollider",
                static_cast<bool (SceneBuilding::*)() const>(&SceneBuilding::isOpenBoxCollider))
        .Method("set_isOpenBoxCollider",
                static_cast<void (SceneBuilding::*)(bool)>(&SceneBuilding::isOpenBoxCollider))
        .Method("ResetCollider", &SceneBuilding::ResetCollider)
        .Method("DestroySelf", &SceneBuilding::DestroySelf);
}
