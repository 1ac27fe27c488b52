/*
 * Lets the same test run against either of two HTTP servers. The base class makes a temporary
 * folder, and constructing a derived server starts it on the www folder inside or throws. A test
 * then writes files with Put, fetches them through url and checks with Requests what was asked
 * for. DevServer takes its records from the server object it holds, while Nginx forks a child
 * process and parses that child's access log. On destruction the derived part goes first, so nginx
 * has stopped before the base deletes the folder.
 */
#pragma once
// Test helper: HTTP servers on loopback that serve a temporary folder, with
// the requests they saw. `DevServer` is the project's update server (faults
// switchable per path); `Nginx` runs the system's nginx in the foreground on
// a free port, started and stopped by the fixture.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devserver/UpdateServer.h"

namespace testsupport {

namespace httpfs = std::filesystem;

struct ServedRequest {
    std::string path;   // without the query and the leading "/"
    std::string range;  // the Range header, "" when absent
    std::string cookie; // the Cookie header, "" when absent (the update server only)
    int status = 0;
};

class HttpServer {
public:
    virtual ~HttpServer() {
        std::error_code ec;
        // The error_code form reports a failed removal in `ec` instead of throwing out of the
        // destructor.
        httpfs::remove_all(root_, ec);
    }
    virtual const char* name() const = 0;
    virtual std::string url(const std::string& path) const = 0;
    virtual std::vector<ServedRequest> Requests(const std::string& path) const = 0;

    const std::string& root() const { return root_; }
    // Writes a file served at `path`.
    void Put(const std::string& path, const std::string& bytes) const {
        auto full = httpfs::path(www()) / path;
        httpfs::create_directories(full.parent_path());
        std::ofstream f(full, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), std::streamsize(bytes.size()));
    }

protected:
    HttpServer() {
        std::string tmpl = (httpfs::temp_directory_path() / "duru-http-XXXXXX").string();
        // mkdtemp replaces the six X in place and creates the folder, so it needs the string's
        // writable buffer, and `tmpl` holds the real name afterwards.
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        root_ = tmpl;
        httpfs::create_directories(root_ + "/www");
    }
    std::string www() const { return root_ + "/www"; }
    std::string root_;  // www/ is served; the rest holds the server's own files
};

class DevServer final : public HttpServer {
public:
    // www() can be used here because the base constructor has already set root_ and created the
    // folder.
    DevServer() : server_(devserver::Options{www(), 0, 300, 30}) {
        if (!server_.Start()) throw std::runtime_error("devserver did not start");
    }
    const char* name() const override { return "devserver"; }
    std::string url(const std::string& path) const override { return server_.url(path); }
    std::vector<ServedRequest> Requests(const std::string& path) const override {
        std::vector<ServedRequest> out;
        for (auto& r : server_.Requests(path)) out.push_back({r.path, r.Header("Range"), r.Header("Cookie"), r.status});
        return out;
    }
    devserver::UpdateServer& server() { return server_; }

private:
    devserver::UpdateServer server_;
};

class Nginx final : public HttpServer {
public:
    // The nginx program, when installed.
    static std::optional<std::string> Binary() {
        // Tries these fixed places in order and not PATH. A test can ask here first and skip,
        // since the constructor throws when nginx is absent.
        for (const char* p : {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx"})
            if (access(p, X_OK) == 0) return std::string(p);
        return std::nullopt;
    }

    Nginx() {
        auto bin = Binary();
        if (!bin) throw std::runtime_error("nginx is not installed");
        port_ = FreePort();
        std::ofstream conf(root_ + "/nginx.conf");
        // With both daemon and master process off, nginx stays the very process that was forked,
        // so pid_ is the one to signal and wait for. All its writable paths lie under root_.
        // ReadLog splits on the bars of the log format, so the two change together.
        conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << root_ << "/nginx.pid;\n"
             << "error_log " << root_ << "/error.log warn;\nevents { worker_connections 64; }\n"
             << "http {\n  log_format req '$uri|$http_range|$status';\n"
             << "  access_log " << root_ << "/access.log req;\n"
             << "  client_body_temp_path " << root_ << "/tmp;\n  proxy_temp_path " << root_ << "/tmp;\n"
             << "  fastcgi_temp_path " << root_ << "/tmp;\n  uwsgi_temp_path " << root_ << "/tmp;\n"
             << "  scgi_temp_path " << root_ << "/tmp;\n"
             << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << www() << ";\n  }\n}\n";
        // Flushes the configuration to disk before the child reads it.
        conf.close();
        httpfs::create_directories(root_ + "/tmp");
        // Everything the child needs is made before the fork: it may only exec.
        const std::string errorLog = root_ + "/error.log", confFile = root_ + "/nginx.conf";
        pid_ = fork();
        if (pid_ == 0) {
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            execl(bin->c_str(), bin->c_str(), "-p", root_.c_str(), "-e", errorLog.c_str(), "-c", confFile.c_str(),
                  static_cast<char*>(nullptr));
            // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied
            // from the parent, which would otherwise run or be written twice.
            _exit(127);
        }
        if (pid_ < 0) throw std::runtime_error("fork failed");
        // Ready once it accepts connections (at most 10 s).
        for (int i = 0; i < 1000; ++i) {
            if (Accepts()) return;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // The child has ended and been reaped, so its id may be reused; clearing it keeps
                // Stop from signalling another process.
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A constructor that throws does not get its own destructor run, so the child must be
        // stopped here.
        Stop();
        throw std::runtime_error("nginx did not start: see " + root_ + "/error.log");
    }
    ~Nginx() override { Stop(); }

    const char* name() const override { return "nginx"; }
    std::string url(const std::string& path) const override {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
    }
    // From the access log; nginx writes a line once it has answered, which
    // may be just after the client has the last byte: an empty result is
    // read again for up to 2 s.
    std::vector<ServedRequest> Requests(const std::string& path) const override {
        // A path that was not requested costs the full 200 × 10 ms before the empty answer, which
        // adds up in tests that expect no request.
        for (int i = 0; i < 200; ++i) {
            auto out = ReadLog(path);
            if (!out.empty()) return out;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }

private:
    std::vector<ServedRequest> ReadLog(const std::string& path) const {
        std::vector<ServedRequest> out;
        std::ifstream log(root_ + "/access.log");
        std::string line;
        while (std::getline(log, line)) {
            // The first and last bars delimit the range: "/a.bin|bytes=0-99|206" gives path
            // "a.bin", range "bytes=0-99" and status 206. A line with no bar or a single one is
            // skipped.
            auto a = line.find('|'), b = line.rfind('|');
            if (a == std::string::npos || a == b) continue;
            ServedRequest r;
            r.path = line.substr(0, a);
            while (!r.path.empty() && r.path[0] == '/') r.path.erase(0, 1);
            r.range = line.substr(a + 1, b - a - 1);
            // nginx logs an absent header as "-"; ServedRequest uses "" for that.
            if (r.range == "-") r.range.clear();
            r.status = std::atoi(line.c_str() + b + 1);
            if (r.path == path) out.push_back(r);
        }
        return out;
    }

    // Binding to port 0 lets the system choose a free port, which getsockname then reads back. The
    // socket is closed so that nginx can bind the port itself; a failure gives 0.
    static int FreePort() {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        int port = 0;
        if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        close(s);
        return port;
    }
    // Only connects and closes again, without sending a request.
    bool Accepts() const {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port_));
        bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(s);
        return ok;
    }
    void Stop() {
        // Makes a second call harmless, and keeps -1 away from kill, which would take it as every
        // process the user may signal.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        // Gives nginx up to 500 × 10 ms = 5 s to end after SIGTERM, then kills it. Both ways wait
        // for the child, so no zombie remains.
        for (int i = 0; i < 500; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace testsupport
