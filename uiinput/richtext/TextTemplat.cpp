/*
 * Formats a label from a kept template, so each update starts from the placeholders and not from
 * the last result shown. The Set overloads end in SetArgs, which has Init capture the template,
 * then formats and writes the label. The registration below offers the same calls to the runtime.
 */
#include "uiinput/richtext/TextTemplat.h"

#include "engine/ui/layout/Text.h"
#include "runtime/Builder.h"
#include "runtime/Collections.h"
#include "runtime/Registry.h"

namespace BF {

TextTemplat::TextTemplat(engine::Text* t) : text(t) {}

void TextTemplat::Init() {
    // An empty template counts as unset, so a label that was still empty is read again on the next
    // call.
    if (!template_.empty()) return;
    if (engine::Text* t = text.get()) template_ = t->GetText();
}

void TextTemplat::SetArgs(rt::FormatArgs args) {
    Init();
    engine::Text* t = text.get();
    if (!t) return;
    // Composed first: a format error leaves the text unchanged.
    t->SetText(rt::FormatArray(template_, args));
}

void TextTemplat::Set(std::span<const rt::Object> values) {
    std::vector<rt::FormatArg> args;
    args.reserve(values.size());
    for (const rt::Object& v : values) args.emplace_back(v);
    SetArgs(args);
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterTextTemplat) {
    using BF::TextTemplat;
    rt::Class<TextTemplat>(m, "BF.TextTemplat")
        .Field("text", &TextTemplat::text)
        .Field("template", &TextTemplat::template_)
        .Method("SetTemplate", &TextTemplat::SetTemplate)
        .Method("Init", &TextTemplat::Init)
        .Method(
            "Set", +[](TextTemplat& t, rt::Object a) { t.Set(a); })
        .Method(
            "Set", +[](TextTemplat& t, rt::Object a, rt::Object b) { t.Set(a, b); })
        .Method(
            "Set", +[](TextTemplat& t, rt::Object a, rt::Object b, rt::Object c) { t.Set(a, b, c); })
        .Method(
            "Set", +[](TextTemplat& t, rt::ArrayOf<rt::Object> values) {
                // Set takes a span, which needs contiguous storage that lives through the call.
                std::vector<rt::Object> copy;
                for (size_t i = 0; i < values.Count(); ++i) copy.push_back(values[i]);
                t.Set(std::span<const rt::Object>(copy));
            });
}
