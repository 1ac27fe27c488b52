#pragma once
// The engine's web requests: HTTP GETs on libcurl's multi interface, advanced
// once a frame by the frame loop (PollWebRequests, at the start of the Update
// phase), with the body streamed into a download handler as it arrives.
//
//   auto req = engine::WebRequest::Get("http://host/file");
//   req->SetRequestHeader("Range", "bytes=1000-");
//   req->downloadHandler(std::make_shared<MyHandler>());
//   req->SendWebRequest();
//   ... each frame: if (req->isDone()) { req->result(), req->error(), ... }
//
// Requests are made, polled and released on the main thread; handlers are
// called there too, inside the frame loop's poll. A handler may dispose or
// abort its own request from a callback: the transfer is then ended once the
// poll leaves libcurl, and the handler stays alive until its call returns.
// There is no time-out of the engine's own unless `timeout` is set.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class WebRequest;

// Receives the body of a request. The base keeps nothing; a scripted handler
// overrides ReceiveData and CompleteContent.
class DownloadHandler {
public:
    DownloadHandler() = default;
    virtual ~DownloadHandler() = default;
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    // The body as the handler holds it (empty for handlers that keep none).
    virtual std::span<const uint8_t> data() const { return {}; }
    virtual std::string text() const;
    bool isDone() const noexcept { return isDone_; }

protected:
    friend class WebRequest;
    friend struct WebTransfer;
    // One chunk of the body; false stops receiving and the request ends with
    // an error. Called for every response, error statuses included (the
    // request's responseCode and headers are known by then).
    virtual bool ReceiveData(std::span<const uint8_t> data) { return true; }
    // The response announced a body of this length.
    virtual void ReceiveContentLengthHeader(uint64_t contentLength) {}
    // The whole body arrived and the request succeeded; not called when it failed.
    virtual void CompleteContent() {}

private:
    bool isDone_ = false;
};

// The engine's buffering handler: keeps the whole body.
class DownloadHandlerBuffer final : public DownloadHandler {
public:
    // The largest body kept in memory; a longer one ends the request as an
    // error (bodies come from outside). Files go through file handlers.
    static inline size_t maxBytes = 64u << 20;
    std::span<const uint8_t> data() const override { return bytes_; }
    std::string text() const override { return std::string(bytes_.begin(), bytes_.end()); }
    // Hands the body over, leaving the handler empty.
    std::vector<uint8_t> TakeData() { return std::move(bytes_); }

protected:
    bool ReceiveData(std::span<const uint8_t> data) override;
    void ReceiveContentLengthHeader(uint64_t contentLength) override;

private:
    std::vector<uint8_t> bytes_;
};

// A handler whose calls the caller writes (derive and override).
class DownloadHandlerScript : public DownloadHandler {};

struct WebTransfer;

class WebRequest {
public:
    enum class Result : uint8_t {
        InProgress,
        Success,
        ConnectionError,      // no answer: refused, reset, cut short, timed out
        ProtocolError,        // the server answered with a status of 400 or more
        DataProcessingError,  // the handler refused data or the request was aborted
    };

    // A GET with the engine's buffering handler.
    static std::unique_ptr<WebRequest> Get(std::string url);
    explicit WebRequest(std::string url);
    // Dispose().
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    const std::string& url() const noexcept { return url_; }
    // Seconds for the whole transfer; 0 (the default) means none. Set before sending.
    int32_t timeout = 0;
    // Follows up to this many redirects.
    int32_t redirectLimit = 32;

    // Set before sending; a second value of the same name replaces the first.
    void SetRequestHeader(std::string name, std::string value);
    // The handler is released together with the request.
    void downloadHandler(std::shared_ptr<DownloadHandler> handler);
    DownloadHandler* downloadHandler() const noexcept { return handler_.get(); }

    // Starts the transfer; it advances in the frame loop's polls. Sending twice is refused.
    void SendWebRequest();

    bool isDone() const noexcept;
    Result result() const noexcept;
    // Empty while there is no error.
    const std::string& error() const noexcept;
    // The status of the last response (0 before one arrived).
    int64_t responseCode() const noexcept;
    // Case-insensitive; none when absent. Headers of the last response only.
    std::optional<std::string> GetResponseHeader(std::string_view name) const;
    const std::vector<std::pair<std::string, std::string>>& GetResponseHeaders() const noexcept;
    // Body bytes handed to the handler so far.
    uint64_t downloadedBytes() const noexcept;

    // Ends a running transfer with "Request aborted".
    void Abort();
    // Aborts a running transfer and releases the handler and the connection.
    void Dispose();

    // The most body bytes one poll hands to the handlers of all requests
    // (checked before each chunk, so one chunk may pass it); a transfer
    // over the budget waits for the next poll. 0: no limit.
    static inline size_t pollBudgetBytes = 2u << 20;

    // Forgets the cookies that a request to this address would send (those
    // of its host and of a path above its own); an empty address forgets all.
    static void ClearCookieCache(std::string_view url = {});

private:
    std::string url_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::shared_ptr<DownloadHandler> handler_;
    std::shared_ptr<WebTransfer> transfer_;
    bool sent_ = false;
};

// Advances every running request: reads what has arrived, calls the handlers
// and finishes the requests that ended. The frame loop calls it once a frame.
// One poll reads until the sockets hold nothing more or it has read
// WebRequest::pollBudgetBytes, in at most kPollRounds passes over libcurl.
inline constexpr int kPollRounds = 64;
inline constexpr long kReadBufferSize = 256 * 1024;
void PollWebRequests();
// How many requests are running.
size_t RunningWebRequests() noexcept;

}  // namespace engine
