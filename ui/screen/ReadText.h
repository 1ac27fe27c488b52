#pragma once
// Texts that load their content from the application's built-in files.
//
// ReadText: a UI text whose content becomes the file at assetPath when it is
// enabled (once per set path). OnReadText, when set, supplies the text
// instead of the file.
//
// RT_PS: a start-screen picture placed from a JSON description in such a
// file: anchors, pivot and position, and a size that shows the texture at
// th/1180 of the screen height, keeping its aspect.
#include <functional>
#include <string>

#include "engine/math/Vector.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Object.h"

namespace BF {

namespace readtext {
// The built-in file's text, a leading byte-order mark skipped; "" when the
// path is empty or the file is missing.
std::string BuiltinText(const std::string& path);
}  // namespace readtext

class ReadText : public engine::Text {
public:
    static inline std::function<std::string(const std::string&)> OnReadText;
    std::string assetPath;

protected:
    void OnEnable() override;
};

class RT_PS : public engine::Behaviour {
public:
    class Data final : public rt::Instance {
    public:
        engine::Vector2 position, anchorMin, anchorMax, pivot;
    };

    std::string assetPath;

    const std::string& text() const { return text_; }
    // Applies the description; an empty text, or an object without a rect
    // transform, is ignored.
    void text(const std::string& json);

protected:
    void OnEnable() override;

private:
    std::string text_;
};

}  // namespace BF
