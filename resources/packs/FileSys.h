#pragma once
// The file operations the resource and update code uses.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/FileStream.h"

namespace BF {

class FileSys {
public:
    enum class Encoding { UTF8, UTF8WithBom };

    static std::vector<uint8_t> ReadAllBytes(const std::string& path);
    // UTF-8 with a byte-order mark skipped; UTF-16 with its mark is converted.
    static std::string ReadAllText(const std::string& path);
    // Null when the file is missing.
    static rt::Ref<rt::FileStream> ReadFile(const std::string& file);
    static void WriteAllBytes(const std::string& path, std::span<const uint8_t> bytes);
    static void WriteAllText(const std::string& path, std::string_view contents, Encoding encoding = Encoding::UTF8);
    static bool Exists(const std::string& path);
    static void Delete(const std::string& path);
    static void Move(const std::string& sourceFileName, const std::string& destFileName);
    static void CreateDirectory(const std::string& file);
    static void DeleteDirectory(const std::string& path, bool v);
    static bool GetFileSize(const std::string& file, int64_t& size);
};

}  // namespace BF
