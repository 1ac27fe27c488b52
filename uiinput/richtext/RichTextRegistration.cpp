// What hot code and stored data reach of the rich text by name.
#include <string>

#include "engine/content/EngineTypes.h"
#include "engine/render/Sprite.h"
#include "engine/text/Font.h"
#include "runtime/Registry.h"
#include "uiinput/richtext/ColorConst.h"
#include "uiinput/richtext/HyperUtility.h"
#include "uiinput/richtext/SymbolTextInit.h"
#include "uiinput/richtext/TextParser.h"

namespace {

// Turns a missing result into an empty string, so callers by name get a plain string and cannot
// tell the two cases apart.
std::string Cut(const std::string& text, int length) {
    return ZEL::TextParser::SubValidTextString(text, length).value_or(std::string());
}

}  // namespace

// The quoted names are what callers and stored data look up, so renaming a C++ member must leave
// its string as it is.
DURU_REGISTER_TYPES(RegisterRichText) {
    using namespace ZEL;
    // The plus sign in the name marks a type nested in SymbolTextInit.
    rt::Class<SymbolTextInit::FrameEntry>(m, "ZEL.SymbolTextInit+FrameEntry")
        .Field("sprite", &SymbolTextInit::FrameEntry::sprite)
        .Field("delay", &SymbolTextInit::FrameEntry::delay);
    // Registers the element type behind the cartoons field of SymbolTextInit below.
    rt::Class<SymbolTextInit::CartoonEntry>(m, "ZEL.SymbolTextInit+CartoonEntry")
        .Field("name", &SymbolTextInit::CartoonEntry::name)
        .Field("frames", &SymbolTextInit::CartoonEntry::frames)
        .Field("space", &SymbolTextInit::CartoonEntry::space)
        .Field("width", &SymbolTextInit::CartoonEntry::width)
        .Field("height", &SymbolTextInit::CartoonEntry::height);
    // Registered as a component with Behaviour as its base, unlike the plain classes around it.
    // Init is static and needs no instance.
    engine::ComponentClass<SymbolTextInit>(m, "ZEL.SymbolTextInit")
        .Base<engine::Behaviour>()
        .Field("fonts", &SymbolTextInit::fonts)
        .Field("sprites", &SymbolTextInit::sprites)
        .Field("cartoons", &SymbolTextInit::cartoons)
        .StaticMethod("Init", &SymbolTextInit::Init);
    // The unary plus turns a captureless lambda into a plain function pointer, and the lambda
    // fixes the exact parameter list that callers by name get.
    rt::Class<TextParser>(m, "ZEL.TextParser")
        .StaticMethod(
            "ParserValidTextLength",
            +[](const std::string& text) { return TextParser::ParserValidTextLength(text); })
        .StaticMethod("SubValidTextString", &Cut);
    rt::Class<ColorConst>(m, "ZEL.ColorConst")
        .StaticMethod(
            "Set", +[](const std::string& name, engine::Color c) { ColorConst::Set(name, c); });
    // Each wrapper takes its arguments in the same order as the function it forwards to.
    rt::Class<HyperUtility>(m, "ZEL.HyperUtility")
        .StaticMethod(
            "ToSpriteSymbol",
            +[](const std::string& s, float size) { return HyperUtility::ToSpriteSymbol(s, size); })
        .StaticMethod(
            "ToSpriteSymbolNoSize",
            +[](const std::string& s) { return HyperUtility::ToSpriteSymbolNoSize(s); })
        .StaticMethod(
            "ToLinkSymbolWithUnderline",
            +[](const std::string& t, const std::string& k, const std::string& c) {
                return HyperUtility::ToLinkSymbolWithUnderline(t, k, c);
            });
}
