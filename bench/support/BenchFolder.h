#pragma once
// One temporary folder per benchmark program, made on first use and removed
// when the program ends.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

inline const std::string& Folder() {
    struct Made {
        std::string path;
        Made() {
            std::string t = (std::filesystem::temp_directory_path() / "duru-bench-XXXXXX").string();
            path = mkdtemp(t.data());
        }
        ~Made() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Made made;
    return made.path;
}

}  // namespace bench
