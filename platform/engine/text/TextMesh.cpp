/*
 * Registers the scene text component with the type registry, binding its stored fields and its
 * color and text accessors to name strings.
 */
#include "engine/text/TextMesh.h"

#include "engine/content/EngineTypes.h"
#include "runtime/Registry.h"

DURU_REGISTER_TYPES(RegisterTextMesh) {
    using namespace engine;
    // The unary plus turns each captureless lambda into a plain function pointer, and the lambda
    // bodies settle which overload is called.
    ComponentClass<TextMesh>(m, "OrrinEngine.TextMesh")
        .Base<Component>()
        .Field("m_Text", &TextMesh::m_Text)
        .Field("m_Font", &TextMesh::m_Font)
        .Field("m_FontSize", &TextMesh::m_FontSize)
        .Field("m_CharacterSize", &TextMesh::m_CharacterSize)
        .Field("m_LineSpacing", &TextMesh::m_LineSpacing)
        .Field("m_Color", &TextMesh::m_Color)
        .Method("get_color", +[](TextMesh& t) { return t.color(); })
        .Method("set_color", +[](TextMesh& t, Color c) { t.color(c); })
        .Method("get_text", +[](TextMesh& t) { return t.text(); })
        .Method("set_text", +[](TextMesh& t, std::string s) { t.text(std::move(s)); });
}
