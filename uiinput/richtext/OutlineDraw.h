#pragma once
// Growing lines: dynamic underlines and strike-outs drawn from the left at
// their own speed, one line after another.
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "uiinput/richtext/Config.h"
#include "uiinput/richtext/EffectDraw.h"

namespace ZEL {

class NodeBase;

struct DrawLineStruct {
    struct Line {
        engine::Vector2 leftPos;  // top-left corner
        float width = 0;
        float height = 0;
        engine::Vector2 uv;
        engine::Color color;
        float dynSpeed = 0;              // units per second; 0 or below draws it whole at once
        const NodeBase* node = nullptr;  // identity only, never read
        // The node's mesh effect, taken when the line was added.
        EffectType effectType = EffectType::Null;
        engine::Color effectColor;
        engine::Vector2 effectDistance;
    };
    std::vector<Line> lines;
};

class OutlineDraw final : public EffectDrawObjec {
public:
    DrawType type() const override { return DrawType::Outline; }
    using EffectDrawObjec::Rebuild;

    // Appends a line; its width adds to maxWidth. A width or height that is
    // not finite or below 0 counts as 0.
    void AddLine(const NodeBase* node, engine::Vector2 leftPos, float width, float height,
                 engine::Color color, engine::Vector2 uv, float dynSpeed);
    void UpdateSelf(float deltaTime) override;
    void Rebuild() override;
    void Release() override;
    void ClearRuns() override;

    DrawLineStruct m_Data;
    float currentWidth = 0;
    float maxWidth = 0;
};

}  // namespace ZEL
