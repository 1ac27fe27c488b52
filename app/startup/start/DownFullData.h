#pragma once
// Keeps one large data file current from the server as a whole: compares a
// small version text with the one saved beside the local copy and, when they
// differ, downloads the whole file (resuming after errors), checks its
// CRC-32, optionally decompresses it from gzip and checks it again, then
// saves the new version text. What the user sees is left to the hooks.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "resources/transfer/Crc32.h"
#include "resources/transfer/GZipStreamHelper.h"
#include "resources/transfer/IHttpDown.h"
#include "runtime/Routine.h"

namespace BF {

class DownFullData {
public:
    // The version record: "version\tsize\tcrc32" or, compressed,
    // "version\tsize\tcrc32\t1\tsource_size\tsource_crc32".
    struct VersionInfo {
        std::optional<std::string> version;  // none until read
        int64_t size = 0;
        uint32_t crc32 = 0;
        bool compress = false;
        int64_t source_size = 0;    // 0: not tested
        uint32_t source_crc32 = 0;  // 0: not tested

        int64_t save_file_size() const { return compress ? source_size : size; }
        // An empty text changes nothing; a missing or unparsable size or CRC
        // raises std::invalid_argument.
        void LoadByText(std::string_view text);
        void LoadByBytes(std::span<const uint8_t> bytes);
        void LoadByFile(const std::string& file);
        std::string toString() const;
        void SaveFile(const std::string& file) const;
        bool IsSame(const VersionInfo& other) const;
    };

    DownFullData(std::string server_url, std::string server_version_url, std::string local_data, std::string local_version);
    DownFullData(std::string server_url, std::shared_ptr<VersionInfo> server_info, std::string local_data,
                 std::string local_version);
    virtual ~DownFullData();

    // The whole check and download, one step per frame. The object must
    // outlive the routine.
    rt::Routine Start();
    // Disposes the running data download.
    void Release();

    const HttpDownRef& http_downfullpach() const { return http_; }
    std::shared_ptr<VersionInfo> server_info;

protected:
    virtual void OnNewData(std::function<void(bool)> onGoTo) = 0;
    virtual void OnServerNoData(std::function<void(bool)> onRepate) = 0;
    virtual void OnError(const std::string& error) = 0;
    virtual void OnDownDataing(IHttpDown& http) = 0;
    virtual void OnDownDataError(IHttpDown& http) = 0;
    virtual void OnDecompressing(const GZipStreamHelper::DecompressInfo& info) = 0;
    virtual void OnCrc32Check(const Crc32::Info& info) = 0;
    virtual void OnCurrentIsNew() = 0;
    // An in-memory download when `dst` is empty, else into `dst`; no time-out, CRC-32 on.
    virtual HttpDownRef CreateHttpDown(const std::string& url, const std::string& dst);
    virtual void OnEnd() = 0;
    virtual double GetCurrentTime() = 0;

    // The saved version when the local copy is complete; else none, and a
    // local copy of the wrong length is deleted with its version text.
    std::shared_ptr<VersionInfo> GetCurrentVersion();

    std::string server_url;
    std::optional<std::string> server_version_url;
    std::string local_data;
    std::string local_version;

private:
    HttpDownRef http_;
};

}  // namespace BF
