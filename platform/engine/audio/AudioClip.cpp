/*
 * Reads the header of a WAV file and turns what it says into an AudioClip object. FromWav hands
 * the bytes to ReadWavHeader, which walks the chunks until the data chunk and fills a WavInfo;
 * Create then wraps that in a clip owned by the World. The samples themselves are not kept. A
 * failed read leaves the WavInfo untouched, and FromWav reports it and returns null.
 */
#include "engine/audio/AudioClip.h"

#include <memory>

#include "engine/log/Report.h"
#include "engine/objects/World.h"

namespace engine {

namespace {
// Reads four bytes, lowest first, whatever the machine's own byte order: 40 1F 00 00 (hex) gives
// 8000. The caller checks that the bytes are there.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
}  // namespace

bool ReadWavHeader(std::span<const uint8_t> b, WavInfo& out, std::string& error) {
    if (b.size() < 12 || std::string_view(reinterpret_cast<const char*>(b.data()), 4) != "RIFF" ||
        std::string_view(reinterpret_cast<const char*>(b.data() + 8), 4) != "WAVE") {
        error = "not a RIFF/WAVE file";
        return false;
    }
    bool haveFormat = false;
    uint16_t tag = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    size_t pos = 12;
    // A chunk needs its 8-byte head (id and size) inside the buffer; fewer trailing bytes end the
    // walk.
    while (pos + 8 <= b.size()) {
        std::string_view id(reinterpret_cast<const char*>(b.data() + pos), 4);
        uint64_t size = U32(b.data() + pos + 4);
        size_t body = pos + 8;
        uint64_t left = b.size() - body;
        if (id == "fmt ") {
            // Checks the declared size and the bytes really left, since the fields below are read
            // up to body + 16.
            if (size < 16 || left < 16) {
                error = "the format chunk is cut short";
                return false;
            }
            tag = U16(b.data() + body);
            channels = U16(b.data() + body + 2);
            rate = U32(b.data() + body + 4);
            blockAlign = U16(b.data() + body + 12);
            bits = U16(b.data() + body + 14);
            // WAVE_FORMAT_EXTENSIBLE keeps the real tag in its sub-format.
            if (tag == 0xFFFE && size >= 40 && left >= 40) tag = U16(b.data() + body + 24);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) {
                error = "the data chunk comes before the format chunk";
                return false;
            }
            // These checks come before the division by blockAlign, and the rate limit keeps the
            // cast to int32_t in range.
            if (channels == 0 || rate == 0 || blockAlign == 0 || rate > 1000000) {
                error = "the format chunk has no channels, rate or block size";
                return false;
            }
            AudioFormat format = AudioFormat::Unknown;
            if (tag == 1) {
                format = bits == 8 ? AudioFormat::Pcm8 : bits == 16 ? AudioFormat::Pcm16
                       : bits == 24 ? AudioFormat::Pcm24 : bits == 32 ? AudioFormat::Pcm32 : AudioFormat::Unknown;
            } else if (tag == 3 && bits == 32) {
                format = AudioFormat::Float32;
            }
            if (format == AudioFormat::Unknown) {
                error = "the sample format (tag " + std::to_string(tag) + ", " + std::to_string(bits) +
                        " bits) is not PCM or float";
                return false;
            }
            // A data chunk longer than the file counts the bytes that are there.
            uint64_t bytes = size < left ? size : left;
            // A frame is one sample for every channel: 16000 bytes with a blockAlign of 2 give
            // 8000 frames. A partial last frame is dropped.
            uint64_t frames = bytes / blockAlign;
            out.channels = channels;
            out.frequency = int32_t(rate);
            out.samples = frames > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(frames);
            out.format = format;
            out.bitsPerSample = bits;
            return true;
        }
        // Chunks start on even offsets, so an odd size has one pad byte: body 20 and size 5 give
        // 26. The 64-bit sum cannot wrap for a size near 4 GB.
        uint64_t next = uint64_t(body) + size + (size & 1);
        if (next > b.size()) break;
        pos = size_t(next);
    }
    error = haveFormat ? "there is no data chunk" : "there is no format chunk";
    return false;
}

AudioClip* AudioClip::Create(std::string name, WavInfo info) {
    std::unique_ptr<AudioClip> c(new AudioClip(std::move(name), info));
    c->SetRuntimeTypeGetter(&rt::TypeOf<AudioClip>);
    // The World takes ownership here; the caller gets a plain pointer it must not delete.
    return static_cast<AudioClip*>(detail::World::Get().AdoptObject(std::move(c)));
}

AudioClip* AudioClip::FromWav(std::span<const uint8_t> bytes, std::string_view file, std::string name) {
    WavInfo info;
    std::string error;
    if (!ReadWavHeader(bytes, info, error)) {
        ReportError("{0}: the audio clip cannot be read: {1}", file, error);
        return nullptr;
    }
    return Create(std::move(name), info);
}

}  // namespace engine
