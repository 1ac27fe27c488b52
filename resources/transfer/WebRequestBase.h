#pragma once
// The base of the downloaders: the target file, the running CRC-32, the
// counters and the error path. A file download resumes a partial target: its
// bytes are fed into the CRC-32 at the start and the transfer asks for the
// rest; an empty target is made anew.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "resources/transfer/Crc32.h"
#include "resources/transfer/IHttpDown.h"
#include "runtime/FileStream.h"

namespace BF {

class WebRequestBase : public IHttpDown {
public:
    // Sets the address and time-out; makes the CRC-32 accumulator when CRC-32 is on.
    WebRequestBase(std::string url, int32_t timeout, bool openCrc32);
    ~WebRequestBase() override;

    bool isDone() override;
    std::optional<std::string> error() const override;
    const std::vector<uint8_t>* bytes() const override;
    const std::string& url() const override { return url_; }
    int32_t bytesDownloaded() const override { return bytesDownloaded_.load(std::memory_order_relaxed); }
    uint32_t crc32() const override { return crcValue_.load(std::memory_order_relaxed); }
    int64_t size() const override { return _size.load(std::memory_order_relaxed); }
    int32_t speed() const override { return speed_.load(std::memory_order_relaxed); }
    float progress() const override;
    void OnDispose() override;
    std::string reason() const override;

    // Prepares the target (a file, or none for an in-memory download) and
    // starts the transfer.
    void Begin(const std::string& downfile);

    // True with the file's length when the file exists; false with 0 otherwise.
    static bool GetFileSize(const std::string& path, int32_t& size);

protected:
    // Polls the transfer; true when it has ended.
    virtual bool CheckDone() = 0;
    virtual void OnBegin(bool isStream, const std::string& downfile) = 0;
    // Aborts the transfer.
    virtual void OnError() = 0;
    // The error path: the text, the log line, done; an empty target file is
    // deleted. `detail` is added to the reason (and the log line), not the error.
    void OnError(const std::string& text, const std::string& detail = {});
    // Closes the target file; deletes it when it holds no byte, so a failure
    // before the first byte leaves no empty file.
    void CloseTarget();

    void SetError(std::optional<std::string> text);
    void SetDone() { isDone_.store(true, std::memory_order_release); }
    void SetBytesDownloaded(int32_t value) { bytesDownloaded_.store(value, std::memory_order_relaxed); }
    void SetSize(int64_t value) { _size.store(value, std::memory_order_relaxed); }
    void SetSpeed(int32_t value) { speed_.store(value, std::memory_order_relaxed); }
    void SetBytes(std::vector<uint8_t> value) { bytes_ = std::move(value); }
    // Feeds the accumulator (when CRC-32 is on) and publishes its value.
    void FeedCrc(std::span<const uint8_t> data);
    void ResetCrc();

    int32_t timeout;
    std::string url_;
    std::unique_ptr<Crc32> crc;  // null when CRC-32 is off
    rt::Ref<rt::FileStream> fs;  // the open target of a file download
    std::string downfile_;       // its path
    float startTime = 0;

private:
    // Feeds the whole file into `crc`; when that read fails the file is deleted.
    static bool Crc32Check(Crc32* crc, const std::string& path);

    std::atomic<int64_t> _size{0};
    std::atomic<int32_t> bytesDownloaded_{0};
    std::atomic<int32_t> speed_{0};
    std::atomic<uint32_t> crcValue_{0};
    std::atomic<bool> isDone_{false};
    mutable std::mutex errorLock_;
    std::optional<std::string> error_;
    std::string detail_;
    std::optional<std::vector<uint8_t>> bytes_;
};

}  // namespace BF
