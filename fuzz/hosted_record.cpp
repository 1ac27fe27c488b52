// Hosted hot-instance records as stored with a host component: the hot
// type's name, the engine objects the bytes refer to and the instance's
// fields in the tagged byte form. Arbitrary bytes under each sort of type
// name, in a template that is instantiated, stepped and destroyed: the
// record ends in an instance or a logged error, never a crash.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "FuzzCheck.h"
#include "app/host/ILHelp.h"
#include "app/host/ILScriptor.h"
#include "core/log/Log.h"
#include "engine/content/Template.h"
#include "engine/log/Report.h"
#include "engine/loop/Clock.h"
#include "engine/loop/Player.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/system/Screen.h"
#include "runtime/Builder.h"
#include "runtime/Collections.h"
#include "runtime/Registry.h"

namespace {

using engine::Handle;

class Inner : public rt::Instance {
public:
    int32_t hp = 0;
    std::string tag;
};
// A hot type with fields of the sorts records hold, and the lifecycle.
class Door : public rt::Instance {
public:
    int32_t hp = 0;
    std::string name;
    Handle<engine::Transform> target;
    rt::ListOf<Handle<engine::Object>> links;
    rt::ListOf<int32_t> numbers;
    rt::Ref<Inner> inner;
    Handle<engine::Component> host;
    Handle<engine::Component> csObj() const { return host; }
    void csObj(Handle<engine::Component> h) { host = h; }
    void Awake() { (void)target.get(); }
    void OnDestroy() { links = {}; }
};
class Bare : public rt::Instance {
public:
    double v = 0;
};
class Boom : public rt::Instance {
public:
    Boom() { throw std::runtime_error("no instance today"); }
};

bool Setup() {
    Log::Set(nullptr);  // errors are expected; keep the run quiet
    engine::SetReportSink([](engine::LogType, std::string_view) {});
    // Each frame copies the screen: a small one keeps the steps cheap.
    engine::Screen::SetResolution(32, 18);
    rt::ModuleBuilder m("HostedFuzz");
    rt::Class<Inner>(m, "Fz.Inner").Serializable().Field("hp", &Inner::hp).Field("tag", &Inner::tag);
    rt::Class<Door>(m, "Fz.Door")
        .Field("hp", &Door::hp)
        .Field("name", &Door::name)
        .Field("target", &Door::target)
        .Field("links", &Door::links)
        .Field("numbers", &Door::numbers)
        .Field("inner", &Door::inner)
        .Property("csObj", rt::Overload<>(&Door::csObj),
                  rt::Overload<Handle<engine::Component>>(&Door::csObj))
        .Method("Awake", &Door::Awake)
        .Method("OnDestroy", &Door::OnDestroy);
    rt::Class<Bare>(m, "Fz.Bare").Field("v", &Bare::v);
    rt::Class<Boom>(m, "Fz.Boom");
    auto r = rt::Registry::Instance().Add(std::move(m));
    if (!r) return false;
    zel::IL::Help::Init(r.module->Types());
    return true;
}

// The host (id 1) with its record and a child "Pivot" (transform id 12).
std::string HostDoc(const std::string& type, int objs, const uint8_t* bytes, size_t size) {
    static const char* const refs[] = {R"({"ref": 12})", R"({"ref": 2})", "null", R"({"ref": 3})"};
    std::string list;
    for (int i = 0; i < objs; ++i) list += std::string(i ? ", " : "") + refs[i];
    std::string numbers;
    for (size_t i = 0; i < size; ++i) numbers += (i ? "," : "") + std::to_string(bytes[i]);
    return R"({"objects": [{"id": 1, "name": "Host", "transform": {"id": 2},
        "components": [{"id": 3, "type": "zel.ILScriptor", "fields": {"customizeData":
            {"typeName": ")" +
           type + R"(", "objs": [)" + list + R"(], "bytes": [)" + numbers + R"(]}}}],
        "children": [{"id": 11, "name": "Pivot", "transform": {"id": 12}}]}]})";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    fuzz::Check(ready);
    static engine::ManualClock clock;
    static engine::Player player(clock);
    if (size == 0) return 0;
    // The first byte: the type (low three bits) and how many objects are stored.
    static const char* const types[] = {"Fz.Door", "Fz.Door", "Fz.Door",    "Fz.Bare",
                                        "Fz.Boom", "",        "Fz.Missing", "Fz.Inner"};
    const std::string type = types[data[0] & 7];
    const int objs = (data[0] >> 3) & 3;
    engine::Template* t = engine::Template::Load(HostDoc(type, objs, data + 1, size - 1), "Host.prefab");
    fuzz::Check(t != nullptr);
    if (engine::SceneObject* copy = engine::Instantiate(t)) {
        if (auto* host = copy->GetComponent<zel::ILScriptor>()) {
            (void)host->refType();
            try {
                host->OnAfterRestore();  // a second restore merges the bytes again
            } catch (const std::exception&) {
                // the hot type's constructor threw: passed on to the restoring caller
            }
        }
        clock.Advance(0.016);
        player.Step();
        engine::Object::DestroyImmediate(copy);
    }
    engine::Object::DestroyImmediate(t);
    return 0;
}
