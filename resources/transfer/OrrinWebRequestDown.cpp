/*
 * Runs one download over an engine web request, either streaming the body into a file or leaving
 * it in the engine's buffer. Down builds the object and calls Begin, which opens or resumes the
 * target and then has OnBegin send the request. From there control comes from two sides: the
 * engine pushes chunks and the end of the content through DownloadHandler, while the caller's
 * polling reaches CheckDone, which watches the time-outs and settles the result. The handler
 * points back to the download without owning it, so ReleaseRequest has to cut that link.
 */
#include "resources/transfer/OrrinWebRequestDown.h"

#include <charconv>
#include <limits>
#include <stdexcept>

#include "core/log/Log.h"
#include "engine/loop/Time.h"
#include "runtime/Format.h"
#include "runtime/Stream.h"

namespace BF {

namespace {

float Now() { return engine::Time::realtimeSinceStartup(); }

// The first byte of "bytes <first>-<last>/<total>"; none when it is not of that form.
std::optional<int64_t> ContentRangeStart(std::string_view value) {
    if (!value.starts_with("bytes ")) return std::nullopt;
    value.remove_prefix(6);
    int64_t first = 0;
    auto r = std::from_chars(value.data(), value.data() + value.size(), first);
    if (r.ec != std::errc() || r.ptr == value.data() + value.size() || *r.ptr != '-') return std::nullopt;
    return first;
}

}  // namespace

// [SECTION] handler

std::span<const uint8_t> OrrinWebRequestDown::DownloadHandler::data() const {
    throw rt::NotSupportedException("DownloadHandler access is not supported");
}

std::string OrrinWebRequestDown::DownloadHandler::text() const {
    throw rt::NotSupportedException("DownloadHandler access is not supported");
}

bool OrrinWebRequestDown::DownloadHandler::ReceiveData(std::span<const uint8_t> data) {
    // Exceptions stop here rather than pass into the engine. The first one's text is kept in
    // receiveFailure, and CheckDone reports it once the refused chunk has ended the request.
    try {
        if (http == nullptr) {
            Log::Error("ReceiveData http is null!");
            return false;
        }
        // 416: the file is complete. Any other error status: its body (an
        // error page) is no content and never reaches the file.
        const int64_t status = http->request ? http->request->responseCode() : 0;
        if (status >= 400) return false;
        http->ReceiveData(data);
        return true;
    } catch (const std::exception& e) {
        Log::Exception(e);
        if (http && http->receiveFailure.empty()) http->receiveFailure = e.what();
        return false;
    }
}

void OrrinWebRequestDown::DownloadHandler::CompleteContent() {
    if (http) http->CompleteContent();
}

// [SECTION] download

HttpDownRef OrrinWebRequestDown::Down(const std::string& url, const std::string& file, int timeout, bool openCrc32) {
    auto down = rt::MakeRef<OrrinWebRequestDown>(url, timeout, openCrc32);
    down->Begin(file);
    return down;
}

HttpDownRef OrrinWebRequestDown::Down(const std::string& url, int timeout, bool openCrc32) {
    auto down = rt::MakeRef<OrrinWebRequestDown>(url, timeout, openCrc32);
    down->Begin({});
    return down;
}

OrrinWebRequestDown::OrrinWebRequestDown(std::string url, int32_t timeout, bool openCrc32)
    : WebRequestBase(std::move(url), timeout, openCrc32) {}

OrrinWebRequestDown::~OrrinWebRequestDown() { OnDispose(); }

void OrrinWebRequestDown::ReleaseRequest() {
    // The handler is shared with the request and may outlive this call, so its pointer is cleared
    // first; a late callback then finds null. The request is moved out before Dispose, so the
    // member already reads as released while that runs.
    if (handler) handler->http = nullptr;
    handler.reset();
    if (request) {
        auto r = std::move(request);
        r->Dispose();
    }
}

void OrrinWebRequestDown::OnDispose() {
    WebRequestBase::OnDispose();
    ReleaseRequest();
}

void OrrinWebRequestDown::OnBegin(bool stream, const std::string& downfile) {
    isStream = stream;
    last_time = Now();
    const auto q = url_.find('?');
    // Cookies are cleared for the address without its query: "a.bin?v=3" becomes "a.bin".
    engine::WebRequest::ClearCookieCache(q == std::string::npos ? url_ : url_.substr(0, q));
    request = engine::WebRequest::Get(url_);
    request->timeout = 0;  // the downloader keeps its own time-outs
    if (stream) {
        if (bytesDownloaded() > 0) {
            // Begin has set the count to the length of the partial file. With 500 bytes on disk
            // the header is "bytes=500-", and `range` keeps the 500 to check the answer against.
            // It stays 0 for a new file or an in-memory download.
            range = bytesDownloaded();
            request->SetRequestHeader("Range", "bytes=" + std::to_string(range) + "-");
        }
        handler = std::make_shared<DownloadHandler>(url_, this);
        request->downloadHandler(handler);
    }
    request->SendWebRequest();
}

void OrrinWebRequestDown::ReceiveData(std::span<const uint8_t> data) {
    // No open target means the download was disposed or has failed; the handler catches this and
    // refuses the chunk.
    if (!fs) throw rt::ObjectDisposedException();
    if (range != 0) {
        auto contentRange = request->GetResponseHeader("Content-Range");
        if (!contentRange) {
            // The server ignored the range and sends the whole file.
            range = 0;
            // The count, the size and the CRC all still include the old part of the file, so they
            // restart together with it. With `range` now 0, later chunks skip this block and
            // simply append.
            SetBytesDownloaded(0);
            SetSize(0);
            ResetCrc();
            fs->Position(0);
            fs->SetLength(0);
            fs->Flush();
            Log::Warning("url:" + url_ + " ReceiveData not supper range!");
        } else if (ContentRangeStart(*contentRange) != int64_t(range)) {
            // Appending a part that starts elsewhere would corrupt the file.
            throw std::runtime_error("url:" + url_ + " Content-Range \"" + *contentRange +
                                     "\" does not start at " + std::to_string(range));
        }
    }
    if (int64_t(bytesDownloaded()) + int64_t(data.size()) > std::numeric_limits<int32_t>::max())
        throw std::length_error("url:" + url_ + " the download passes 2 GiB");
    isDowning = true;
    // The write comes before the CRC and the count, so if it throws, both still describe only the
    // chunks written before.
    fs->Write(data);
    FeedCrc(data);
    const int32_t count = bytesDownloaded() + int32_t(data.size());
    SetBytesDownloaded(count);
    if (count > size()) SetSize(count);

    const float now = Now();
    if (now - last_time >= 1.0f) {
        SetSpeed(total_length);
        last_time = now;
        total_length = 0;
    } else {
        total_length += int32_t(data.size());
        // The first chunk's size stands in while the speed still reads 0, until a one-second
        // window closes.
        if (speed() == 0) SetSpeed(total_length);
    }
}

void OrrinWebRequestDown::CompleteContent() {
    try {
        isDowning = true;
        // The length must be read while the file is open, since OnDispose closes it and drops the
        // stream. SetDone comes last, so that a poller that sees the end finds the file closed and
        // the size final.
        if (fs) SetSize(fs->Length());
        OnDispose();
        SetError(std::nullopt);
        SetDone();
    } catch (const std::exception& e) {
        Log::Error("CompleteContent {0} error!", url_);
        Log::Exception(e);
    }
}

bool OrrinWebRequestDown::CheckDone() {
    // A released request reads as not done. Disposing an unfinished download therefore does not
    // end a loop that waits for isDone().
    if (!request) return false;
    if (!request->isDone()) {
        const float now = Now();
        if (!isStream) {
            const uint64_t received = request->downloadedBytes();
            if (received > 0) isDowning = true;
            const auto count = int32_t(std::min<uint64_t>(received, uint64_t(std::numeric_limits<int32_t>::max())));
            if (count != bytesDownloaded()) {
                SetBytesDownloaded(count);
                last_time = now;
            }
        }
        // With a time-out of 5 and a start at 100.0, the first poll at or after 105.0 fails if
        // nothing has arrived. Once a byte has come, only the stall check below applies.
        if (!isDowning && timeout > 0 && now - startTime >= float(timeout)) {
            OnError("timeout", rt::Format("no first byte within {0} s", timeout));
            return true;
        }
        // This also runs before the first byte, so a time-out of 0 or 30 still ends after 10 s of
        // silence. For a file, last_time moves at most once a second: if the last chunk came 0.9 s
        // after it, the stall fires 9.1 s after that chunk.
        if (now - last_time >= kStallSeconds) {
            OnError("timeout", rt::Format("no data for {0} s, {1} bytes held", int32_t(kStallSeconds),
                                          bytesDownloaded()));
            return true;
        }
        return false;
    }
    if (request->result() == engine::WebRequest::Result::Success) {
        if (isStream) {
            // A file download ends through CompleteContent, which the engine
            // calls before the request reads as done; still here, it failed.
            OnError("CompleteContent " + url_ + " error!");
            return true;
        }
        auto* buffer = dynamic_cast<engine::DownloadHandlerBuffer*>(request->downloadHandler());
        std::vector<uint8_t> body = buffer ? buffer->TakeData() : std::vector<uint8_t>{};
        SetSize(int64_t(body.size()));
        SetBytesDownloaded(int32_t(std::min<size_t>(body.size(), size_t(std::numeric_limits<int32_t>::max()))));
        FeedCrc(body);
        SetBytes(std::move(body));
        SetDone();
    } else {
        SetDone();
        if (request->responseCode() == 416 && range != 0) {
            // The rest asked for is past the end: the target file is already
            // complete. Without a range asked, a 416 is an error like any other.
            SetSize(fs ? fs->Length() : bytesDownloaded());
        } else {
            // A chunk that could not be written names the failed write, not
            // the engine's "refused data".
            const std::string text = receiveFailure.empty() ? request->error() : receiveFailure;
            SetError(text);
            Log::Error("url:" + url_ + " error:" + text);
            // Must run before OnDispose: it needs the open stream to tell whether the target is
            // empty and should be removed, and OnDispose would only close it.
            CloseTarget();
        }
    }
    OnDispose();
    return true;
}

void OrrinWebRequestDown::OnError() { ReleaseRequest(); }

}  // namespace BF
