/*
 * Holds what a download needs whatever its transport: the target file, the counters, the CRC, the
 * error text and the done flag. Begin prepares or resumes the target and calls the subclass's
 * OnBegin; isDone then calls its CheckDone until the flag is set. Failures are stored and logged
 * instead of thrown, so callers learn of them by polling. The error text and its detail share one
 * lock, because they can be read while the download is still changing them.
 */
#include "resources/transfer/WebRequestBase.h"

#include <filesystem>
#include <limits>
#include <system_error>

#include "core/log/Log.h"
#include "engine/loop/Time.h"

namespace BF {

WebRequestBase::WebRequestBase(std::string url, int32_t timeout, bool openCrc32)
    : timeout(timeout), url_(std::move(url)) {
    if (openCrc32) crc = std::make_unique<Crc32>();
}

WebRequestBase::~WebRequestBase() {
    // The overrides of a subclass no longer run at this point, so a file still open is closed
    // here. An exception leaving a destructor would end the process, hence the catch.
    if (fs) {
        try {
            fs->Close();
        } catch (const std::exception& e) {
            Log::Exception(e);
        }
    }
}

std::optional<std::string> WebRequestBase::error() const {
    std::lock_guard lock(errorLock_);
    return error_;
}

void WebRequestBase::SetError(std::optional<std::string> text) {
    std::lock_guard lock(errorLock_);
    error_ = std::move(text);
    // A detail belongs to one error only. Code that wants one must set it after this call, as
    // OnError does.
    detail_.clear();
}

std::string WebRequestBase::reason() const {
    std::lock_guard lock(errorLock_);
    if (!error_) return {};
    // "timeout" with the detail "no first byte within 5 s" reads as "timeout (no first byte within
    // 5 s)".
    return detail_.empty() ? *error_ : *error_ + " (" + detail_ + ")";
}

const std::vector<uint8_t>* WebRequestBase::bytes() const { return bytes_ ? &*bytes_ : nullptr; }

float WebRequestBase::progress() const {
    const int64_t s = size();
    return s == 0 ? 0.0f : float(double(bytesDownloaded()) / double(s));
}

void WebRequestBase::FeedCrc(std::span<const uint8_t> data) {
    if (!crc) return;
    crc->Update(data);
    // Readers get this atomic copy; the running Crc32 object itself is touched only by the code
    // that feeds it.
    crcValue_.store(crc->Value(), std::memory_order_relaxed);
}

void WebRequestBase::ResetCrc() {
    if (!crc) return;
    crc->Reset();
    crcValue_.store(0, std::memory_order_relaxed);
}

bool WebRequestBase::isDone() {
    if (isDone_.load(std::memory_order_acquire)) return true;
    try {
        return CheckDone();
    } catch (const std::exception& e) {
        Log::Exception(e);
        SetDone();
        OnError(std::string("CheckError ") + e.what());
        // This poll still says false although the flag is set; the next one returns true, with the
        // error in place.
        return false;
    }
}

void WebRequestBase::OnDispose() {
    if (!fs) return;
    // Moving the stream out first makes a second call do nothing, even if Close throws.
    auto f = std::move(fs);
    try {
        f->Close();
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
}

bool WebRequestBase::GetFileSize(const std::string& path, int32_t& size) {
    size = 0;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    const auto length = std::filesystem::file_size(path, ec);
    if (ec) return false;
    // Counts are int32: a longer file reads as the largest count, which no
    // resume can hold, so the caller makes it anew.
    size = length > uint64_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                 : int32_t(length);
    return true;
}

// Feeds the existing file into the running CRC, so that a resumed download ends with the CRC of
// the whole content. Without a CRC there is nothing to read and the file is accepted as it is. A
// file that cannot be read is deleted, and Begin starts anew.
bool WebRequestBase::Crc32Check(Crc32* crc, const std::string& path) {
    if (!crc) return true;
    if (crc->Update(path)) return true;
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return false;
}

void WebRequestBase::Begin(const std::string& downfile) {
    startTime = engine::Time::realtimeSinceStartup();
    SetBytesDownloaded(0);
    fs.reset();
    downfile_ = downfile;
    if (!downfile.empty()) {
        try {
            auto createAnew = [&] {
                const auto slash = downfile.find_last_of('/');
                // "dir/a.bin" creates "dir"; a file directly under the root, as in "/a.bin", has
                // no folder to create.
                if (slash != std::string::npos && slash > 0)
                    std::filesystem::create_directories(downfile.substr(0, slash));
                fs = rt::MakeRef<rt::FileStream>(downfile, rt::FileMode::Create, rt::FileAccess::Write);
                SetBytesDownloaded(0);
            };
            int32_t length = 0;
            const bool exists = GetFileSize(downfile, length);
            if (exists && length == std::numeric_limits<int32_t>::max()) {
                // Too long to resume with int32 counts.
                std::filesystem::remove(downfile);
                createAnew();
            } else if (!exists || !Crc32Check(crc.get(), downfile)) {
                ResetCrc();  // a failed check may have fed part of the file
                createAnew();
            } else if (length > 0) {
                // Resuming a file of 500 bytes publishes its CRC, sets the count to 500 and moves
                // the write position to 500. Open is used because Create would truncate the part
                // already there.
                crcValue_.store(crc ? crc->Value() : 0, std::memory_order_relaxed);
                fs = rt::MakeRef<rt::FileStream>(downfile, rt::FileMode::Open, rt::FileAccess::Write);
                SetBytesDownloaded(length);
                fs->Position(length);
            } else {
                std::filesystem::remove(downfile);
                createAnew();
            }
        } catch (const std::exception& e) {
            // The download is finished before any request was sent: OnBegin is skipped, and the
            // first poll reports done with this error.
            SetError(std::string(e.what()));
            SetDone();
            Log::Exception(e);
            return;
        }
    }
    try {
        OnBegin(!downfile.empty(), downfile);
    } catch (const std::exception& e) {
        Log::Error("url:{0} error!", url_);
        SetError(std::string(e.what()));
        SetDone();
        Log::Exception(e);
    }
}

void WebRequestBase::CloseTarget() {
    if (!fs) return;
    auto f = std::move(fs);
    try {
        const int64_t length = f->Length();
        f->Close();
        // Only a file of its own is removed (never a device the path leads to).
        const auto status = std::filesystem::symlink_status(downfile_);
        // A target with content is kept, because a later Begin on the same path can resume it; an
        // empty one has nothing to resume.
        if (length == 0 && (std::filesystem::is_regular_file(status) || std::filesystem::is_symlink(status)))
            std::filesystem::remove(downfile_);
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
}

// Ends the download with an error: text, detail, done flag, target, and last the subclass's
// OnError(), which lets go of its transport.
void WebRequestBase::OnError(const std::string& text, const std::string& detail) {
    SetError(text);
    {
        std::lock_guard lock(errorLock_);
        detail_ = detail;
    }
    if (detail.empty())
        Log::Error("url:{0} error:{1}", url_, text);
    else
        Log::Error("url:{0} error:{1} ({2})", url_, text, detail);
    SetDone();
    CloseTarget();
    OnError();
}

}  // namespace BF
