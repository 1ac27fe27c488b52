#pragma once
// Sends a local file to an FTP server, creates a remote folder and lists one.
// Every session speaks explicit TLS (AUTH TLS before the login, a protected
// data channel) with the server's certificate and host name checked; a server
// that offers no TLS is refused before the password leaves the process. The
// operations block the calling thread; each one makes a new connection for
// the current address and ends it. Nothing is retried.
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace BF {

class FtpUpload {
public:
    struct Options {
        std::string caFile;             // CA certificates; empty: the system's store
        long connectTimeoutMs = 10000;  // TCP and TLS set-up
        long replyTimeoutMs = 15000;    // the longest wait for one server reply
        long stallSeconds = 15;         // a transfer slower than 1 byte/s for this long ends
        long totalTimeoutMs = 600000;   // the whole operation
        size_t listLimit = 16u << 20;   // bytes of a name listing read at most
    };
    static Options& options();

    // Opens a local file for reading; null when it cannot be opened. Tests
    // replace it to make the first open fail; empty: a plain file stream.
    using OpenRead = std::function<std::unique_ptr<std::istream>(const std::string& path)>;
    static OpenRead openRead;

    FtpUpload(std::string address, std::string userId, std::string password);

    const std::string& ftpURL() const { return ftpServerIP; }

    void Upload(const std::string& fileName);
    void MakeDir();
    // The names in the folder, in the server's order, up to the first empty
    // line; nullopt when the listing fails.
    std::optional<std::vector<std::string>> GetFileList();
    bool DirectoryIsExist();

    // The first free copy name of `path` ("__copy__" before the last ".", or
    // appended), as the source stream uses it.
    static std::string GetCopyFile(const std::string& path);
    // The address with any user or password part removed, for logs.
    static std::string Redact(const std::string& address);

private:
    struct Request;
    std::unique_ptr<Request> Connect(bool isDir);
    // The file's bytes as a stream: the file itself, or, when it cannot be
    // opened, its bytes read from a temporary copy.
    std::unique_ptr<std::istream> GetFilesStream(const std::string& fileName);

    std::string ftpServerIP;
    std::string ftpUserId;
    std::string ftpPassword;
};

}  // namespace BF
