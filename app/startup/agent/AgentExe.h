#pragma once
// The desktop launcher scene's component: brings the client folder up to
// date (CheckUpdateByPC) and starts "Client.exe -R" there, then quits.
//   - created: the log file, the on-screen console (made and enabled), the
//     frame-callback manager, a 1334 x 750 windowed screen;
//   - first frame: the update, run as a routine on this component;
//   - each frame and late frame, while no App exists: the frame callbacks.
// The client starts only from a folder that matches its verified manifest
// (CheckUpdateByPC::ClientReady); otherwise the reason is logged, nothing is
// started and the launcher stays. A client that cannot start is logged and
// the launcher stays too.
#include <string>

#include "engine/objects/Component.h"
#include "resources/update/CheckUpdateByPC.h"

namespace BF {

class AgentExe : public engine::Behaviour {
public:
    static constexpr const char* kClient = "Client.exe";
    // What the last OnUpdateEnd did (tests, the launcher's own log).
    std::string lastStart;

    void OnUpdateEnd(CheckUpdateByPC::Type type);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
};

}  // namespace BF
