/*
 * Ensures that a grid's data object exists and holds the wanted number of layers, filling empty
 * slots and reporting whether anything had to be created.
 */
#include "grids/diamond/DiamondGrids.h"

#include <string>

#include "runtime/TypeErrors.h"

namespace BF {

bool DiamondGridBase::CheckData(rt::Ref<DimaondGridData>& data, int32_t count) {
    if (count < 0) throw rt::ArgumentOutOfRangeException("CheckData: a count of " + std::to_string(count));
    bool result = false;
    if (!data) {
        data = rt::New<DimaondGridData>();
        result = true;
    }
    data->grids.resize(size_t(count));
    // A new layer copies the size of the nearest layer before it, or is 4 by 4 if none precedes
    // it: a 6 by 8 layer followed by an empty slot gives two of 6 by 8.
    int32_t w = 4, h = 4;
    for (auto& g : data->grids) {
        if (g) {
            w = g->xCount;
            h = g->yCount;
        } else {
            g = rt::New<DimaondGridData::Grid>();
            g->Reset(w, h);
            g->multiple = 1;
            result = true;
        }
    }
    return result;
}

bool DiamondSceneGrid::CheckGridData() {
    if (!IDiamondGridBase::CheckData(gridData, 2)) return false;
    gridData->grids[0]->multiple = 1;
    gridData->grids[1]->multiple = 2;
    return true;
}

bool RectDiamond::CheckGridData() {
    return IDiamondGridBase::CheckData(gridData, 1);
}

}  // namespace BF
