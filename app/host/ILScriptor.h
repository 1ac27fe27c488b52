#pragma once
// zel::ILScriptor: the engine component that hosts a hot instance. Its
// stored record (customizeData) names the hot type and holds the instance's
// fields; after the engine restores the component (instantiate, scene load)
// the record makes the instance, before Awake. The host then forwards its
// lifecycle to the instance by method name, each call only when the hot type
// has the method. Registered as "zel.ILScriptor".
//
// Once the application starts quitting (isQuit) nothing more is forwarded or
// freed, so hot instances are not called while the application tears down.
// Main thread only.
#include <string>

#include "app/host/CustomizeData.h"
#include "app/host/RefType.h"
#include "engine/content/EngineTypes.h"
#include "engine/objects/Component.h"

namespace zel {

class ILScriptor : public engine::Behaviour, public engine::IStoredFieldCallbacks {
public:
    // Stored with the component; null in a component made at run time until
    // SetInstance.
    rt::Ref<CustomizeData> customizeData;
    // Set when the application starts quitting, by the first host that hears
    // of it and by the application.
    static inline bool isQuit = false;

    // The hot instance's handle (made on demand); null without a record.
    rt::Ref<RefType> refType() const;
    // Binds an instance made at run time (a record is made when there is none).
    void SetInstance(const rt::Object& instance);
    // Calls the hot "OnEvent" with `name`; a missing method is logged.
    void OnEvent(const std::string& name);
    // Calls the hot method `name` without arguments; a missing method is logged.
    void OnFunction(const std::string& name);

    void OnBeforeStore() override {}
    void OnAfterRestore() override;

protected:
    void Awake() override { Forward("Awake"); }
    void Start() override { Forward("Start"); }
    void OnEnable() override { Forward("OnEnable"); }
    void OnDisable() override { Forward("OnDisable"); }
    void OnDestroy() override;
    void OnApplicationQuit() override;

private:
    // Calls the hot method when the instance has it, unless quitting.
    void Forward(const char* method);
};

}  // namespace zel
