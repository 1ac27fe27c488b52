#pragma once
// WaySDChild: a placement child whose stamps are written by the game rules'
// callbacks (a way drawn over the grid). Its stamps cannot be taken back:
// each restore raises rt::NotSupportedException and the cells come back
// only through the grid's whole-layer resets.
#include <cstdint>
#include <functional>

#include "grids/diamond/SDChildBase.h"

namespace BF {

class WaySDChild : public SDChildBase {
public:
    using Stamp = std::function<void(IDiamondGrid&)>;

    explicit WaySDChild(int64_t oid) : SDChildBase(oid) {}

    Stamp onSetPlace, onSetFind, onSetFind2;

protected:
    void OnSetSceneDiamond() override {}
    void OnWorldPositionChange() override {}
    void OnSetPlace(IDiamondGrid& place) override;
    void OnRestorePlace(IDiamondGrid& place) override;
    void OnSetFind(IDiamondGrid& find) override;
    void OnRestoreFind(IDiamondGrid& find) override;
    void OnSetFind2(IDiamondGrid& find2) override;
    void OnRestoreFind2(IDiamondGrid& find2) override;
};

}  // namespace BF
