/*
 * Picks the platform SDK adapter through the runtime type registry instead of naming a class. A
 * candidate is a concrete type marked AutoSDK with a static CreateInstance; CreateRealSDK returns
 * the adapter itself, while CreateSDK wraps it in its hot-update object. The registration at the
 * end supplies the marker and the method both searches rely on.
 */
#include "app/startup/sdk/SDKFactory.h"

#include "app/host/ILHelp.h"
#include "app/startup/sdk/AndroidHelper.h"
#include "app/startup/sdk/VorpaSDK.h"
#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/log/EngineLog.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"

namespace BF {
namespace {

// Returns the first static overload; null makes both searches pass over the type.
const rt::MethodInfo* StaticCreate(const rt::Type* type) {
    for (const rt::MethodInfo* m : type->GetMethods("CreateInstance"))
        if (m->IsStatic()) return m;
    return nullptr;
}

SDKBase* MakeAdapter(const rt::MethodInfo* create, bool openLog) {
    rt::Object made = create->Invoke(rt::Object{}, {});
    // The cast gives null when the created object is no SDKBase, so callers may receive null
    // without an exception.
    auto* sdk = dynamic_cast<SDKBase*>(engine::UnboxObject(made));
    if (sdk) sdk->isOpenLog = openLog;
    return sdk;
}

// The abstract test keeps out shared bases such as SDKBase_ad, which could not be created.
bool IsAdapterType(const rt::Type* type) {
    return type && !type->IsAbstract() && !type->IsInterface() && type->IsDefined(rt::TypeOf<rt::Ref<AutoSDK>>(), false);
}

// Wraps the raw pointer in a handle, the form registered below as "CreateInstance".
engine::Handle<VorpaSDK> CreateVorpa() { return VorpaSDK::CreateInstance(); }

}  // namespace

ISDK* SDKFactory::CreateRealSDK(bool openLog) {
    const rt::Module* framework = rt::TypeOf<SDKBase>()->GetModule();
    if (!framework) return nullptr;
    for (const rt::Type* type : framework->Types()) {
        if (!IsAdapterType(type)) continue;
        const rt::MethodInfo* create = StaticCreate(type);
        if (!create) continue;
        engine::EngineLog::LogWarning("CreateRealSDK: " + type->Name());
        try {
            return MakeAdapter(create, openLog);
        } catch (const std::exception& e) {
            Log::Exception(e);
            // The first candidate with a CreateInstance decides: if creating it throws, later
            // types are not tried.
            return nullptr;
        }
    }
    return nullptr;
}

rt::Object SDKFactory::CreateSDK(bool openLog) {
    const rt::Module* framework = rt::TypeOf<SDKBase>()->GetModule();
    rt::Object result;
    zel::IL::Help::ForEach([&](const rt::Type* type) -> bool {
        // True passes over this type; false, at the end, is returned once a pairing was attempted,
        // whether or not it worked.
        if (!IsAdapterType(type) || type->GetModule() != framework) return true;
        rt::Object attr = type->GetCustomAttribute(rt::TypeOf<rt::Ref<AutoSDK>>(), false);
        // The attribute is there to read because IsAdapterType has just tested for it with the
        // same arguments.
        const std::string hotName = attr.As<rt::Ref<AutoSDK>>()->hotType;
        const rt::Type* hot = zel::IL::Help::GetType(hotName);
        // Tested before MakeAdapter, so a missing hot class leaves no unused adapter component
        // behind.
        if (!hot) {
            Log::Error("UniteSDK type:{0} hotType is null", type->FullName());
            return true;
        }
        const rt::MethodInfo* create = StaticCreate(type);
        if (!create) return true;
        Log::Warning("CreateSDK:{0} openLog:{1}", hot->Name(), openLog);
        try {
            SDKBase* sdk = MakeAdapter(create, openLog);
            rt::Object instance = zel::IL::Help::CreateInstaince(hot);
            // A hot class without a realSDK field is still returned, only without its adapter.
            if (const rt::FieldInfo* f = hot->GetField("realSDK"); f && !instance.IsNull())
                f->SetValue(instance, engine::Box(sdk));
            // Set last, so an exception in any step above leaves the result null.
            result = instance;
        } catch (const std::exception& e) {
            Log::Exception(e);
        }
        return false;
    });
    return result;
}

DURU_REGISTER_TYPES(RegisterSdkTypes) {
    rt::Class<AutoSDK>(m, "BF.AutoSDK")
        .Base<rt::Attribute>()
        .Usage(false, false)
        .Field("hotType", &AutoSDK::hotType)
        .Ctor<std::string>();
    engine::ComponentClass<SDKBase>(m, "BF.SDKBase")
        .Base<engine::Behaviour>()
        .Abstract()
        .Field("isOpenLog", &SDKBase::isOpenLog)
        .Method("Callback", rt::Overload<const std::string&>(&SDKBase::Callback))
        .Method("Callback", rt::Overload<const std::string&, const std::string&>(&SDKBase::Callback))
        .Method("Callback",
                rt::Overload<const std::string&, const std::string&, const std::string&>(&SDKBase::Callback))
        .Method("CallbackReturn", rt::Overload<const std::string&>(&SDKBase::CallbackReturn))
        .Method("CallbackReturn", rt::Overload<const std::string&, const std::string&>(&SDKBase::CallbackReturn))
        .Method("CallbackReturn", rt::Overload<const std::string&, const std::string&, const std::string&>(
                                      &SDKBase::CallbackReturn))
        .Method("setRoleInfo", &SDKBase::setRoleInfo)
        .Method("get_channelId", &SDKBase::channelId)
        .Method("get_appId", &SDKBase::appId)
        .Method("get_isHasExitDialog", &SDKBase::isHasExitDialog);
    engine::ComponentClass<SDKBase_ad>(m, "BF.SDKBase_ad").Base<SDKBase>().Abstract();
    // The AutoSDK mark and the static CreateInstance together make this type a candidate; without
    // either one it is skipped.
    engine::ComponentClass<VorpaSDK>(m, "BF.VorpaSDK")
        .Base<SDKBase_ad>()
        .Attr<AutoSDK>(std::string("TQ.Vorpa"))
        .StaticMethod("CreateInstance", &CreateVorpa);
    engine::ComponentClass<PopUpWindowManger>(m, "BF.PopUpWindowManger").Base<engine::Behaviour>();
}

}  // namespace BF
