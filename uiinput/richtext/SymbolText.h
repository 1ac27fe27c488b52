#pragma once
// The rich-text label: a text graphic of the UI canvas that parses its
// markup into nodes, breaks them into lines that flow around rectangle
// obstacles, places runs and batches them into draw objects, child objects
// of the label that the canvas draws. The label's own renderer draws
// nothing.
//
// Its start style is the text's (font, size, style, colour, alignment,
// align by geometry). On a scene object the rectangle, pivot and
// pixels-per-unit come from its rect transform and canvas at every rebuild;
// off the scene (tests, measurements) `size`, `pivot` and `pixelsPerUnit`
// are plain settings and Rebuild() stands for the canvas's pre-render step.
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
#include "engine/ui/layout/Text.h"
#include "uiinput/richtext/Draw.h"
#include "uiinput/richtext/Line.h"
#include "uiinput/richtext/NodeBase.h"
#include "uiinput/richtext/RenderCache.h"
#include "uiinput/richtext/TextParser.h"

namespace ZEL {

class SymbolText : public engine::Text, public Owner {
public:
    SymbolText();
    ~SymbolText() override;
    SymbolText(const SymbolText&) = delete;
    SymbolText& operator=(const SymbolText&) = delete;

    // Placement (taken from the engine on a scene object).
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
    // The label's own emoticon source: when set, its parse takes emoticons
    // from it alone (none when it answers none); otherwise from the shared
    // provider. Changing it takes effect at the next parse (SetTextDirty).
    std::function<std::shared_ptr<BF::Cartoon>(const std::string& name)> getCartoon;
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
    void OnEnable() override;
    void OnDisable() override;
    // In the list of enabled labels.
    bool listed() const noexcept { return listed_; }
    void FontTextureChangedOther();
    static std::function<float(engine::Font*)> WorldSpacingByFont;

    const std::string& text() const noexcept { return text_; }
    virtual void text(const std::string& value);
    virtual void SetTextDirty();
    void SetLayoutDirty() override;
    void SetAllDirty() override;
    void SetVerticesDirty() override;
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
    // The canvas update: the pre-render step when not culled.
    void Rebuild(engine::CanvasUpdate update) override;
    // Builds the batches into `vh` and hands them to the draws; `vh` is left
    // empty (the label's own renderer draws nothing).
    void OnPopulateMesh(engine::VertexHelper& vh) override;
    // Every used draw takes its source material (the label's when it has
    // none) through the material modifiers of the label's object.
    void UpdateMaterial() override;
    // The glyph material of the font (FontMaterial), else the canvas default.
    engine::Material* defaultMaterial() const override;

    float preferredWidth() const override;
    float preferredHeight() const override;
    void FreeDraws();
    void Clear();
    void UpdateSelf(float dt);
    // Once per frame on a scene object: every used draw steps with the frame time.
    void Update() override;
    Config CreateConfig() const;

    // Owner.
    int minLineHeight() const override { return m_MinLineHeight; }
    void minLineHeight(int value) override { SetMinLineHeight(value); }
    Around* around() override { return &d_Around; }
    RenderCache* renderCache() override { return &mRenderCache; }
    float GetWordSpacing(engine::Font* f) const override;
    Anchor anchor() const override { return Anchor(int32_t(alignment)); }
    void SetRenderDirty() override;
    ElementSegment* elementSegment() override;
    Draw* GetDraw(int32_t type, int64_t key, const DrawCreate& onCreate) override;
    engine::Material* material() const override { return engine::Text::material(); }
    using engine::Graphic::material;
    LineAlignment lineAlignment() const override { return m_LineAlignment; }
    std::shared_ptr<BF::Cartoon> GetCartoon(const std::string& name) override;

    // Counts of work done, for tests.
    int parseCount = 0;

protected:
    std::string text_;

private:
    void List();
    void Unlist();
    // Rectangle, pivot and pixels-per-unit from the engine; a changed size
    // marks the layout dirty.
    void TakePlacement();
    void BuildDraws();
    void PopulateDraws(engine::VertexHelper& vh);
    bool StyleChanged() const;
    // Labels told of a rebuilt atlas while another label was building.
    static std::vector<SymbolText*>& Pending();
    static void RunPending();
    static int s_building;  // labels building now (a build may reach another's)
    struct Building {
        explicit Building(SymbolText& t) : t(t) { t.building_ = true, ++s_building; }
        ~Building() { t.building_ = false, --s_building; }
        Building(const Building&) = delete;
        Building& operator=(const Building&) = delete;
        SymbolText& t;
    };
    bool building_ = false;
    std::string storedText_;  // the text's stored string when last taken
    std::vector<engine::Component*> modifiers_;  // the object's components, kept for the capacity
    std::vector<std::unique_ptr<Draw>> freeing_;
    std::vector<std::unique_ptr<Draw>> steppedOut_;  // freed during a step
    bool stepping_ = false;
    // The start style of the last parse.
    int32_t parsedFont_ = 0;
    int32_t parsedSize_ = 0;
    engine::FontStyle parsedStyle_ = engine::FontStyle::Normal;
    engine::Color parsedColor_;
    bool listed_ = false;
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
