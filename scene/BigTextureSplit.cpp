/*
 * Treats a set of tile renderers as one picture: it measures them together and passes a colour or
 * a depth on to them. Size works from local positions and pixel sizes, sceneRect from the tiles'
 * own rectangles. The tile list is a vector in use and an array in storage, copied across by the
 * two store callbacks. The measuring and writing loops resolve each handle first and skip tiles
 * that no longer exist.
 */
#include "scene/BigTextureSplit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/Transform.h"
#include "runtime/Registry.h"

namespace BF {

void BigTextureSplit::OnBeforeStore() {
    storedChilds = rt::ArrayOf<engine::Handle<TextureRenderer>>::New(childs.size());
    for (size_t i = 0; i < childs.size(); ++i) storedChilds.Set(i, childs[i]);
}

// The array replaces the vector whole, length included. Order is kept, which matters because
// color() asks the first live tile.
void BigTextureSplit::OnAfterRestore() {
    childs.resize(storedChilds.Count());
    for (size_t i = 0; i < childs.size(); ++i) childs[i] = storedChilds[i];
}

engine::Vector2Int BigTextureSplit::Size() const {
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    bool any = false;
    for (const auto& h : childs) {
        const TextureRenderer* t = h.get();
        if (!t) continue;
        const engine::Vector3 p = t->transform()->localPosition();
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            Log::Error("BigTextureSplit '{0}': tile '{1}' stands at ({2}, {3}); it is left out of the size",
                       name(), t->name(), p.x, p.y);
            continue;
        }
        // One unit is 100 pixels. Tiles at x 0 and 5.12, each 512 wide, span 0 to 1024, a width of
        // 1024; the final rounding absorbs the float error in 5.12.
        const double x = double(p.x) * 100.0, y = double(p.y) * 100.0;
        minX = std::min(minX, x), minY = std::min(minY, y);
        maxX = std::max(maxX, x + t->width), maxY = std::max(maxY, y + t->height);
        any = true;
    }
    // Without a counted tile the limits are still infinite, and their difference must not reach
    // the conversion.
    if (!any) return {0, 0};
    // Whole pixels, held in the integer range.
    auto whole = [](double v) {
        // Clamped before the cast, because converting a double outside the range of int32_t is
        // undefined.
        return int32_t(std::clamp(std::round(v), double(std::numeric_limits<int32_t>::min()),
                                  double(std::numeric_limits<int32_t>::max())));
    };
    return {whole(maxX - minX), whole(maxY - minY)};
}

xRect BigTextureSplit::sceneRect() const {
    xRect out;
    bool any = false;
    for (const auto& h : childs) {
        const TextureRenderer* t = h.get();
        if (!t) continue;
        const xRect r = t->rect();
        // The first tile seeds the result; merging it with the zero rectangle would stretch the
        // answer to the origin.
        if (!any) {
            out = r;
            any = true;
            continue;
        }
        out.xMin = std::min(out.xMin, r.xMin), out.yMin = std::min(out.yMin, r.yMin);
        out.xMax = std::max(out.xMax, r.xMax), out.yMax = std::max(out.yMax, r.yMax);
    }
    return out;
}

engine::Color BigTextureSplit::color() const {
    for (const auto& h : childs) {
        const TextureRenderer* t = h.get();
        if (!t) continue;
        // The first live tile decides alone: without a material it answers white, even when later
        // tiles have one.
        const engine::Material* m = t->SharedMaterial();
        return m ? m->color() : engine::Color(1, 1, 1, 1);
    }
    return {1, 1, 1, 1};
}

void BigTextureSplit::color(engine::Color c) {
    for (const auto& h : childs)
        if (const TextureRenderer* t = h.get())
            if (engine::Material* m = t->SharedMaterial()) m->color(c);
}

void BigTextureSplit::renderQueue(int32_t depth) {
    // 64-bit, since depth × 5 can overflow int32_t. Depths -379 to 620 pass (queues 5 to 5000);
    // -380 gives 0 and 621 gives 5005, both refused.
    const int64_t queue = int64_t(depth) * 5 + 1900;
    if (queue < 1 || queue > 5000) {
        Log::Error(
            "BigTextureSplit '{0}': depth {1} gives render queue {2}, outside 1..5000; nothing changes",
            name(), depth, queue);
        return;
    }
    defaultDepth = depth;
    for (const auto& h : childs)
        if (TextureRenderer* t = h.get()) t->renderQueue = int32_t(queue);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterBigTextureSplit) {
    using BF::BigTextureSplit;
    auto c = engine::ComponentClass<BigTextureSplit>(m, "BF.BigTextureSplit");
    // The field "childs" is bound to the array storedChilds, so its content is current only after
    // OnBeforeStore.
    c.Base<engine::Behaviour>()
        .Field("defaultDepth", &BigTextureSplit::defaultDepth)
        .Field("childs", &BigTextureSplit::storedChilds)
        .Method("get_Size", &BigTextureSplit::Size)
        .Method("get_sceneRect", &BigTextureSplit::sceneRect)
        .Method("get_color", static_cast<engine::Color (BigTextureSplit::*)() const>(&BigTextureSplit::color))
        .Method("set_color", static_cast<void (BigTextureSplit::*)(engine::Color)>(&BigTextureSplit::color))
        .Method("get_renderQueue",
                static_cast<int32_t (BigTextureSplit::*)() const noexcept>(&BigTextureSplit::renderQueue))
        .Method("set_renderQueue",
                static_cast<void (BigTextureSplit::*)(int32_t)>(&BigTextureSplit::renderQueue));
}
