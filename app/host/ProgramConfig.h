#pragma once
// The installed program: its version and pack type (the update channel), read
// once from the built-in file "program_config" (line 1 the version, line 2
// the pack type), and the program version the server offers.
#include <memory>
#include <optional>
#include <string>

#include "core/util/Version.h"

namespace BF {

class ProgramConfig {
public:
    static constexpr const char* filename = "program_config";

    Version version{0, 0, 0};
    // Empty when the file has no second line.
    std::string packType = "editor";

    // Read on first use from any thread; a missing file gives 10.0.0 and
    // "editor". A first line that is no version is logged and leaves 0.0.0.
    static const ProgramConfig& Default();
    // The server's program version for this channel; none until the resource
    // update's program check has set it.
    static std::optional<Version> ServerVersion();
    static void ServerVersion(std::optional<Version> version);
    // ServerVersion is set, the configuration has been read, and they are equal.
    static bool isRunVersion();

    // Forgets the configuration and the server version (tests, restarts with
    // another package); the next use reads the file again.
    static void Reset();
};

}  // namespace BF
