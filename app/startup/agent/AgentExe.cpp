/*
 * Carries the launcher from set-up to the start of the client. Awake prepares the log, the
 * console, the timers and the screen; Start runs the update as a coroutine; its callback leads to
 * OnUpdateEnd, which checks the client and launches it. Each early return there leaves the reason
 * in lastStart and the launcher running, and Quit is reached only after a successful start.
 */
#include "app/startup/agent/AgentExe.h"

#include <filesystem>

#include "app/host/App.h"
#include "core/console/ConsoleSelf.h"
#include "core/log/Log.h"
#include "core/log/LoggerCreate.h"
#include "core/timers/TimerMgrObj.h"
#include "device/Process.h"
#include "engine/content/EngineTypes.h"
#include "engine/loop/Application.h"
#include "engine/system/Screen.h"
#include "runtime/Registry.h"

namespace BF {

namespace fs = std::filesystem;

void AgentExe::Awake() {
    LoggerCreate::Init();
    ConsoleSelf::CreateInstance();
    ConsoleSelf::SetEnabled(true);
    TimerMgrObj::CreateInstance();
    engine::Screen::SetResolution(1334, 750, false);
}

void AgentExe::Start() {
    // The callback holds a handle instead of a bare pointer, so an update that ends after this
    // component is destroyed finds null and does nothing.
    engine::Handle<AgentExe> self(this);
    StartCoroutine(CheckUpdateByPC::Begin([self](CheckUpdateByPC::Type type) {
        if (AgentExe* a = self.get()) a->OnUpdateEnd(type);
    }));
}

void AgentExe::Update() {
    if (App::my()) return;
    if (const auto& frames = TimerMgrObj::Instance()) frames->Update();
}

void AgentExe::LateUpdate() {
    if (App::my()) return;
    if (const auto& frames = TimerMgrObj::Instance()) frames->LateUpdate();
}

// The result type is only logged: whatever it is, ClientReady decides whether the client may
// start.
void AgentExe::OnUpdateEnd(CheckUpdateByPC::Type type) {
    const std::string folder = CheckUpdateByPC::dataPath();
    // The name is appended without a separator, so dataPath must already end in one.
    const std::string program = folder + kClient;
    Log::Warning("AgentExe: the update ended with {0}", static_cast<int32_t>(type));
    std::error_code ec;
    if (!fs::exists(program, ec)) Log::Error("");
    // Downloaded code runs only as the build's signed manifest lists it.
    std::string why;
    if (!CheckUpdateByPC::ClientReady(why)) {
        lastStart = "not started: " + why;
        Log::Error("AgentExe: " + program + " is not started: " + why);
        return;
    }
    // A file fetched by the update has no execute bit yet.
    fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add, ec);
    std::string error;
    if (!device::StartProcess(program, {"-R"}, folder, error)) {
        lastStart = "failed: " + error;
        Log::Error("AgentExe: " + error);
        return;
    }
    lastStart = "started " + program;
    engine::Application::Quit();
}

DURU_REGISTER_TYPES(RegisterAgentExe) {
    engine::ComponentClass<AgentExe>(m, "BF.AgentExe").Base<engine::Behaviour>();
}

}  // namespace BF
