#pragma once
// Pointy-top hexagon layout: rows 1.5 Y apart, odd rows shifted right by X.
// Directions run clockwise from lower right: 0 lower right, 1 lower left,
// 2 left, 3 upper left, 4 upper right, 5 right.
#include <array>

#include "grids/hexagon/HexmapTables.h"
#include "grids/hexagon/IHexmapInfo.h"

namespace BF {

class HexmapInfo final : public IHexmapInfo {
public:
    HexmapInfo(float x, float y);

    // The preset layouts; only 0 exists (X 0.8, Y 0.63). Any other type
    // raises std::out_of_range.
    static const rt::Ref<HexmapInfo>& Get(int32_t type);

    // Neighbour offsets for even rows and for odd rows.
    static constexpr HexNeighbours Rect6_1 = {{{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 0}}};
    static constexpr HexNeighbours Rect6_2 = {{{1, -1}, {0, -1}, {-1, 0}, {0, 1}, {1, 1}, {1, 0}}};
    // Direction by offset key, for even and for odd rows.
    static constexpr hexdetail::OffsetDirTable OffsetDir_1 = hexdetail::InitOffsetDir(Rect6_1);
    static constexpr hexdetail::OffsetDirTable OffsetDir_2 = hexdetail::InitOffsetDir(Rect6_2);
    // Texture coordinates of the corners a..f.
    static constexpr engine::Vector2 a_uv{0.5f, 1.0f}, b_uv{0.0f, 0.75f}, c_uv{1.0f, 0.75f},
        d_uv{0.0f, 0.25f}, e_uv{1.0f, 0.25f}, f_uv{0.5f, 0.0f};

    static uint8_t Key(int32_t offestX, int32_t offsetY) noexcept { return hexdetail::Key(offestX, offsetY); }
    // Key of row `index` (0 to 5) of a neighbour table.
    static uint8_t Key(const HexNeighbours& bytes, int32_t index) {
        return Key(bytes.at(size_t(index))[0], bytes.at(size_t(index))[1]);
    }

    float x() const override { return x_; }
    float y() const override { return y_; }
    engine::Vector2 getSize(int32_t xCount, int32_t yCount) const override {
        return GetStart(xCount, yCount);
    }
    engine::Vector2 GetStart(int32_t x, int32_t y) const override;
    engine::Vector2Int PositionToIndex(engine::Vector2 position) const override;
    // Whether a point given relative to a cell centre lies inside the hexagon
    // (polygon a, b, d, f, e, c). Uses the shared scratch polygon: main thread only.
    bool isPointIn(engine::Vector2 point) const;
    void AddMesh(engine::Vector2 start, engine::Color32 color, std::vector<engine::Vector3>& points,
                 std::vector<engine::Vector2>& uvs, std::vector<int32_t>& indexs,
                 std::vector<engine::Color32>* color32s) const override;
    // Every corner once, every edge once (at least one column and one row).
    void AddPoint(engine::Vector2 startPosition, int32_t xCount, int32_t yCount,
                  std::vector<engine::Vector3>& points, std::vector<int32_t>& indexs) const override;
    void AddEdge(engine::Vector2 start, std::vector<engine::Vector3>& points,
                 std::vector<int32_t>& indexs) const override;
    void AddRectEdge(engine::Vector2 start, int32_t xCount, int32_t yCount,
                     std::vector<engine::Vector3>& points, std::vector<int32_t>& indexs) const override;
    rt::Ref<IHexmapInfo> Scale(float scale) const override;
    engine::Vector2 a() const override { return a_; }
    engine::Vector2 b() const override { return b_; }
    engine::Vector2 c() const override { return c_; }
    engine::Vector2 d() const override { return d_; }
    engine::Vector2 e() const override { return e_; }
    engine::Vector2 f() const override { return f_; }
    // Rect6_1 for an even row y, Rect6_2 for an odd one.
    const HexNeighbours& GetNeighbours(int32_t x, int32_t y) const override {
        return hexdetail::IsOdd(y) ? Rect6_2 : Rect6_1;
    }
    uint8_t Dir(int32_t x, int32_t y, int32_t nx, int32_t ny) const override {
        return hexdetail::DirFrom(hexdetail::IsOdd(y) ? OffsetDir_2 : OffsetDir_1, x, y, nx, ny);
    }

    // Column of x in row yIndex: odd rows truncate x / 2X and take one off
    // for a negative x; even rows round x / 2X half away from zero.
    static int32_t GetXIndex(float x, float xSize, int32_t yIndex) noexcept;

private:
    float x_, y_;
    engine::Vector2 a_, b_, c_, d_, e_, f_;
};

}  // namespace BF
