// The full-data download's steps after the transfer, on arbitrary bytes: the
// server's version record, the CRC-32 check of what came, its gunzip and the
// size and CRC-32 checks of the result. The transfer is a stand-in that
// hands over the input. Each input runs once with its own version record
// and once with one made right for its data (so the gunzip and the checks
// after it read the bytes). Every run ends within its steps, in the end
// call or an error; a success leaves the data with a version text that
// reads back the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "FuzzSteps.h"
#include "app/startup/start/DownFullData.h"
#include "core/log/Log.h"
#include "engine/files/AppFolders.h"
#include "resources/packs/ResourcesPath.h"
#include "resources/transfer/Crc32.h"
#include "runtime/GZipStream.h"

namespace {
using BF::DownFullData;
using fuzz::Check;
namespace fs = std::filesystem;

uint32_t CrcOf(std::span<const uint8_t> bytes) {
    BF::Crc32 c;
    c.Update(bytes);
    return c.Value();
}

// A finished download: the version text in memory, or the data into its file.
class Done final : public BF::IHttpDown {
public:
    Done(std::string url, std::span<const uint8_t> body, const std::string& dst) : url_(std::move(url)) {
        if (dst.empty()) {
            bytes_.assign(body.begin(), body.end());
        } else {
            std::ofstream out(dst, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
        }
        crc_ = CrcOf(body);
        size_ = int32_t(body.size());
        file_ = !dst.empty();
    }
    bool isDone() override { return true; }
    std::optional<std::string> error() const override { return std::nullopt; }
    const std::vector<uint8_t>* bytes() const override { return file_ ? nullptr : &bytes_; }
    const std::string& url() const override { return url_; }
    int32_t bytesDownloaded() const override { return size_; }
    uint32_t crc32() const override { return crc_; }
    int64_t size() const override { return size_; }
    int32_t speed() const override { return 0; }
    float progress() const override { return 1; }
    void OnDispose() override {}

private:
    std::string url_;
    std::vector<uint8_t> bytes_;
    uint32_t crc_ = 0;
    int32_t size_ = 0;
    bool file_ = false;
};

class Run final : public DownFullData {
public:
    Run(std::span<const uint8_t> version, std::span<const uint8_t> body, const std::string& local)
        : DownFullData("http://fuzz/full.awb", "http://fuzz/full.version.txt", local, local + ".version.txt"),
          version_(version),
          body_(body) {}
    Run(std::shared_ptr<VersionInfo> info, std::span<const uint8_t> body, const std::string& local)
        : DownFullData("http://fuzz/full.awb", std::move(info), local, local + ".version.txt"), body_(body) {}

    bool ended = false;
    bool noRecord = false;
    int errors = 0;
    const std::string& data() const { return local_data; }
    const std::string& version() const { return local_version; }

protected:
    void OnNewData(std::function<void(bool)> go) override { go(true); }
    void OnServerNoData(std::function<void(bool)> again) override {
        noRecord = true;
        again(false);
    }
    void OnError(const std::string&) override { ++errors; }
    void OnDownDataing(BF::IHttpDown&) override {}
    void OnDownDataError(BF::IHttpDown&) override { Check(false); }  // the stand-in never fails
    void OnDecompressing(const BF::GZipStreamHelper::DecompressInfo& info) override {
        Check(info.decompressSize <= info.fileSize);
    }
    void OnCrc32Check(const BF::Crc32::Info& info) override { Check(info.current <= info.size); }
    void OnCurrentIsNew() override { ended = true; }
    BF::HttpDownRef CreateHttpDown(const std::string& url, const std::string& dst) override {
        return rt::MakeRef<Done>(url, dst.empty() ? version_ : body_, dst);
    }
    void OnEnd() override { ended = true; }
    double GetCurrentTime() override { return 0; }

private:
    std::span<const uint8_t> version_;
    std::span<const uint8_t> body_;
};

const fs::path& Root() {
    return fuzz::ScratchDir("full_data");
}

bool Setup() {
    Log::Set(nullptr);  // damage is logged; keep the run quiet
    fs::create_directories(Root() / "persistent");
    engine::AppFolders::SetRoot(Root().string());
    ResourcesPath::Reset();
    return true;
}

void Finish(Run& run) {
    rt::Routine steps = run.Start();
    fuzz::StepAll(steps, 100000);  // the stand-in's steps are few: no loop for ever
    // One way out: the end, an error, or no record (asked, and not again).
    Check(int(run.ended) + int(run.errors > 0) + int(run.noRecord) == 1 && run.errors <= 1);
    std::error_code ec;
    if (run.ended) {
        Check(fs::exists(run.data(), ec) && fs::exists(run.version(), ec));
        DownFullData::VersionInfo saved;
        saved.LoadByFile(run.version());
        Check(saved.IsSame(*run.server_info));
    }
    fs::remove(run.data(), ec);
    fs::remove(run.version(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    (void)ready;
    // "version record \0 data"; without a zero byte the whole input is the record.
    const std::span<const uint8_t> all(data, size);
    size_t cut = 0;
    while (cut < size && data[cut] != 0) ++cut;
    const std::span<const uint8_t> version = all.first(cut);
    const std::span<const uint8_t> body = cut < size ? all.subspan(cut + 1) : std::span<const uint8_t>();
    const std::string local = (Root() / "persistent" / "FullData.awb").string();
    {
        Run run(version, body, local);
        Finish(run);
    }
    // A record that fits the data as downloaded, compressed; the sizes and
    // CRC-32 after the gunzip are the record's own when it has them.
    auto info = std::make_shared<DownFullData::VersionInfo>();
    try {
        info->LoadByBytes(version);
    } catch (const std::exception&) {
    }
    info->version = info->version.value_or("v");
    info->size = int64_t(body.size());
    info->crc32 = CrcOf(body);
    info->compress = true;
    {
        Run run(info, body, local);
        Finish(run);
    }
    return 0;
}
