// Hosted hot components: the record, the host's forwarding, BehaviourAction
// and the hot-fix markers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "LogCapture.h"
#include "app/host/BehaviourAction.h"
#include "app/host/BinarySerializable.h"
#include "app/host/HotMonoBase.h"
#include "app/host/HotfixAttributes.h"
#include "app/host/ILHelp.h"
#include "app/host/ILScriptor.h"
#include "engine/content/Template.h"
#include "engine/loop/Application.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Raster.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace {

using engine::Handle;
using engine::SceneObject;
using testsupport::LogCapture;

// The calls in the order they happen, shared by every Door. Tests compare the whole list, so an
// extra call or a changed order fails as well as a missing one.
std::vector<std::string> g_calls;

// A hot type with the lifecycle methods; each call records the state it sees.
class Door : public rt::Instance {
public:
    // Recorded so that tests can count how many instances were made.
    Door() { g_calls.push_back("ctor"); }
    int32_t hp = 0;
    int32_t kept = 0;
    Handle<engine::Transform> target;

    Handle<engine::Component> csObj() const { return host; }
    void csObj(Handle<engine::Component> h) { host = h; }
    // Notes hp and host as they are at this moment, which shows whether the stored fields were
    // merged and csObj was set before Awake ran.
    void Awake() { g_calls.push_back("Awake hp:" + std::to_string(hp) + (host ? " host" : " no host")); }
    void Start() { g_calls.push_back("Start"); }
    void OnEnable() { g_calls.push_back("OnEnable"); }
    void OnDisable() { g_calls.push_back("OnDisable"); }
    void OnDestroy() { g_calls.push_back("OnDestroy"); }
    void OnApplicationQuit() { g_calls.push_back("OnApplicationQuit"); }
    void Refresh() { g_calls.push_back("Refresh"); }
    void OnEvent(const std::string& name) { g_calls.push_back("OnEvent " + name); }

    // Set through the csObj property; it is not registered as a field of its own.
    Handle<engine::Component> host;
};
// No methods and no csObj.
class Bare : public rt::Instance {
public:
    int32_t v = 0;
};
// While true, making a Boom fails. A test clears it to let a later attempt succeed, and the
// fixture's constructor sets it again for the next test.
bool g_boomThrows = true;
class Boom : public rt::Instance {
public:
    Boom() {
        if (g_boomThrows) throw std::runtime_error("no door today");
    }
};
// Base carries the AutoInitAndRelease marker and Derived does not, which lets a test check that
// the marker is not inherited.
class Base : public rt::Instance {};
class Derived : public Base {};

const rt::Module& HotModule() {
    static const rt::Module* module = [] {
        rt::ModuleBuilder m("HostedTests");
        // The method names here are the ones the host calls by name, so they have to match the
        // lifecycle names exactly. The two csObj members share a name, and rt::Overload picks the
        // getter by its empty parameter list and the setter by its Handle parameter.
        rt::Class<Door>(m, "HotT.Door")
            .Field("hp", &Door::hp)
            .Field("kept", &Door::kept).Attr<rt::NonSerializedAttribute>()
            .Field("target", &Door::target)
            .Property("csObj", rt::Overload<>(&Door::csObj), rt::Overload<Handle<engine::Component>>(&Door::csObj))
            .Method("Awake", &Door::Awake)
            .Method("Start", &Door::Start)
            .Method("OnEnable", &Door::OnEnable)
            .Method("OnDisable", &Door::OnDisable)
            .Method("OnDestroy", &Door::OnDestroy)
            .Method("OnApplicationQuit", &Door::OnApplicationQuit)
            .Method("Refresh", &Door::Refresh)
            .Method("OnEvent", &Door::OnEvent);
        rt::Class<Bare>(m, "HotT.Bare").Field("v", &Bare::v);
        rt::Class<Boom>(m, "HotT.Boom");
        rt::Class<Base>(m, "HotT.Base").Attr<zel::AutoInitAndRelease>();
        rt::Class<Derived>(m, "HotT.Derived").Base<Base>();
        auto r = rt::Registry::Instance().Add(std::move(m));
        // A failed registration is reported here without stopping, since ASSERT cannot be used in
        // a lambda that returns a value.
        EXPECT_TRUE(r) << r.error;
        return r.module;
    }();
    return *module;
}

class Hosted : public enginetest::EngineTest {
protected:
    Hosted() {
        // Hot type names are resolved through Help, so it has to know this module before a
        // template that names HotT. types is restored.
        zel::IL::Help::Init(HotModule().Types());
        g_calls.clear();
        g_boomThrows = true;
        // The flag is static and would otherwise carry over from a test that quits, after which
        // hosts no longer forward their destruction.
        zel::ILScriptor::isQuit = false;
    }
    // Cleared again on the way out, so that tests outside this fixture do not start in the quit
    // state.
    ~Hosted() override { zel::ILScriptor::isQuit = false; }

    // The stored bytes of a Door with `hp`, whose target is the first stored object.
    static std::string DoorBytes(int hp) {
        // The target only has to exist while the bytes are written. They refer to it by its place
        // in the object list, and HostDoc puts Pivot's transform in that place.
        SceneObject* any = SceneObject::Create("any");
        auto d = rt::New<Door>();
        d->hp = hp;
        d->target = any->transform();
        zel::MonoStream s = zel::MonoSerialize::WriteTo(rt::Object(d));
        engine::Object::DestroyImmediate(any);
        std::string out;
        // Writes the bytes as decimal numbers parted by commas, for example 42,0,0, ready to go
        // inside a JSON array.
        for (uint8_t b : s.GetBytes()) out += (out.empty() ? "" : ",") + std::to_string(b);
        // Making the Door above recorded a "ctor" that is not part of any test. This also drops
        // whatever the caller had recorded so far, so build the document before the calls to be
        // checked.
        g_calls.clear();
        return out;
    }
    // Host (id 1) with an ILScriptor (id 3) whose record names `type`, and a
    // child "Pivot" (transform id 12) that the stored bytes refer to.
    static std::string HostDoc(const std::string& type, const std::string& component = "zel.ILScriptor") {
        // The ref 12 in objs is the id of Pivot's transform below, and the two must stay equal.
        // Types other than HotT.Door get an empty byte list.
        return R"({"objects": [{"id": 1, "name": "Host", "transform": {"id": 2},
            "components": [{"id": 3, "type": ")" + component + R"(", "fields": {"customizeData":
                {"typeName": ")" + type + R"(", "objs": [{"ref": 12}], "bytes": [)" +
               (type == "HotT.Door" ? DoorBytes(42) : std::string()) + R"(]}}}],
            "children": [{"id": 11, "name": "Pivot", "transform": {"id": 12}}]}]})";
    }
    // Gives a plain pointer that owns nothing, or null when the host has no handle. refType() can
    // make the instance on demand, so calling this may itself run a constructor. The type must
    // really be a Door, so it is not for hosts of other types.
    static Door* HotDoor(const zel::ILScriptor* host) {
        rt::Ref<zel::RefType> h = host->refType();
        return h ? h->Instance().As<rt::Ref<Door>>().get() : nullptr;
    }
};

TEST_F(Hosted, InstantiateMakesTheHotInstanceBeforeAwakeAndForwardsTheLifecycle) {
    // Both component names must behave alike; the lookup below finds either of them as an
    // ILScriptor.
    for (const char* component : {"zel.ILScriptor", "BF.HotMonoBase"}) {
        g_calls.clear();
        engine::Template* t = engine::Template::Load(HostDoc("HotT.Door", component), "Host.prefab");
        ASSERT_NE(t, nullptr);
        SceneObject* copy = engine::Instantiate(t);
        ASSERT_NE(copy, nullptr);
        auto* host = copy->GetComponent<zel::ILScriptor>();
        ASSERT_NE(host, nullptr);
        // The single "ctor" also shows that loading the template made no hot instance: only the
        // copy has one. hp is already 42 and the host is set when Awake runs.
        EXPECT_EQ(g_calls, (std::vector<std::string>{"ctor", "Awake hp:42 host", "OnEnable"}));
        Door* door = HotDoor(host);
        ASSERT_NE(door, nullptr);
        EXPECT_EQ(door->host.get(), host);
        // The stored object is the copy's own child.
        EXPECT_EQ(door->target.get(), copy->transform()->Find("Pivot"));
        EXPECT_EQ(host->customizeData->TypeName(), "HotT.Door");

        // The first frame adds Start. Switching off and on adds OnDisable and OnEnable but no
        // second Awake or Start, and OnDisable and OnDestroy have followed by the end of the frame
        // after Destroy.
        Frame();
        copy->SetActive(false);
        copy->SetActive(true);
        engine::Object::Destroy(copy);
        Frame();
        EXPECT_EQ(g_calls, (std::vector<std::string>{"ctor", "Awake hp:42 host", "OnEnable", "Start", "OnDisable",
                                                     "OnEnable", "OnDisable", "OnDestroy"}));
        engine::Object::DestroyImmediate(t);
    }
}

TEST_F(Hosted, ARestoreOfTheSameTypeKeepsTheInstanceAndMergesAgain) {
    engine::Template* t = engine::Template::Load(HostDoc("HotT.Door"), "Host.prefab");
    SceneObject* copy = engine::Instantiate(t);
    auto* host = copy->GetComponent<zel::ILScriptor>();
    Door* door = HotDoor(host);
    ASSERT_NE(door, nullptr);
    // Differs from the stored 42, so reading 42 again after the restore proves that the bytes were
    // merged a second time.
    door->hp = 1;
    door->kept = 9;  // not in the bytes
    // Called directly, to run the restore step again on a host that already has its instance.
    host->OnAfterRestore();
    // The same address and a single "ctor" entry show that the instance was reused and not
    // replaced by an equal one.
    EXPECT_EQ(HotDoor(host), door);
    EXPECT_EQ(door->hp, 42);
    EXPECT_EQ(door->kept, 9);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "ctor"), 1);

    // Another type name makes a new instance; the old handle is not freed.
    rt::Ref<zel::RefType> old = host->refType();
    // Only the name changes, which is enough for the host to make a new instance of the other
    // type.
    host->customizeData->typeName = "HotT.Bare";
    host->OnAfterRestore();
    ASSERT_TRUE(host->refType());
    EXPECT_EQ(host->refType()->FullName(), "HotT.Bare");
    // The old handle still gives the same Door, so code that kept it goes on working after the
    // switch.
    EXPECT_EQ(old->Instance().As<rt::Ref<Door>>().get(), door);
    engine::Object::DestroyImmediate(copy);
    engine::Object::DestroyImmediate(t);
}

TEST_F(Hosted, RecordsWithoutAUsableTypeForwardNothing) {
    struct Case {
        const char* type;
        size_t errors;  // logged lines naming the type
    } cases[] = {{"", 0}, {"HotT.Missing", 1}, {"HotT.Bare", 0}};
    // The three rows are a record with no type name, one whose type is unknown, and one whose type
    // exists but has no methods.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Made before the template is loaded, so it also catches a line logged during loading or
        // instantiating.
        LogCapture log;
        g_calls.clear();
        engine::Template* t = engine::Template::Load(HostDoc(c.type), "Host.prefab");
        SceneObject* copy = engine::Instantiate(t);
        auto* host = copy->GetComponent<zel::ILScriptor>();
        ASSERT_NE(host, nullptr);
        if (std::string(c.type).empty()) {
            EXPECT_FALSE(host->refType());
        }
        EXPECT_EQ(log.Count(engine::LogType::Error, "type:HotT.Missing not find!"), c.errors);
        // This frame would bring Start, and Destroy with the next frame would bring OnDisable and
        // OnDestroy. The list staying empty shows that none of them reached a hot method.
        Frame();
        engine::Object::Destroy(copy);
        Frame();
        EXPECT_TRUE(g_calls.empty());
        EXPECT_EQ(Errors(), 0u);
        engine::Object::DestroyImmediate(t);
    }
}

TEST_F(Hosted, CallsByNameLogWhatTheHotTypeLacks) {
    SceneObject* go = SceneObject::Create("go");
    auto* host = go->AddComponent<zel::ILScriptor>();
    EXPECT_FALSE(host->refType());  // made at run time: no record
    host->OnFunction("Refresh");    // nothing to call, nothing logged
    // Attaches an instance made elsewhere: the host puts itself into csObj and writes the type's
    // name into its record.
    host->SetInstance(rt::Object(rt::New<Door>()));
    ASSERT_NE(HotDoor(host), nullptr);
    EXPECT_EQ(HotDoor(host)->host.get(), host);
    EXPECT_EQ(host->customizeData->typeName, "HotT.Door");
    host->OnFunction("Refresh");
    host->OnEvent("opened");
    // There is no Awake or OnEnable between "ctor" and "Refresh", so SetInstance does not replay
    // the lifecycle for an instance that is attached late.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"ctor", "Refresh", "OnEvent opened"}));

    LogCapture log;
    // Replaces the Door; the record's type name follows the new instance.
    host->SetInstance(rt::Object(rt::New<Bare>()));
    EXPECT_EQ(host->customizeData->typeName, "HotT.Bare");
    host->OnFunction("Refresh");
    // A missing method is logged once there is an instance to call. The same call on the host
    // without an instance, at the top of this test, logged nothing.
    EXPECT_EQ(log.Errors("type:HotT.Bare method:Refresh not find!"), 1u);
    engine::Object::DestroyImmediate(go);
}

TEST_F(Hosted, AfterQuitDestroyForwardsAndFreesNothing) {
    engine::Template* t = engine::Template::Load(HostDoc("HotT.Door"), "Host.prefab");
    SceneObject* first = engine::Instantiate(t);
    SceneObject* second = engine::Instantiate(t);
    auto* host = first->GetComponent<zel::ILScriptor>();
    // The test keeps its own references to the record and the handle, because both are looked at
    // after the hosts are destroyed.
    rt::Ref<zel::CustomizeData> data = host->customizeData;
    rt::Ref<zel::RefType> handle = host->refType();
    // Lets Start run before the list is cleared, so that what is recorded afterwards comes from
    // the quit and the destruction.
    Frame();
    g_calls.clear();
    // Both hosts hear the quit: the second one although the first set the flag.
    engine::Application::Quit();
    Frame();
    EXPECT_TRUE(zel::ILScriptor::isQuit);
    engine::Object::DestroyImmediate(first);
    engine::Object::DestroyImmediate(second);
    // One entry for each host and nothing more: neither OnDisable nor OnDestroy was forwarded by
    // the two DestroyImmediate calls.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"OnApplicationQuit", "OnApplicationQuit"}));
    // The record still has its type name and the handle its instance, so destroying the host after
    // a quit released neither.
    EXPECT_EQ(data->TypeName(), "HotT.Door");
    EXPECT_FALSE(handle->Instance().IsNull());
    engine::Object::DestroyImmediate(t);
}

TEST_F(Hosted, AThrowingConstructorIsLoggedAndLeavesNoInstance) {
    LogCapture log;
    engine::Template* t = engine::Template::Load(HostDoc("HotT.Boom"), "Host.prefab");
    // The exception from Boom's constructor does not leave Instantiate: the copy and its component
    // exist, without a hot instance.
    SceneObject* copy = engine::Instantiate(t);
    ASSERT_NE(copy, nullptr);
    auto* host = copy->GetComponent<zel::ILScriptor>();
    ASSERT_NE(host, nullptr);
    EXPECT_GE(log.Count(engine::LogType::Exception), 1u);
    EXPECT_EQ(Errors("the after-restore callback of zel.ILScriptor failed (no door today)"), 1u);
    // With no instance made, refType() gives null here instead of raising.
    EXPECT_FALSE(host->refType());
    g_boomThrows = false;
    // The earlier failure is not final: asking again makes the instance now that the constructor
    // no longer throws.
    EXPECT_TRUE(host->refType());  // made on demand once it can be
    engine::Object::DestroyImmediate(copy);
    engine::Object::DestroyImmediate(t);
}

TEST_F(Hosted, BehaviourActionCallsTheDelegatesThatAreSet) {
    SceneObject* go = SceneObject::Create("go");
    auto* ba = go->AddComponent<zel::BehaviourAction>();
    Frame();  // nothing set: nothing happens
    std::vector<std::string> seen;
    // Makes a delegate that appends one line per call: its label, whether the first argument is a
    // live BehaviourAction, then the other arguments as text. A trigger message carrying 7 becomes
    // "trigger self 7". The delegates hold seen by reference, so it must outlive the components
    // that call them.
    auto record = [&](std::string what) {
        return rt::Delegate::FromFunction(
            [&seen, what](std::span<const rt::Object> a) {
                std::string line = what;
                // This only tests that the handle is not null; it does not compare it with ba.
                line += a.empty() ? " none" : a[0].As<Handle<zel::BehaviourAction>>() ? " self" : " other";
                for (size_t i = 1; i < a.size(); ++i) line += " " + rt::Format("{0}", a[i]);
                seen.push_back(line);
                return rt::Object();
            },
            "Test", what);
    };
    ba->UpdateAction = record("update");
    Frame();
    Frame();
    // No frame runs from here to the comparison of seen, so the focus, trigger and parent calls
    // must arrive at once and not at the next frame.
    ba->OnApplicationFocusAction = record("focus");
    engine::Application::NotifyFocus(false);
    ba->OnTriggerEnter2DAction = record("trigger");
    ba->OnTransformParentChangedAction = record("parent");
    // The message is sent by name, and its boxed argument reaches the delegate after the component
    // itself.
    go->SendMessage("OnTriggerEnter2D", rt::Object(7));
    SceneObject* other = SceneObject::Create("other");
    go->transform()->SetParent(other->transform());
    EXPECT_EQ(seen, (std::vector<std::string>{"update self", "update self", "focus self False", "trigger self 7",
                                              "parent self"}));

    // A delegate that throws is logged; the frame goes on.
    LogCapture log;
    ba->LateUpdateAction = rt::Delegate::FromFunction(
        [](std::span<const rt::Object>) -> rt::Object { throw std::runtime_error("late"); }, "Test", "late");
    Frame();
    EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
    // The five entries from before and one more "update self": UpdateAction is still set and ran
    // in the frame whose LateUpdateAction threw.
    EXPECT_EQ(seen.size(), 6u);
    // go was made a child of other above, so destroying other takes both away.
    engine::Object::DestroyImmediate(other);
}

TEST_F(Hosted, BehaviourActionHearsTheRenderingMessages) {
    // A camera drawing one sprite; both objects carry a BehaviourAction.
    SceneObject* camGo = SceneObject::Create("cam");
    // Moved back along z so that the sprite, left at the origin, lies in front of the camera.
    camGo->transform()->position(engine::Vector3(0, 0, -10));
    auto* cam = camGo->AddComponent<engine::Camera>();
    cam->orthographic(true);
    cam->targetTexture(engine::RenderTexture::Create(16, 16, 24));
    auto* tex = engine::Texture2D::Create(4, 4);
    SceneObject* spriteGo = SceneObject::Create("sprite");
    spriteGo->AddComponent<engine::SpriteRenderer>()->sprite(engine::Sprite::Create(tex, engine::Rect(0, 0, 4, 4)));
    auto* onCam = camGo->AddComponent<zel::BehaviourAction>();
    auto* onSprite = spriteGo->AddComponent<zel::BehaviourAction>();
    // The sprite is drawn in this frame before any delegate is set, so its first OnBecameVisible
    // goes unrecorded. That is why it is switched off and on again below.
    Frame();  // nothing set: the camera draws straight into its target, no effect in between
    EXPECT_EQ(engine::RenderTexture::temporaryLiveCount(), 0);

    std::vector<std::string> seen;
    auto record = [&](std::string what) {
        return rt::Delegate::FromFunction(
            [&seen, what](std::span<const rt::Object> a) {
                // The number of arguments is part of the line: 1 for the component alone, and 3
                // for the image effect, which also gets a source and a destination.
                std::string line = what + " " + std::to_string(a.size());
                if (a.size() == 3) {  // the image effect passes its picture on
                    auto src = a[1].As<Handle<engine::RenderTexture>>();
                    auto dst = a[2].As<Handle<engine::RenderTexture>>();
                    line += src && dst ? " src dst" : " missing";
                    // An image effect stands between the camera and its target, so the delegate
                    // has to copy the picture on for the target to receive it.
                    engine::Raster::Blit(src.get(), dst.get());
                }
                seen.push_back(line);
                return rt::Object();
            },
            "Test", what);
    };
    // The camera's messages and the sprite's are set on different components, so an entry also
    // tells which object was addressed.
    onCam->OnPreCullAction = record("OnPreCull");
    onCam->OnPreRenderAction = record("OnPreRender");
    onCam->OnPostRenderAction = record("OnPostRender");
    onCam->OnRenderImageAction = record("OnRenderImage");
    onCam->OnRenderObjectAction = record("OnRenderObject");
    onSprite->OnBecameVisibleAction = record("OnBecameVisible");
    onSprite->OnBecameInvisibleAction = record("OnBecameInvisible");
    onSprite->OnWillRenderObjectAction = record("OnWillRenderObject");
    spriteGo->SetActive(false);  // switched off it hears nothing; back on it becomes visible again
    Frame();
    spriteGo->SetActive(true);
    Frame();
    // The first five entries come from the frame with the sprite off, the other seven from the
    // frame with it on. The sprite's two messages fall between OnPreCull and OnPreRender, and
    // switching it off recorded no OnBecameInvisible.
    EXPECT_EQ(seen, (std::vector<std::string>{"OnPreCull 1", "OnPreRender 1", "OnRenderObject 1", "OnPostRender 1",
                                              "OnRenderImage 3 src dst", "OnPreCull 1",
                                              "OnBecameVisible 1", "OnWillRenderObject 1", "OnPreRender 1",
                                              "OnRenderObject 1", "OnPostRender 1", "OnRenderImage 3 src dst"}));
    // Nothing temporary is left over after the frames that ran the image effect either.
    EXPECT_EQ(engine::RenderTexture::temporaryLiveCount(), 0);
    engine::Object::DestroyImmediate(camGo);
    engine::Object::DestroyImmediate(spriteGo);
}

TEST_F(Hosted, MarkersAreRegisteredAndReplaceTypeResolvesByName) {
    const rt::Type* replaceType = rt::TypeOf<rt::Ref<zel::ReplaceType>>();
    ASSERT_NE(replaceType, nullptr);
    EXPECT_EQ(replaceType->FullName(), "zel.ReplaceType");
    for (const char* name : {"zel.ReplaceFunction", "zel.HotfixAttribute", "zel.AutoInitAndRelease", "zel.Platform"})
        EXPECT_NE(rt::Registry::Instance().FindType(name), nullptr) << name;

    // The marker can be made from a name, which is looked up among the hot types, or from the type
    // itself; both ways lead to the registered type.
    EXPECT_EQ(zel::ReplaceType("HotT.Door").Type(), HotModule().FindType("HotT.Door"));
    EXPECT_EQ(zel::ReplaceType(HotModule().FindType("HotT.Bare")).Type(), HotModule().FindType("HotT.Bare"));
    LogCapture log;
    // An unknown name gives null and one logged error, not an exception, so callers have to check
    // the result.
    EXPECT_EQ(zel::ReplaceType("HotT.Nowhere").Type(), nullptr);
    EXPECT_EQ(log.Errors("type:HotT.Nowhere not find!"), 1u);

    // Made through the registry with arguments, as the tools make them.
    const rt::Type* rf = rt::TypeOf<rt::Ref<zel::ReplaceFunction>>();
    const rt::Type* str = rt::TypeOf<std::string>();
    // The constructor is chosen by its exact list of parameter types, and the arguments must then
    // be given in the same order.
    const rt::Type* params[] = {str, str, str};
    const rt::Object args[] = {rt::Object("T.A"), rt::Object("f"), rt::Object("s_f")};
    const rt::ConstructorInfo* three = rf->GetConstructor(params);
    ASSERT_NE(three, nullptr);
    rt::Object made = three->Invoke(args);
    // create_type is 3 after the constructor with three strings, so it tells which constructor
    // made the marker.
    EXPECT_EQ(rf->GetField("create_type")->GetValue(made).As<int32_t>(), 3);
    EXPECT_EQ(rf->GetField("typeName")->GetValue(made).As<std::string>(), "T.A");
    EXPECT_EQ(rf->GetField("hot_hotfix_fieldName")->GetValue(made).As<std::string>(), "s_f");
    // A ReplaceFunction can also be made with no arguments at all.
    EXPECT_EQ(rf->CreateInstance().GetType(), rf);

    // Markers count on the type that carries them only.
    const rt::Type* marker = rt::TypeOf<rt::Ref<zel::AutoInitAndRelease>>();
    EXPECT_TRUE(HotModule().FindType("HotT.Base")->IsDefined(marker, false));
    // Derived is asked with true where Base was asked with false, and the answer is still no
    // although its base type carries the marker.
    EXPECT_FALSE(HotModule().FindType("HotT.Derived")->IsDefined(marker, true));
}

}  // namespace
