#pragma once
// The start scene's component. On creation it opens the log, makes the core
// services (main timer, frame callbacks, resumable tasks, thread hopper),
// creates the platform SDK and sets up the loading screen; until the main
// scene's App exists it steps those services each frame. From its first
// frame it runs the start-up sequence (StartSequence.cpp), which reports on
// the loading screen (UpdateSliderAndText) and asks the player through the
// message box (Dialog). It survives the main-scene load and is destroyed by
// the sequence once the login panel shows, releasing its UI's textures,
// sprites and fonts.
//
// Start scene document: one object with "BF.StartInit"; its stored fields
// are listed in the registration (StartInit.cpp). What a launcher watches
// is in StartWatch.h. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/startup/tasks/StartComponents.h"
#include "engine/objects/Component.h"
#include "engine/objects/SceneObject.h"
#include "engine/ui/controls/Button.h"
#include "engine/ui/layout/Text.h"
#include "runtime/Object.h"
#include "runtime/Routine.h"
#include "runtime/Stream.h"
#include "ui/screen/ScreenAdapt.h"
#include "ui/states/StateRoot.h"

namespace BF {

class VersionUpdate;
class ASyncOperation;
class DTATask;
class ISDK;

class StartInit final : public engine::Behaviour {
public:
    // The message box: a plain record whose references are set in the scene.
    class Dialog final : public rt::Instance {
    public:
        engine::Handle<StateRoot> sr;  // state 0 one button, 1 two
        engine::Handle<engine::SceneObject> root;
        engine::Handle<engine::Text> title, content;
        engine::Handle<engine::Button> ok;
        engine::Handle<engine::Text> okText;
        engine::Handle<engine::Button> cannel;
        engine::Handle<engine::Text> cannelText;
        // What a press runs; true closes the box.
        std::function<bool()> okFunc, cannelFunc;

        // One button: an action closes the box on every press, a predicate
        // only when it returns true.
        template <class F>
        void Show(std::string_view title, std::string_view content, std::string_view okBtn, F ok) {
            ShowOne(title, content, okBtn, Wrap(std::move(ok)));
        }
        template <class F, class G>
        void Show(std::string_view title, std::string_view content, std::string_view okBtn, std::string_view cannelBtn,
                  F ok, G cannel) {
            ShowTwo(title, content, okBtn, cannelBtn, Wrap(std::move(ok)), Wrap(std::move(cannel)));
        }
        void ShowOne(std::string_view title, std::string_view content, std::string_view okBtn, std::function<bool()> ok);
        void ShowTwo(std::string_view title, std::string_view content, std::string_view okBtn,
                     std::string_view cannelBtn, std::function<bool()> ok, std::function<bool()> cannel);
        void Hide();
        bool isVisable() const;
        // A function that runs `action` and returns true.
        static std::function<bool()> Gen(std::function<void()> action);
        // Binds the two buttons to OnOkBtnClick and OnCannelBtnClick and hides the box.
        void Init();
        void OnOkBtnClick();
        void OnCannelBtnClick();

    private:
        template <class F>
        static std::function<bool()> Wrap(F f) {
            if constexpr (std::is_same_v<std::remove_cvref_t<F>, std::nullptr_t>) {
                return nullptr;
            } else if constexpr (std::is_convertible_v<std::invoke_result_t<F&>, bool> &&
                                 !std::is_void_v<std::invoke_result_t<F&>>) {
                return std::function<bool()>(std::move(f));
            } else {
                return Gen(std::function<void()>(std::move(f)));
            }
        }
        void Press(std::function<bool()>& func);
        void SetText(const engine::Handle<engine::Text>& t, std::string_view value);
        void Publish();
        void SwitchLayout(int state);
        bool twoButtons_ = false;
        uint64_t shows_ = 0;  // counts every Show
    };

    class UIResourcesCheck;
    class DFD;

    // ---- set in the scene
    rt::Ref<Dialog> dialog;
    engine::Handle<engine::Text> text;
    engine::Handle<LoginProgress> progress;
    engine::Handle<ScreenFull> screenFull;
    engine::Handle<engine::Button> btn_ageTips;
    engine::Handle<engine::Button> btn_ageTipsClose;
    engine::Handle<engine::SceneObject> ageTipsGo;
    engine::Handle<StateRoot> langSR;  // state index: the language's

    // ---- hooks, called only when set
    std::function<void()> onABServerInfoBegin;
    std::function<void()> onABServerInfoDownDone;
    std::function<void(const std::string&)> onABServerInfoError;
    std::function<void(const std::string&)> onVersioError;
    std::function<void()> onVersionDone;
    std::function<void()> onModuleDone;
    std::function<void()> onEnterGameDone;
    std::function<void(const std::string&)> onOpenURL;
    std::function<std::shared_ptr<VersionUpdate>(const std::string& channel)> create_version_update;

    // ---- state
    static StartInit* instance() noexcept { return sInstance.get(); }
    static inline int32_t load_count = 0;
    static inline int32_t DownIndex = 0;
    bool isRealSDKCreateEnd = false;
    bool hasLang = false;
    std::shared_ptr<DFD> dfd;
    static constexpr const char* loginURL_FileName = "LoginURL.txt";
    // The main scene the sequence loads.
    static constexpr const char* mainScenePath = "Assets/Arts/Levels/main.orrin";
    // Downloads of the update module whose MD5 may mismatch before the error
    // box asks the player; its button allows as many again.
    static constexpr int kModuleMd5Tries = 3;

    StartInit();
    ~StartInit() override;

    // Sets the status line; a progress of -1 or less hides the bar, any other
    // value shows it at that value. `speed` is not shown.
    void UpdateSliderAndText(std::string_view text, float progress, float speed = 0.0f);
    // Bytes per second in MiB per second, clamped to 0.1..5.
    static float Speed(int64_t speed);
    // The full-data download of "FullData.awb" (StartFullData.cpp).
    rt::Routine DownFullData(std::function<void()> end);
    // Creates the platform SDK; the retry button of its failure box calls it again.
    void OnCreateSDK();

    // ---- the start-up sequence (StartSequence.cpp)
    rt::Routine BeginStart();
    rt::Routine InitABServer();
    void InitDefaultABServer();
    void LoadOrDowningABServerInfo(std::function<void()> onend);
    static void LoadOrDowningABServerInfo(std::function<void()> onend,
                                          std::function<void(const std::string&, std::function<void()>)> onDownErrorRepate);
    // One server-info download attempt: calls onend exactly once, with the
    // error or with the bytes.
    static void DownFile(const std::string& url,
                         std::function<void(const std::optional<std::string>& error, const std::vector<uint8_t>* bytes)> onend);
    rt::Routine BeginCheckUpate();
    std::shared_ptr<VersionUpdate> CreateVersionUpdate(const std::string& channel);
    void DoError(std::function<void()> onend);
    // The same box for a failure with its own reason: the log line
    // "UpdateVersion Failure: <reason>", and the reason in the watch's box.
    void DoError(const std::string& reason, std::function<void()> onend);
    // The address line of a "LoginURL.txt": none when there is none.
    static std::optional<std::string> ReadText(std::span<const uint8_t> bytes);

    // Releases what the component and the sequence hold static (tests).
    static void ResetStatics();

    // Opens the log file; empty: LoggerCreate.Init (tests replace it).
    static inline std::function<void()> openLog;
    // Runs the update module's loader on its file; empty: the hot-module
    // host's Init with that one stream (tests replace it).
    static inline std::function<rt::Routine(rt::Ref<rt::Stream>)> loadUpdateModule;

protected:
    void Awake() override;
    void Start() override;
    // Logs, in one line, what the start scene lacks to draw the loading
    // screen and take presses on its boxes.
    void CheckStartScene();
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    // Releases the textures, sprites and fonts of the loading screen's graphics.
    void ReleaseUIObjects();
    // The enter text with the fraction p, and p on the bar.
    void ShowEnter(float p);
    // Download, check and load of the update module; sets moduleStopped_
    // when the module's isContinue is false.
    rt::Routine LoadUpdateModule();
    bool moduleStopped_ = false;

    static inline engine::Handle<StartInit> sInstance;
    ISDK* sdk_ = nullptr;
};

}  // namespace BF
