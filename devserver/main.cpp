// duru_devserver: the update server (a folder over HTTP) and the game server
// on loopback, either or both.
//   duru_devserver [<folder>] [--port N] [--idle SECONDS]
//                  [--game CATALOGUE.json [--script SCRIPT.json] [--accounts ACCOUNTS.json] [--tcp-port N] [--ws-port N]
//                   [--wss-port N] [--cert PEM --key PEM] [--quiet-requests]]
// --quiet-requests leaves out the game server's line per request (load runs).
// Prints the addresses, then serves until every server has been idle that long.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "devserver/GameServer.h"
#include "devserver/UpdateServer.h"

namespace {

// Turns the command line into settings, starts the update server, the game server or both, prints
// their addresses to stdout and polls until none is running. One idle limit is shared by both, so
// a single --idle decides how long the process lives. The exit status is 2 for wrong usage, 1 when
// a server cannot start or a game file cannot be loaded, and 0 after a normal end.
int Usage() {
    std::fprintf(stderr,
                 "usage: duru_devserver [<folder>] [--port N] [--idle SECONDS]\n"
                 "                      [--game CATALOGUE.json [--script SCRIPT.json] [--accounts ACCOUNTS.json] [--tcp-port N] [--ws-port N]\n"
                 "                       [--wss-port N] [--cert PEM --key PEM] [--quiet-requests]]\n");
    return 2;
}

// Accepts only text that strtol consumes to its end, so "80x" fails. The range is checked before
// narrowing: 70000 would otherwise become port 4464. `port` keeps its value on failure.
bool Port(const char* text, uint16_t& port) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!end || *end || v < 0 || v > 65535) return false;
    port = uint16_t(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    devserver::Options options;
    std::string catalogue, script, accounts, cert, key;
    uint16_t tcpPort = 0, wsPort = 0, wssPort = 0;
    bool logRequests = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option that needs a value but comes last fails its own test and falls through to
        // Usage().
        const bool more = i + 1 < argc;
        if (a == "--port" && more) { if (!Port(argv[++i], options.port)) return Usage(); }
        else if (a == "--idle" && more) options.idleSeconds = std::atof(argv[++i]);
        else if (a == "--game" && more) catalogue = argv[++i];
        else if (a == "--script" && more) script = argv[++i];
        else if (a == "--accounts" && more) accounts = argv[++i];
        else if (a == "--tcp-port" && more) { if (!Port(argv[++i], tcpPort)) return Usage(); }
        else if (a == "--ws-port" && more) { if (!Port(argv[++i], wsPort)) return Usage(); }
        else if (a == "--wss-port" && more) { if (!Port(argv[++i], wssPort)) return Usage(); }
        else if (a == "--cert" && more) cert = argv[++i];
        else if (a == "--key" && more) key = argv[++i];
        else if (a == "--quiet-requests") logRequests = false;
        else if (!a.empty() && a[0] != '-' && options.root.empty()) options.root = a;
        else return Usage();
    }
    // Written as !(x > 0) so that NaN is refused too, along with the 0 that atof returns for text
    // that is no number. A certificate without a key, or the reverse, is also refused.
    if ((options.root.empty() && catalogue.empty()) || !(options.idleSeconds > 0) || cert.empty() != key.empty())
        return Usage();

    std::unique_ptr<devserver::UpdateServer> update;
    if (!options.root.empty()) {
        update = std::make_unique<devserver::UpdateServer>(options);
        if (!update->Start()) return 1;
        std::printf("%s\n", update->url().c_str());
    }
    std::unique_ptr<devserver::GameServer> game;
    if (!catalogue.empty()) {
        devserver::GameOptions g;
        try {
            g.catalogue = devserver::GameCatalogue::Load(catalogue);
            if (!script.empty()) g.script = devserver::GameScript::Load(script);
            if (!accounts.empty()) g.accounts = devserver::GameAccount::Load(accounts);
        } catch (const std::exception& e) {
            // Returning from here destroys `update`, which stops an update server that is already
            // serving.
            std::fprintf(stderr, "duru_devserver: %s\n", e.what());
            return 1;
        }
        g.certFile = cert;
        g.keyFile = key;
        g.tcpPort = tcpPort;
        g.wsPort = wsPort;
        g.wssPort = wssPort;
        g.idleSeconds = options.idleSeconds;
        g.logRequests = logRequests;
        // Log lines go to stderr, so stdout carries nothing but addresses and a script can read it
        // line by line.
        g.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
        game = std::make_unique<devserver::GameServer>(std::move(g));
        if (!game->Start()) return 1;
        std::printf("%s\n%s\n", game->tcpAddress().c_str(), game->wsUrl().c_str());
        if (game->wssPort()) std::printf("%s\n", game->wssUrl().c_str());
    }
    // Stdout is normally block-buffered when it is a pipe; without the flush a parent process
    // would not see the addresses while the servers run.
    std::fflush(stdout);
    while ((update && update->running()) || (game && game->running()))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
