/*
 * Holds the drawable pieces of a rich text and recycles them by type. DrawFactory::Create takes a
 * kept draw or makes one, attaches it and readies it; Free resets it and keeps it, or destroys it
 * when there is no room. A DrawObject gives its mesh to its canvas renderer if it has one and
 * otherwise stores it itself, and the readers make the same choice.
 */
#include "uiinput/richtext/Draw.h"

#include "engine/log/EngineLog.h"
#include "engine/objects/RectTransform.h"
#include "engine/objects/SceneObject.h"
#include "engine/render/Texture.h"
#include "engine/ui/canvas/CanvasRenderer.h"
#include "uiinput/richtext/TextTools.h"

namespace ZEL {

// Null without a live object, or when its transform is not a RectTransform.
engine::RectTransform* DrawObject::rectTransform() const {
    engine::SceneObject* go = object_.get();
    return go ? dynamic_cast<engine::RectTransform*>(go->transform()) : nullptr;
}

void DrawObject::Attach(engine::SceneObject* parent) {
    if (!engine::IsAlive(parent)) {
        // Taken by a label off the scene: an object left from a label on it
        // would go on drawing there.
        if (engine::SceneObject* go = object_.get()) TextTools::Destroy(go);
        object_ = {};
        renderer_ = {};
        return;
    }
    // A reused draw may have lost its object in the meantime; the handle is then null and a new
    // child is made.
    engine::SceneObject* go = object_.get();
    if (!go) {
        go = TextTools::AddChild(parent, name);
        object_ = engine::Handle<engine::SceneObject>(go);
        renderer_ = engine::Handle<engine::CanvasRenderer>(go->AddComponent<engine::CanvasRenderer>());
    } else if (go->transform()->parent() != parent->transform()) {
        go->transform()->SetParent(parent->transform(), false);
    }
    // Copied on each attach, because a reused object may come from a parent on another layer.
    go->layer(parent->layer());
    if (!renderer_)
        renderer_ = engine::Handle<engine::CanvasRenderer>(go->AddComponent<engine::CanvasRenderer>());
}

// A reused draw comes through here as well, so the enabled flag, the active state and the
// rectangle are set again.
void DrawObject::OnInit() {
    enabled = true;
    if (engine::SceneObject* go = object_.get()) {
        go->SetActive(true);
        TextTools::UpdateRect(rectTransform(), {0, 0});
    }
}

void DrawObject::FillMesh(const engine::VertexHelper& vh) {
    // On the scene the renderer keeps the batch; off it, the draw does.
    if (engine::CanvasRenderer* cr = renderer_.get()) {
        // The draw's own copy is dropped, so an old mesh cannot reappear through vertices() if the
        // renderer goes away.
        verts_.clear();
        indices_.clear();
        cr->SetMesh(vh);
        return;
    }
    // A real copy is needed: CartoonDraw::Rebuild clears its helper right after this call.
    verts_.assign(vh.vertices().begin(), vh.vertices().end());
    indices_.assign(vh.indices().begin(), vh.indices().end());
}

// The reference belongs to the renderer or to the draw, depending on which holds the mesh now, so
// fetch it again after an Attach.
const std::vector<engine::UIVertex>& DrawObject::vertices() const noexcept {
    if (const engine::CanvasRenderer* cr = renderer_.get()) return cr->vertices();
    return verts_;
}

const std::vector<int32_t>& DrawObject::indices() const noexcept {
    if (const engine::CanvasRenderer* cr = renderer_.get()) return cr->indices();
    return indices_;
}

void DrawObject::UpdateMaterial(engine::Material* material) {
    // Remembered even when there is no renderer to receive it.
    m_Material = material;
    if (engine::CanvasRenderer* cr = renderer_.get()) cr->SetMaterial(material, m_Texture);
}

// The scene object, renderer and name survive, so that Attach can use them again; key, material,
// texture and mesh must not reach the next user.
void DrawObject::Release() {
    key_ = 0;
    srcMat_ = nullptr;
    m_Texture = nullptr;
    m_Material = nullptr;
    verts_.clear();
    indices_.clear();
    if (engine::CanvasRenderer* cr = renderer_.get()) cr->Clear();
}

void DrawObject::DestroySelf() {
    destroyed = true;
    if (engine::SceneObject* go = object_.get()) TextTools::Destroy(go);
    object_ = {};
    renderer_ = {};
}

int64_t DrawFactory::destroyedCount = 0;
int64_t DrawFactory::counter_ = 0;

// Built on first use with a maker for the Default type. The map is never deleted, so it stays
// usable while other statics are destroyed at exit.
std::map<int32_t, DrawFactory::Kind>& DrawFactory::Kinds() {
    static auto* kinds = [] {
        auto* m = new std::map<int32_t, Kind>;
        (*m)[int32_t(DrawType::Default)].maker = [] { return std::make_unique<DrawObject>(); };
        return m;
    }();
    return *kinds;
}

std::unique_ptr<Draw> DrawFactory::Create(DrawType type) {
    return Create(nullptr, type);
}

// Returns null for a type without a maker or when the maker yields nothing. A null `go` is allowed
// and gives a draw off the scene.
std::unique_ptr<Draw> DrawFactory::Create(engine::SceneObject* go, DrawType type) {
    auto& kinds = Kinds();
    auto it = kinds.find(int32_t(type));
    if (it == kinds.end() || !it->second.maker) {
        engine::EngineLog::LogFormat(engine::LogType::Error, "type:{0} not find!", int32_t(type));
        return nullptr;
    }
    std::unique_ptr<Draw> draw;
    if (!it->second.kept.empty()) {
        // The draw freed last is handed out first.
        draw = std::move(it->second.kept.back());
        it->second.kept.pop_back();
    } else {
        draw = it->second.maker();
        if (!draw) return nullptr;
        // Only new draws take a number, starting at "1"; a reused draw keeps its name.
        draw->name = std::to_string(++counter_);
    }
    draw->Attach(go);
    draw->OnInit();
    return draw;
}

void DrawFactory::Free(std::unique_ptr<Draw> draw) {
    if (!draw) return;
    // Runs before the draw is stored, so a kept draw holds nothing of its last use; CartoonDraw
    // returns its pool entries in this call.
    draw->Release();
    auto& kinds = Kinds();
    auto it = kinds.find(int32_t(draw->type()));
    // The type may have been unregistered while the draw was in use; it is then destroyed as if
    // the store were full.
    if (it == kinds.end() || it->second.kept.size() >= kKept) {
        draw->DestroySelf();
        ++destroyedCount;
        return;
    }
    it->second.kept.push_back(std::move(draw));
}

void DrawFactory::Register(DrawType type, Maker maker) {
    // Kept draws stay, so Create hands those out before it calls the new maker.
    Kinds()[int32_t(type)].maker = std::move(maker);
}

void DrawFactory::Unregister(DrawType type) {
    // Kept draws of the type go with the entry and are not added to destroyedCount.
    Kinds().erase(int32_t(type));
}

size_t DrawFactory::KeptCount(DrawType type) {
    auto it = Kinds().find(int32_t(type));
    return it == Kinds().end() ? 0 : it->second.kept.size();
}

void DrawFactory::ClearPools() {
    // The makers stay registered, so Create goes on working with new draws.
    for (auto& [_, k] : Kinds()) k.kept.clear();
}

}  // namespace ZEL
