#pragma once
// Starts the loopback FTP peer (tests/peers/ftp/ftp_peer.py, pyftpdlib under
// the system python3) with a temporary root, a user and password made for
// the run and the test CA's server certificate; stops it on destruction.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ftptest {

inline std::string Certs() {
    return std::string(DURU_SOURCE_DIR) + "/tests/peers/ws/certs";
}
inline const char* kPython = "/usr/bin/python3";

inline bool HavePeer() {
    return std::system("/usr/bin/python3 -c 'import pyftpdlib, OpenSSL' > /dev/null 2>&1") == 0;
}

class FtpPeer {
public:
    // Empty when it started; else why not.
    std::string Start(const std::string& mode) {
        std::random_device rd;
        user_ = "u" + std::to_string(rd() % 100000);
        password_ = "pw-" + std::to_string(rd()) + "-" + std::to_string(rd());
        dir_ = std::filesystem::temp_directory_path() /
               ("ftp_peer_" + std::to_string(getpid()) + "_" + std::to_string(rd()));
        std::filesystem::create_directories(dir_ / "root");
        const std::string portFile = (dir_ / "port").string();
        std::vector<std::string> args = {kPython,
                                         std::string(DURU_SOURCE_DIR) + "/tests/peers/ftp/ftp_peer.py",
                                         portFile,
                                         root(),
                                         Certs() + "/server.pem",
                                         Certs() + "/server.key",
                                         mode,
                                         "120",
                                         log()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back("FTP_PEER_USER=" + user_);
        env.push_back("FTP_PEER_PASSWORD=" + password_);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, kPython, nullptr, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
            return "python3 did not start";
        }
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            std::ifstream f(portFile);
            if (f >> port_) return {};
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return "the FTP peer ended before reporting its port; see " + log();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "the FTP peer did not report its port in time";
    }
    ~FtpPeer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

    std::string url(const std::string& path, const std::string& host = "localhost") const {
        return "ftp://" + host + ":" + std::to_string(port_) + "/" + path;
    }
    std::string root() const { return (dir_ / "root").string(); }
    std::string log() const { return (dir_ / "peer.log").string(); }
    std::string logText() const {
        std::ifstream f(log());
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::filesystem::path dir_;
    std::string user_, password_;
};

}  // namespace ftptest
