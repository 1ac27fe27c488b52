// FtpUpload against libcurl's own upload of the same file (its default
// read function over a FILE*) with the same TLS settings, both to the
// loopback FTP peer. Run with --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/log/Log.h"
#include "resources/tests/FtpPeer.h"
#include "resources/transfer/FtpUpload.h"

namespace {

// Both benchmarks share one World, built on first use, which starts the peer, records why it could
// not start, and keeps one source file on disk. A benchmark first tests World's error and skips if
// it is set, then calls Prepare for its size, and only then enters the timed loop. Our upload and
// the baseline read the same local file but write to different remote names under "up", so neither
// replaces the other's result.
struct World {
    ftptest::FtpPeer peer;
    std::string error;
    std::filesystem::path file;
    int64_t size = 0;
    World() {
        if (!ftptest::HavePeer()) {
            error = "python3-pyftpdlib is not installed";
            return;
        }
        error = peer.Start("tls");
        std::filesystem::create_directories(std::filesystem::path(peer.root()) / "up");
        BF::FtpUpload::options().caFile = ftptest::Certs() + "/ca.pem";
    }
    // Rewrites the file only when the size changes, so repeated runs at one size reuse it, while
    // interleaved 1 MiB and 16 MiB runs rewrite it at each switch. The stream closes on return,
    // which flushes the data before an upload opens the file.
    void Prepare(int64_t n) {
        if (n == size) return;
        file = std::filesystem::temp_directory_path() / ("ftp_bench_" + std::to_string(getpid()) + ".bin");
        std::ofstream f(file, std::ios::binary);
        std::string block(1 << 16, 'x');
        // The last block is cut to what is left: 100,000 bytes are written as 65,536 and then
        // 34,464.
        for (int64_t left = n; left > 0; left -= int64_t(block.size()))
            f.write(block.data(), std::streamsize(std::min<int64_t>(left, int64_t(block.size()))));
        size = n;
    }
    ~World() {
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
};

World& TheWorld() {
    static World w;
    return w;
}

void BM_ftp_FtpUpload(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
    w.Prepare(state.range(0));
    for (auto _ : state) {
        BF::FtpUpload ftp(w.peer.url("up/ours.bin"), w.peer.user(), w.peer.password());
        ftp.Upload(w.file.string());
    }
    // Iterations overwrite the same remote file, so this size check after the loop sees the last
    // upload.
    if (std::filesystem::file_size(std::filesystem::path(w.peer.root()) / "up/ours.bin") != uint64_t(w.size))
        state.SkipWithError("the upload did not arrive whole");
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_ftp_CurlBaseline(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
    w.Prepare(state.range(0));
    const std::string url = w.peer.url("up/curl.bin");
    const std::string ca = ftptest::Certs() + "/ca.pem";
    for (auto _ : state) {
        FILE* f = std::fopen(w.file.c_str(), "rb");
        CURL* c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_USERNAME, w.peer.user().c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, w.peer.password().c_str());
        // curl_easy_setopt is variadic and reads a long for these options, so enum values are cast
        // and literals carry an L.
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
        // With a new handle per iteration and no reuse, every upload pays for its own connection,
        // TLS handshake and login.
        curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READDATA, f);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(w.size));
        if (curl_easy_perform(c) != CURLE_OK) state.SkipWithError("the baseline upload failed");
        curl_easy_cleanup(c);
        std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ftp_FtpUpload)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ftp_CurlBaseline)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
