/*
 * Uploads one file, lists a folder or creates one over FTP with TLS, using libcurl. Each operation
 * takes a fresh handle from Connect, adds its own options and runs it to the end, blocking the
 * caller. Connect also adds or strips the final slash of the stored address, so the operations
 * share that state and leave it in the form they last needed. The static callbacks move data
 * between libcurl and the streams or buffers, whose lifetime must cover the transfer. Failures are
 * reported through the log or an empty result.
 */
#include "resources/transfer/FtpUpload.h"

#include <curl/curl.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/log/LOG.h"

namespace BF {

namespace fs = std::filesystem;

namespace {

// The most that OnRead asks of the source in one read.
constexpr size_t kChunk = 4096;

// libcurl keeps only the pointer to such a list, so this object must live until the transfer has
// ended.
struct CurlSlist {
    curl_slist* list = nullptr;
    ~CurlSlist() { curl_slist_free_all(list); }
    void Add(const std::string& s) { list = curl_slist_append(list, s.c_str()); }
};

// "scheme://authority" and the path after it (without its first "/").
void SplitAddress(const std::string& url, std::string& origin, std::string& path) {
    // A missing scheme is allowed: host/a/b gives the origin host and the path a/b. Without a
    // slash after the host, the path is empty.
    size_t scheme = url.find("://");
    size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    size_t slash = url.find('/', start);
    if (slash == std::string::npos) {
        origin = url;
        path.clear();
    } else {
        origin = url.substr(0, slash);
        path = url.substr(slash + 1);
    }
}

std::string Unescape(const std::string& s) {
    int n = 0;
    char* out = curl_easy_unescape(nullptr, s.c_str(), int(s.size()), &n);
    if (!out) return s;
    // Built with the returned length, because a decoded %00 would otherwise cut the string short
    // and hide it from the check in MakeDir. Text that cannot be decoded comes back as it was.
    std::string r(out, size_t(n));
    curl_free(out);
    return r;
}

// `over` tells a listing stopped by the limit from other failed transfers, which the libcurl
// result alone would not.
struct ListSink {
    std::string bytes;
    size_t limit = 0;
    bool over = false;
};

size_t OnList(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<ListSink*>(user);
    size_t n = size * count;
    // Tested before the append, so the stored bytes never exceed the limit.
    if (sink->bytes.size() + n > sink->limit) {
        sink->over = true;
        return 0;  // ends the transfer with a write error
    }
    sink->bytes.append(data, n);
    return n;
}

// Fills libcurl's upload buffer from the source in reads of 4,096 bytes.
size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
    auto* in = static_cast<std::istream*>(user);
    const size_t room = size * count;
    size_t filled = 0;
    while (filled < room) {
        // A room of 10,000 bytes is filled by reads of 4,096, 4,096 and 1,808.
        in->read(buffer + filled, std::streamsize(std::min(room - filled, kChunk)));
        // Aborting keeps a source that fails midway from looking like a normal end of file.
        if (in->bad()) return CURL_READFUNC_ABORT;
        const size_t got = size_t(in->gcount());
        filled += got;
        // At the end of the source the bytes so far are returned. The next call reads nothing and
        // returns 0, which libcurl takes as the end of the data.
        if (got == 0 || in->eof()) break;
    }
    return filled;
}

// Reports everything as consumed: a smaller number would fail the transfer, and without a callback
// libcurl would write the data to standard output.
size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// Keeps the first refusing reply code (4xx or 5xx) of the session, else the
// last one: libcurl's own last code is the reply to the closing QUIT.
size_t OnReply(char* data, size_t size, size_t count, void* user) {
    auto* code = static_cast<long*>(user);
    size_t n = size * count;
    // Only the line that ends a reply counts: "220 ready" is taken, while "220-hello" opens a
    // reply of several lines and is passed over. The data has no terminating zero, so the length
    // is tested before any character is read.
    if (n >= 3 && std::isdigit((unsigned char)data[0]) && std::isdigit((unsigned char)data[1]) &&
        std::isdigit((unsigned char)data[2]) && (n == 3 || data[3] == ' ')) {
        long c = (data[0] - '0') * 100 + (data[1] - '0') * 10 + (data[2] - '0');
        // 226 followed by 221 leaves 221, but 550 followed by 221 stays 550.
        if (*code < 400) *code = c;
    }
    return n;
}

}  // namespace

// libcurl holds the addresses of `error` and `reply`, so they live beside the handle. Connect
// returns the object by unique_ptr, which keeps those addresses fixed when ownership moves.
struct FtpUpload::Request {
    CURL* curl = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    long reply = 0;
    ~Request() {
        if (curl) curl_easy_cleanup(curl);
    }
};

// One object for the whole process, made on first use. Connect reads it each time, so a change
// applies from the next operation on.
FtpUpload::Options& FtpUpload::options() {
    static Options o;
    return o;
}

// When set, this replaces the plain file open in GetFilesStream; a null result from it leads to
// the copy fallback.
FtpUpload::OpenRead FtpUpload::openRead;

FtpUpload::FtpUpload(std::string address, std::string userId, std::string password)
    : ftpServerIP(std::move(address)), ftpUserId(std::move(userId)), ftpPassword(std::move(password)) {}

std::string FtpUpload::Redact(const std::string& address) {
    size_t scheme = address.find("://");
    size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    size_t end = address.find('/', start);
    // The search runs backwards from the first slash after the host, so an "@" inside the password
    // goes too, and one in the path does not count. u:p@q@host/d becomes host/d.
    size_t at = address.rfind('@', end == std::string::npos ? address.size() : end);
    if (at == std::string::npos || at < start) return address;
    return address.substr(0, start) + address.substr(at + 1);
}

// A final slash makes libcurl treat the address as a folder, which a listing needs; for an upload
// the last part must be the file name. Returns null when no handle can be made. libcurl copies the
// string options, but the error buffer and the reply code are used in place.
std::unique_ptr<FtpUpload::Request> FtpUpload::Connect(bool isDir) {
    if (isDir) {
        if (ftpServerIP.empty() || ftpServerIP.back() != '/') ftpServerIP += '/';
    } else if (!ftpServerIP.empty() && ftpServerIP.back() == '/') {
        ftpServerIP.pop_back();
    }
    auto req = std::make_unique<Request>();
    req->curl = curl_easy_init();
    if (!req->curl) return nullptr;
    CURL* c = req->curl;
    const Options& o = options();
    curl_easy_setopt(c, CURLOPT_URL, ftpServerIP.c_str());
    // An address with any other scheme fails instead of being fetched by another protocol.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, req->error);
    // Keeps libcurl from using signals for its timeouts, which would be a problem in a program
    // with several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERNAME, ftpUserId.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, ftpPassword.c_str());
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);  // TYPE I
    // TLS on the control and the data channel, or no session at all: the
    // login waits until AUTH TLS has succeeded.
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate matches the host name; the option above checks only
    // who issued it.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!o.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, o.caFile.c_str());
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);  // keep-alive off
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, o.connectTimeoutMs);
    // The option counts whole seconds: 2,500 ms becomes 2, and 500 ms would become 0 without the
    // lower bound of 1.
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, std::max(1L, o.replyTimeoutMs / 1000));
    // Together with the next option this ends a transfer that stays below one byte a second for
    // stallSeconds.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, o.stallSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, o.totalTimeoutMs);
    // A default for operations that expect no data; GetFileList puts OnList in its place.
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnReply);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &req->reply);
    return req;
}

namespace {

// One line for a failed operation: what failed, the server's last reply
// code, libcurl's reason and the address without credentials.
void LogRefusal(const char* op, CURLcode res, long code, const char* error, const std::string& address) {
    // libcurl fills the error buffer only when it has details, so its general text for the result
    // code stands in when the buffer is empty.
    std::string why = error[0] ? error : curl_easy_strerror(res);
    if (res == CURLE_USE_SSL_FAILED) why = "the server offers no TLS; no login was sent (" + why + ")";
    LOG::Error("FtpUpload {0} failed: reply {1}, {2}, address {3}", std::string(op), int32_t(code), why,
               FtpUpload::Redact(address));
}

}  // namespace

// a.txt becomes a__copy__.txt, and if that exists, a__copy____copy__.txt. The extension stays
// last.
std::string FtpUpload::GetCopyFile(const std::string& path) {
    auto step = [](const std::string& p) {
        size_t dot = p.rfind('.');
        if (dot == std::string::npos) return p + "__copy__";
        return p.substr(0, dot) + "__copy__" + p.substr(dot);
    };
    std::string name = step(path);
    std::error_code ec;
    // Bounded: a folder cannot hold more names than this in practice.
    for (int i = 0; i < 4096 && fs::exists(name, ec); ++i) name = step(name);
    return name;
}

// When the source cannot be opened, the file is copied beside itself, the copy is read into memory
// and then deleted. That path needs memory for the whole file. Null means the failure has been
// logged.
std::unique_ptr<std::istream> FtpUpload::GetFilesStream(const std::string& fileName) {
    std::unique_ptr<std::istream> in;
    if (openRead) {
        in = openRead(fileName);
    } else {
        auto f = std::make_unique<std::ifstream>(fileName, std::ios::binary);
        if (f->is_open()) in = std::move(f);
    }
    if (in) return in;
    std::string copy = GetCopyFile(fileName);
    std::error_code ec;
    fs::copy_file(fileName, copy, ec);
    if (ec) {
        LOG::Error("FtpUpload cannot open {0} nor copy it to {1}: {2}", fileName, copy, ec.message());
        return nullptr;
    }
    auto bytes = std::make_unique<std::stringstream>(std::ios::in | std::ios::out | std::ios::binary);
    {
        // The inner scope closes the copy before it is removed, since some platforms do not delete
        // an open file.
        std::ifstream f(copy, std::ios::binary);
        *bytes << f.rdbuf();
    }
    fs::remove(copy, ec);
    return bytes;
}

void FtpUpload::Upload(const std::string& fileName) {
    std::error_code ec;
    if (!fs::is_regular_file(fileName, ec)) {
        LOG::Error("does not exists fileName:" + fileName);
        return;
    }
    try {
        auto size = fs::file_size(fileName, ec);
        if (ec) {
            LOG::Error("FtpUpload cannot read the size of {0}: {1}", fileName, ec.message());
            return;
        }
        auto req = Connect(false);
        if (!req) {
            LOG::Error("FtpUpload: no transfer handle for {0}", Redact(ftpServerIP));
            return;
        }
        auto source = GetFilesStream(fileName);
        if (!source) return;
        CURL* c = req->curl;
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        // The cast is needed because curl_easy_setopt takes variable arguments and reads exactly a
        // curl_off_t for this option.
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
        curl_easy_setopt(c, CURLOPT_READFUNCTION, OnRead);
        // Only the raw pointer is handed over; `source` keeps ownership and must outlive the
        // perform call.
        curl_easy_setopt(c, CURLOPT_READDATA, source.get());
        // perform ends after the server's final reply to STOR.
        CURLcode res = curl_easy_perform(c);
        if (res != CURLE_OK) LogRefusal("Upload", res, req->reply, req->error, ftpServerIP);
    } catch (const std::exception& e) {
        LOG::Exception(e);
    }
}

// An empty folder gives an empty vector, a failed listing no value. Most failures are not logged,
// because MakeDir uses this call to ask whether a folder exists.
std::optional<std::vector<std::string>> FtpUpload::GetFileList() {
    auto req = Connect(true);
    if (!req) return std::nullopt;
    CURL* c = req->curl;
    ListSink sink;
    sink.limit = options().listLimit;
    curl_easy_setopt(c, CURLOPT_DIRLISTONLY, 1L);  // NLST
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnList);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    CURLcode res = curl_easy_perform(c);
    // Checked before the result code, since passing the limit also makes the transfer fail and
    // would otherwise return without this message.
    if (sink.over) {
        LOG::Error("FtpUpload GetFileList: the listing of {0} is longer than {1} bytes", Redact(ftpServerIP),
                   uint64_t(sink.limit));
        return std::nullopt;
    }
    if (res != CURLE_OK) return std::nullopt;
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos < sink.bytes.size()) {
        size_t end = sink.bytes.find('\n', pos);
        if (end == std::string::npos) end = sink.bytes.size();
        std::string line = sink.bytes.substr(pos, end - pos);
        // Servers end lines with "\r\n", so "a\r\nb\r\n" gives a and b. A last line without a line
        // end still counts.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) break;
        names.push_back(std::move(line));
        pos = end + 1;
    }
    return names;
}

bool FtpUpload::DirectoryIsExist() {
    // False covers every failed listing, including a refused login or no connection, not just a
    // missing folder.
    return GetFileList().has_value();
}

void FtpUpload::MakeDir() {
    // A folder that can be listed already exists, so there is nothing to make.
    if (GetFileList()) return;
    try {
        auto req = Connect(false);
        if (!req) return;
        CURL* c = req->curl;
        std::string origin, path;
        SplitAddress(ftpServerIP, origin, path);
        // The name goes into a raw command that libcurl does not decode, so a%20b must become "a
        // b" here.
        path = Unescape(path);
        // A line break would end the MKD command early and start another one. The explicit length
        // 3 keeps the zero byte in the search set, where a plain C string would stop before it.
        if (path.empty() || path.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
            LOG::Error("FtpUpload MakeDir: no usable folder name in the address {0}", Redact(ftpServerIP));
            return;
        }
        std::string root = origin + "/";
        // The session opens at the root because libcurl would otherwise try to enter the folder
        // that does not exist yet.
        curl_easy_setopt(c, CURLOPT_URL, root.c_str());
        // No listing or file is transferred; the quoted commands are the whole work. A refused one
        // makes perform fail.
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        CurlSlist quote;
        quote.Add("TYPE A");
        quote.Add("MKD " + path);
        curl_easy_setopt(c, CURLOPT_QUOTE, quote.list);
        CURLcode res = curl_easy_perform(c);
        if (res != CURLE_OK) LogRefusal("MakeDir", res, req->reply, req->error, ftpServerIP);
    } catch (const std::exception& e) {
        LOG::Exception(e);
    }
}

}  // namespace BF
