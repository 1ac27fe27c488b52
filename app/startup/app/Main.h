#pragma once
// The main scene's one component. On creation it makes the App (which it
// owns) and starts App::Init as a routine on itself; each frame it advances
// the frame time and forwards the engine's calls to App::my(). A restart
// destroys its object (DestroySelf); its OnDestroy then tears the App down
// and runs the restart's continuation.
#include <functional>
#include <memory>
#include <string>

#include "app/host/App.h"
#include "engine/objects/Component.h"

namespace BF {

class Main final : public engine::Behaviour {
public:
    Main();
    ~Main() override;

    // Full type name of the hot-update code's logic type (set in the scene).
    std::string logicType;
    // The restart's continuation; set only by DestroySelf.
    std::function<void()> onDestroyEnd;

    // Keeps `onEnd` as the continuation and destroys the main-scene object.
    void DestroySelf(std::function<void()> onEnd);
    App* app() const { return app_.get(); }

    // Loads the start scene (build index 0) alone at the start of the next
    // frame: after the end-of-frame pass in which the main object and the
    // singletons released with the App are destroyed.
    static void LoadStartSceneNextFrame();

protected:
    void Awake() override;
    void Update() override;
    void LateUpdate() override;
    void OnApplicationQuit() override;
    void OnApplicationFocus(bool hasFocus) override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

private:
    std::unique_ptr<App> app_;
};

}  // namespace BF
