/*
 * Lists the cells or block corners of a rectangle as combined integer keys and sorts two such
 * footprints into common, added and removed keys. Both RectCompare forms build two
 * insertion-ordered sets and let Compare fill the caller's lists, so keys come out row by row.
 */
#include "core/util/UtilityCompare.h"

namespace Utility {

HashSet<int64_t> GetLongXYs(int32_t x, int32_t y, int32_t xSize, int32_t ySize) {
    HashSet<int64_t> keys;
    // The 64-bit counters keep the end bound from overflowing near the int32 limit. A size of zero
    // or less gives no keys; (2, 5) with size 2 by 2 gives (2,5), (3,5), (2,6), (3,6).
    for (int64_t cy = y; cy < int64_t(y) + ySize; ++cy)
        for (int64_t cx = x; cx < int64_t(x) + xSize; ++cx) keys.insert(BF::CombineKey::Combine(int32_t(cx), int32_t(cy)));
    return keys;
}

HashSet<int32_t> GetIntXYs(int32_t x, int32_t y, int32_t xSize, int32_t ySize, int32_t xBlockSize,
                           int32_t yBlockSize) {
    HashSet<int32_t> keys;
    // A zero step would never reach the end bound in the loops below.
    if (xBlockSize <= 0 || yBlockSize <= 0) return keys;  // no step: no corners
    const int64_t yEnd = int64_t(y) + int64_t(ySize) * yBlockSize;
    const int64_t xEnd = int64_t(x) + int64_t(xSize) * xBlockSize;
    for (int64_t cy = y; cy < yEnd; cy += yBlockSize)
        for (int64_t cx = x; cx < xEnd; cx += xBlockSize) keys.insert(BF::CombineKey::CombineInt(int32_t(cx), int32_t(cy)));
    return keys;
}

void RectCompare(int32_t x, int32_t y, int32_t xSize, int32_t ySize, int32_t newX, int32_t newY,
                 std::vector<int64_t>& commons, std::vector<int64_t>& add, std::vector<int64_t>& sub) {
    const auto a = GetLongXYs(x, y, xSize, ySize);
    const auto b = GetLongXYs(newX, newY, xSize, ySize);
    Compare<HashSet<int64_t>>(
        a, b, [&](const int64_t& k) { commons.push_back(k); }, [&](const int64_t& k) { add.push_back(k); },
        [&](const int64_t& k) { sub.push_back(k); });
}

void RectCompare(bool isRot, int32_t x, int32_t y, int32_t xSize, int32_t ySize, int32_t newX, int32_t newY,
                 int32_t xBlockSize, int32_t yBlockSize, std::vector<int32_t>& commons, std::vector<int32_t>& add,
                 std::vector<int32_t>& sub) {
    const auto olds = GetIntXYs(x, y, xSize, ySize, xBlockSize, yBlockSize);
    // Rotation swaps sizes and block steps together: 2 by 1 blocks of 3 by 4 cover 6 by 4 cells,
    // and rotated 1 by 2 blocks of 4 by 3 cover 4 by 6.
    const auto news = isRot ? GetIntXYs(newX, newY, ySize, xSize, yBlockSize, xBlockSize)
                            : GetIntXYs(newX, newY, xSize, ySize, xBlockSize, yBlockSize);
    Compare<HashSet<int32_t>>(
        news, olds, [&](const int32_t& k) { commons.push_back(k); }, [&](const int32_t& k) { add.push_back(k); },
        [&](const int32_t& k) { sub.push_back(k); });
}

}  // namespace Utility
