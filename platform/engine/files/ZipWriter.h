#pragma once
// Writing zip archives (patches, test fixtures, the package tools, packed
// folders). Entry names are UTF-8 and flagged so (general-purpose bit 11),
// and the archive says it was made on a Unix host with regular files of
// mode 644, so other tools read names outside ASCII as written.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace rt {
class Stream;
}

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
    // An entry read from `source` to its end in chunks (the stream is not
    // closed). A failing read or write is reported and gives false; the
    // entry is then closed with what was written.
    bool Add(std::string_view name, rt::Stream& source, bool compress = true);
    bool Close();

private:
    bool OpenEntry(const std::string& name, bool compress, bool large);
    void* zip_ = nullptr;
    std::string path_;
};

}  // namespace engine
