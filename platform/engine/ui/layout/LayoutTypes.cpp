// Registration of the UI text and layout classes. Stored fields keep the
// engine's own field names; the text keeps its "text" and "font" fields.
#include "engine/content/EngineTypes.h"
#include "engine/objects/RectTransform.h"
#include "engine/text/Font.h"
#include "engine/text/TextGenerator.h"
#include "engine/ui/layout/LayoutElement.h"
#include "engine/ui/layout/LayoutFitters.h"
#include "engine/ui/layout/LayoutGroup.h"
#include "engine/ui/layout/LayoutRebuilder.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Registry.h"

namespace engine {

// Enters the UI text and layout types into the registry under the names used outside C++. Enums
// and plain value types come before the components whose fields use them, and a base class from
// this block comes before the classes derived from it. Each string is tied to a C++ member by
// pointer, so a member can be renamed in C++ while its string, which stored data relies on, stays
// as it is.
DURU_REGISTER_TYPES(RegisterUiLayoutTypes) {
    // Names are tied to the C++ enumerators, so no numbers are repeated here and the values follow
    // the enum itself. A new enumerator needs its own line to be known by name.
    rt::Enum<FontStyle>(m, "OrrinEngine.FontStyle")
        .Value("Normal", FontStyle::Normal)
        .Value("Bold", FontStyle::Bold)
        .Value("Italic", FontStyle::Italic)
        .Value("BoldAndItalic", FontStyle::BoldAndItalic);
    // The names give the row first and the column second, three of each, which makes nine values.
    rt::Enum<TextAnchor>(m, "OrrinEngine.TextAnchor")
        .Value("UpperLeft", TextAnchor::UpperLeft)
        .Value("UpperCenter", TextAnchor::UpperCenter)
        .Value("UpperRight", TextAnchor::UpperRight)
        .Value("MiddleLeft", TextAnchor::MiddleLeft)
        .Value("MiddleCenter", TextAnchor::MiddleCenter)
        .Value("MiddleRight", TextAnchor::MiddleRight)
        .Value("LowerLeft", TextAnchor::LowerLeft)
        .Value("LowerCenter", TextAnchor::LowerCenter)
        .Value("LowerRight", TextAnchor::LowerRight);
    // Both wrap enums have a value named Overflow. They are separate types, so the horizontal and
    // vertical settings of a text are stored independently of each other.
    rt::Enum<HorizontalWrapMode>(m, "OrrinEngine.HorizontalWrapMode")
        .Value("Wrap", HorizontalWrapMode::Wrap)
        .Value("Overflow", HorizontalWrapMode::Overflow);
    rt::Enum<VerticalWrapMode>(m, "OrrinEngine.VerticalWrapMode")
        .Value("Truncate", VerticalWrapMode::Truncate)
        .Value("Overflow", VerticalWrapMode::Overflow);
    // Registered as a plain class because it is a value inside a component and not a component
    // itself. The sums horizontal() and vertical() are left out, as they follow from the four
    // fields: left 4 and right 6 give 10.
    rt::Class<RectOffset>(m, "OrrinEngine.RectOffset")
        .Field("m_Left", &RectOffset::left)
        .Field("m_Right", &RectOffset::right)
        .Field("m_Top", &RectOffset::top)
        .Field("m_Bottom", &RectOffset::bottom);

    // Fields and methods differ in when a change takes effect. The set_ methods go through the
    // setters of Text, which mark the text dirty at once. A value written straight into a field
    // marks nothing by itself; Text::PollChanges finds it at the next layout step by comparing
    // with the last snapshot, and only for enabled texts. The size getters measure on each call
    // and store nothing in a registered field.
    ComponentClass<Text>(m, "OrrinEngine.UI.Text")
        .Base<MaskableGraphic>()
        .Field("text", &Text::text)
        .Field("font", &Text::font)
        .Field("fontSize", &Text::fontSize)
        .Field("fontStyle", &Text::fontStyle)
        .Field("alignment", &Text::alignment)
        .Field("lineSpacing", &Text::lineSpacing)
        .Field("supportRichText", &Text::supportRichText)
        .Field("alignByGeometry", &Text::alignByGeometry)
        .Field("horizontalOverflow", &Text::horizontalOverflow)
        .Field("verticalOverflow", &Text::verticalOverflow)
        .Field("resizeTextForBestFit", &Text::resizeTextForBestFit)
        .Field("resizeTextMinSize", &Text::resizeTextMinSize)
        .Field("resizeTextMaxSize", &Text::resizeTextMaxSize)
        .Method("get_text", +[](Text& t) { return t.GetText(); })
        .Method("set_text", +[](Text& t, std::string v) { t.SetText(std::move(v)); })
        .Method("get_font", +[](Text& t) { return Handle<Font>(t.GetFont()); })
        .Method("set_font", +[](Text& t, Handle<Font> f) { t.SetFont(f.get()); })
        .Method("get_fontSize", +[](Text& t) { return t.fontSize; })
        .Method("set_fontSize", +[](Text& t, int32_t v) { t.SetFontSize(v); })
        .Method("get_preferredWidth", +[](Text& t) { return t.preferredWidth(); })
        .Method("get_preferredHeight", +[](Text& t) { return t.preferredHeight(); });

    // The fields are registered as non-public but carry SerializeField, the attribute that has a
    // non-public field stored. Sizes here compete with those of other elements on the object:
    // LayoutUtility skips a negative size, so an element reporting -1 leaves that size to the
    // others.
    ComponentClass<LayoutElement>(m, "OrrinEngine.UI.LayoutElement")
        .Base<Behaviour>()
        .Field("m_IgnoreLayout", &LayoutElement::m_IgnoreLayout).NonPublic().Attr<SerializeField>()
        .Field("m_MinWidth", &LayoutElement::m_MinWidth).NonPublic().Attr<SerializeField>()
        .Field("m_MinHeight", &LayoutElement::m_MinHeight).NonPublic().Attr<SerializeField>()
        .Field("m_PreferredWidth", &LayoutElement::m_PreferredWidth).NonPublic().Attr<SerializeField>()
        .Field("m_PreferredHeight", &LayoutElement::m_PreferredHeight).NonPublic().Attr<SerializeField>()
        .Field("m_FlexibleWidth", &LayoutElement::m_FlexibleWidth).NonPublic().Attr<SerializeField>()
        .Field("m_FlexibleHeight", &LayoutElement::m_FlexibleHeight).NonPublic().Attr<SerializeField>()
        .Field("m_LayoutPriority", &LayoutElement::m_LayoutPriority).NonPublic().Attr<SerializeField>()
        .Method("get_ignoreLayout", +[](LayoutElement& e) { return e.ignoreLayout(); })
        .Method("set_ignoreLayout", +[](LayoutElement& e, bool v) { e.ignoreLayout(v); });

    // Abstract, so it serves only as a base for the concrete groups. The four layout calls are
    // registered once here, and the derived groups below add none of their own. A caller that runs
    // them by hand should keep the order of a rebuild: calculate and then set horizontally, and
    // after that the same vertically, since heights may depend on the widths just set.
    ComponentClass<LayoutGroup>(m, "OrrinEngine.UI.LayoutGroup")
        .Base<Behaviour>()
        .Abstract()
        .Field("m_Padding", &LayoutGroup::m_Padding).NonPublic().Attr<SerializeField>()
        .Field("m_ChildAlignment", &LayoutGroup::m_ChildAlignment).NonPublic().Attr<SerializeField>()
        .Method("CalculateLayoutInputHorizontal", +[](LayoutGroup& g) { g.CalculateLayoutInputHorizontal(); })
        .Method("CalculateLayoutInputVertical", +[](LayoutGroup& g) { g.CalculateLayoutInputVertical(); })
        .Method("SetLayoutHorizontal", +[](LayoutGroup& g) { g.SetLayoutHorizontal(); })
        .Method("SetLayoutVertical", +[](LayoutGroup& g) { g.SetLayoutVertical(); });
    // Holds the settings that the row and column groups have in common, with separate switches for
    // width and height, so neither of the two has to register them again.
    ComponentClass<HorizontalOrVerticalLayoutGroup>(m, "OrrinEngine.UI.HorizontalOrVerticalLayoutGroup")
        .Base<LayoutGroup>()
        .Abstract()
        .Field("m_Spacing", &HorizontalOrVerticalLayoutGroup::m_Spacing).NonPublic().Attr<SerializeField>()
        .Field("m_ChildForceExpandWidth", &HorizontalOrVerticalLayoutGroup::m_ChildForceExpandWidth).NonPublic().Attr<SerializeField>()
        .Field("m_ChildForceExpandHeight", &HorizontalOrVerticalLayoutGroup::m_ChildForceExpandHeight).NonPublic().Attr<SerializeField>()
        .Field("m_ChildControlWidth", &HorizontalOrVerticalLayoutGroup::m_ChildControlWidth).NonPublic().Attr<SerializeField>()
        .Field("m_ChildControlHeight", &HorizontalOrVerticalLayoutGroup::m_ChildControlHeight).NonPublic().Attr<SerializeField>();
    // Adds no fields: padding and child alignment come from LayoutGroup, spacing and the switches
    // from the direct base. It still needs its own entry, because stored data names the concrete
    // class.
    ComponentClass<HorizontalLayoutGroup>(m, "OrrinEngine.UI.HorizontalLayoutGroup").Base<HorizontalOrVerticalLayoutGroup>();
    ComponentClass<VerticalLayoutGroup>(m, "OrrinEngine.UI.VerticalLayoutGroup").Base<HorizontalOrVerticalLayoutGroup>();
    // The plus sign joins a nested type to its outer type, as .NET reflection writes such names.
    // The same form is used for the other nested enums below.
    rt::Enum<GridLayoutGroup::Corner>(m, "OrrinEngine.UI.GridLayoutGroup+Corner")
        .Value("UpperLeft", GridLayoutGroup::Corner::UpperLeft)
        .Value("UpperRight", GridLayoutGroup::Corner::UpperRight)
        .Value("LowerLeft", GridLayoutGroup::Corner::LowerLeft)
        .Value("LowerRight", GridLayoutGroup::Corner::LowerRight);
    rt::Enum<GridLayoutGroup::Axis>(m, "OrrinEngine.UI.GridLayoutGroup+Axis")
        .Value("Horizontal", GridLayoutGroup::Axis::Horizontal)
        .Value("Vertical", GridLayoutGroup::Axis::Vertical);
    rt::Enum<GridLayoutGroup::Constraint>(m, "OrrinEngine.UI.GridLayoutGroup+Constraint")
        .Value("Flexible", GridLayoutGroup::Constraint::Flexible)
        .Value("FixedColumnCount", GridLayoutGroup::Constraint::FixedColumnCount)
        .Value("FixedRowCount", GridLayoutGroup::Constraint::FixedRowCount);
    // Derives from LayoutGroup directly, so it registers a spacing field of its own. The equal
    // name m_Spacing in the horizontal and vertical base does not clash, because neither class
    // inherits from the other.
    ComponentClass<GridLayoutGroup>(m, "OrrinEngine.UI.GridLayoutGroup")
        .Base<LayoutGroup>()
        .Field("m_StartCorner", &GridLayoutGroup::m_StartCorner).NonPublic().Attr<SerializeField>()
        .Field("m_StartAxis", &GridLayoutGroup::m_StartAxis).NonPublic().Attr<SerializeField>()
        .Field("m_CellSize", &GridLayoutGroup::m_CellSize).NonPublic().Attr<SerializeField>()
        .Field("m_Spacing", &GridLayoutGroup::m_Spacing).NonPublic().Attr<SerializeField>()
        .Field("m_Constraint", &GridLayoutGroup::m_Constraint).NonPublic().Attr<SerializeField>()
        .Field("m_ConstraintCount", &GridLayoutGroup::m_ConstraintCount).NonPublic().Attr<SerializeField>();

    rt::Enum<ContentSizeFitter::FitMode>(m, "OrrinEngine.UI.ContentSizeFitter+FitMode")
        .Value("Unconstrained", ContentSizeFitter::FitMode::Unconstrained)
        .Value("MinSize", ContentSizeFitter::FitMode::MinSize)
        .Value("PreferredSize", ContentSizeFitter::FitMode::PreferredSize);
    // One mode per axis, both of the same enum, so a rect can fit its height and leave its width
    // alone. It has set calls but no calculate calls: a fitter reads sizes that the layout
    // elements have already worked out. On one object, Control runs it before a group.
    ComponentClass<ContentSizeFitter>(m, "OrrinEngine.UI.ContentSizeFitter")
        .Base<Behaviour>()
        .Field("m_HorizontalFit", &ContentSizeFitter::m_HorizontalFit).NonPublic().Attr<SerializeField>()
        .Field("m_VerticalFit", &ContentSizeFitter::m_VerticalFit).NonPublic().Attr<SerializeField>()
        .Method("SetLayoutHorizontal", +[](ContentSizeFitter& f) { f.SetLayoutHorizontal(); })
        .Method("SetLayoutVertical", +[](ContentSizeFitter& f) { f.SetLayoutVertical(); });
    rt::Enum<AspectRatioFitter::AspectMode>(m, "OrrinEngine.UI.AspectRatioFitter+AspectMode")
        .Value("None", AspectRatioFitter::AspectMode::None)
        .Value("WidthControlsHeight", AspectRatioFitter::AspectMode::WidthControlsHeight)
        .Value("HeightControlsWidth", AspectRatioFitter::AspectMode::HeightControlsWidth)
        .Value("FitInParent", AspectRatioFitter::AspectMode::FitInParent)
        .Value("EnvelopeParent", AspectRatioFitter::AspectMode::EnvelopeParent);
    // Only the two stored fields are registered, without methods, so outside code reaches the mode
    // and the ratio through the fields.
    ComponentClass<AspectRatioFitter>(m, "OrrinEngine.UI.AspectRatioFitter")
        .Base<Behaviour>()
        .Field("m_AspectMode", &AspectRatioFitter::m_AspectMode).NonPublic().Attr<SerializeField>()
        .Field("m_AspectRatio", &AspectRatioFitter::m_AspectRatio).NonPublic().Attr<SerializeField>();
    // An empty type that carries the registered name. Real LayoutRebuilder objects each belong to
    // one root and are owned by the rebuilder map, so outside code gets just the static calls.
    struct LayoutRebuilderType {};
    // Both calls take a handle, and a handle to a destroyed rect yields null, on which they return
    // without doing anything. The first queues work for the layout step; the second has finished
    // the layout when it returns.
    rt::Class<LayoutRebuilderType>(m, "OrrinEngine.UI.LayoutRebuilder")
        .Static()
        .StaticMethod("MarkLayoutForRebuild", +[](Handle<RectTransform> r) { LayoutRebuilder::MarkLayoutForRebuild(r.get()); })
        .StaticMethod("ForceRebuildLayoutImmediate",
                      +[](Handle<RectTransform> r) { LayoutRebuilder::ForceRebuildLayoutImmediate(r.get()); });
}

}  // namespace engine
