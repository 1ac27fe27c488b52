/*
 * Reads whole system files as text, either from disk or through a reader that a caller has put in
 * place. ReadAllText picks the source at each call: the installed reader if there is one,
 * otherwise ReadFromDisk. The mutex covers just the stored reader, not the reading itself.
 */
#include "device/DeviceFiles.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sys/stat.h>

#include "runtime/FileStream.h"

namespace device {
namespace {
std::mutex g_lock;
DeviceFiles::Reader g_reader;

constexpr size_t kReadLimit = size_t(16) << 20;
}  // namespace

std::optional<std::string> DeviceFiles::ReadFromDisk(const std::string& path) {
    struct stat st {};
    // Checked before opening because a missing file is a normal answer (none), while other
    // failures, such as a denied folder, must raise.
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        throw rt::IOException("cannot read " + path + ": " + std::strerror(errno));
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) throw rt::IOException("cannot open " + path + ": " + std::strerror(errno));
    // Files under /proc report size 0, so read until the end (bounded).
    std::string text;
    char buffer[4096];
    // The last block is usually short and makes read fail, so gcount decides whether bytes remain.
    // For 5000 bytes: 4096, then 904 with a failed read, then 0 ends the loop.
    while (f.read(buffer, sizeof buffer) || f.gcount() > 0) {
        text.append(buffer, size_t(f.gcount()));
        if (text.size() > kReadLimit) throw rt::IOException(path + " is larger than 16 MiB");
    }
    if (f.bad()) throw rt::IOException("reading " + path + " failed");
    return text;
}

std::optional<std::string> DeviceFiles::ReadAllText(const std::string& path) {
    Reader reader;
    {
        std::lock_guard lock(g_lock);
        // Copied so that the reader runs without the lock and may itself call SetReader.
        reader = g_reader;
    }
    return reader ? reader(path) : ReadFromDisk(path);
}

DeviceFiles::Reader DeviceFiles::SetReader(Reader reader) {
    std::lock_guard lock(g_lock);
    // After the swap the parameter holds the previous reader, which is what the caller gets back.
    std::swap(g_reader, reader);
    return reader;
}

}  // namespace device
