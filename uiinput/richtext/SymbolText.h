#pragma once
// The rich-text label: parses its markup into nodes, breaks them into lines
// that flow around rectangle obstacles, places runs and batches them into
// draw objects. This is the layout and batching core; the label's
// rectangle, pixels-per-unit and start style are plain settings.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "engine/render/VertexHelper.h"
#include "engine/text/Font.h"
#include "uiinput/richtext/Draw.h"
#include "uiinput/richtext/Line.h"
#include "uiinput/richtext/NodeBase.h"
#include "uiinput/richtext/RenderCache.h"
#include "uiinput/richtext/TextParser.h"

namespace ZEL {

class SymbolText : public Owner {
public:
    SymbolText();
    ~SymbolText() override;
    SymbolText(const SymbolText&) = delete;
    SymbolText& operator=(const SymbolText&) = delete;

    // Start style and placement.
    engine::Handle<engine::Font> font;
    int32_t fontSize = 14;
    engine::FontStyle fontStyle = engine::FontStyle::Normal;
    engine::Color color = engine::Color::white();
    Anchor alignment = Anchor::UpperLeft;
    bool alignByGeometry = false;
    float pixelsPerUnit = 1;
    engine::Vector2 size{100, 100};  // the rectangle
    engine::Vector2 pivot{0.5f, 0.5f};

    NodeList mNodeList;
    float wordSpacing = -1;
    int faceHieght = 32;
    std::string m_SegmentElement = "Empty";
    bool m_textDirty = true;
    bool m_renderNodeDirty = true;
    bool m_layoutDirty = false;
    bool m_verticesDirty = true;
    int m_MinLineHeight = 10;
    LineAlignment m_LineAlignment = LineAlignment::Bottom;
    RenderCache mRenderCache;
    std::vector<Line*> mLines;
    Around d_Around;
    TextParser::ExternalSupplier getExternalNode;
    engine::Vector2 last_size;
    std::vector<std::unique_ptr<Draw>> m_UsedDraws;

    static TextParser& sTextParser();
    // Enabled labels.
    static std::vector<SymbolText*>& ActiveList();
    // Labels being told of a font change (guards against re-entry).
    static std::vector<SymbolText*>& Temps();
    // Marks dirty every enabled label drawn with that font (raised by the
    // font's texture-rebuilt event).
    static void RebuildForFont(engine::Font* f);
    // Marks dirty every enabled label with a text of that font that takes
    // its spacing from WorldSpacingByFont.
    static void OnFontWordSpaceing(engine::Font* f);
    void OnEnable();
    void OnDisable();
    bool enabled() const noexcept { return enabled_; }
    void FontTextureChangedOther();
    static std::function<float(engine::Font*)> WorldSpacingByFont;

    const std::string& text() const noexcept { return text_; }
    virtual void text(const std::string& value);
    virtual void SetTextDirty();
    void SetLayoutDirty();
    void SetAllDirty();
    void SetMinLineHeight(int value);
    void SetLineAlignment(LineAlignment value);

    // Reparses, breaks lines and places runs as the dirty flags ask.
    void UpdateByDirty();
    void UpdateByTextDirty();
    void UpdateTextHeight();
    void UpdateRenderElement();
    // The canvas's pre-render step: skipped at a pixels-per-unit of 10 or more.
    // Returns whether it rebuilt.
    bool Rebuild();
    // Builds the batches into `vh` and hands them to the draws.
    void OnPopulateMesh(engine::VertexHelper& vh);

    float preferredWidth();
    float preferredHeight();
    void FreeDraws();
    void Clear();
    void UpdateSelf(float dt);
    Config CreateConfig() const;

    // Owner.
    int minLineHeight() const override { return m_MinLineHeight; }
    void minLineHeight(int value) override { SetMinLineHeight(value); }
    Around* around() override { return &d_Around; }
    RenderCache* renderCache() override { return &mRenderCache; }
    float GetWordSpacing(engine::Font* f) const override;
    Anchor anchor() const override { return alignment; }
    void SetRenderDirty() override;
    ElementSegment* elementSegment() override;
    Draw* GetDraw(int32_t type, int64_t key, const DrawCreate& onCreate) override;
    engine::Material* material() const override { return nullptr; }
    LineAlignment lineAlignment() const override { return m_LineAlignment; }

    // Counts of work done, for tests.
    int parseCount = 0;

protected:
    std::string text_;

private:
    std::vector<std::unique_ptr<Draw>> freeing_;
    std::vector<std::unique_ptr<Draw>> steppedOut_;  // freed during a step
    bool stepping_ = false;
    bool enabled_ = false;
};

// A label that shows the markup it was given at set-up: its text cannot be
// set, and a layout change re-parses it.
class SymbolLabel final : public SymbolText {
public:
    explicit SymbolLabel(std::string markup = {});
    // Fails: the text of this label is fixed.
    void text(const std::string& value) override;
    void SetTextDirty() override {}
    void MarkLayoutDirty();
    int MaxElement = 30;
};

}  // namespace ZEL
