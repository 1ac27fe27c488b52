/*
 * Passes text from the threads that produce it to the frame that draws it. Producers write into
 * one process-wide store, Update moves its content into the component's own containers, and OnGUI
 * draws from those without a lock. The store is separate from the component, so it has to be
 * emptied explicitly with ClearPending.
 */
#include "core/console/ConsoleSelf.h"

#include "engine/content/EngineTypes.h"
#include "engine/gui/GUI.h"
#include "engine/loop/Time.h"
#include "engine/system/Screen.h"
#include "runtime/Registry.h"

namespace BF {

namespace {

// Lines and named values handed in and not yet taken, each under its lock.
// The emptiness flags let the frame's step skip the locks when nothing waits.
struct Pending {
    std::mutex linesLock;
    std::deque<std::string> lines;
    std::atomic<bool> hasLines{false};
    std::mutex keysLock;
    std::map<std::string, std::optional<std::string>> keys;  // none: remove the key
    std::atomic<bool> hasKeys{false};
};

Pending& Waiting() {
    // A function-local static is built once, on first use, even when several threads arrive
    // together.
    static Pending p;
    return p;
}

}  // namespace

bool ConsoleSelf::GetEnabled() {
    ConsoleSelf* c = Instance();
    return c && c->enabled();
}

void ConsoleSelf::SetEnabled(bool enabled) {
    if (ConsoleSelf* c = Instance()) c->enabled(enabled);
}

void ConsoleSelf::AddText(std::string_view text) {
    if (!isCreate()) return;
    Pending& p = Waiting();
    std::lock_guard lock(p.linesLock);
    p.lines.emplace_back(text);
    // Only the last kMaxLines can ever be shown.
    while (p.lines.size() > kMaxLines) p.lines.pop_front();
    // The flag changes only under the lock that guards the lines, so the two agree whenever the
    // lock is free. A reader that just misses the flag picks the line up on a later call.
    p.hasLines.store(true, std::memory_order_release);
}

void ConsoleSelf::SetKey(std::string_view key, std::optional<std::string> value) {
    Pending& p = Waiting();
    std::lock_guard lock(p.keysLock);
    // One entry per key means the last call wins. A removal is stored as an entry without a value,
    // because the key may already be in the shown map and must be erased there too.
    p.keys.insert_or_assign(std::string(key), std::move(value));
    p.hasKeys.store(true, std::memory_order_release);
}

void ConsoleSelf::RemoveKeyText(std::string_view key) {
    if (!isCreate()) return;
    SetKey(key, std::nullopt);
}

void ConsoleSelf::GetText(std::vector<std::string>& list) {
    Pending& p = Waiting();
    if (!p.hasLines.load(std::memory_order_acquire)) return;
    std::deque<std::string> taken;
    {
        std::lock_guard lock(p.linesLock);
        // Swapping keeps the lock brief: the strings are moved to the caller after it is released,
        // so producers hardly wait.
        taken.swap(p.lines);
        p.hasLines.store(false, std::memory_order_release);
    }
    for (std::string& line : taken) list.push_back(std::move(line));
}

void ConsoleSelf::GetText(std::map<std::string, std::string>& map) {
    Pending& p = Waiting();
    if (!p.hasKeys.load(std::memory_order_acquire)) return;
    std::map<std::string, std::optional<std::string>> taken;
    {
        std::lock_guard lock(p.keysLock);
        taken.swap(p.keys);
        p.hasKeys.store(false, std::memory_order_release);
    }
    for (auto& [key, value] : taken) {
        if (value)
            map.insert_or_assign(key, std::move(*value));
        else
            map.erase(key);
    }
}

void ConsoleSelf::ClearPending() {
    Pending& p = Waiting();
    {
        // This lock is released before the next one is taken. No function here holds both, so
        // their order cannot cause a deadlock.
        std::lock_guard lock(p.linesLock);
        p.lines.clear();
        p.hasLines = false;
    }
    std::lock_guard lock(p.keysLock);
    p.keys.clear();
    p.hasKeys = false;
}

void ConsoleSelf::ReadList() {
    // GetText appends, so leftovers in this reused buffer would be shown twice.
    TempText.clear();
    GetText(TempText);
    for (std::string& line : TempText) AllTextList.push_back(std::move(line));
    TempText.clear();
    while (AllTextList.size() > kMaxLines) AllTextList.pop_front();
}

// Enabled on frame 10, the component first takes text on frame 11.
void ConsoleSelf::OnEnable() { enabledFrame_ = engine::Time::frameCount(); }

void ConsoleSelf::Update() {
    // The task starts on the frame after the enabling.
    if (engine::Time::frameCount() <= enabledFrame_) return;
    ReadList();
    GetText(AllKeyToValue);
}

void ConsoleSelf::OnGUI() {
    using engine::GUI;
    using engine::GUILayout;
    using engine::Rect;
    const float width = float(engine::Screen::width());
    // The layout is written for a width of 1280, and the width alone scales both axes: at 1920, s
    // is 1.5 and the first button becomes (1200, 60, 180, 90).
    const float s = width / 1280.0f;
    const float labelWidth = width - 20.0f;
    if (GUI::Button(Rect(800 * s, 40 * s, 120 * s, 60 * s), IsShow ? "隐藏内容" : "显示内容")) IsShow = !IsShow;
    if (GUI::Button(Rect(800 * s, 110 * s, 120 * s, 60 * s), "清除全部")) {
        // Only what has been taken is cleared; text still waiting appears after the next Update.
        AllTextList.clear();
        AllKeyToValue.clear();
    }
    if (IsShow) {
        GUI::color = currentColor;
        ScrollPosition = GUILayout::BeginScrollView(ScrollPosition);
        for (const std::string& line : AllTextList) GUILayout::Label(line, labelWidth);
        GUILayout::EndScrollView();
    }
    if (GUI::Button(Rect(930 * s, 40 * s, 150 * s, 60 * s), IsKeyTextShow ? "隐藏Key内容" : "显示Key内容"))
        IsKeyTextShow = !IsKeyTextShow;
    if (IsKeyTextShow && !AllKeyToValue.empty()) {
        GUI::color = currentColor;
        ScrollPosition = GUILayout::BeginScrollView(ScrollPosition);
        for (const auto& [key, value] : AllKeyToValue)
            GUILayout::Label(rt::Format("{0}:{1}", key, value), labelWidth);
        GUILayout::EndScrollView();
    }
}

// The lambdas take owned strings and select the overload without arguments. AddKeyText composes
// even then, so braces in its text are read as placeholders, while AddText leaves them as they
// are.
DURU_REGISTER_TYPES(RegisterConsoleSelf) {
    engine::ComponentClass<ConsoleSelf>(m, "BF.ConsoleSelf")
        .Base<engine::Behaviour>()
        .StaticMethod("GetEnabled", &ConsoleSelf::GetEnabled)
        .StaticMethod("SetEnabled", &ConsoleSelf::SetEnabled)
        .StaticMethod("AddText", +[](std::string text) { ConsoleSelf::AddText(text); })
        .StaticMethod("AddKeyText", +[](std::string key, std::string text) { ConsoleSelf::AddKeyText(key, text); })
        .StaticMethod("RemoveKeyText", +[](std::string key) { ConsoleSelf::RemoveKeyText(key); });
}

}  // namespace BF
