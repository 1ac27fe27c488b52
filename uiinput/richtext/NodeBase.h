#pragma once
// One laid-out piece of a rich text. Nodes come from their kind's pool
// (NodePools.h) through TextParser::CreateNode and go back through Release;
// a NodeList releases the nodes it holds. Layout coordinates have their
// origin at the top left of the label, y growing downwards.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "runtime/Object.h"
#include "uiinput/richtext/Config.h"
#include "uiinput/richtext/Owner.h"

namespace ZEL {

class Line;

class NodeBase {
public:
    // Widths a node is broken into for line breaking: one width, or one
    // per character. Pooled: the pool owns every element it ever made.
    struct Element {
        bool hasList = false;
        std::vector<float> widthList;
        float totalWidth = 0;

        static Element* GetOrCreateByWidth(float w);
        static Element* GetOrCreateByList();
        // Sums the list into totalWidth.
        void ResetList();
        // Returns every element of the list and clears it.
        static void Frees(std::vector<Element*>& list);
        // Line breaking of this element at pos (NodeLayout.cpp); false once
        // the label holds its most lines.
        bool Next(engine::Vector2& pos, std::vector<Line*>& lines, float maxWidth, float height,
                  float nextLineX, const Around* around) const;
        static bool Add(engine::Vector2& pos, std::vector<Line*>& lines, float maxWidth, float width,
                        float height, float nextLineX);
        // Elements made so far, and those waiting in the pool.
        static size_t CreatedCount();
        static size_t FreeCount();
    };

    using FreeFn = void (*)(NodeBase* node);

    virtual ~NodeBase() = default;
    NodeBase() = default;
    NodeBase(const NodeBase&) = delete;
    NodeBase& operator=(const NodeBase&) = delete;

    Owner* owner = nullptr;
    float d_nextLineX = 0;
    float NextLineX = 0;
    Anchor formatting = Anchor::Null;
    bool d_bNewLine = false;
    bool d_bBlink = false;
    bool d_bOffset = false;
    engine::Rect d_rectOffset;
    engine::Color d_color = engine::Color::white();
    LineAlignment lineAlignment = LineAlignment::Default;
    rt::Object userdata;
    FreeFn free = nullptr;

    // Slots in order; the layout ones (render, fill, UpdateWidthList) are
    // filled in by the label's layout.
    virtual void Reset(Owner* o, Anchor anchor);
    virtual float getHeight() const = 0;
    virtual float getWidth() const = 0;
    virtual void render(float maxWidth, RenderCache& cache, float& x, int& yline, std::vector<Line*>& lines,
                        float offsetX, float offsetY);
    virtual void AlterX(float& x, float maxWidth);
    virtual void fill(engine::Vector2& pos, std::vector<Line*>& lines, float maxWidth, float pixelsPerUnit);
    virtual void UpdateWidthList(std::vector<Element*>& widths, float pixelsPerUnit);
    virtual void onMouseEnter() {}
    virtual void onMouseLeave() {}
    virtual void SetConfig(const Config& config);
    virtual void ReleaseSelf() {}

    void setNewLine(bool value) noexcept { d_bNewLine = value; }
    bool isNewLine() const noexcept { return d_bNewLine; }
    // The batching key part of this node's blink and jitter settings.
    int64_t keyPrefix() const noexcept;
    // Back to defaults, ReleaseSelf, then back to the pool (deleted without one).
    void Release();
    // Horizontal start of a line of `lineWidth` in a label of `width`.
    static float AlignedFormatting(const Owner* owner, Anchor formatting, float width, float lineWidth,
                                   float lineX);
};

struct NodeRelease {
    void operator()(NodeBase* node) const noexcept {
        if (node) node->Release();
    }
};
template <class T>
using NodeHandle = std::unique_ptr<T, NodeRelease>;
using NodePtr = NodeHandle<NodeBase>;
using NodeList = std::vector<NodePtr>;

}  // namespace ZEL
