#pragma once
// IDiamondData: a grid's set of cell layers, all of one kind, with the local
// position of cell (0, 0). Layer 0 is the placement layer; later layers may
// subdivide the cells (their `multiple`).
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Vector.h"
#include "grids/diamond/IDiamondGrid.h"
#include "runtime/RefCounted.h"

namespace BF {

class IDiamondData : public rt::Instance {
public:
    // The local position of cell (0, 0) of every layer.
    engine::Vector2 posOffset;

    // Layer `type`; an index outside the layers raises std::out_of_range.
    virtual rt::Ref<IDiamondGrid> GetGridByType(int32_t type) const = 0;
    virtual int32_t Count() const = 0;
    // Layer 0, or null without layers.
    virtual rt::Ref<IDiamondGrid> GetBase() const = 0;
    // Layer 0 becomes x * y cells, layer i (x * multiple_i) * (y * multiple_i), all clear.
    virtual void Reset(int32_t x, int32_t y) = 0;
    void Reset(engine::Vector2Int size) { Reset(size.x, size.y); }
    virtual rt::Ref<IDiamondData> Clone() const = 0;
    // Reset's sizes, each layer keeping its old cells where they fit.
    virtual void ResetAndSaveOld(int32_t x, int32_t y) = 0;

protected:
    IDiamondData() = default;
    IDiamondData(const IDiamondData&) = delete;
    IDiamondData& operator=(const IDiamondData&) = delete;
};

namespace detail {

// What both data classes share: the layer array `grids` of layer kind G.
template <class G>
class DiamondLayers : public IDiamondData {
public:
    std::vector<rt::Ref<G>> grids;

    rt::Ref<IDiamondGrid> GetGridByType(int32_t type) const override { return Layer(type); }
    // The layer in its own kind.
    const rt::Ref<G>& Layer(int32_t type) const {
        if (type < 0 || size_t(type) >= grids.size())
            throw rt::IndexOutOfRangeException("layer " + std::to_string(type) + " of " +
                                               std::to_string(grids.size()));
        return grids[size_t(type)];
    }
    int32_t Count() const override { return int32_t(grids.size()); }
    rt::Ref<IDiamondGrid> GetBase() const override {
        return grids.empty() ? rt::Ref<IDiamondGrid>() : rt::Ref<IDiamondGrid>(grids[0]);
    }
    void Reset(int32_t x, int32_t y) override {
        for (size_t i = 0; i < grids.size(); ++i)
            if (grids[i]) grids[i]->Reset(Scaled(x, i), Scaled(y, i));
    }
    void ResetAndSaveOld(int32_t x, int32_t y) override {
        for (size_t i = 0; i < grids.size(); ++i)
            if (grids[i]) grids[i]->ResetAndSaveOld(Scaled(x, i), Scaled(y, i));
    }

protected:
    // A count of layer 0 in layer i's cells (layer 0's own multiple is not
    // applied); one past int32 raises.
    int32_t Scaled(int32_t n, size_t i) const {
        const int64_t v = int64_t(n) * (i == 0 ? 1 : grids[i]->multiple);
        if (v > INT32_MAX || v < INT32_MIN)
            throw rt::ArgumentOutOfRangeException("a layer of " + std::to_string(v) + " cells a side");
        return int32_t(v);
    }
    // posOffset, then layer i from the other's layer i; the other must be of
    // this class with at least as many layers (checked before anything changes).
    template <class Self>
    void CopyLayersFrom(const IDiamondData& other) {
        const auto* same = dynamic_cast<const Self*>(&other);
        if (!same) throw rt::InvalidCastException("grid data of the other kind to CopyFrom");
        if (same->grids.size() < grids.size())
            throw rt::IndexOutOfRangeException("CopyFrom: " + std::to_string(same->grids.size()) +
                                               " layers for " + std::to_string(grids.size()));
        for (size_t i = 0; i < grids.size(); ++i)
            if (grids[i] && !same->grids[i])
                throw rt::IndexOutOfRangeException("CopyFrom: layer " + std::to_string(i) + " is missing");
        posOffset = same->posOffset;
        for (size_t i = 0; i < grids.size(); ++i)
            if (grids[i]) grids[i]->CopyFrom(*same->grids[i]);
    }
    template <class Self>
    rt::Ref<IDiamondData> CloneAs() const {
        rt::Ref<Self> copy = rt::New<Self>();
        copy->posOffset = posOffset;
        copy->grids.reserve(grids.size());
        for (auto& g : grids) copy->grids.push_back(g ? g->CloneAs() : rt::Ref<G>());
        return copy;
    }
    // Mirrors the grid left to right: every layer transposed, posOffset.x negated.
    void FlipLayers() {
        for (auto& g : grids)
            if (g) g->Flip();
        posOffset.x = -posOffset.x;
    }
};

}  // namespace detail

}  // namespace BF
