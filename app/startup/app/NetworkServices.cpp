// The network services the application creates, steps and releases.
#include "app/host/App.h"
#include "app/startup/app/AppNeighbours.h"
#include "net/connection/LoginSocket.h"
#include "net/connection/NetDispatcher.h"
#include "net/connection/NetMgr.h"
#include "net/transport/IoService.h"

namespace BF {

std::shared_ptr<Network::NetDispatcher> NetworkServices::CreateNetDispatcher() {
    return std::make_shared<Network::NetDispatcher>();
}

void NetworkServices::NetDispatcherUpdate(Network::NetDispatcher& queue) { queue.Update(); }
void NetworkServices::NetDispatcherDestroy(Network::NetDispatcher& queue) { queue.Destroy(); }

// Relies on App::Init having created the dispatcher just before; in the reverse order the manager
// would be built with null, as it is when there is no App.
std::shared_ptr<Network::NetMgr> NetworkServices::CreateNetMgr() {
    App* app = App::my();
    return std::make_shared<Network::NetMgr>(app ? app->netDispatcher() : nullptr);
}

void NetworkServices::NetMgrRelease(Network::NetMgr& mgr) { mgr.Release(); }

std::shared_ptr<Network::ILoginSocket> NetworkServices::CreateSocket() {
    return std::make_shared<Network::LoginSocket>();
}

// Reached from both App::OnApplicationQuit and App::OnDestroy. Each moves the socket out of the
// App first, so whichever runs second finds none to close.
void NetworkServices::SocketClose(Network::ILoginSocket& socket) { socket.Close(); }

// Takes no argument because the I/O service is a shared one, not a member of the App.
void NetworkServices::IoServiceRelease() { Network::IoService::Shared().Release(); }

// Has to run before step 6 of App::Init, which skips an empty create slot and leaves that service
// null.
void AppNeighbours::UseNetwork() {
    createNetDispatcher = &NetworkServices::CreateNetDispatcher;
    netDispatcherUpdate = &NetworkServices::NetDispatcherUpdate;
    netDispatcherDestroy = &NetworkServices::NetDispatcherDestroy;
    createNetMgr = &NetworkServices::CreateNetMgr;
    netMgrRelease = &NetworkServices::NetMgrRelease;
    createSocket = &NetworkServices::CreateSocket;
    socketClose = &NetworkServices::SocketClose;
    ioServiceRelease = &NetworkServices::IoServiceRelease;
}

}  // namespace BF
