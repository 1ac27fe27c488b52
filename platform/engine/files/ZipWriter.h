#pragma once
// Writing zip archives (patches, test fixtures, the package tools).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace engine {

class ZipWriter {
public:
    ZipWriter() = default;
    ~ZipWriter();  // closes an open archive
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    bool Open(const std::string& path);
    // `compress` false stores the bytes as they are, so they can be read in place.
    bool Add(std::string_view name, std::span<const uint8_t> data, bool compress = true);
    bool Add(std::string_view name, std::string_view text, bool compress = true) {
        return Add(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), compress);
    }
    bool Close();

private:
    void* zip_ = nullptr;
    std::string path_;
};

}  // namespace engine
