/*
 * Ties a child process to the life of an object. Start spawns node with pipes on its standard
 * input and output, then reads the output until a line gives the port; the destructor ends the
 * process. port() answers 0 until Start has succeeded, and an object is meant to be started once,
 * since it holds a single process id and pipe.
 */
#pragma once
// Starts the ws echo server (tests/peers/ws/echo.js) on an ephemeral
// loopback port and stops it. Tests skip when node is not installed.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace nettest {

inline std::string PeerDir() { return std::string(DURU_SOURCE_DIR) + "/tests/peers/ws"; }

inline bool HaveNode() { return std::system("node --version > /dev/null 2>&1") == 0; }

class WsPeer {
public:
    // Empty when it started; else why not.
    std::string Start(bool tls) {
        const std::string dir = PeerDir();
        if (access((dir + "/node_modules/ws/package.json").c_str(), R_OK) != 0)
            return "the ws package is not installed: run scripts/setup.sh (npm ci in tests/peers/ws)";
        int out[2], in[2];
        if (pipe(out) != 0 || pipe(in) != 0) return "pipe failed";
        std::vector<std::string> args = {"node", dir + "/echo.js"};
        if (tls) {
            args.insert(args.end(), {"--cert", dir + "/certs/server.pem", "--key", dir + "/certs/server.key"});
        }
        std::vector<char*> argv;
        // The pointers lead into the strings of `args`, so `args` must be complete by now and must
        // outlive the spawn.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        const int rc = posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The child holds its own copies of these ends. If the parent kept the write end open, a
        // child that died early would never give end of file, and the read below would wait out
        // its whole bound.
        close(out[1]);
        close(in[0]);
        stdin_ = in[1];
        if (rc != 0) {
            close(out[0]);
            pid_ = -1;
            return "node did not start";
        }
        // "listening PORT", waited for with a bound.
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        // The 20 seconds apply to each poll. A line may come in pieces, so reading goes on until a
        // newline, a timeout, an error or end of file.
        while (line.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
            char buf[128];
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, size_t(n));
        }
        close(out[0]);
        if (line.rfind("listening ", 0) != 0) return "the echo server did not report its port: " + line;
        // Ten characters are skipped, the length of "listening ", and stoi stops at the newline:
        // "listening 40123\n" gives 40123.
        port_ = std::stoi(line.substr(10));
        return {};
    }
    ~WsPeer() {
        if (stdin_ >= 0) close(stdin_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            // Waiting reaps the child and makes sure that its port is released when the destructor
            // returns.
            waitpid(pid_, &status, 0);
        }
    }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

}  // namespace nettest
