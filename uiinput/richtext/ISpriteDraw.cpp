/*
 * Collects sprite quads that share one draw key and meshes them, including sprites whose image
 * turns up or goes away after they were placed. A run's Render obtains the draw from the owner and
 * calls Add, Rebuild turns the entries into a mesh, and UpdateSelf polls the sprites and asks for
 * a new mesh when one has changed. Each entry carries a counted reference, taken in Add and given
 * back in DropEntries.
 */
#include "uiinput/richtext/ISpriteDraw.h"

#include "engine/log/EngineLog.h"
#include "engine/render/Sprite.h"
#include "uiinput/richtext/ObjectPool.h"
#include "uiinput/richtext/Owner.h"
#include "uiinput/richtext/RectNodes.h"
#include "uiinput/richtext/RenderCache.h"

namespace ZEL {

void ISpriteDraw::Add(std::shared_ptr<ISprite> sprite, engine::Vector2 leftPos, float width, float height,
                      engine::Color color) {
    if (!sprite) return;
    // This count is separate from the shared_ptr's own; DropEntries makes the matching SubRef.
    sprite->AddRef();
    auto* e = PoolData<entry::ISpriteData>::Get();
    e->sprite = std::move(sprite);
    e->leftPos = leftPos;
    e->width = width;
    e->height = height;
    e->color = color;
    // The flag tells whether the entry's image was there when last looked at. It starts false, and
    // Rebuild or isNeedRebuild brings it up to date.
    e->renderer = false;
    mData.push_back(e);
    isRebuild = true;
    SetVerticesDirty();
}

void ISpriteDraw::Rebuild() {
    isRebuild = false;
    isCurrentEmpty = false;
    auto& vh = DrawVertexHelper();
    vh.Clear();
    engine::Texture2D* tex = nullptr;
    for (entry::ISpriteData* e : mData) {
        engine::Sprite* s = e->sprite ? e->sprite->Get() : nullptr;
        if (!s) {
            e->renderer = false;
            isCurrentEmpty = true;
            continue;
        }
        e->renderer = true;
        tex = s->texture();
        const engine::Vector4 uv = s->outerUV();
        AddSpriteQuad(vh, *e, uv);
    }
    FillMesh(vh);
    vh.Clear();
    // One texture serves the whole mesh. Taking the last one found is enough because Render admits
    // a single sprite handle per draw.
    SetRendererTexture(tex);
}

// Asking changes the state, so a second call in a row can answer differently. Say an entry has
// renderer false and its image arrives: the first call sets the flag and returns true, the next
// finds both equal and returns false. The loop does not stop at the first difference, so one call
// settles all entries.
bool ISpriteDraw::isNeedRebuild() {
    if (isRebuild) {
        isRebuild = false;
        return true;
    }
    bool need = false;
    for (entry::ISpriteData* e : mData) {
        const bool there = e->sprite && e->sprite->Get();
        if (there != e->renderer) {
            // Counted as handled now, so that it is reported once.
            e->renderer = there;
            need = true;
        }
    }
    return need;
}

void ISpriteDraw::UpdateSelf(float deltaTime) {
    EffectDrawObjec::UpdateSelf(deltaTime);
    if (isNeedRebuild()) SetVerticesDirty();
}

void ISpriteDraw::DropEntries(std::vector<entry::ISpriteData*>& list) {
    for (entry::ISpriteData* e : list) {
        // The count is given back while the entry still holds the handle; after reset there would
        // be nothing to call it on.
        if (e->sprite) e->sprite->SubRef();
        e->sprite.reset();
        e->renderer = false;
    }
    PoolData<entry::ISpriteData>::FreeList(list);
}

// Entries still set aside from an earlier clear go first. The swap then relies on that list being
// empty, so that mData starts the new build without entries.
void ISpriteDraw::ClearRuns() {
    DropEntries(previous_);
    previous_.swap(mData);
}

void ISpriteDraw::Release() {
    EffectDrawObjec::Release();
    DropEntries(mData);
    DropEntries(previous_);
    isRebuild = false;
    isCurrentEmpty = false;
}

}  // namespace ZEL

namespace ZEL {

void ISpriteData::Render(engine::VertexHelper&, const engine::Rect& area, engine::Vector2 offset, float ppu) {
    // Written as !(ppu > 0) so that NaN is turned away along with zero and negatives before the
    // division below.
    if (!sprite || !node || !node->owner || !(ppu > 0.0f)) return;
    if (node->d_color.a <= 0.01f) return;
    // The counted handle is the node's: the run holds it borrowed.
    std::shared_ptr<ISprite> handle;
    if (auto* s = dynamic_cast<SpriteNode*>(node))
        handle = s->sprite;
    else if (auto* r = dynamic_cast<RectSpriteNode*>(node))
        handle = r->sprite;
    // The borrowed pointer must still be the node's sprite. A node of neither kind leaves the
    // handle null and stops here too.
    if (handle.get() != sprite) return;
    const int64_t key = node->keyPrefix() + HandleKey(sprite);
    const ISpriteData* self = this;
    Draw* d = node->owner->GetDraw(int32_t(DrawType::ISprite), key, [self](Draw& draw) {
        auto* sd = dynamic_cast<ISpriteDraw*>(&draw);
        if (!sd) return;
        sd->isOpenAlpha(self->node->d_bBlink);
        sd->isOpenOffset(self->node->d_bOffset);
        if (self->node->d_bOffset) SetOffsetRange(draw, self->node->d_rectOffset);
    });
    auto* sd = dynamic_cast<ISpriteDraw*>(d);
    if (!sd) return;
    // Comparing with the first entry is enough, since each run passes this test before it is
    // added.
    if (!sd->mData.empty() && sd->mData[0]->sprite != handle) {
        // Two sprites met on one key: this run is not drawn rather than
        // drawn with the other's texture.
        engine::EngineLog::LogError("rich text: two sprites share a draw key; one is not shown");
        return;
    }
    sd->Add(std::move(handle), Place(GetStartLeftBottom(1.0f / ppu), offset, area), m_Rect.width,
            m_Rect.height, node->d_color);
}

}  // namespace ZEL
