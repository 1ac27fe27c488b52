// duru_devserver: serves a folder as the update server on loopback.
//   duru_devserver <folder> [--port N] [--idle SECONDS]
// Prints the address, then serves until it has been idle that long.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "devserver/UpdateServer.h"

int main(int argc, char** argv) {
    devserver::Options options;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--port" && i + 1 < argc) options.port = static_cast<uint16_t>(std::atoi(argv[++i]));
        else if (a == "--idle" && i + 1 < argc) options.idleSeconds = std::atof(argv[++i]);
        else if (!a.empty() && a[0] != '-' && options.root.empty()) options.root = a;
        else {
            std::fprintf(stderr, "usage: duru_devserver <folder> [--port N] [--idle SECONDS]\n");
            return 2;
        }
    }
    if (options.root.empty() || !(options.idleSeconds > 0)) {
        std::fprintf(stderr, "usage: duru_devserver <folder> [--port N] [--idle SECONDS]\n");
        return 2;
    }
    devserver::UpdateServer server(options);
    if (!server.Start()) return 1;
    std::printf("%s\n", server.url().c_str());
    std::fflush(stdout);
    while (server.running()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
