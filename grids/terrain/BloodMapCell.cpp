/*
 * Animates single map cells and recycles them through a shared pool. GetMapCell takes an idle cell
 * or copies a template built on demand; the caller then places it with InitCell and SetPosition,
 * whose stored position is the resting height for later tweens. Movement tweens are targeted at
 * the transform and alpha tweens at the renderer, so StopTweens has to cancel both. OnFree resets
 * a cell before queueing it, and pooled_ keeps one cell from being queued twice.
 */
#include "grids/terrain/BloodMapCell.h"

#include <utility>

#include "core/log/Log.h"
#include "core/uitools/UIHelper.h"
#include "engine/content/Template.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/tween/Tween.h"

namespace BF {

void BloodMapCell::InitCell(engine::Sprite* s, engine::Transform* parent) {
    // Because the world position is kept here, SetPosition has to follow to place the cell in the
    // new parent's local space.
    transform()->SetParent(parent, true);
    if (auto* r = sprite.get()) r->sprite(s);
}

void BloodMapCell::SetPosition(const engine::Vector3& position, engine::Vector2Int cell) {
    transform()->localPosition(position);
    _position = position;
    _cell = cell;
}

void BloodMapCell::SetY(float y) {
    engine::Vector3 p = transform()->localPosition();
    p.y = y;
    transform()->localPosition(p);
}

void BloodMapCell::SetAlpha(float a) {
    if (auto* r = sprite.get()) r->color.a = a;
}

float BloodMapCell::Alpha() const {
    const auto* r = sprite.get();
    return r ? r->color.a : 0.0f;
}

void BloodMapCell::StopTweens() {
    if (!engine::TweenDriver::Current()) return;
    engine::TweenDriver::Kill(transform());
    if (auto* r = sprite.get()) engine::TweenDriver::Kill(r);
}

void BloodMapCell::Show() {
    // Earlier tweens go first; a running Hide would otherwise keep writing height and alpha
    // against the new ones. With a resting y of 3 the cell then starts at 2 and rises to 3.
    StopTweens();
    transform()->localPosition(_position - engine::Vector3(0, 1, 0));
    SetAlpha(0);
    sceneObject()->SetActive(true);
    engine::TweenDriver::To([this] { return transform()->localPosition().y; }, [this](float y) { SetY(y); },
                            _position.y, kFadeTime)
        .SetTarget(transform());
    if (auto* r = sprite.get())
        engine::TweenDriver::To([this] { return Alpha(); }, [this](float a) { SetAlpha(a); }, 1.0f, kFadeTime)
            .SetTarget(r);
}

void BloodMapCell::Hide(std::function<void(BloodMapCell*)> onHide) {
    StopTweens();
    // A cell hidden halfway through its fade-in jumps to opaque first, while its sinking starts
    // from the height it has now.
    SetAlpha(1);
    engine::TweenDriver::To([this] { return transform()->localPosition().y; }, [this](float y) { SetY(y); },
                            transform()->localPosition().y - 1, kFadeTime)
        .SetTarget(transform());
    // The fade's end hides the cell; without a renderer the move's end does.
    auto done = [this, onHide = std::move(onHide)] {
        // Inactive before the callback runs, since the callback may hand the cell back to the
        // pool, as BloodTileMap does.
        sceneObject()->SetActive(false);
        if (onHide) onHide(this);
    };
    // Only one tween carries the completion, so it does not run once per tween. The branch without
    // a renderer uses a dummy 0 to 1 tween as a timer of equal length.
    if (auto* r = sprite.get())
        engine::TweenDriver::To([this] { return Alpha(); }, [this](float a) { SetAlpha(a); }, 0.0f, kFadeTime)
            .SetTarget(r)
            .OnComplete(std::move(done));
    else
        engine::TweenDriver::To([] { return 0.0f; }, [](float) {}, 1.0f, kFadeTime)
            .SetTarget(transform())
            .OnComplete(std::move(done));
}

bool BloodMapCell::IsVisible() const {
    return sceneObject()->activeSelf();
}

void BloodMapCell::AnimateClick() {
    // Only the transform's tweens are cancelled; an alpha fade on the renderer goes on.
    engine::TweenDriver::Kill(transform());
    // Taken from the stored position, not the current height, so clicks in mid-bounce do not add
    // up. A rest of 2 gives 2.2 and then 2 again.
    const float rest = _position.y;
    engine::TweenDriver::To([this] { return transform()->localPosition().y; }, [this](float y) { SetY(y); },
                            rest + kClickRise, kClickTime)
        .SetTarget(transform())
        .OnComplete([this, rest] {
            engine::TweenDriver::To([this] { return transform()->localPosition().y; },
                                    [this](float y) { SetY(y); }, rest, kClickTime)
                .SetTarget(transform());
        });
}

void BloodMapCell::OnRelease() {
    StopTweens();
    // Opaque again: a cell that faded out and comes back shown at once must show.
    if (auto* r = sprite.get()) {
        r->sprite(nullptr);
        r->color.a = 1;
    }
}

// ---- pool ----

BloodCellPool::Queue BloodCellPool::_cellPools;
engine::Handle<BloodMapCell> BloodCellPool::_mapCellTmlp;

void BloodCellPool::Queue::Push(BloodMapCell* c) {
    // Also true for a ring with no slots yet, which makes the first push allocate before the
    // modulo below could divide by zero.
    if (count == items.size()) {
        // Grow, laying the ring out from its head again.
        std::vector<engine::Handle<BloodMapCell>> grown;
        grown.reserve(items.empty() ? 16 : items.size() * 2);
        for (size_t i = 0; i < count; ++i) grown.push_back(items[(head + i) % items.size()]);
        // Indices wrap at items.size(), so every slot must exist; the unused ones hold null
        // handles.
        grown.resize(grown.capacity());
        items = std::move(grown);
        head = 0;
    }
    // With 16 slots, head 14 and count 3, slots 14, 15 and 0 are taken and the new cell goes to
    // slot 1.
    items[(head + count) % items.size()] = c;
    ++count;
}

BloodMapCell* BloodCellPool::Queue::Pop() {
    while (count > 0) {
        engine::Handle<BloodMapCell>& slot = items[head];
        BloodMapCell* c = slot.get();
        slot = nullptr;
        head = (head + 1) % items.size();
        --count;
        if (c) return c;  // cells destroyed while queued are skipped
    }
    return nullptr;
}

void BloodCellPool::Queue::Clear() {
    items.clear();
    head = 0;
    count = 0;
}

BloodMapCell* BloodCellPool::mapCellTmlp() {
    // A template destroyed from outside reads as null here and is built anew.
    if (auto* t = _mapCellTmlp.get()) return t;
    auto* go = engine::SceneObject::Create("cellTmlp");
    go->SetActive(false);
    auto* r = go->AddComponent<engine::SpriteRenderer>();
    auto* cell = go->AddComponent<BloodMapCell>();
    cell->sprite = r;
    _mapCellTmlp = cell;
    return cell;
}

BloodMapCell* BloodCellPool::GetMapCell() {
    if (BloodMapCell* c = _cellPools.Pop()) {
        // Without this reset, OnFree would refuse the cell the next time it is handed back.
        c->pooled_ = false;
        return c;
    }
    BloodMapCell* c = engine::Instantiate(mapCellTmlp());
    if (!c) {
        Log::Error("BloodCellPool: the cell template could not be copied");
        return nullptr;
    }
    c->sceneObject()->name("cell");
    // The copy's renderer is its own (a copy made without remapping would
    // point at the template's).
    if (!c->sprite || c->sprite->sceneObject() != c->sceneObject())
        c->sprite = c->sceneObject()->GetComponent<engine::SpriteRenderer>();
    return c;
}

void BloodCellPool::OnFree(BloodMapCell* cell) {
    if (!engine::IsAlive(static_cast<const engine::Object*>(cell))) {
        Log::Error("BloodCellPool.OnFree: the cell is destroyed; not queued");
        return;
    }
    if (cell->pooled_) {
        Log::Error("BloodCellPool.OnFree: cell '{0}' is already in the pool; not queued twice",
                   cell->sceneObject()->name());
        return;
    }
    cell->OnRelease();
    cell->pooled_ = true;
    _cellPools.Push(cell);
}

// Queued cells may still hang below the tile map that showed them; detached, they are not
// destroyed along with it. The ring is walked in place, so the queue keeps its order.
void BloodCellPool::RemoveParent() {
    const size_t n = _cellPools.items.size();
    for (size_t i = 0; i < _cellPools.count; ++i)
        if (BloodMapCell* c = _cellPools.items[(_cellPools.head + i) % n].get())
            UIHelper::SetParent(c->sceneObject(), nullptr);
}

void BloodCellPool::OnRelease() {
    const size_t n = _cellPools.items.size();
    for (size_t i = 0; i < _cellPools.count; ++i)
        if (BloodMapCell* c = _cellPools.items[(_cellPools.head + i) % n].get())
            engine::Object::Destroy(c->sceneObject());
    _cellPools.Clear();
    if (BloodMapCell* t = _mapCellTmlp.get()) engine::Object::Destroy(t->sceneObject());
    _mapCellTmlp = nullptr;
}

int32_t BloodCellPool::Count() noexcept {
    // Cells destroyed while queued are included until Pop skips them.
    return int32_t(_cellPools.count);
}

}  // namespace BF
