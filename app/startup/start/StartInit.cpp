/*
 * Runs the loading screen from its first frame until the App exists. Awake opens the log, retires
 * an earlier start component, creates the core services and the SDK and wires the buttons; Start
 * then checks the scene and launches the start-up sequence. Update and LateUpdate step the
 * services for as long as there is no App. What the screen and its box show is also recorded in
 * StartWatch, so the state can be read when scene objects are absent. sInstance names the live
 * component, and the SDK hooks and the per-frame steps depend on it.
 */
#include "app/startup/start/StartInit.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "app/host/App.h"
#include "app/startup/app/StartupResources.h"
#include "app/startup/device/DeviceInfo.h"
#include "app/startup/sdk/AndroidHelper.h"
#include "app/startup/sdk/ISDK.h"
#include "app/startup/sdk/SDKBase.h"
#include "app/startup/sdk/SDKFactory.h"
#include "app/startup/start/StartFullData.h"
#include "app/startup/start/StartSlots.h"
#include "app/startup/start/StartWatch.h"
#include "core/lang/SystemLanguageConfig.h"
#include "core/log/Log.h"
#include "core/log/LoggerCreate.h"
#include "core/tasks/MainCoroutine.h"
#include "core/tasks/WaitForSeconds.h"
#include "core/threads/MagicThread.h"
#include "core/timers/MainTimer.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "engine/content/EngineTypes.h"
#include "engine/log/EngineLog.h"
#include "engine/log/Report.h"
#include "engine/loop/Application.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/system/Screen.h"
#include "engine/system/SystemInfo.h"
#include "engine/text/Font.h"
#include "engine/ui/canvas/Canvas.h"
#include "engine/ui/events/EventSystem.h"
#include "engine/ui/events/GraphicRaycaster.h"
#include "engine/ui/canvas/Image.h"
#include "engine/ui/canvas/RawImage.h"
#include "resources/assets/AssetManager.h"
#include "resources/assets/FontLoad.h"
#include "resources/assets/ZELTools.h"
#include "resources/update/ABServerInfo.h"
#include "runtime/Builder.h"
#include "runtime/Number.h"
#include "runtime/Registry.h"

namespace BF {

// ---------------------------------------------------------------- Dialog

void StartInit::Dialog::SwitchLayout(int state) {
    // State 0 is the one-button layout and state 1 the two-button one. A layout that is already
    // current is not applied again.
    StateRoot* s = sr.get();
    if (s && s->StateIndex != state) s->SetCurrentState(state, false);
}

void StartInit::Dialog::SetText(const engine::Handle<engine::Text>& t, std::string_view value) {
    if (engine::Text* x = t.get()) x->text = std::string(value);
}

// Reads the texts back from the scene's text objects, so a label that is absent leaves its field
// in the record empty.
void StartInit::Dialog::Publish() {
    StartBox b;
    b.twoButtons = twoButtons_;
    if (auto* t = title.get()) b.title = t->text;
    if (auto* t = content.get()) b.content = t->text;
    if (auto* t = okText.get()) b.okText = t->text;
    // The second label may still hold the text of an earlier two-button box, so it is recorded
    // only when that button belongs to the box.
    if (twoButtons_)
        if (auto* t = cannelText.get()) b.cannelText = t->text;
    StartWatch::SetBox(std::move(b));
}

void StartInit::Dialog::ShowOne(std::string_view t, std::string_view c, std::string_view okBtn,
                                std::function<bool()> okF) {
    SwitchLayout(0);
    if (auto* r = root.get()) r->SetActive(true);
    SetText(title, t);
    SetText(content, c);
    SetText(okText, okBtn);
    okFunc = std::move(okF);
    twoButtons_ = false;
    // Each showing gets a new count, which is how Press notices that the box was shown again
    // during a press.
    ++shows_;
    Publish();
}

// Works as ShowOne does, with a second button and its own function.
void StartInit::Dialog::ShowTwo(std::string_view t, std::string_view c, std::string_view okBtn,
                                std::string_view cannelBtn, std::function<bool()> okF, std::function<bool()> cannelF) {
    SwitchLayout(1);
    if (auto* r = root.get()) r->SetActive(true);
    SetText(title, t);
    SetText(content, c);
    SetText(okText, okBtn);
    SetText(cannelText, cannelBtn);
    okFunc = std::move(okF);
    cannelFunc = std::move(cannelF);
    twoButtons_ = true;
    ++shows_;
    Publish();
}

void StartInit::Dialog::Hide() {
    if (auto* r = root.get()) r->SetActive(false);
    // Without functions a late click ends at the first check in Press. Clearing them also frees
    // whatever they captured.
    okFunc = nullptr;
    cannelFunc = nullptr;
    StartWatch::HideBox();
}

bool StartInit::Dialog::isVisable() const {
    if (engine::SceneObject* r = root.get()) return r->activeSelf();
    // Without a box object in the scene the watch's record stands in for it.
    return StartWatch::box().visible;
}

// Adapts a plain action to the form Press expects: the returned true asks for the box to be
// closed. An empty action gives a button that only closes the box.
std::function<bool()> StartInit::Dialog::Gen(std::function<void()> action) {
    return [action = std::move(action)] {
        if (action) action();
        return true;
    };
}

void StartInit::Dialog::Init() {
    // The buttons keep the record: it only holds handles, so nothing cycles.
    rt::Ref<Dialog> self(this);
    if (auto* b = ok.get()) b->onClick.AddListener([self] { self->OnOkBtnClick(); });
    if (auto* b = cannel.get()) b->onClick.AddListener([self] { self->OnCannelBtnClick(); });
    // The box starts closed in the scene and in the watch's record alike, whatever state the scene
    // was saved in.
    Hide();
}

void StartInit::Dialog::Press(std::function<bool()>& func) {
    if (!func) return;
    // A copy: the function may show the box again with new functions. A box
    // shown again from inside the press (a retry that failed at once) stays:
    // closing it would leave the player without a box and start-up waiting.
    std::function<bool()> f = func;
    const uint64_t shows = shows_;
    bool close = false;
    try {
        close = f();
    } catch (...) {
        Log::Exception(std::current_exception());
        // A function that throws does not close the box, so the player can still press again.
        return;
    }
    // Suppose shows_ is 3 at the press. If the function returns true and shows nothing, the count
    // is still 3 and the box closes; if it calls ShowOne, the count is 4 and the new box stays. A
    // function that returns false keeps the box open too.
    if (close && shows_ == shows) Hide();
}

void StartInit::Dialog::OnOkBtnClick() { Press(okFunc); }
void StartInit::Dialog::OnCannelBtnClick() { Press(cannelFunc); }

// ---------------------------------------------------------------- SDK hooks

namespace {

// The SDK binds the start scene's hooks when it is made, and its progress
// hooks when the server info asks for progress reports.
void InstallSdkHooks() {
    // These functions run later, when an SDK is made, and look up the live component at that
    // moment. sInstance must therefore be set before OnCreateSDK is called; with no component
    // nothing is bound.
    SDKHooks::bindStartHooks = [](SDKBase& sdk) {
        StartInit* si = StartInit::instance();
        if (!si) return;
        // The hooks hold a handle instead of the reference, so one that fires after the SDK object
        // was destroyed does nothing.
        engine::Handle<SDKBase> h(&sdk);
        si->onABServerInfoBegin = [h] {
            if (SDKBase* s = h.get()) s->OnABServerInfoBegin();
        };
        si->onABServerInfoDownDone = [h] {
            if (SDKBase* s = h.get()) s->OnABServerInfoDownDone();
        };
        si->onABServerInfoError = [h](const std::string& e) {
            if (SDKBase* s = h.get()) s->OnABServerInfoError(e);
        };
        si->onOpenURL = [h](const std::string& url) {
            if (SDKBase* s = h.get()) s->OnOpenURL(url);
        };
    };
    SDKHooks::bindProgressHooks = [](SDKBase& sdk) {
        StartInit* si = StartInit::instance();
        if (!si) return;
        engine::Handle<SDKBase> h(&sdk);
        si->onVersioError = [h](const std::string& e) {
            if (SDKBase* s = h.get()) s->OnVersioError(e);
        };
        si->onVersionDone = [h] {
            if (SDKBase* s = h.get()) s->OnVersionDone();
        };
        si->onModuleDone = [h] {
            if (SDKBase* s = h.get()) s->OnModuleDone();
        };
        si->onEnterGameDone = [h] {
            if (SDKBase* s = h.get()) s->OnEnterGameDone();
        };
    };
    SDKHooks::reportUpdateProgress = [] { return ABServerInfo::current()->reportUpdatepPocess; };
    SDKHooks::customBool = [](std::string_view key, bool def) {
        // The default is returned both when the key has no value and when its text does not parse
        // as a bool.
        std::optional<std::string> v = ABServerInfo::current()->GetCustom(std::string(key));
        bool b = def;
        if (v && rt::TryParseBool(*v, b)) return b;
        return def;
    };
}

}  // namespace

// ---------------------------------------------------------------- StartInit

StartInit::StartInit() = default;
StartInit::~StartInit() = default;

// Turns bytes per second into megabytes and keeps the result between 0.1 and 5: 3145728 gives 3.0,
// 0 gives 0.1 and 10485760 gives 5.0.
float StartInit::Speed(int64_t speed) {
    const float mb = float(double(speed) / 1048576.0);
    return std::clamp(mb, 0.1f, 5.0f);
}

void StartInit::UpdateSliderAndText(std::string_view value, float p, float) {
    if (engine::Text* t = text.get()) t->text = std::string(value);
    if (LoginProgress* bar = progress.get()) {
        // A progress of -1 or less means there is no bar to show, as for plain messages; 0 shows
        // an empty bar.
        if (p <= -1.0f) {
            bar->SetActive(false);
        } else {
            bar->SetActive(true);
            bar->SetValue(p);
        }
    }
    // The watch is told even if the scene has neither a text nor a bar.
    StartWatch::SetScreen(value, p);
}

void StartInit::Awake() {
    // 1: the log file.
    if (openLog)
        openLog();
    else
        LoggerCreate::Init();
    // The engine layer's own error lines go to the log too.
    engine::SetReportSink([](engine::LogType level, std::string_view line) {
        // Levels other than warning and plain log, such as exceptions, are written as errors.
        switch (level) {
            case engine::LogType::Warning: Log::Warning(line); break;
            case engine::LogType::Log: Log::Debug(line); break;
            default: Log::Error(line); break;
        }
    });
    StartWatch::EnterStage(StartStage::Created);
    // 2: a restart releases every loaded asset before anything else is made.
    ++load_count;
    // The count is 1 on the first start, when there is nothing to release, and 2 or more after a
    // restart.
    if (load_count != 1) {
        AssetManager::DestroyAll();
        // The font table held handles of the released assets: read it again.
        FontLoad::Init();
    }
    // 3-4. A start component still alive from before a restart (one that
    // came before the login panel showed) goes: two would step the services
    // twice a frame and run two sequences.
    if (StartInit* older = sInstance.get(); older && older != this) {
        Log::Warning("StartInit: the start component of the earlier start is destroyed");
        engine::Object::Destroy(older->sceneObject());
    }
    // This must come after the check for an older component, which reads the old value, and before
    // the SDK is made, whose hooks look the component up. It also makes the older one's Update
    // stop at once, before its destruction is carried out.
    sInstance = engine::Handle<StartInit>(this);
    hasLang = SystemLanguageConfig::Load();
    // 5: rich text on the loading screen resolves nothing by name until the
    // sprite and font tables install their lookups.
    ZEL::Tools::s_get_sprite = [](const std::string&) { return std::shared_ptr<ZEL::ISprite>(); };
    ZEL::Tools::s_get_cartoon = [](const std::string&) { return std::shared_ptr<Cartoon>(); };
    ZEL::Tools::s_get_font = [](const std::string&) -> engine::Font* { return nullptr; };
    // 6: the core services (existing instances are kept).
    MainTimer::CreateInstance();
    TimerMgrObj::CreateInstance();
    MainCoroutine::CreateInstance();
    MagicThread::CreateInstance();
    // Waits on seconds use the main timer until the App takes it over.
    if (!App::my()) {
        // Held weakly so that the wait hook does not keep the timer alive. Once the timer is gone
        // the action runs immediately, because dropping it would leave the waiting code stuck.
        std::weak_ptr<MainTimer> timer = MainTimer::Instance();
        WaitForSeconds::SetMainTimer([timer](float seconds, std::function<void()> action) {
            if (auto t = timer.lock()) {
                t->Register(seconds, 1, std::move(action));
                return;
            }
            Log::Error("WaitForSeconds: no main timer!");
            action();
        });
    }
    StartupResources::Install();
    // 7: the platform SDK.
    InstallSdkHooks();
    // The hooks have to be installed first, since the SDK binds them while it is being made.
    OnCreateSDK();
    // 8: the first graphics tier.
    if (AndroidHelper::isEmulator()) {
        DeviceInfo::isEmulator = true;
        App::activeTier(0);
    } else {
        App::activeTier(1);
    }
    // 9
    if (!dialog) dialog = rt::New<Dialog>();
    dialog->Init();
    if (LoginProgress* bar = progress.get()) bar->Init();
    UpdateSliderAndText("", -1);
    // 10
    engine::Handle<engine::SceneObject> tips = ageTipsGo;
    if (auto* b = btn_ageTips.get()) b->onClick.AddListener([tips] {
            if (auto* go = tips.get()) go->SetActive(true);
        });
    if (auto* b = btn_ageTipsClose.get()) b->onClick.AddListener([tips] {
            if (auto* go = tips.get()) go->SetActive(false);
        });
    // 11-12
    if (StartSlots::screenInfoInit) StartSlots::screenInfoInit();
    engine::Object::DontDestroyOnLoad(sceneObject());
    engine::Application::targetFrameRate(-1);
    engine::Screen::sleepTimeout(-1);
    if (auto* s = screenFull.get()) s->enabled(true);
    // 13
    const char* language = engine::SystemLanguageName(engine::SystemInfo::systemLanguage());
    engine::EngineLog::Log(std::string("systemLanguage:") + (language ? language : "Unknown"));
}

void StartInit::Start() {
    CheckStartScene();
    StartCoroutine(BeginStart());
}

void StartInit::CheckStartScene() {
    // The loading screen is drawn by a canvas above it and its boxes take
    // presses through an event system and the canvas's raycaster. Without
    // them start-up runs as before and the boxes answer to code only.
    engine::SceneObject* box = dialog ? dialog->root.get() : nullptr;
    engine::Transform* from = box ? box->transform() : transform();
    engine::Canvas* canvas = nullptr;
    // Climbs the parents and stops at the nearest canvas. The raycaster is then looked for on that
    // canvas's root, which may be a different object.
    for (engine::Transform* t = from; t && !canvas; t = t->parent())
        canvas = t->sceneObject()->GetComponent<engine::Canvas>();
    std::vector<std::string> missing;
    if (!canvas)
        missing.emplace_back("a canvas above the loading screen");
    else if (!canvas->rootCanvas()->sceneObject()->GetComponent<engine::GraphicRaycaster>())
        missing.emplace_back("a graphic raycaster on its canvas");
    if (engine::FindObjectsOfType<engine::EventSystem>().empty()) missing.emplace_back("an event system");
    if (missing.empty()) return;
    std::string list;
    // Joins the names into one phrase, for example "a canvas above the loading screen and an event
    // system". A single name stands alone.
    for (size_t i = 0; i < missing.size(); ++i)
        list += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    Log::Error("StartInit: the start scene lacks " + list +
               ": the loading screen's boxes answer to code only");
}

void StartInit::Update() {
    // Only the live component steps (an earlier one may wait for its destroy).
    if (App::my() || sInstance.get() != this) return;
    TimeReal::Update();
    if (const auto& timer = MainTimer::Instance()) timer->CheckTimer();
    if (const auto& frames = TimerMgrObj::Instance()) frames->Update();
    if (const auto& tasks = MainCoroutine::Instance()) tasks->Update();
}

void StartInit::LateUpdate() {
    // The same gate as in Update, so the frame manager gets no late step from a replaced component
    // or once the App exists.
    if (App::my() || sInstance.get() != this) return;
    if (const auto& frames = TimerMgrObj::Instance()) frames->LateUpdate();
}

// Makes the platform SDK and records in isRealSDKCreateEnd whether start-up may count on it being
// finished. It is also the retry action of the failure box, so it can run several times and
// replaces sdk_ each time.
void StartInit::OnCreateSDK() {
    ISDK* sdk = nullptr;
    try {
        sdk = SDKFactory::CreateRealSDK(true);
    } catch (...) {
        Log::Exception(std::current_exception());
    }
    sdk_ = sdk;
    if (!sdk) {
        // Having no SDK, whether none was returned or making it threw, counts as finished, so
        // nothing waits for a callback that cannot come.
        isRealSDKCreateEnd = true;
        return;
    }
    engine::Handle<StartInit> self(this);
    std::string className = "SDK";
    // The class name is only for the failure box. An SDK that is not an engine object, or has no
    // runtime type, is shown as "SDK".
    if (auto* object = dynamic_cast<engine::Object*>(sdk))
        if (const rt::Type* t = object->RuntimeType()) className = t->FullName();
    sdk->Create([self, sdk, className](bool ok) {
        StartInit* si = self.get();
        // The answer may arrive after the component was destroyed, and is then dropped.
        if (!si) return;
        ABServerInfo::sdk_channel = sdk->channelId();
        ABServerInfo::sdk_appId = sdk->appId();
        // After a failure the flag stays false until a retry succeeds or finds no SDK. The channel
        // and app ids above are copied in both cases.
        si->isRealSDKCreateEnd = ok;
        if (ok) return;
        si->dialog->Show("SDK创建失败!", className + "!", "重试", [self] {
            if (StartInit* s = self.get()) s->OnCreateSDK();
        });
    });
}

// Destroys the sprites, textures and fonts used by the loading screen. They are all collected
// first and destroyed afterwards, so the walk over the components never meets a half-released one.
void StartInit::ReleaseUIObjects() {
    std::vector<engine::Object*> objects;
    std::unordered_set<engine::Object*> seen;
    // Skips null and repeated objects: two images sharing one sprite add that sprite and its
    // texture once.
    auto add = [&](engine::Object* o) {
        if (o && seen.insert(o).second) objects.push_back(o);
    };
    std::vector<engine::Image*> images;
    GetComponentsInChildren(images, true);
    for (engine::Image* image : images) {
        engine::Sprite* sprite = image->sprite.get();
        // A sprite with this name is left alone, and skipping it here means its texture is not
        // added either.
        if (!sprite || sprite->name() == "UISprite") continue;
        add(sprite);
        add(sprite->texture());
    }
    std::vector<engine::RawImage*> raws;
    GetComponentsInChildren(raws, true);
    for (engine::RawImage* raw : raws) add(raw->texture.get());
    std::vector<engine::Text*> texts;
    GetComponentsInChildren(texts, true);
    for (engine::Text* t : texts) add(t->font.get());
    // Ids, not pointers: destroying a sprite may take its texture along.
    std::vector<engine::Handle<engine::Object>> handles(objects.begin(), objects.end());
    for (auto& h : handles) {
        // The guard is inside the loop so that one object that fails to be destroyed does not keep
        // the rest loaded.
        try {
            if (engine::Object* o = h.get()) engine::Object::DestroyImmediate(o);
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    }
}

void StartInit::OnDestroy() {
    // The hooks go first, so none of them can call into the SDK during the release below.
    onABServerInfoDownDone = nullptr;
    onABServerInfoError = nullptr;
    onABServerInfoBegin = nullptr;
    onModuleDone = nullptr;
    onEnterGameDone = nullptr;
    onVersionDone = nullptr;
    ReleaseUIObjects();
    // Stops a data download that is still running, since its screen is going away.
    if (dfd) dfd->Release();
    // An earlier component replaced by a restart's leaves the watch alone.
    if (sInstance.get() == this) {
        // After a restart sInstance already names the newer component, which is why only the owner
        // clears it. A start that reached Done keeps that stage; one cut short is marked
        // Abandoned.
        sInstance = {};
        if (StartWatch::stage() != StartStage::Done) StartWatch::EnterStage(StartStage::Abandoned);
    }
}

// With load_count back at 0 the next Awake counts as a first start and skips the release of loaded
// assets.
void StartInit::ResetStatics() {
    sInstance = {};
    load_count = 0;
    DownIndex = 0;
}

// Registers the members under the names by which reflection finds them. The strings, including
// spellings such as "cannel" and "isVisable", are what lookups by name must match, so a member
// renamed in C++ should keep its string here.
DURU_REGISTER_TYPES(RegisterStartInit) {
    rt::Class<StartInit::Dialog>(m, "BF.StartInit+Dialog")
        .Serializable()
        .Field("sr", &StartInit::Dialog::sr)
        .Field("root", &StartInit::Dialog::root)
        .Field("title", &StartInit::Dialog::title)
        .Field("content", &StartInit::Dialog::content)
        .Field("ok", &StartInit::Dialog::ok)
        .Field("okText", &StartInit::Dialog::okText)
        .Field("cannel", &StartInit::Dialog::cannel)
        .Field("cannelText", &StartInit::Dialog::cannelText)
        .Method("Hide", &StartInit::Dialog::Hide)
        .Method("isVisable", &StartInit::Dialog::isVisable)
        .Method("OnOkBtnClick", &StartInit::Dialog::OnOkBtnClick)
        .Method("OnCannelBtnClick", &StartInit::Dialog::OnCannelBtnClick);
    engine::ComponentClass<StartInit>(m, "BF.StartInit")
        .Base<engine::Behaviour>()
        .Field("dialog", &StartInit::dialog)
        .Field("text", &StartInit::text)
        .Field("progress", &StartInit::progress)
        .Field("screenFull", &StartInit::screenFull)
        .Field("btn_ageTips", &StartInit::btn_ageTips)
        .Field("btn_ageTipsClose", &StartInit::btn_ageTipsClose)
        .Field("ageTipsGo", &StartInit::ageTipsGo)
        .Field("langSR", &StartInit::langSR)
        .Field("isRealSDKCreateEnd", &StartInit::isRealSDKCreateEnd).NonPublic()
        .Field("hasLang", &StartInit::hasLang).NonPublic()
        .StaticField("load_count", &StartInit::load_count)
        .StaticField("DownIndex", &StartInit::DownIndex)
        .StaticProperty("instance", +[] { return engine::Handle<StartInit>(StartInit::instance()); })
        .StaticMethod("Speed", &StartInit::Speed)
        .Method("UpdateSliderAndText", +[](StartInit& self, std::string text, float progress, float speed) {
            // The registered form takes a std::string, which owns its text during the call; the
            // method itself takes only a view.
            self.UpdateSliderAndText(text, progress, speed);
        })
        .Method("OnCreateSDK", &StartInit::OnCreateSDK);
}

}  // namespace BF
