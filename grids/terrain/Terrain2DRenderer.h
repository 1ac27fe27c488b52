#pragma once
// Terrain2DRenderer: a large background picture as tiles of one quad each,
// placed edge to edge from the picture's lower left corner (rows from 0
// upwards). A tile's image is asked for only when a shown rectangle
// overlaps it, or for every tile at once. Main thread only.
#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "core/geometry/xRect.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "grids/QuadRenderer.h"
#include "runtime/Object.h"

namespace BF {

class Terrain2DRenderer : public engine::Behaviour {
public:
    // Counts the loads of one ShowAll(onend): starts at 1 for the walk
    // itself; onend runs when the count falls from 1 to 0.
    class AllData : public rt::Instance {
    public:
        std::function<void()> onend;
        int32_t loadingCount = 1;
        // One load (or the walk) finished.
        void OnEnd();
    };

    // Refused above this many tiles: far beyond any picture, it keeps a
    // damaged size from making millions of objects.
    static constexpr int64_t kMaxTiles = 1 << 16;

    int32_t width = 0, height = 0;  // tile columns and rows
    std::string sceneName;          // the folder part of the tile names
    engine::Vector2Int size;        // tile size in pixels
    float scale = 0.01f;            // world units per pixel
    engine::Vector2Int currentIndex{-1, -1};
    int32_t loadingCount = 0;  // loads started and not finished
    // Tiles without a requested image, in creation order.
    std::list<engine::Handle<QuadRenderer>> noinit_qrs;

    // Makes every tile, rows from 0 upwards, columns from 0 rightwards. A
    // picture or tile size of 0 or less, counts of 0 or less, or more than
    // kMaxTiles tiles make no tiles (logged).
    void SetSceneName(engine::Vector3 startPosition, int32_t sceneWidth, int32_t sceneHeight, int32_t width,
                      int32_t height, engine::Vector2Int size, float scale, const std::string& sceneName);
    // Asks for the image of every listed tile overlapping rect (touching
    // edges do not); those tiles leave the list, accepted or not.
    void ShowPosition(const xRect& rect);
    // Asks for the image of every listed tile; the list is kept.
    void ShowAll();
    // As ShowAll; onend runs once when every accepted load has finished (at
    // once when none was accepted). loadingCount is not touched.
    void ShowAll(std::function<void()> onend);
    void OnLoadEnd() { --loadingCount; }
    bool isLoaded() const { return loadingCount == 0; }

    // "{0}/{1}_{2}.png": the folder, the tile's column and row.
    std::string TileName(int32_t column, int32_t row) const;

private:
    std::function<void()> LoadEnd();
};

}  // namespace BF
