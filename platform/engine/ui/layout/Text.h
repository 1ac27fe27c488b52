#pragma once
// A UI text: a graphic that lays its text out with the text generator over
// its rect and draws the glyph quads from its font's atlas. It is a layout
// element: preferred width is the unwrapped width, preferred height the
// height wrapped at the rect's width (no flexible size).
//
// The stored fields are public and may be written directly: the canvas
// update notices a change before its layout step and rebuilds. The setters
// mark at once. A font whose atlas is rebuilt rebuilds every text on it.
// Without a font the built-in one is used.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/objects/Object.h"
#include "engine/text/Font.h"
#include "engine/text/TextGenerator.h"
#include "engine/ui/canvas/Graphic.h"
#include "engine/ui/layout/LayoutInterfaces.h"

namespace engine {

class Text : public MaskableGraphic, public ILayoutElement {
public:
    Text();
    ~Text() override;

    const std::string& GetText() const noexcept { return text; }
    void SetText(std::string value);
    Font* GetFont() const noexcept { return font.get(); }
    void SetFont(Font* f);
    // The font used: the set one, else the built-in font.
    Font* activeFont() const;
    void SetFontSize(int32_t size);
    void SetFontStyle(FontStyle style);
    void SetAlignment(TextAnchor a);
    void SetLineSpacing(float v);
    void SetHorizontalOverflow(HorizontalWrapMode m);
    void SetVerticalOverflow(VerticalWrapMode m);
    void SetBestFit(bool on, int32_t minSize, int32_t maxSize);
    void SetAlignByGeometry(bool v);

    // The canvas's scale factor (1 without a canvas).
    float pixelsPerUnit() const;
    // Settings for laying out over `extents`.
    TextGenerationSettings GetGenerationSettings(Vector2 extents) const;
    // The generator of the last mesh build.
    const TextGenerator& cachedTextGenerator() const noexcept { return generator_; }

    Texture* mainTexture() const override;

    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float minWidth() const override { return 0; }
    float preferredWidth() const override;
    float flexibleWidth() const override { return -1; }
    float minHeight() const override { return 0; }
    float preferredHeight() const override;
    float flexibleHeight() const override { return -1; }
    int32_t layoutPriority() const override { return 0; }

    // Rebuilds the enabled texts whose stored fields changed since they
    // were last marked (run by the layout step of each canvas update).
    static void PollChanges();

    // Stored.
    std::string text;
    Handle<Font> font;
    int32_t fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1.0f;
    bool supportRichText = true;
    bool alignByGeometry = false;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    bool resizeTextForBestFit = false;
    int32_t resizeTextMinSize = 10;
    int32_t resizeTextMaxSize = 40;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnPopulateMesh(VertexHelper& vh) override;
    // Notes the active font's atlas as seen by the last mesh build (texts
    // that build their mesh otherwise call it; an atlas changed since then
    // marks the vertices dirty).
    void NoteAtlasSeen();
    // Lays the text out over `rc` into the generator of the mesh build, with
    // the font's texture-rebuilt event held, and notes the atlas generation.
    // Derived texts that build their own mesh from the glyph quads use it.
    void PopulateGenerator(Rect rc);
    TextGenerator& meshGenerator() noexcept { return generator_; }

private:
    struct Snapshot;
    void Remember();
    Snapshot Take() const;
    bool ChangedSinceSeen() const;
    void Changed();
    TextGenerator generator_;
    mutable TextGenerator layoutGenerator_;
    std::unique_ptr<Snapshot> seen_;
    uint32_t atlasGeneration_ = 0;  // of the font when the mesh was built
};

}  // namespace engine
