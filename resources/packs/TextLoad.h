#pragma once
// The data files of the resource set: the files under "Data/", as a stream,
// bytes or text, or extracted to a plain file.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/Stream.h"

namespace BF {

class TextLoad {
public:
    static rt::Ref<rt::Stream> GetStream(const std::string& key);
    static bool has(const std::string& key);
    // The whole file as UTF-8 (a byte-order mark skipped); "" when missing.
    static std::string GetString(const std::string& key);
    // Reads the file into `bytes`: an array at least that long is cleared and
    // reused, otherwise replaced by one of exactly `lenght` bytes.
    static bool GetBytes(const std::string& key, std::vector<uint8_t>& bytes, int32_t& lenght);
    // The same into one buffer shared by every caller (it only grows, and the
    // next call overwrites it; one thread at a time); null when missing.
    static const std::vector<uint8_t>* GetBytes(const std::string& key, int32_t& lenght);
    // A plain file holding the data file: its own path when it is one, else a
    // copy under LocalBasePath + "DataAddress/" kept with a ".version" marker
    // of its place in the pack. "" when missing or when the key would leave
    // that folder (logged).
    static std::string GetFileaAddress(const std::string& key);
};

}  // namespace BF
