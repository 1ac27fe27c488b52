#pragma once
// The demo's two servers for a launcher run in `dir`: the update server over
// dir/served, the game server with the demo's catalogue and script and the
// accounts of dir/accounts.json; the root's login address and the served
// server info point at them. False when either does not start.
#include <filesystem>
#include <memory>
#include <string>

#include "LauncherRun.h"
#include "devserver/GameServer.h"
#include "devserver/UpdateServer.h"

namespace e2e {

inline bool StartDemoServers(const std::filesystem::path& dir, std::unique_ptr<devserver::UpdateServer>& updateServer,
                             std::unique_ptr<devserver::GameServer>& gameServer) {
    const std::string game = DURU_DEMO_GAME;
    devserver::Options options;
    options.root = (dir / "served").string();
    updateServer = std::make_unique<devserver::UpdateServer>(options);
    devserver::GameOptions g;
    g.catalogue = devserver::GameCatalogue::Load(game + "/catalogue.json");
    g.script = devserver::GameScript::Load(game + "/script.json");
    g.accounts = devserver::GameAccount::Load((dir / "accounts.json").string());
    g.log = [](const std::string&) {};
    gameServer = std::make_unique<devserver::GameServer>(std::move(g));
    if (!updateServer->Start() || !gameServer->Start()) return false;
    WriteFile(dir / "root/persistent/LoginURL.txt", updateServer->url() + "ABServerInfo.txt\n");
    WriteFile(dir / "served/ABServerInfo.txt",
              "update_url_prefix=" + updateServer->url() + "\ngame_server=" + gameServer->tcpAddress() + "\n", true);
    return true;
}

}  // namespace e2e
