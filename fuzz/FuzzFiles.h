#pragma once
// A scratch folder for the targets whose parsers read files: in memory
// (/dev/shm) where the machine has it, since a disk file made and removed
// for every input costs more than most parsers; the system's temporary
// folder otherwise. One folder a process, made on first use and removed at
// exit.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

inline const std::filesystem::path& ScratchDir(const char* target) {
    namespace fs = std::filesystem;
    static const fs::path dir = [target] {
        std::error_code ec;
        const fs::path shm = "/dev/shm";
        const fs::path base =
            fs::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0 ? shm : fs::temp_directory_path();
        fs::path d = base / ("duru_fuzz_" + std::string(target) + "_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    static const bool cleanup = [] {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
        return true;
    }();
    (void)cleanup;
    return dir;
}

}  // namespace fuzz
