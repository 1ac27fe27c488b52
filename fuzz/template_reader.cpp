// Templates and scenes arrive in downloads: read arbitrary bytes as a
// template, instantiate what loads, click its stored listeners, and load the
// bytes as a scene at once and over frames.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/content/AssetResolver.h"
#include "engine/content/EngineTypes.h"
#include "engine/content/SceneManager.h"
#include "engine/content/Template.h"
#include "engine/log/Report.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/math/Bounds.h"
#include "engine/objects/SceneObject.h"
#include "engine/system/Screen.h"
#include "runtime/Collections.h"
#include "runtime/Registry.h"

namespace {

// The values leave a gap at 1, so a stored number can fall between two members and name neither.
enum class Kind { A = 0, B = 2 };

// One component with a field of every storable sort.
struct Sample : engine::Behaviour {
    bool flag = false;
    int8_t tiny = 0;
    uint16_t small = 0;
    int64_t big = 0;
    double wide = 0;
    std::string text;
    Kind kind = Kind::A;
    engine::Vector3 point;
    engine::Quaternion turn;
    engine::Bounds box;
    rt::ListOf<int32_t> numbers;
    rt::ArrayOf<engine::Vector2> corners;
    rt::ListOf<engine::Handle<engine::Transform>> links;
    engine::Handle<engine::Component> other;
    // A handle to the component's own type lets the input link samples to themselves or in a ring.
    engine::Handle<Sample> twin;
    engine::Handle<engine::Object> asset;
    engine::Handle<engine::Template> prefab;
    engine::Event<> onClick;
    // Not registered in Setup, unlike the fields above; it just gives Poke something to change.
    int pokes = 0;
    void Poke() { ++pokes; }
};

// Runs once, before the first player is made, because a static in the entry point holds its
// result. The module is moved into the registry on the last line, so new types and fields must be
// added to the builder before that.
bool Setup() {
    engine::SetReportSink([](engine::LogType, std::string_view) {});
    // Each frame copies the screen: a small one keeps the steps cheap.
    engine::Screen::SetResolution(32, 18);
    rt::ModuleBuilder m("Fuzz");
    rt::Enum<Kind>(m, "Fuzz.Kind").Value("A", Kind::A).Value("B", Kind::B);
    engine::ComponentClass<Sample>(m, "Fuzz.Sample")
        .Base<engine::Behaviour>()
        .Field("flag", &Sample::flag)
        .Field("tiny", &Sample::tiny)
        .Field("small", &Sample::small)
        .Field("big", &Sample::big)
        .Field("wide", &Sample::wide)
        .Field("text", &Sample::text)
        .Field("kind", &Sample::kind)
        .Field("point", &Sample::point)
        .Field("turn", &Sample::turn)
        .Field("box", &Sample::box)
        .Field("numbers", &Sample::numbers)
        .Field("corners", &Sample::corners)
        .Field("links", &Sample::links)
        .Field("other", &Sample::other)
        .Field("twin", &Sample::twin)
        .Field("asset", &Sample::asset)
        .Field("prefab", &Sample::prefab)
        .Field("onClick", &Sample::onClick)
        .Method("Poke", &Sample::Poke);
    return bool(rt::Registry::Instance().Add(std::move(m)));
}

}  // namespace

// Takes the same bytes down two paths, first as a template and then as scenes. Both share the
// static player, and its reset at the end clears what the round made.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    static engine::ManualClock clock;
    static std::unique_ptr<engine::Player> player = std::make_unique<engine::Player>(clock);
    std::span<const uint8_t> bytes(data, size);
    // The asset "a" is a small template of the round; every other path is missing.
    static engine::Template* asset = nullptr;
    // Loaded again for each input because the reset destroys the previous one. It is static so
    // that the resolver's lambda, which captures nothing, can still reach it.
    asset = engine::Template::Load(R"({"objects": [{"name": "A"}]})", "a.prefab");
    // The requested type is ignored, so a reference of any type to "a" is offered the template.
    engine::SetAssetResolver([](std::string_view path, const rt::Type*) -> engine::Object* {
        return path == "a" ? asset : nullptr;
    });
    if (engine::Template* t = engine::Template::Load(bytes, "fuzz.prefab")) {
        engine::SceneObject* copy = engine::Instantiate(t);
        if (copy) {
            std::vector<Sample*> samples;
            copy->GetComponentsInChildren(samples, true);
            // The list is gathered before the first click, and a stored listener may destroy a
            // sample further along, so each one is tested just before its event is invoked.
            for (Sample* s : samples)
                if (engine::IsAlive(s)) s->onClick.Invoke();
            // Turns the instance, as the clicks left it, back into a template and reads its JSON
            // again. The result is not compared with the input; the trip just has to finish.
            engine::Template* again = engine::Template::From(copy);
            if (again) (void)engine::Template::Load(again->ToJson(), "again.prefab");
        }
    }
    engine::SceneManager::LoadSceneFromBytes(bytes, "fuzz.scene", engine::LoadSceneMode::Single);
    engine::SceneManager::LoadSceneAsyncFromBytes(bytes, "fuzz-async.scene", engine::LoadSceneMode::Additive);
    // Asks to unload the first scene by the name it was loaded under, before any frame has run
    // since the asynchronous load was requested. The three steps below then give both requests
    // frames to proceed in.
    engine::SceneManager::UnloadSceneAsync("fuzz.scene");
    for (int i = 0; i < 3; ++i) {
        clock.Advance(0.016);
        player->Step();
    }
    // Everything goes each round, templates included.
    player.reset();
    player = std::make_unique<engine::Player>(clock);
    return 0;
}
