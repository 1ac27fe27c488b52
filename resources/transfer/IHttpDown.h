#pragma once
// The handle of one HTTP download, into memory or into a file. Callers poll
// isDone() once a frame (polling drives the download) and release a download
// they abandon with OnDispose(). The counters may be read from any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/RefCounted.h"

namespace BF {

class IHttpDown : public rt::RefCounted {
public:
    // The download has ended, with or without an error.
    virtual bool isDone() = 0;
    // None, or the error text once the download failed.
    virtual std::optional<std::string> error() const = 0;
    // The content of an in-memory download once done; null for file downloads.
    virtual const std::vector<uint8_t>* bytes() const = 0;
    virtual const std::string& url() const = 0;
    // Bytes held so far, a resumed file's earlier part included.
    virtual int32_t bytesDownloaded() const = 0;
    // CRC-32 of the content so far; 0 when CRC-32 is off.
    virtual uint32_t crc32() const = 0;
    // The highest byte count seen; the file's length once a file download completes.
    virtual int64_t size() const = 0;
    // Bytes per second.
    virtual int32_t speed() const = 0;
    // bytesDownloaded / size, or 0 while size is 0.
    virtual float progress() const = 0;
    // Ends the transfer and closes the target file.
    virtual void OnDispose() = 0;
    // Why it failed, for the user: the error text with what the downloader
    // knows beyond it (how long a time-out waited); "" while no error.
    virtual std::string reason() const { return error().value_or(std::string()); }
};

using HttpDownRef = rt::Ref<IHttpDown>;

}  // namespace BF
