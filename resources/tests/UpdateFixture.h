#pragma once
// Shared pieces of the update tests: a fake built-in "program_config" behind
// the base layer's file slot, and server-info texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/host/ProgramConfig.h"
#include "core/util/ResourceFiles.h"
#include "resources/update/ABServerInfo.h"
#include "runtime/Stream.h"

namespace updatetest {

// The built-in "program_config" the slot serves; none: the file is missing.
inline std::optional<std::string>& ProgramConfigText() {
    static std::optional<std::string> text;
    return text;
}

inline rt::Ref<rt::Stream> FakeBuiltin(const std::string& file) {
    if (file != BF::ProgramConfig::filename || !ProgramConfigText()) return nullptr;
    const std::string& t = *ProgramConfigText();
    return rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(t.data()), t.size()));
}

// Installs the fake for the scope and gives the program configuration `text`.
class ProgramConfigScope {
public:
    explicit ProgramConfigScope(std::optional<std::string> text) {
        ProgramConfigText() = std::move(text);
        BF::ResourceFiles::Slots slots = BF::ResourceFiles::Current();
        previous_ = slots;
        slots.streamingAssetGetFile = &FakeBuiltin;
        BF::ResourceFiles::Install(slots);
        BF::ProgramConfig::Reset();
    }
    ~ProgramConfigScope() {
        BF::ResourceFiles::Install(previous_);
        BF::ProgramConfig::Reset();
        ProgramConfigText().reset();
    }

private:
    BF::ResourceFiles::Slots previous_;
};

inline std::vector<uint8_t> Bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A server-info file: the ignored first line, the default language, the body.
inline std::vector<uint8_t> InfoFile(std::string_view body, int defaultLang = 40) {
    return Bytes("server info\n" + std::to_string(defaultLang) + "\n" + std::string(body));
}

}  // namespace updatetest
