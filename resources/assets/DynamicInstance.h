#pragma once
// Template instancers. DynamicInstance makes a copy of its template as its
// own child when it is first enabled (or when CheckDone asks first) and holds
// the template's handle until it is released or destroyed. DynamicCreate
// keeps one copy under a parent; each Load replaces it and only the newest
// load may place one.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "resources/assets/IAsset.h"

namespace engine {
class SceneObject;
class Transform;
}  // namespace engine

namespace BF {

// A component above a new copy that gathers its children (an alpha group):
// told to collect them again once the copy is in place.
class IChildrenCollect {
public:
    virtual ~IChildrenCollect() = default;
    virtual void CollectChildrenAgain() = 0;
};

class DynamicInstance : public engine::Behaviour {
public:
    std::string assetPath;
    engine::Vector3 localPosition = engine::Vector3::zero();
    engine::Vector3 localScale = engine::Vector3::one();
    engine::Vector3 localEulerAngles = engine::Vector3::zero();
    engine::Handle<engine::SceneObject> instance;
    IAsset* asset = nullptr;
    std::function<void(engine::SceneObject* copy)> onInstance;

    bool isDone() const { return isDone_; }
    engine::SceneObject* GetInstance() const { return instance.get(); }
    // onEnd (required) once the load has ended: at once, after the pending
    // load, or after a load it starts itself.
    void CheckDone(std::function<void()> onEnd);
    // Back to before the first load; the own object is deactivated.
    void Release();
    void OnLoadEnd(IAsset* handle);

protected:
    void OnEnable() override;
    void OnDestroy() override;

private:
    void StartLoad(AssetEnd end);
    bool isDone_ = false;
    uint32_t loadNumber_ = 0;  // the load whose end may place a copy
};

class DynamicCreate : public engine::Behaviour {
public:
    int32_t currentLoadCount = 0;
    engine::Handle<engine::SceneObject> instance;

    using End = std::function<void(engine::Transform* copy)>;
    // The parent's DynamicCreate (added when missing), then Load on it.
    static void Create(engine::SceneObject* parent, const std::string& assetPath, End onEnd = nullptr);
    void Load(engine::SceneObject* parent, const std::string& assetPath, End onEnd = nullptr);

protected:
    void OnDestroy() override;
};

}  // namespace BF
