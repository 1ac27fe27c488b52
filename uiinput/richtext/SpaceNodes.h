/*
 * Describes layout pieces by their size alone, without any picture data. Each node reports a width
 * and height, takes part in layout through render, and returns to its defaults in ReleaseSelf. The
 * jump node has no size and changes x through AlterX instead.
 */
#pragma once
// Nodes without pictures: an empty line, horizontal and vertical spaces and
// a jump of the pen.
#include "uiinput/richtext/NodeBase.h"

namespace ZEL {

class LineNode final : public NodeBase {
public:
    engine::Handle<engine::Font> font;
    engine::FontStyle fs = engine::FontStyle::Normal;
    // Zero is also the value ReleaseSelf restores, together with an empty font and the normal
    // style.
    int32_t fontSize = 0;
    // The font's line height, set when the node is measured.
    float height = 0;

    float getWidth() const override { return 0; }
    float getHeight() const override { return height; }
    void fill(engine::Vector2& pos, std::vector<Line*>& lines, float maxWidth, float pixelsPerUnit) override;
    void render(float maxWidth, RenderCache& cache, float& x, int& yline, std::vector<Line*>& lines,
                float offsetX, float offsetY) override;
    void ReleaseSelf() override;
};

class XSpaceNode final : public NodeBase {
public:
    float d_offset = 0;
    float getWidth() const override { return d_offset; }
    // Close to zero, so the width is what counts.
    float getHeight() const override { return 0.01f; }
    void render(float maxWidth, RenderCache& cache, float& x, int& yline, std::vector<Line*>& lines,
                float offsetX, float offsetY) override;
    void ReleaseSelf() override { d_offset = 0; }
};

class YSpaceNode final : public NodeBase {
public:
    float d_offset = 0;
    float getWidth() const override { return 0.001f; }
    // The mirror case of the horizontal space: a token width, with d_offset as the height.
    float getHeight() const override { return d_offset; }
    void render(float maxWidth, RenderCache& cache, float& x, int& yline, std::vector<Line*>& lines,
                float offsetX, float offsetY) override;
    void ReleaseSelf() override { d_offset = 0; }
};

// AlterX chooses by these values, and Auto leaves x alone.
enum class TypePosition : int32_t { Absolute = 0, Relative = 1, Auto = 2 };

class SetPosNode final : public NodeBase {
public:
    TypePosition type = TypePosition::Absolute;
    // Its unit depends on type: a layout position for Absolute, a fraction of the maximum width
    // for Relative, unused for Auto.
    float d_value = 0;
    float getWidth() const override { return 0; }
    float getHeight() const override { return 0; }
    // Absolute: x = value; Relative: x = value x width; Auto: unchanged.
    void AlterX(float& x, float maxWidth) override;
    void render(float maxWidth, RenderCache& cache, float& x, int& yline, std::vector<Line*>& lines,
                float offsetX, float offsetY) override;
    void ReleaseSelf() override;
};

}  // namespace ZEL
