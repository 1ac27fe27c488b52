#pragma once
// The on-screen console: the last lines of text handed in from anywhere in
// the process, and named values replaced in place, drawn over the game with
// the engine's GUI pass while the component is enabled.
//
//   BF::ConsoleSelf::CreateInstance();                 // the launcher makes it
//   BF::ConsoleSelf::AddText("loaded {0} files", 12);  // any thread
//   BF::ConsoleSelf::AddKeyText("fps", "{0}", 60);
//   BF::ConsoleSelf::RemoveKeyText("fps");
//
// Lines and values wait under their own locks until the next frame's step
// takes them in one batch (from the frame after each enabling on). At most
// kMaxLines lines are shown; lines waiting beyond that many drop the oldest,
// so a flood from other threads stays bounded and shows the same picture.
// Before the instance exists, what is handed in is dropped.
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/host/SingletonScriptor.h"
#include "core/log/Log.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "runtime/Format.h"

namespace BF {

class ConsoleSelf : public SingletonScriptor<ConsoleSelf> {
public:
    static constexpr size_t kMaxLines = 60;

    // False without an instance, else whether it is enabled.
    static bool GetEnabled();
    static void SetEnabled(bool enabled);

    // The text as it stands (no arguments: placeholders stay).
    static void AddText(std::string_view text);
    // The text composed with the arguments ("{0}", "{1}", ...).
    template <class A0, class... A>
    static void AddText(std::string_view text, const A0& a0, const A&... a) {
        if (!isCreate()) return;
        if (auto line = Compose(text, a0, a...)) AddText(*line);
    }
    // Always composes, also without arguments.
    template <class... A>
    void addText(std::string_view text, const A&... a) {
        if (auto line = Compose(text, a...)) AddText(*line);
    }
    template <class... A>
    static void AddKeyText(std::string_view key, std::string_view text, const A&... a) {
        if (!isCreate()) return;
        if (auto value = Compose(text, a...)) SetKey(key, std::move(*value));
    }
    static void RemoveKeyText(std::string_view key);

    // Takes the waiting lines (appended to `list`) or values (set in `map`,
    // a removal erasing the key).
    static void GetText(std::vector<std::string>& list);
    static void GetText(std::map<std::string, std::string>& map);
    // Takes the waiting lines into the shown ones, keeping the last kMaxLines.
    void ReadList();

    std::deque<std::string> AllTextList;  // oldest first
    std::vector<std::string> TempText;
    std::map<std::string, std::string> AllKeyToValue;
    engine::Vector2 ScrollPosition;
    bool IsShow = false;
    bool IsKeyTextShow = false;
    engine::Color currentColor = engine::Color::black();

    // Drops everything waiting (tests; the instance's release).
    static void ClearPending();

protected:
    void OnEnable() override;
    void Update() override;
    void OnGUI() override;

private:
    template <class... A>
    static std::optional<std::string> Compose(std::string_view text, const A&... a) {
        try {
            return rt::Format(text, a...);
        } catch (const std::exception& e) {
            Log::Error("ConsoleSelf: the text \"{0}\" cannot be composed: {1}", std::string(text),
                       std::string(e.what()));
            return std::nullopt;
        }
    }
    static void SetKey(std::string_view key, std::optional<std::string> value);

    int32_t enabledFrame_ = 0;
};

}  // namespace BF
