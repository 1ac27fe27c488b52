/*
 * Sets up a wall renderer on a test grid and puts recorders in place of two global hooks, the
 * click-box provider and the depth-sorter callbacks. The fixture's constructor installs the
 * recorders before it creates the renderer, and its destructor takes them out again, because the
 * callbacks capture the fixture itself. The renderer draws from a one by one wall set whose
 * sprites carry their role as name, and the helpers read those names back to tell which pieces a
 * block shows. Boxes stay referenced after they are freed, so a test can still check their final
 * state.
 */
#pragma once
// Walls on the square test grid (cells of 1 unit): a wall set whose pieces
// are named after their role, a click-box seam and a depth-sorter slot that
// record what they are asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "WayFixture.h"
#include "engine/render/Renderer.h"
#include "grids/diamond/IVirtualZ.h"
#include "resources/assets/IAsset.h"
#include "tilerender/ClickBoxes.h"
#include "tilerender/WallAsset.h"
#include "tilerender/WallObjectZ.h"
#include "tilerender/WallRenderer.h"

namespace walltest {

using engine::Vector2;
using engine::Vector3;

// A live template handed out as a finished load.
class TemplateAsset final : public BF::IAsset {
public:
    engine::Handle<engine::SceneObject> prefab;
    std::string path = "template";
    bool isDone() const override { return true; }
    const std::string& assetPath() const override { return path; }
    engine::Object* asset() const override { return prefab.get(); }
    void AddRef() override {}
    void SubRef() override {}
    void SubRef(int) override {}
    engine::SceneObject* Instantiate() override { return nullptr; }
    void AddEnd(BF::AssetEnd) override {}
    engine::AssetBundle* assetBundle() const override { return nullptr; }
};

// Freeing is final: afterwards the box reports disabled and SetEnabled has no effect, so a late
// call cannot make a returned box look live. Both kinds of fit raise refits, and target follows
// the last one, becoming null after a fit to a null sprite.
class FakeBox final : public BF::ClickBox {
public:
    void Refit(engine::SpriteRenderer* s) override {
        ++refits;
        target = s ? s->transform() : nullptr;
    }
    void Refit(engine::Transform* t, engine::Vector2, engine::Vector2) override {
        ++refits;
        target = t;
    }
    void SetEnabled(bool on) override {
        if (!free_) on_ = on;
    }
    bool enabled() const override { return on_ && !free_; }
    void Free() override {
        free_ = true;
        on_ = false;
    }
    bool isFree() const override { return free_; }

    int refits = 0;
    engine::Transform* target = nullptr;

private:
    bool on_ = true;
    bool free_ = false;
};

// Both Take overloads fit the new box through Refit, so a box that was just taken already counts
// one refit.
class FakeBoxes final : public BF::IClickBoxProvider {
public:
    BF::ClickBoxRef Take(engine::SpriteRenderer* sprite) override {
        auto b = rt::MakeRef<FakeBox>();
        b->Refit(sprite);
        taken.push_back(b);
        return b;
    }
    BF::ClickBoxRef Take(engine::Transform* t, engine::Vector2 c, engine::Vector2 s) override {
        auto b = rt::MakeRef<FakeBox>();
        b->Refit(t, c, s);
        taken.push_back(b);
        return b;
    }
    // Freed boxes stay in taken and are filtered out here: with three taken and one freed this
    // gives 2 while taken.size() is still 3.
    size_t Held() const {
        return size_t(std::count_if(taken.begin(), taken.end(), [](auto& b) { return !b->isFree(); }));
    }
    std::vector<rt::Ref<FakeBox>> taken;
};

class WallTest : public waytest::WayTest {
protected:
    WallTest() {
        BF::ClickBoxes::provider = &boxes;
        // The earlier callbacks are kept for the destructor to put back. The provider is not saved
        // and ends as null.
        savedAdd = BF::VirtualZSlot::onAdd;
        savedRemove = BF::VirtualZSlot::onRemove;
        BF::VirtualZSlot::onAdd = [this](BF::IVirtualZ* o) { sorted.push_back(o); };
        BF::VirtualZSlot::onRemove = [this](BF::IVirtualZ* o) {
            // Drops all entries equal to o, while left rises on each call, even for an object that
            // was not in the list.
            std::erase(sorted, o);
            ++left;
        };
        tex = Texture("walls", 6);
        set = Set("walls", 1, 1);
        auto* go = engine::SceneObject::Create("walls");
        go->transform()->SetParent(gridObject->transform(), false);
        walls = go->AddComponent<BF::WallRenderer>();
        walls->parent = grid;
        walls->asset = set;
    }
    ~WallTest() override {
        BF::ClickBoxes::provider = nullptr;
        BF::VirtualZSlot::onAdd = savedAdd;
        BF::VirtualZSlot::onRemove = savedRemove;
    }
    BF::WallAsset::SpriteRef Piece(const char* role, int32_t i, Vector3 offset) {
        auto p = rt::New<BF::WallAsset::Sprite>();
        p->sprite = Sprite(tex, i, role);
        p->offset = offset;
        p->sortOffset = {0, 0.25f};
        p->spriteSize = {1.0f, 0.5f};
        return p;
    }
    // Pieces named after their role; piers at the block's origin, segments
    // half a block towards their neighbour.
    BF::WallAsset* Set(const char* name, int32_t w, int32_t h) {
        auto* s = engine::ScriptableObject::CreateInstance<BF::WallAsset>(name);
        s->width = w;
        s->height = h;
        s->bigPier1 = Piece("bigPier1", 0, {0, 0, 0});
        s->bigPier2 = Piece("bigPier2", 1, {0, 0, 0});
        s->xSmallPier = Piece("xSmallPier", 2, {0, 0, 0});
        s->ySmallPier = Piece("ySmallPier", 3, {0, 0, 0});
        // For a 2 x 3 block xWall lies at x 1 and yWall at y 1.5.
        s->xWall = Piece("xWall", 4, {0.5f * float(w), 0, 0});
        s->yWall = Piece("yWall", 5, {0, 0.5f * float(h), 0});
        return s;
    }
    // The roles shown by the block at (x, y), by index ("-" where none);
    // "none" without a block.
    std::string Pieces(int32_t x, int32_t y) {
        BF::WallRenderer::AssetType* at = walls->Get(x, y);
        if (!at) return "none";
        std::string out;
        for (size_t i = 0; i < 3; ++i) {
            if (i) out += ' ';
            BF::WallObjectZ* p = at->srs[i].get();
            // A mismatch is reported but does not stop the loop, so the caller still gets the
            // whole string to compare.
            EXPECT_EQ(p == nullptr, at->assets[i] == nullptr) << "piece and description disagree at " << i;
            if (!p) {
                out += '-';
                continue;
            }
            engine::Sprite* s = p->sr->sprite();
            // A piece without a sprite reads "?", which keeps it apart from "-", the mark for no
            // piece at all.
            out += s ? s->name() : "?";
        }
        return out;
    }
    BF::WallObjectZ* PieceAt(int32_t x, int32_t y, size_t i) {
        BF::WallRenderer::AssetType* at = walls->Get(x, y);
        return at ? at->srs[i].get() : nullptr;
    }
    bool Sorted(const BF::IVirtualZ* o) const {
        return std::find(sorted.begin(), sorted.end(), o) != sorted.end();
    }
    // The unchecked cast holds only while boxes come from FakeBoxes. A piece without a box gives
    // null, but p itself must not be null.
    static FakeBox* BoxOf(BF::WallObjectZ* p) { return static_cast<FakeBox*>(p->box.get()); }

    FakeBoxes boxes;
    std::vector<BF::IVirtualZ*> sorted;
    int left = 0;  // sorter leaves
    std::function<void(BF::IVirtualZ*)> savedAdd, savedRemove;
    engine::Texture2D* tex;
    BF::WallAsset* set;
    BF::WallRenderer* walls;
};

}  // namespace walltest
