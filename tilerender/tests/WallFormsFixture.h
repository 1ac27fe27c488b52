#pragma once
// Walls on a square grid (cells of 1 unit, cell (x, y) at (x, y)), stepped
// frame by frame as the application does, with the click boxes and the depth
// sorter's slot replaced by recording fakes.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "WayFixture.h"
#include "grids/diamond/IVirtualZ.h"
#include "tilerender/ClickBoxes.h"
#include "tilerender/IWayRenderer.h"
#include "tilerender/WayResources.h"

namespace wallforms {

using engine::Vector2;
using engine::Vector3;

// Cell keys from (x, y) pairs, in the given order.
inline BF::CellKeySet Cells(std::initializer_list<std::pair<int, int>> cells) {
    BF::CellKeySet s;
    for (auto [x, y] : cells) s.insert(BF::CellKey(x, y));
    return s;
}
// Every cell of the rectangle, rows first.
inline BF::CellKeySet Rect(int x0, int y0, int w, int h) {
    BF::CellKeySet s;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) s.insert(BF::CellKey(x, y));
    return s;
}

// Click boxes that only record what was asked of them.
class RecordingBox final : public BF::ClickBox {
public:
    void Refit(engine::SpriteRenderer*) override { ++refits; }
    void Refit(engine::Transform*, engine::Vector2, engine::Vector2) override { ++refits; }
    void SetEnabled(bool on) override { on_ = on; }
    bool enabled() const override { return on_ && !free_; }
    void Free() override { free_ = true; }
    bool isFree() const override { return free_; }
    int refits = 0;

private:
    bool on_ = true;
    bool free_ = false;
};
class RecordingBoxes final : public BF::IClickBoxProvider {
public:
    BF::ClickBoxRef Take(engine::SpriteRenderer*) override { return Make(); }
    BF::ClickBoxRef Take(engine::Transform*, engine::Vector2, engine::Vector2) override { return Make(); }
    BF::ClickBoxRef Make() {
        auto b = rt::MakeRef<RecordingBox>();
        taken.push_back(b);
        return BF::ClickBoxRef(b.get());
    }
    size_t Live() const {
        size_t n = 0;
        for (auto& b : taken) n += !b->isFree();
        return n;
    }
    std::vector<rt::Ref<RecordingBox>> taken;
};

// The depth sorter's slot, recording who is in.
struct RecordingSorter {
    RecordingSorter() {
        BF::VirtualZSlot::onAdd = [this](BF::IVirtualZ* o) { in.insert(o); };
        BF::VirtualZSlot::onRemove = [this](BF::IVirtualZ* o) { in.erase(o); };
    }
    ~RecordingSorter() {
        BF::VirtualZSlot::onAdd = nullptr;
        BF::VirtualZSlot::onRemove = nullptr;
    }
    std::set<BF::IVirtualZ*> in;
};

class WallFormsTest : public waytest::WayTest {
protected:
    WallFormsTest() { BF::ClickBoxes::provider = &boxes; }
    ~WallFormsTest() override { BF::ClickBoxes::provider = nullptr; }

    RecordingBoxes boxes;
    RecordingSorter sorter;
};

}  // namespace wallforms
