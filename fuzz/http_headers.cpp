// HTTP responses of arbitrary bytes from a loopback server: the status after
// redirects and interim 1xx answers, the headers, the announced sizes and the
// ranges of a resumed download. Each input is the server's whole answer to
// every request: a request of the engine's own, a download into memory, a
// new file download and one that resumes a partial file. Each ends within
// bounded time; headers are kept trimmed and whole; what a download reports
// as done is exactly what it holds (its bytes or file, their CRC-32 and size).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "core/log/Log.h"
#include "engine/log/Report.h"
#include "engine/web/WebRequest.h"
#include "resources/transfer/Crc32.h"
#include "resources/transfer/HttpFactory.h"

namespace {
using fuzz::Check;
namespace fs = std::filesystem;

// Answers every connection with the current input, then closes it.
class Server {
public:
    Server() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int on = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        Check(::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listen_, 16) == 0);
        socklen_t n = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        std::thread([this] { Serve(); }).detach();
    }
    void Answer(std::span<const uint8_t> bytes) {
        std::lock_guard lock(mutex_);
        answer_.assign(bytes.begin(), bytes.end());
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    void Serve() {
        for (;;) {
            const int c = ::accept(listen_, nullptr, nullptr);
            if (c < 0) continue;
            // The request, up to its blank line (bounded: a second at most).
            std::string request;
            char buf[2048];
            pollfd p{c, POLLIN, 0};
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 &&
                   ::poll(&p, 1, 1000) > 0) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, size_t(n));
            }
            std::vector<uint8_t> answer;
            {
                std::lock_guard lock(mutex_);
                answer = answer_;
            }
            for (size_t at = 0; at < answer.size();) {
                const ssize_t n = ::send(c, answer.data() + at, answer.size() - at, MSG_NOSIGNAL);
                if (n <= 0) break;
                at += size_t(n);
            }
            ::shutdown(c, SHUT_WR);
            while (::poll(&p, 1, 100) > 0 && ::recv(c, buf, sizeof buf, 0) > 0) {
            }
            ::close(c);
        }
    }
    int listen_ = -1;
    uint16_t port_ = 0;
    std::mutex mutex_;
    std::vector<uint8_t> answer_;
};

uint32_t CrcOf(std::span<const uint8_t> bytes) {
    BF::Crc32 c;
    c.Update(bytes);
    return c.Value();
}
std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Polls until `done`, at most 20 s: a transfer that never ends is a fault.
template <class F>
void Until(F&& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        Check(std::chrono::steady_clock::now() < end);
        engine::PollWebRequests();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// No blanks around a name or value, and no line end after it.
void Trimmed(std::string_view s) {
    if (s.empty()) return;
    Check(s.front() != ' ' && s.front() != '\t');
    for (char c : {' ', '\t', '\r', '\n'}) Check(s.back() != c);
}

void CheckFile(const BF::HttpDownRef& d, const std::string& path) {
    Until([&] { return d->isDone(); });
    if (d->error()) return;
    const std::vector<uint8_t> file = Read(path);
    Check(d->bytes() == nullptr);
    Check(d->crc32() == CrcOf(file) && d->bytesDownloaded() == int32_t(file.size()) &&
          d->size() == int64_t(file.size()));
}

const fs::path& Dir() {
    return fuzz::ScratchDir("http_headers");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Server* server = [] {
        Log::Set(nullptr);  // failures are logged; keep the run quiet
        engine::SetReportSink([](engine::LogType, std::string_view) {});
        return new Server();  // lives for the process: its thread serves until the end
    }();
    server->Answer(std::span(data, size));

    // The engine's request: status and headers as the last response gave them.
    {
        auto r = engine::WebRequest::Get(server->Url("/a"));
        r->redirectLimit = 3;
        r->SendWebRequest();
        Until([&] { return r->isDone(); });
        Check(r->responseCode() >= 0);
        for (const auto& [name, value] : r->GetResponseHeaders()) {
            Check(name.find(':') == std::string::npos);
            Trimmed(name);
            Trimmed(value);
        }
        if (r->result() == engine::WebRequest::Result::Success)
            Check(r->error().empty());
        else
            Check(!r->error().empty());
    }
    // Into memory.
    {
        BF::HttpDownRef d = BF::HttpFactory::DownOrrin(server->Url("/b.txt"), 0, true);
        Until([&] { return d->isDone(); });
        if (!d->error()) {
            Check(d->bytes() != nullptr);
            Check(d->crc32() == CrcOf(*d->bytes()) && d->bytesDownloaded() == int32_t(d->bytes()->size()));
        }
        d->OnDispose();
    }
    // A new file, and a partial one that asks for the rest with a range.
    const std::string path = (Dir() / "patch.bin").string();
    std::error_code ec;
    fs::remove(path, ec);
    {
        BF::HttpDownRef d = BF::HttpFactory::DownOrrin(server->Url("/c.zip"), path, 0, true);
        CheckFile(d, path);
        d->OnDispose();
    }
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "0123456789";
        BF::HttpDownRef d = BF::HttpFactory::DownOrrin(server->Url("/c.zip"), path, 0, true);
        CheckFile(d, path);
        d->OnDispose();
    }
    fs::remove(path, ec);
    return 0;
}
