/*
 * Cuts a picture into a grid of quads and loads their textures on request. SetSceneName checks the
 * grid and creates the quads, which wait in noinit_qrs; ShowPosition starts those that meet a
 * rectangle, and both ShowAll forms start the whole list. ShowPosition and the plain ShowAll count
 * loads on the renderer and end through LoadEnd, while ShowAll with a callback keeps a separate
 * count for each call.
 */
#include "grids/terrain/Terrain2DRenderer.h"

#include <string>

#include "core/log/Log.h"
#include "core/uitools/UITools.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"

namespace BF {

void Terrain2DRenderer::AllData::OnEnd() {
    // Only the call that brings the count to exactly 0 runs the callback.
    if (--loadingCount != 0) return;
    if (onend) onend();
}

std::string Terrain2DRenderer::TileName(int32_t column, int32_t row) const {
    return sceneName + "/" + std::to_string(column) + "_" + std::to_string(row) + ".png";
}

void Terrain2DRenderer::SetSceneName(engine::Vector3 startPosition, int32_t sceneWidth, int32_t sceneHeight,
                                     int32_t w, int32_t h, engine::Vector2Int tileSize, float s,
                                     const std::string& name) {
    // These fields are set even when the checks below refuse to make tiles.
    scale = s;
    width = w;
    height = h;
    sceneName = name;
    size = tileSize;
    if (sceneWidth <= 0 || sceneHeight <= 0 || tileSize.x <= 0 || tileSize.y <= 0 || w <= 0 || h <= 0 ||
        int64_t(w) * h > kMaxTiles) {
        Log::Error(
            "Terrain2DRenderer.SetSceneName: {0} makes no tiles (picture {1}x{2}, {3}x{4} tiles of {5}x{6})",
            name, sceneWidth, sceneHeight, w, h, tileSize.x, tileSize.y);
        return;
    }
    // The counts must be the picture's own cut: others would make tiles of
    // negative size past its edge, or stretch the last ones.
    const int64_t wantW = (int64_t(sceneWidth) + tileSize.x - 1) / tileSize.x;
    const int64_t wantH = (int64_t(sceneHeight) + tileSize.y - 1) / tileSize.y;
    if (w != wantW || h != wantH) {
        Log::Error(
            "Terrain2DRenderer.SetSceneName: {0} makes no tiles ({1}x{2} tiles given, "
            "where a picture of {3}x{4} in tiles of {5}x{6} has {7}x{8})",
            name, w, h, sceneWidth, sceneHeight, tileSize.x, tileSize.y, wantW, wantH);
        return;
    }
    for (int32_t row = 0; row < h; ++row) {
        for (int32_t column = 0; column < w; ++column) {
            engine::SceneObject* go = UITools::AddChild(sceneObject());
            go->name("sr_" + std::to_string(column) + "_" + std::to_string(row));
            // The object stays inactive until its quad has index, scale and size.
            go->SetActive(false);
            auto* q = go->AddComponent<QuadRenderer>();
            q->Init(column, row);
            q->scale = s;
            // In 64 bits: a large tile size times a column stays exact.
            const int64_t px = int64_t(column) * tileSize.x, py = int64_t(row) * tileSize.y;
            const float x = float(px) * s;
            const float y = float(py) * s;
            // The last column takes what is left: a width of 2500 in tiles of 1024 has 3 columns,
            // the last 2500 - 2048 = 452 pixels wide, or 4.52 units at scale 0.01.
            const float qw = float(column == w - 1 ? sceneWidth - px : tileSize.x) * s;
            const float qh = float(row == h - 1 ? sceneHeight - py : tileSize.y) * s;
            q->SetSize(startPosition, x, y, qw, qh);
            go->SetActive(true);
            noinit_qrs.emplace_back(q);
        }
    }
}

std::function<void()> Terrain2DRenderer::LoadEnd() {
    // Holds a handle, not a bare pointer, so a load that ends after the renderer is gone does
    // nothing.
    return [self = engine::Handle<Terrain2DRenderer>(this)] {
        if (Terrain2DRenderer* r = self.get()) r->OnLoadEnd();
    };
}

void Terrain2DRenderer::ShowPosition(const xRect& rect) {
    for (auto it = noinit_qrs.begin(); it != noinit_qrs.end();) {
        QuadRenderer* q = it->get();
        if (!q) {  // destroyed from outside: it can show nothing
            it = noinit_qrs.erase(it);
            continue;
        }
        if (!q->inContains(rect)) {
            ++it;
            continue;
        }
        // Taken off before loading, so a later call does not start this quad again, even if
        // SetTexture returned false.
        it = noinit_qrs.erase(it);
        if (q->SetTexture(TileName(q->x, q->y), LoadEnd())) ++loadingCount;
    }
}

void Terrain2DRenderer::ShowAll() {
    for (const auto& h : noinit_qrs)
        if (QuadRenderer* q = h.get())
            if (q->SetTexture(TileName(q->x, q->y), LoadEnd())) ++loadingCount;
}

void Terrain2DRenderer::ShowAll(std::function<void()> onend) {
    rt::Ref<AllData> all = rt::MakeRef<AllData>();
    all->onend = std::move(onend);
    for (const auto& h : noinit_qrs) {
        QuadRenderer* q = h.get();
        if (!q) continue;
        // Counted before SetTexture, so a callback that runs at once finds its tile in the count;
        // a false result takes it back.
        ++all->loadingCount;
        if (!q->SetTexture(TileName(q->x, q->y), [all] { all->OnEnd(); })) --all->loadingCount;
    }
    // This call belongs to no tile. It comes after every load was requested, and with an empty
    // list it is the only one.
    all->OnEnd();
}

}  // namespace BF
