#pragma once
// Audio clips as assets: what a WAV header says (no decoding; playback is a
// model with a virtual clock).
//
//   engine::AudioClip* clip = engine::AudioClip::FromWav(bytes, "Assets/Sound/click.wav", "click");
//   clip->length();   // seconds: samples / frequency
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/objects/Object.h"

namespace engine {

enum class AudioFormat : uint8_t { Unknown, Pcm8, Pcm16, Pcm24, Pcm32, Float32 };

struct WavInfo {
    int32_t channels = 0;
    int32_t frequency = 0;   // samples per second
    int32_t samples = 0;     // per channel
    AudioFormat format = AudioFormat::Unknown;
    int32_t bitsPerSample = 0;
};

// Reads a RIFF/WAVE header ("fmt " and "data" chunks). False with `error`
// set when the bytes are not a WAV file it understands or are cut short
// (a data chunk longer than the bytes counts only what is there).
bool ReadWavHeader(std::span<const uint8_t> bytes, WavInfo& out, std::string& error);

class AudioClip final : public Object {
public:
    static AudioClip* Create(std::string name, WavInfo info);
    // Null (reported, naming `file`) when the header cannot be read.
    static AudioClip* FromWav(std::span<const uint8_t> bytes, std::string_view file, std::string name);

    // Seconds: samples / frequency (0 without a frequency), worked out once.
    float length() const noexcept { return length_; }
    int32_t channels() const noexcept { return info_.channels; }
    int32_t frequency() const noexcept { return info_.frequency; }
    int32_t samples() const noexcept { return info_.samples; }
    AudioFormat format() const noexcept { return info_.format; }

private:
    AudioClip(std::string name, WavInfo info)
        : Object(std::move(name)),
          info_(info),
          length_(info.frequency > 0 ? static_cast<float>(double(info.samples) / double(info.frequency))
                                     : 0.0f) {}
    WavInfo info_;
    float length_;  // read by every playing source each frame
};

}  // namespace engine
