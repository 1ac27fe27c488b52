/*
 * Keeps the start-up state in file-level variables and tells listeners about changes. The setters
 * store the new value first and then call the matching list, so a listener that reads StartWatch
 * sees the state it was called for. Tokens for the five lists come from one counter, which lets
 * Remove work without knowing the list. A box's reason may be left ahead of time and is picked up
 * by the next box.
 */
#include "app/startup/start/StartWatch.h"

#include <exception>
#include <utility>

#include "core/log/Log.h"
#include "engine/loop/Time.h"

namespace BF {

namespace {

StartScreen sScreen;
StartBox sBox;
std::vector<StartStageEntry> sStages;
bool sHotInit = false;
bool sAppInitEnded = false;
std::string sHotMainType;
// Waits here between SetReason and the next SetBox.
std::string sPendingReason;

// One list of callbacks with their tokens, called in the order they were added.
template <class F>
struct Listeners {
    std::vector<std::pair<StartWatch::Token, F>> list;

    template <class... A>
    void Call(const A&... a) {
        // A copy: a listener may add or remove listeners.
        auto copy = list;
        // Because the copy is walked, a listener removed during the round is still called in it,
        // and one added during the round first hears the next change.
        for (auto& [token, f] : copy) {
            try {
                f(a...);
            } catch (...) {
                Log::Exception(std::current_exception());
            }
        }
    }
};

// Built on first call, so a listener can be added even while other files' static objects are being
// initialised. The other four lists work the same way.
Listeners<std::function<void(const StartWatch::Screen&)>>& screenListeners() {
    static Listeners<std::function<void(const StartWatch::Screen&)>> l;
    return l;
}
Listeners<std::function<void(const StartWatch::Box&)>>& boxListeners() {
    static Listeners<std::function<void(const StartWatch::Box&)>> l;
    return l;
}
Listeners<std::function<void(const StartWatch::StageEntry&)>>& stageListeners() {
    static Listeners<std::function<void(const StartWatch::StageEntry&)>> l;
    return l;
}
Listeners<std::function<void(const std::string&)>>& hotListeners() {
    static Listeners<std::function<void(const std::string&)>> l;
    return l;
}

Listeners<std::function<void(const std::string&)>>& noticeListeners() {
    static Listeners<std::function<void(const std::string&)>> l;
    return l;
}

// Counts from 1, so 0 is never handed out and can stand for "no listener" in a caller.
StartWatch::Token nextToken() {
    static StartWatch::Token next = 0;
    return ++next;
}

template <class L, class F>
StartWatch::Token AddTo(L& l, F f) {
    auto token = nextToken();
    // An empty function still gets a token but is not stored, since calling it would throw on
    // every change.
    if (f) l.list.emplace_back(token, std::move(f));
    return token;
}

// A token that is not in the list removes nothing, which Remove relies on when it tries all five.
template <class L>
void RemoveFrom(L& l, StartWatch::Token token) {
    std::erase_if(l.list, [token](auto& p) { return p.first == token; });
}

}  // namespace

const StartScreen& StartWatch::screen() { return sScreen; }
const StartBox& StartWatch::box() { return sBox; }
StartStage StartWatch::stage() { return sStages.empty() ? StartStage::None : sStages.back().stage; }
const std::vector<StartStageEntry>& StartWatch::stages() { return sStages; }
bool StartWatch::hotInitCalled() { return sHotInit; }
const std::string& StartWatch::hotMainType() { return sHotMainType; }
bool StartWatch::appInitEnded() { return sAppInitEnded; }

std::string_view StageName(StartStage stage) {
    switch (stage) {
        case StartStage::None: return "None";
        case StartStage::Created: return "Created";
        case StartStage::WaitSDK: return "WaitSDK";
        case StartStage::Language: return "Language";
        case StartStage::ServerInfo: return "ServerInfo";
        case StartStage::UpdateModule: return "UpdateModule";
        case StartStage::ResourceUpdate: return "ResourceUpdate";
        case StartStage::Microend: return "Microend";
        case StartStage::AssetTables: return "AssetTables";
        case StartStage::SpriteTables: return "SpriteTables";
        case StartStage::DeviceInfo: return "DeviceInfo";
        case StartStage::SceneLoad: return "SceneLoad";
        case StartStage::WaitApp: return "WaitApp";
        case StartStage::WaitUI: return "WaitUI";
        case StartStage::WaitLoginPanel: return "WaitLoginPanel";
        case StartStage::Done: return "Done";
        case StartStage::StoppedByModule: return "StoppedByModule";
        case StartStage::AssetTablesFailed: return "AssetTablesFailed";
        case StartStage::Abandoned: return "Abandoned";
    }
    // Reached only by a value outside the enum, such as a cast integer.
    return "Unknown";
}

StartWatch::Token StartWatch::OnScreen(std::function<void(const Screen&)> f) { return AddTo(screenListeners(), std::move(f)); }
StartWatch::Token StartWatch::OnBox(std::function<void(const Box&)> f) { return AddTo(boxListeners(), std::move(f)); }
StartWatch::Token StartWatch::OnStage(std::function<void(const StageEntry&)> f) { return AddTo(stageListeners(), std::move(f)); }
StartWatch::Token StartWatch::OnHotInit(std::function<void(const std::string&)> f) { return AddTo(hotListeners(), std::move(f)); }
StartWatch::Token StartWatch::OnNotice(std::function<void(const std::string&)> f) {
    return AddTo(noticeListeners(), std::move(f));
}

void StartWatch::Remove(Token token) {
    RemoveFrom(screenListeners(), token);
    RemoveFrom(boxListeners(), token);
    RemoveFrom(stageListeners(), token);
    RemoveFrom(hotListeners(), token);
    RemoveFrom(noticeListeners(), token);
}

// Sets the change counters back to 0 without calling listeners, so code comparing `changes` must
// expect it to drop. Tokens keep counting and stay valid.
void StartWatch::Reset() {
    sScreen = {};
    sBox = {};
    sStages.clear();
    sHotInit = false;
    sAppInitEnded = false;
    sHotMainType.clear();
    sPendingReason.clear();
}

void StartWatch::SetScreen(std::string_view text, float progress) {
    sScreen.text = std::string(text);
    sScreen.progress = progress;
    // -1 hides the bar, while 0 shows it empty.
    sScreen.barVisible = progress > -1;
    ++sScreen.changes;
    screenListeners().Call(sScreen);
}

// Overwrites the caller's `visible` and `changes`; the count carries on from the previous box.
void StartWatch::SetBox(Box box) {
    box.visible = true;
    box.changes = sBox.changes + 1;
    // The box's own reason wins. The pending one is dropped either way: after SetReason "A", a box
    // with reason "B" shows "B", and a following box without one gets nothing from "A".
    if (box.reason.empty()) box.reason = std::move(sPendingReason);
    sPendingReason.clear();
    sBox = std::move(box);
    boxListeners().Call(sBox);
}

// A second call before the next box replaces the first reason.
void StartWatch::SetReason(std::string_view reason) {
    sPendingReason = std::string(reason);
}

// Nothing is stored, so a listener added later does not get earlier notices.
void StartWatch::Notice(std::string_view text) {
    noticeListeners().Call(std::string(text));
}

void StartWatch::HideBox() {
    // Hiding twice counts once: a first show and hide bring `changes` to 2, and another hide
    // leaves it there and calls nobody.
    if (!sBox.visible) return;
    sBox.visible = false;
    ++sBox.changes;
    boxListeners().Call(sBox);
}

void StartWatch::EnterStage(StartStage stage) {
    // Listeners get this local entry rather than the one in the vector, which could move if a
    // listener enters another stage.
    StageEntry e{stage, engine::Time::realtimeSinceStartupAsDouble()};
    sStages.push_back(e);
    stageListeners().Call(e);
}

// Has no listener list; interested code has to ask appInitEnded.
void StartWatch::AppInitEnd() { sAppInitEnded = true; }

void StartWatch::HotInit(std::string_view mainType) {
    sHotInit = true;
    sHotMainType = std::string(mainType);
    hotListeners().Call(sHotMainType);
}

}  // namespace BF
