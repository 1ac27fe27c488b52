/*
 * Animates underlines and strike-outs that grow one after another. AddLine stores the lines and
 * sums their widths in maxWidth, UpdateSelf moves currentWidth towards that sum, and Rebuild draws
 * as much of the lines as currentWidth covers. The order in which lines are added is therefore the
 * order in which they grow.
 */
#include "uiinput/richtext/OutlineDraw.h"

#include <algorithm>
#include <cmath>

#include "uiinput/richtext/Effect.h"
#include "uiinput/richtext/TextNode.h"

namespace ZEL {

void AddLineQuad(engine::VertexHelper& vh, engine::Vector2 leftPos, engine::Vector2 uv, float width,
                 float height, engine::Color color);

namespace {
// A NaN let into the sum would stay in maxWidth, and the growth test in UpdateSelf would then fail
// on every frame.
float Size(float v) {
    return v > 0.0f && std::isfinite(v) ? v : 0.0f;
}
}  // namespace

void OutlineDraw::AddLine(const NodeBase* node, engine::Vector2 leftPos, float width, float height,
                          engine::Color color, engine::Vector2 uv, float dynSpeed) {
    // A line without a usable position is dropped before its width counts, so it takes no time in
    // the growth.
    if (!std::isfinite(leftPos.x) || !std::isfinite(leftPos.y)) return;
    DrawLineStruct::Line l;
    l.leftPos = leftPos;
    l.width = Size(width);
    l.height = Size(height);
    l.uv = uv;
    l.color = color;
    l.dynSpeed = std::isfinite(dynSpeed) ? dynSpeed : 0.0f;
    l.node = node;
    // The effect is copied now, so Rebuild never has to follow the node pointer, which may be
    // stale by then.
    if (auto* t = dynamic_cast<const TextNode*>(node)) {
        l.effectType = t->effectType;
        l.effectColor = t->effectColor;
        l.effectDistance = t->effectDistance;
    }
    m_Data.lines.push_back(l);
    maxWidth += l.width;
}

void OutlineDraw::UpdateSelf(float deltaTime) {
    EffectDrawObjec::UpdateSelf(deltaTime);
    if (!(currentWidth < maxWidth)) return;
    // One frame's time is spent across lines. With widths 100 and 50, speeds 100 and 50,
    // currentWidth 80 and 0.5 seconds, the first line uses 0.2 and the second grows 15, giving
    // 115.
    float time = frameTime();
    float start = 0;
    for (const auto& l : m_Data.lines) {
        const float end = start + l.width;
        start = end;
        if (currentWidth >= end) continue;  // drawn in full already
        if (!(l.dynSpeed > 0.0f)) {
            // A line that would never finish is drawn whole at once.
            currentWidth = end;
            continue;
        }
        const float need = (end - currentWidth) / l.dynSpeed;
        if (time >= need) {
            time -= need;
            currentWidth = end;
            continue;
        }
        currentWidth += time * l.dynSpeed;
        break;
    }
    currentWidth = std::min(currentWidth, maxWidth);
    SetVerticesDirty();
}

void OutlineDraw::Rebuild() {
    auto& vh = DrawVertexHelper();
    vh.Clear();
    // What is left of the grown width: at 115, lines of 100 and 50 are drawn 100 and 15 wide.
    float r = currentWidth;
    for (const auto& l : m_Data.lines) {
        if (!(r > 0.0f)) break;
        // An invisible line keeps its place in the growth but adds nothing.
        if (l.color.a > 0.01f) {
            // Taken before the quad is added, so the effect covers this line only and not those
            // already in the mesh.
            const int32_t start = vh.currentIndexCount();
            AddLineQuad(vh, l.leftPos, l.uv, std::min(r, l.width), l.height, l.color);
            if (l.effectType == EffectType::Shadow)
                Effect::Shadow(vh, start, l.effectColor, l.effectDistance);
            else if (l.effectType == EffectType::Outline)
                Effect::Outline(vh, start, l.effectColor, l.effectDistance);
        }
        r -= l.width;
    }
    FillMesh(vh);
    vh.Clear();
}

void OutlineDraw::ClearRuns() {
    // The grown width stays; the lines come back with the runs.
    m_Data.lines.clear();
    // AddLine adds every width again, so a sum kept here would count the lines twice.
    maxWidth = 0;
    SetVerticesDirty();
}

void OutlineDraw::Release() {
    EffectDrawObjec::Release();
    m_Data.lines.clear();
    // Unlike ClearRuns, this also forgets the progress, so lines added later grow from the left
    // again.
    currentWidth = 0;
    maxWidth = 0;
}

}  // namespace ZEL
