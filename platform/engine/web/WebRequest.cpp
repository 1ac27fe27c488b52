/*
 * Runs HTTP downloads on libcurl's multi interface without a thread of its own: transfers move
 * only while PollWebRequests is being called. Sending a request builds a WebTransfer and gives it
 * to the process-wide manager, whose poll drives libcurl. The callbacks store status and headers
 * in the transfer and pass the body to the download handler, then Finish settles the result and
 * tells the handler. The request reads its answers from that shared transfer. Nothing is locked,
 * so these calls belong on one thread, and headers and handler must be set before sending.
 */
#include "engine/web/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>

#include "engine/log/Report.h"

namespace engine {

// One running transfer. The manager's list and the request both hold it, so
// curl's private pointer stays valid until the manager removes the handle.
struct WebTransfer {
    CURL* easy = nullptr;
    // libcurl keeps using this list without copying it, so it may be freed only after the easy
    // handle is gone.
    curl_slist* headers = nullptr;
    std::shared_ptr<DownloadHandler> handler;
    WebRequest::Result result = WebRequest::Result::InProgress;
    std::string error;
    // Becomes the error text when the response code is 400 or higher.
    std::string statusLine;
    int64_t responseCode = 0;
    std::vector<std::pair<std::string, std::string>> responseHeaders;
    uint64_t downloaded = 0;
    // Once true, result and error are final and the easy handle has been released.
    bool done = false;
    bool added = false;          // in the multi handle
    bool stopRequested = false;  // Abort or Dispose while running
    bool refused = false;        // the handler refused data
    bool lengthAnnounced = false;
    bool paused = false;         // the poll's budget ran out; goes on at the next poll
    // libcurl writes its message here during the transfer, so the struct must outlive the easy
    // handle.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnWrite(char* data, size_t size, size_t count, void* self);
    // The handler's end: done, and CompleteContent after a success.
    static void Ended(DownloadHandler& h, bool success) {
        // Set after failures too, and before CompleteContent, so the handler already counts as
        // done inside that call.
        h.isDone_ = true;
        if (success) h.CompleteContent();
    }
};

namespace {

// The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
// char may hold.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Returns a view into the argument, valid no longer than the text behind it. Line ends are cut at
// the back only, where header lines carry them.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The process's curl state: one multi handle (its connection cache serves
// every request) and one share of cookies.
class WebRequests {
public:
    static WebRequests& Get() {
        static WebRequests instance;
        return instance;
    }

    void Add(const std::shared_ptr<WebTransfer>& t) {
        running_.push_back(t);
        // libcurl does not allow a handle to be added from inside its callbacks, so the transfer
        // waits in the list until Poll adds it.
        if (inCurl_) return;  // added after the current perform
        AddHandle(*t);
    }

    // Ends a running transfer now when the poll allows it, else after libcurl returns.
    void Stop(const std::shared_ptr<WebTransfer>& t) {
        if (t->done) return;
        // Set before Finish, which looks at this flag first and so reports an abort, not a
        // connection error. Inside libcurl the flag also makes OnWrite turn away further data.
        t->stopRequested = true;
        if (!inCurl_) Finish(t, CURLE_ABORTED_BY_CALLBACK);
    }

    // Resumes paused transfers, then repeats perform, finish and sweep for up to kPollRounds
    // rounds. It stops early when nothing is left, a round read nothing, or the byte budget is
    // spent.
    void Poll() {
        if (running_.empty()) return;
        budgetLeft_ = int64_t(WebRequest::pollBudgetBytes);
        inCurl_ = true;
        for (auto& t : running_)
            if (t->paused && !t->done && t->added) {
                // Cleared before the call, since resuming can run OnWrite at once and pause the
                // transfer again. Clearing it afterwards would lose that and leave the transfer
                // stuck.
                t->paused = false;
                curl_easy_pause(t->easy, CURLPAUSE_CONT);  // may hand over the held chunk at once
            }
        inCurl_ = false;
        for (int round = 0; round < kPollRounds; ++round) {
            readThisRound_ = 0;
            int still = 0;
            inCurl_ = true;
            curl_multi_perform(multi_, &still);
            inCurl_ = false;
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                // The result is handed over by value because the message does not survive the
                // removal of its handle.
                if (auto t = Find(msg->easy_handle)) Finish(t, msg->data.result);
            }
            // Added or stopped from inside libcurl's callbacks.
            for (size_t i = 0; i < running_.size(); ++i) {
                // A copy, reached by index: Finish calls the handler, which may send another
                // request and make the list grow during the loop.
                auto t = running_[i];
                if (t->stopRequested && !t->done) Finish(t, CURLE_ABORTED_BY_CALLBACK);
                else if (!t->added && !t->done) AddHandle(*t);
            }
            // Finished entries are dropped here, after the loops, so Finish never changes the list
            // while it is being walked.
            std::erase_if(running_, [](const std::shared_ptr<WebTransfer>& t) { return t->done; });
            if (running_.empty() || readThisRound_ == 0) break;
            if (WebRequest::pollBudgetBytes > 0 && budgetLeft_ <= 0) break;
        }
    }

    size_t Running() const noexcept {
        return size_t(std::count_if(running_.begin(), running_.end(),
                                    [](const std::shared_ptr<WebTransfer>& t) { return !t->done; }));
    }
    // False when this poll has read its budget: the chunk waits for the next poll.
    bool Take(size_t n) noexcept {
        // Checked before the chunk is subtracted, so the last chunk may overrun: with 100 bytes
        // left, one of 16,384 is still taken and the next is refused. A budget of 0 means no
        // limit.
        if (budgetLeft_ <= 0 && WebRequest::pollBudgetBytes > 0) return false;
        readThisRound_ += n;
        budgetLeft_ -= int64_t(n);
        return true;
    }
    bool InCurl() const noexcept { return inCurl_; }
    CURLSH* share() const noexcept { return share_; }
    CURL* cookieHandle() const noexcept { return cookies_; }

private:
    // The share carries cookies only. The extra easy handle never performs a transfer; it is there
    // so that ClearCookieCache can list and change the shared cookies.
    WebRequests() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        share_ = curl_share_init();
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        cookies_ = curl_easy_init();
        curl_easy_setopt(cookies_, CURLOPT_SHARE, share_);
        curl_easy_setopt(cookies_, CURLOPT_COOKIEFILE, "");
    }
    // Lives for the process: curl's global state must outlast every handle.
    ~WebRequests() = default;

    std::shared_ptr<WebTransfer> Find(CURL* easy) {
        for (auto& t : running_)
            if (t->easy == easy) return t;
        return nullptr;
    }

    // A handle that libcurl refuses is marked for stopping, so a later pass of Poll finishes it as
    // aborted and it does not stay in progress for good.
    void AddHandle(WebTransfer& t) {
        if (curl_multi_add_handle(multi_, t.easy) == CURLM_OK) t.added = true;
        else t.stopRequested = true;
    }

    // Releases the curl side first, then picks the result by rank: abort, HTTP error, refusal by
    // the handler, curl error, success. A 404 whose body the handler also refused is therefore
    // reported as a ProtocolError.
    void Finish(const std::shared_ptr<WebTransfer>& t, CURLcode code) {
        if (t->done) return;
        // An easy handle has to leave the multi handle before it is cleaned up.
        if (t->added) curl_multi_remove_handle(multi_, t->easy);
        t->added = false;
        curl_easy_cleanup(t->easy);
        t->easy = nullptr;
        curl_slist_free_all(t->headers);
        t->headers = nullptr;
        using R = WebRequest::Result;
        if (t->stopRequested) {
            t->result = R::DataProcessingError;
            t->error = "Request aborted";
        } else if (t->responseCode >= 400) {
            t->result = R::ProtocolError;
            t->error = !t->statusLine.empty() ? t->statusLine : "HTTP " + std::to_string(t->responseCode);
        } else if (t->refused) {
            t->result = R::DataProcessingError;
            t->error = "The download handler refused the data";
        } else if (code != CURLE_OK) {
            t->result = R::ConnectionError;
            t->error = t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(code);
        } else {
            t->result = R::Success;
        }
        // Done before the handler hears of it, so an Abort or Dispose from inside the handler
        // returns at once.
        t->done = true;
        if (auto h = t->handler) {  // kept alive for the call: it may dispose its request
            // An exception from the handler is reported here, so it cannot break off the poll for
            // the other transfers.
            try {
                WebTransfer::Ended(*h, t->result == R::Success);
            } catch (...) {
                ReportException(std::current_exception());
            }
        }
    }

    CURLM* multi_ = nullptr;
    CURLSH* share_ = nullptr;
    CURL* cookies_ = nullptr;
    std::vector<std::shared_ptr<WebTransfer>> running_;
    size_t readThisRound_ = 0;
    // Signed, because the last chunk taken may push it below zero.
    int64_t budgetLeft_ = 0;
    // True while libcurl is on the call stack; Add and Stop then leave their work to Poll.
    bool inCurl_ = false;
};

}  // namespace

size_t WebTransfer::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<WebTransfer*>(self);
    const size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new response (after a redirect or an interim 1xx): its own status and headers.
        t->responseHeaders.clear();
        t->statusLine = std::string(Trim(line));
        auto sp = line.find(' ');
        int64_t code = 0;
        if (sp != std::string_view::npos) {
            auto rest = line.substr(sp + 1);
            // Reads up to the first character that is no digit: "HTTP/1.1 404 Not Found" gives
            // 404. Without a readable number the code stays 0.
            std::from_chars(rest.data(), rest.data() + rest.size(), code);
        }
        t->responseCode = code;
        return n;
    }
    // Splits at the first colon, so a value may contain more of them. The blank line that ends the
    // headers has none and is skipped.
    auto colon = line.find(':');
    if (colon != std::string_view::npos)
        t->responseHeaders.emplace_back(std::string(Trim(line.substr(0, colon))),
                                        std::string(Trim(line.substr(colon + 1))));
    return n;
}

// Returning n accepts the chunk and returning 0 makes libcurl fail the transfer. Pausing makes
// libcurl keep the chunk and deliver it again, which is why it is counted only after Take agreed.
size_t WebTransfer::OnWrite(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<WebTransfer*>(self);
    const size_t n = size * count;
    if (t->stopRequested) return 0;
    if (!WebRequests::Get().Take(n)) {
        t->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    t->downloaded += n;
    auto h = t->handler;  // the handler may release the request inside its call
    // Without a handler the body is counted and thrown away.
    if (!h) return n;
    try {
        // The length is announced once, just before the first data, so a response without a body
        // never announces one.
        if (!t->lengthAnnounced) {
            t->lengthAnnounced = true;
            for (auto& [name, value] : t->responseHeaders)
                if (EqualsNoCase(name, "Content-Length")) {
                    uint64_t length = 0;
                    auto r = std::from_chars(value.data(), value.data() + value.size(), length);
                    if (r.ec == std::errc()) h->ReceiveContentLengthHeader(length);
                }
        }
        if (h->ReceiveData({reinterpret_cast<const uint8_t*>(data), n})) return n;
    } catch (...) {
        ReportException(std::current_exception());
    }
    // Reached when the handler returned false or threw; Finish turns the flag into a
    // DataProcessingError.
    t->refused = true;
    return 0;
}

std::string DownloadHandler::text() const {
    auto d = data();
    return std::string(d.begin(), d.end());
}

bool DownloadHandlerBuffer::ReceiveData(std::span<const uint8_t> data) {
    // Compares with the room left instead of adding the sizes, which could overflow. With a limit
    // of 100 and 90 bytes held, a chunk of 20 is refused whole and nothing is appended.
    if (data.size() > maxBytes - std::min(bytes_.size(), maxBytes)) {
        Report(LogType::Error, "DownloadHandlerBuffer: a body above {0} bytes is refused", maxBytes);
        return false;
    }
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return true;
}

void DownloadHandlerBuffer::ReceiveContentLengthHeader(uint64_t contentLength) {
    // Room for the announced body, within reason: the length is the server's word.
    constexpr uint64_t kMaxReserve = 8ull << 20;
    // This sets aside memory and is no limit: an announced gigabyte reserves 8 MiB, and the buffer
    // grows as data really arrives.
    bytes_.reserve(static_cast<size_t>(std::min({contentLength, kMaxReserve, uint64_t{maxBytes}})));
}

std::unique_ptr<WebRequest> WebRequest::Get(std::string url) {
    auto r = std::make_unique<WebRequest>(std::move(url));
    r->downloadHandler(std::make_shared<DownloadHandlerBuffer>());
    return r;
}

WebRequest::WebRequest(std::string url) : url_(std::move(url)) {}

WebRequest::~WebRequest() { Dispose(); }

void WebRequest::SetRequestHeader(std::string name, std::string value) {
    if (sent_) {
        ReportError("WebRequest: headers cannot change once the request was sent");
        return;
    }
    // Names match without regard to case, so setting "Accept" and then "accept" leaves one header
    // with the first spelling and the second value.
    for (auto& h : headers_)
        if (EqualsNoCase(h.first, name)) {
            h.second = std::move(value);
            return;
        }
    headers_.emplace_back(std::move(name), std::move(value));
}

void WebRequest::downloadHandler(std::shared_ptr<DownloadHandler> handler) {
    if (sent_) {
        ReportError("WebRequest: the download handler cannot change once the request was sent");
        return;
    }
    handler_ = std::move(handler);
}

// Sets up the transfer and queues it; the data moves in later polls. A request can be sent once,
// even if that attempt failed.
void WebRequest::SendWebRequest() {
    if (sent_) {
        ReportError("WebRequest {0}: already sent", url_);
        return;
    }
    sent_ = true;
    auto& mgr = WebRequests::Get();
    auto t = std::make_shared<WebTransfer>();
    t->handler = handler_;
    transfer_ = t;
    t->easy = curl_easy_init();
    // The transfer never reaches the manager here, so the request is done at once and the handler
    // is not told.
    if (!t->easy) {
        t->result = Result::ConnectionError;
        t->error = "Cannot create the transfer";
        t->done = true;
        return;
    }
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // With a limit of 0 the redirect response itself is the final one. Its code is below 400, so
    // it ends as a Success with that code.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, redirectLimit > 0 ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(std::max(redirectLimit, 0)));
    // Seconds to milliseconds, so 5 becomes 5000; 0 or less sets no timeout.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeout > 0 ? static_cast<long>(timeout) * 1000L : 0L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReadBufferSize);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // The list above covers the request's own address; this one covers where redirects lead.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(e, CURLOPT_USERAGENT, "DuruRodev");
    curl_easy_setopt(e, CURLOPT_SHARE, mgr.share());
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &WebTransfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WebTransfer::OnWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    for (auto& [name, value] : headers_)
        t->headers = curl_slist_append(t->headers, (name + ": " + value).c_str());
    if (t->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    mgr.Add(t);
}

bool WebRequest::isDone() const noexcept { return transfer_ && transfer_->done; }
// An unsent request also reads as InProgress, so this alone does not tell whether it was sent.
WebRequest::Result WebRequest::result() const noexcept {
    return transfer_ ? transfer_->result : Result::InProgress;
}
const std::string& WebRequest::error() const noexcept {
    static const std::string none;
    return transfer_ ? transfer_->error : none;
}
int64_t WebRequest::responseCode() const noexcept { return transfer_ ? transfer_->responseCode : 0; }

// Gives the first match only; a header sent several times has to be read through
// GetResponseHeaders.
std::optional<std::string> WebRequest::GetResponseHeader(std::string_view name) const {
    if (transfer_)
        for (auto& [n, v] : transfer_->responseHeaders)
            if (EqualsNoCase(n, name)) return v;
    return std::nullopt;
}

const std::vector<std::pair<std::string, std::string>>& WebRequest::GetResponseHeaders() const noexcept {
    static const std::vector<std::pair<std::string, std::string>> none;
    return transfer_ ? transfer_->responseHeaders : none;
}

uint64_t WebRequest::downloadedBytes() const noexcept { return transfer_ ? transfer_->downloaded : 0; }

void WebRequest::Abort() {
    if (transfer_) WebRequests::Get().Stop(transfer_);
}

// Stops first and lets go of the handler second, so a handler outside a libcurl callback still
// hears of its end. The transfer itself is kept, which leaves result and error readable
// afterwards.
void WebRequest::Dispose() {
    if (transfer_) {
        WebRequests::Get().Stop(transfer_);
        transfer_->handler.reset();
    }
    handler_.reset();
}

namespace {

struct UrlParts {
    std::string host, path;
};
// The host comes back in lower case for the cookie comparison, while the path keeps its case. An
// address without a scheme is accepted.
std::optional<UrlParts> SplitUrl(std::string_view url) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<UrlParts> out;
    if (curl_url_set(u, CURLUPART_URL, std::string(url).c_str(), CURLU_DEFAULT_SCHEME) == CURLUE_OK) {
        char* host = nullptr;
        char* path = nullptr;
        if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PATH, &path, 0) == CURLUE_OK) {
            out = UrlParts{host, path};
            std::transform(out->host.begin(), out->host.end(), out->host.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        }
        curl_free(host);
        curl_free(path);
    }
    curl_url_cleanup(u);
    return out;
}

// A cookie line of curl's list: domain, tail match, path, secure, expiry, name, value.
bool CookieFor(std::string_view line, const UrlParts& url) {
    std::vector<std::string_view> f;
    size_t start = 0;
    while (f.size() < 3) {
        auto tab = line.find('\t', start);
        if (tab == std::string_view::npos) return false;
        f.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    std::string_view domain = f[0];
    // Cookies marked HttpOnly carry this ten-character prefix before the domain; left in place,
    // they would never match a host.
    if (domain.starts_with("#HttpOnly_")) domain.remove_prefix(10);
    const bool tail = f[1] == "TRUE";
    if (domain.starts_with('.')) domain.remove_prefix(1);
    std::string d(domain);
    std::transform(d.begin(), d.end(), d.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string& host = url.host;
    bool hostMatch = host == d;
    // A tail match must begin at a dot: domain "b.c" covers host "a.b.c" but not "ab.c".
    if (!hostMatch && tail && host.size() > d.size())
        hostMatch = host.ends_with(d) && host[host.size() - d.size() - 1] == '.';
    if (!hostMatch) return false;
    std::string_view path = f[2], want = url.path;
    if (!want.starts_with(path)) return false;
    // The path must end at a segment border: "/shop" covers "/shop" and "/shop/a" but not
    // "/shopping".
    return path.ends_with('/') || want.size() == path.size() || want[path.size()] == '/';
}

}  // namespace

void WebRequest::ClearCookieCache(std::string_view url) {
    CURL* c = WebRequests::Get().cookieHandle();
    if (url.empty()) {
        curl_easy_setopt(c, CURLOPT_COOKIELIST, "ALL");
        return;
    }
    auto parts = SplitUrl(url);
    if (!parts) {
        ReportError("WebRequest.ClearCookieCache: not an address: {0}", std::string(url));
        return;
    }
    // The matching cookies are removed by listing the whole jar, wiping it and putting the others
    // back. The kept lines are copies, so the list can be freed before the wipe.
    curl_slist* list = nullptr;
    curl_easy_getinfo(c, CURLINFO_COOKIELIST, &list);
    std::vector<std::string> keep;
    bool any = false;
    for (curl_slist* p = list; p; p = p->next) {
        if (CookieFor(p->data, *parts)) any = true;
        else keep.emplace_back(p->data);
    }
    curl_slist_free_all(list);
    if (!any) return;
    curl_easy_setopt(c, CURLOPT_COOKIELIST, "ALL");
    for (auto& line : keep) curl_easy_setopt(c, CURLOPT_COOKIELIST, line.c_str());
}

// Has to be called regularly while requests run, as their callbacks, results and timeouts are all
// handled inside it.
void PollWebRequests() { WebRequests::Get().Poll(); }
size_t RunningWebRequests() noexcept { return WebRequests::Get().Running(); }

}  // namespace engine
