#pragma once
// What a launcher or a test watches of the start-up without reading log
// text: the loading screen's status line and bar, the message box, the
// start-up stage with the real time it began, and whether the hot main
// type's Init was called. Everything here is written and read on the main
// thread; listeners run inside the change that calls them (an exception
// of a listener is logged and the others still run).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace BF {

// The start-up stages in the order the sequence reaches them. The last
// three end a run early: the update module stopped it, the asset tables
// could not be read, or the start scene went away before the end.
enum class StartStage : int {
    None = 0,         // no start scene yet
    Created,          // the start scene's component exists
    WaitSDK,          // waits for the platform SDK
    Language,         // the saved language choice
    ServerInfo,       // "LoginURL.txt" and the server-info download
    UpdateModule,     // the update module: download, check, load
    ResourceUpdate,   // the resource version update
    Microend,         // the on-demand pack store
    AssetTables,      // the asset-bundle tables
    SpriteTables,     // sprite and atlas tables
    DeviceInfo,       // device information
    SceneLoad,        // shaders, font spacing and the main scene are loading
    WaitApp,          // waits for the main scene's App
    WaitUI,           // waits for the App's UI system
    WaitLoginPanel,   // waits for the login panel to show
    Done,             // the start scene was destroyed at the end
    StoppedByModule,  // the update module's isContinue was false
    AssetTablesFailed,
    Abandoned,        // the start scene was destroyed before the end
};

// "ServerInfo", "WaitSDK", ...: the enum's own name.
std::string_view StageName(StartStage stage);

// The loading screen's status line and bar.
struct StartScreen {
    std::string text;
    float progress = -1;      // the last value given; the bar shows when > -1
    bool barVisible = false;
    uint64_t changes = 0;     // counts every call that set the screen
};

// The start scene's message box.
struct StartBox {
    bool visible = false;
    bool twoButtons = false;
    std::string title, content, okText, cannelText;
    // Why the box shows, in the failing step's own words (a download's HTTP
    // status, a CRC-32 mismatch, a refused module...); empty for a question.
    std::string reason;
    uint64_t changes = 0;     // counts every show and hide
};

struct StartStageEntry {
    StartStage stage = StartStage::None;
    double realtime = 0;      // engine::Time::realtimeSinceStartupAsDouble() at entry
};

class StartWatch {
public:
    using Screen = StartScreen;
    using Box = StartBox;
    using StageEntry = StartStageEntry;

    static const Screen& screen();
    static const Box& box();
    static StartStage stage();
    // Every stage entered since the last Reset, oldest first (a stage may be
    // seen again, as after a restart).
    static const std::vector<StageEntry>& stages();
    // The hot main type's static Init was called by App::Init's module load.
    static bool hotInitCalled();
    static const std::string& hotMainType();
    // App.Init has run to its end: the UI root and its dialog panel exist
    // and the logic type's Init has finished.
    static bool appInitEnded();

    // Listeners; Add gives a token for Remove. Called after the value changed.
    using Token = uint64_t;
    static Token OnScreen(std::function<void(const Screen&)> f);
    static Token OnBox(std::function<void(const Box&)> f);
    static Token OnStage(std::function<void(const StageEntry&)> f);
    static Token OnHotInit(std::function<void(const std::string& mainType)> f);
    // Something the user should know that shows no box (a refused update
    // module, server-info entries skipped, a damaged pack deleted).
    static Token OnNotice(std::function<void(const std::string& text)> f);
    static void Remove(Token token);

    // Forgets the values (not the listeners).
    static void Reset();

    // ---- written by the start-up code
    static void SetScreen(std::string_view text, float progress);
    static void SetBox(Box box);
    // The reason of the next box shown (it goes into that box's `reason`).
    static void SetReason(std::string_view reason);
    static void Notice(std::string_view text);
    static void HideBox();
    static void EnterStage(StartStage stage);
    static void HotInit(std::string_view mainType);
    static void AppInitEnd();
};

}  // namespace BF
