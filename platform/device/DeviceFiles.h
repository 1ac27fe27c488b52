#pragma once
// The system's own information files ("/proc/cpuinfo", "/sys/..."), read
// through one replaceable source so tests can give any content.
#include <functional>
#include <optional>
#include <string>

namespace device {

class DeviceFiles {
public:
    // Gives the whole text of a file, none when it does not exist; a file
    // that exists but cannot be read raises.
    using Reader = std::function<std::optional<std::string>(const std::string& path)>;

    static std::optional<std::string> ReadAllText(const std::string& path);
    // Replaces the source; an empty one goes back to the file system.
    // Returns the previous one. Set it before other threads read.
    static Reader SetReader(Reader reader);
    // The file system's reader (at most 16 MiB of a file).
    static std::optional<std::string> ReadFromDisk(const std::string& path);
};

}  // namespace device
