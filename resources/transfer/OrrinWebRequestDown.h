#pragma once
// The downloader over the engine's web requests. A file download streams each
// chunk into the target file through its own download handler; an in-memory
// download keeps the engine's buffering handler. "Range: bytes=N-" resumes a
// partial file; an answer without "Content-Range" restarts from byte 0, and
// 416 means the file is already complete. An error status never writes its
// body into the file. No first byte within a positive time-out, or 10 s
// without progress, fails with "timeout"; "now" is the engine's
// realtimeSinceStartup, so both follow the frame loop's clock.
#include <memory>

#include "engine/web/WebRequest.h"
#include "resources/transfer/WebRequestBase.h"

namespace BF {

class OrrinWebRequestDown final : public WebRequestBase {
public:
    static constexpr float kStallSeconds = 10.0f;

    // Streams the body into its download. Its data accessors are refused: the
    // content goes to the file.
    class DownloadHandler final : public engine::DownloadHandlerScript {
    public:
        DownloadHandler(std::string url, OrrinWebRequestDown* http) : url(std::move(url)), http(http) {}
        // Raise rt::NotSupportedException "DownloadHandler access is not supported".
        std::span<const uint8_t> data() const override;
        std::string text() const override;

        std::string url;
        OrrinWebRequestDown* http;  // cleared when the download lets its request go

    protected:
        bool ReceiveData(std::span<const uint8_t> data) override;
        void CompleteContent() override;
    };

    // Constructs the download and begins it (into `file`, or into memory).
    static HttpDownRef Down(const std::string& url, const std::string& file, int timeout, bool openCrc32);
    static HttpDownRef Down(const std::string& url, int timeout, bool openCrc32);

    OrrinWebRequestDown(std::string url, int32_t timeout, bool openCrc32);
    ~OrrinWebRequestDown() override;

    void OnDispose() override;

protected:
    bool CheckDone() override;
    void OnBegin(bool isStream, const std::string& downfile) override;
    void OnError() override;
    using WebRequestBase::OnError;

private:
    void ReceiveData(std::span<const uint8_t> data);
    void CompleteContent();
    void ReleaseRequest();

    bool isDowning = false;
    int32_t range = 0;
    float last_time = 0;
    int32_t total_length = 0;
    bool isStream = false;
    // Why the last chunk could not be taken (a failed write: a full disk),
    // which becomes the error in place of the engine's "handler refused".
    std::string receiveFailure;
    std::shared_ptr<DownloadHandler> handler;
    std::unique_ptr<engine::WebRequest> request;
};

}  // namespace BF
