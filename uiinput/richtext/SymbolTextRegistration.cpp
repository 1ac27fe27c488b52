// What hot code reaches of the rich-text label, its lines, draws and segmenters.
#include <string>

#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "uiinput/richtext/Draw.h"
#include "uiinput/richtext/ElementSegment.h"
#include "uiinput/richtext/FontCache.h"
#include "uiinput/richtext/Line.h"
#include "uiinput/richtext/SymbolText.h"

// The strings are the names hot code uses, and they stand apart from the C++ names: changing a
// string breaks scripts that use the old one.
DURU_REGISTER_TYPES(RegisterSymbolText) {
    using namespace ZEL;
    // Each name is tied to its enumerator, not to a position, so reordering the C++ enum does not
    // mix the names up. A new draw type needs its own line here to get a name.
    rt::Enum<DrawType>(m, "ZEL.DrawType")
        .Value("Default", DrawType::Default)
        .Value("Alpha", DrawType::Alpha)
        .Value("Offset", DrawType::Offset)
        .Value("Outline", DrawType::Outline)
        .Value("OffsetAndAlpha", DrawType::OffsetAndAlpha)
        .Value("Cartoon", DrawType::Cartoon)
        .Value("ISprite", DrawType::ISprite);
    // The member pointers are checked when this is compiled, so removing or renaming a field in
    // C++ stops the build here.
    rt::Class<Line>(m, "ZEL.Line")
        .Field("x", &Line::x)
        .Field("y", &Line::y)
        .Field("minY", &Line::minY)
        .Field("maxY", &Line::maxY);
    engine::ComponentClass<SymbolText>(m, "ZEL.SymbolText")
        .Base<engine::Text>()
        .Field("wordSpacing", &SymbolText::wordSpacing)
        .Field("faceHieght", &SymbolText::faceHieght)
        .Field("m_SegmentElement", &SymbolText::m_SegmentElement)
        .Field("m_textDirty", &SymbolText::m_textDirty)
        .Field("m_renderNodeDirty", &SymbolText::m_renderNodeDirty)
        .Field("m_layoutDirty", &SymbolText::m_layoutDirty)
        .Field("m_MinLineHeight", &SymbolText::m_MinLineHeight)
        .Method("SetTextDirty", &SymbolText::SetTextDirty)
        .Method("SetRenderDirty", &SymbolText::SetRenderDirty)
        .Method("UpdateByDirty", &SymbolText::UpdateByDirty)
        .Method("FreeDraws", &SymbolText::FreeDraws)
        .Method("Clear", &SymbolText::Clear);
    // The plus sign turns the lambda into a plain function pointer. Whatever Remove returns is not
    // passed on.
    rt::Class<ESFactory>(m, "ZEL.ESFactory")
        .StaticMethod(
            "Remove", +[](const std::string& name) { ESFactory::Remove(name); });
    rt::Class<FontCache>(m, "ZEL.FontCache").StaticMethod("Clear", &FontCache::Clear);
}
