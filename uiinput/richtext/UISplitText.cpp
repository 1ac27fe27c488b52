/*
 * Keeps a string and hands its UTF-16 units out one by one to the texts found under the component.
 * The overload with an argument stores the string and passes on to the plain one, which searches
 * the hierarchy afresh, refills the list shared by all instances and writes through its handles.
 */
#include "uiinput/richtext/UISplitText.h"

#include <algorithm>

#include "engine/content/EngineTypes.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Registry.h"
#include "runtime/Utf16.h"

namespace BF {

std::vector<engine::Handle<engine::Text>>& UISplitText::Texts() {
    static auto* texts = new std::vector<engine::Handle<engine::Text>>;
    return *texts;
}

void UISplitText::Set(std::string value) {
    content = std::move(value);
    Set();
}

void UISplitText::Set() {
    std::vector<engine::Text*> found;
    GetComponentsInChildren(found);
    auto& texts = Texts();
    texts.assign(found.begin(), found.end());
    // The list is already replaced here, so an empty string still refreshes Texts() but leaves the
    // shown characters alone.
    if (content.empty() || texts.empty()) return;
    // Only the units that have a text are converted back.
    const std::u16string units = rt::Utf8ToUtf16(content);
    const size_t n = std::min(units.size(), texts.size());
    for (size_t i = 0; i < n; ++i)
        if (engine::Text* t = texts[i].get())
            t->SetText(rt::Utf16ToUtf8(std::u16string_view(units).substr(i, 1)));
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterUISplitText) {
    engine::ComponentClass<BF::UISplitText>(m, "BF.UISplitText")
        .Base<engine::Behaviour>()
        .Field("content", &BF::UISplitText::content)
        .Method("Set", rt::Overload<>(&BF::UISplitText::Set))
        .Method("Set", rt::Overload<std::string>(&BF::UISplitText::Set))
        .Method("Reset", &BF::UISplitText::Reset);
}
