#pragma once
// HeldCells: the part of an xCount x yCount grid that its storage holds.
// The counts are plain fields that hot code may write without a Reset, so
// they can claim more cells (or fewer) than the storage has; every walk and
// index over the cells of a layer or a ByteArray goes through this and
// stops at the storage. Cells the counts claim past the storage read as
// clear and are never written.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace BF {

struct HeldCells {
    // Cells a row: xCount, or 0 when either count is not positive.
    int64_t columns = 0;
    // Rows that start inside the storage, at most yCount.
    int64_t rows = 0;
    // Cells held: xCount * yCount, at most the storage's capacity.
    int64_t cells = 0;
    // Whether the storage is exactly what the counts call for.
    bool agrees = true;

    // One past the last held column of row y (0 for a row not held).
    int64_t RowEnd(int64_t y) const noexcept { return std::clamp<int64_t>(cells - y * columns, 0, columns); }
    // Whether the cell at index p (inside the counts) lies in the storage.
    bool Holds(int64_t p) const noexcept { return p >= 0 && p < cells; }

    // `storageBytes` bytes hold cellsPerByte cells each; the counts agree
    // when ceil(xCount * yCount / cellsPerByte) is exactly the storage.
    static HeldCells Of(int32_t xCount, int32_t yCount, size_t storageBytes, int cellsPerByte) noexcept {
        HeldCells h;
        const int64_t capacity = int64_t(storageBytes) * cellsPerByte;
        const bool positive = xCount > 0 && yCount > 0;
        const int64_t claimed = positive ? int64_t(xCount) * yCount : 0;
        h.agrees = xCount >= 0 && yCount >= 0 &&
                   (claimed + cellsPerByte - 1) / cellsPerByte == int64_t(storageBytes);
        if (!positive) return h;
        h.columns = xCount;
        h.cells = std::min(claimed, capacity);
        h.rows = h.cells == claimed ? yCount : (h.cells + xCount - 1) / xCount;
        return h;
    }
};

// Writes one error line the first time a grid's counts are found to
// disagree with its storage, and nothing more until Clear (a Reset, or a
// copy that brings counts and storage together).
class CountsWatch {
public:
    CountsWatch() = default;
    CountsWatch(const CountsWatch&) = delete;
    CountsWatch& operator=(const CountsWatch&) = delete;

    // "{what}.{op}: counts X x Y disagree with the N storage bytes; only the
    // cells held are used", once.
    void Report(const char* what, const char* op, int32_t xCount, int32_t yCount, size_t storageBytes) const;
    void Clear() noexcept { told_.store(false, std::memory_order_relaxed); }

private:
    mutable std::atomic<bool> told_{false};
};

// The held part of a grid, logging once through `watch` when it disagrees.
inline HeldCells HeldBy(const CountsWatch& watch, const char* what, const char* op, int32_t xCount,
                        int32_t yCount, size_t storageBytes, int cellsPerByte) {
    const HeldCells h = HeldCells::Of(xCount, yCount, storageBytes, cellsPerByte);
    if (!h.agrees) watch.Report(what, op, xCount, yCount, storageBytes);
    return h;
}

}  // namespace BF
