#pragma once
// Flat-top hexagon layout: columns 1.5 X apart, odd columns shifted up by Y.
// Directions run counter-clockwise from up: 0 up, 1 upper left, 2 lower
// left, 3 down, 4 lower right, 5 upper right.
#include <array>

#include "grids/hexagon/HexmapTables.h"
#include "grids/hexagon/IHexmapInfo.h"

namespace BF {

class HexmapInfo2 final : public IHexmapInfo {
public:
    HexmapInfo2(float x, float y);

    // The preset layouts; only 0 exists (X 1.045, Y 0.92). Any other type
    // raises std::out_of_range.
    static const rt::Ref<HexmapInfo2>& Get(int32_t type);

    // Neighbour offsets for even columns and for odd columns.
    static constexpr HexNeighbours Rect6_1 = {{{0, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}}};
    static constexpr HexNeighbours Rect6_2 = {{{0, 1}, {-1, 1}, {-1, 0}, {0, -1}, {1, 0}, {1, 1}}};
    // Direction by offset key, for even and for odd columns.
    static constexpr hexdetail::OffsetDirTable OffsetDir_1 = hexdetail::InitOffsetDir(Rect6_1);
    static constexpr hexdetail::OffsetDirTable OffsetDir_2 = hexdetail::InitOffsetDir(Rect6_2);
    // Texture coordinates of the corners a..f.
    static constexpr engine::Vector2 a_uv{0.25f, 1.0f}, b_uv{0.75f, 1.0f}, c_uv{0.0f, 0.5f}, d_uv{1.0f, 0.5f},
        e_uv{0.25f, 0.0f}, f_uv{0.75f, 0.0f};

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
    // (polygon a, c, e, f, d, b). Uses the shared scratch polygon: main thread only.
    bool isPointIn(engine::Vector2 point) const;
    void AddMesh(engine::Vector2 start, engine::Color32 color, std::vector<engine::Vector3>& points,
                 std::vector<engine::Vector2>& uvs, std::vector<int32_t>& indexs,
                 std::vector<engine::Color32>* color32s) const override;
    // Each cell's outline on its own, rows first; shared edges come twice.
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
    // Rect6_1 for an even column x, Rect6_2 for an odd one.
    const HexNeighbours& GetNeighbours(int32_t x, int32_t y) const override {
        return hexdetail::IsOdd(x) ? Rect6_2 : Rect6_1;
    }
    uint8_t Dir(int32_t x, int32_t y, int32_t nx, int32_t ny) const override {
        return hexdetail::DirFrom(hexdetail::IsOdd(x) ? OffsetDir_2 : OffsetDir_1, x, y, nx, ny);
    }

    // Row of y in column xIndex: odd columns truncate y / 2Y and take one off
    // for a negative y; even columns round y / 2Y half away from zero.
    static int32_t GetYIndex(float y, float ySize, int32_t xIndex) noexcept;

private:
    float x_, y_;
    engine::Vector2 a_, b_, c_, d_, e_, f_;
};

}  // namespace BF
