#pragma once
// The services the application object keeps a slot for whose types belong to
// later subsystems (network, sound, cameras, UI, the start-up code, the hot
// type registry). Only their names are needed here; the owners define them.
namespace engine {
class Camera;
class Light;
}
namespace rt {
class Type;  // a type of the runtime's registry (hot-update types among them)
}
namespace zel {
class RefType;
}

namespace BF::Network {
class NetDispatcher;  // the queue of network results for the main thread
class NetMgr;         // the message router
class ILoginSocket;   // the connection to the game server
}  // namespace BF::Network

namespace BF {
class Main;           // the main-scene component
class SoundMgr;
class CameraManager;  // the scene camera component
class ICamera;        // the scene camera interface; its implementations are components
class UISystem;       // the panel manager
}  // namespace BF
