#pragma once
// What the module loader checks and changes in a payload before the system
// loader maps anything of it: the build's signature first, then the image's
// form and layout, the libraries it needs and its stack; then it takes the
// initialisers and finalisers out of the image so the system loader runs
// none of them.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ElfImage.h"
#include "runtime/ModuleSignature.h"

namespace rt {

// The name a module's import of the C runtime's exit registration is bound
// to instead (PrepareModuleImage renames it), so the loader can hold back what
// a module's set-up registers until the module is accepted.
inline constexpr std::string_view ModuleAtExit{"duru_at_exit"};

struct PreparedImage {
    std::vector<uint8_t> bytes;  // the image to map (signature removed)
    elf::Initialisers inits;
    elf::Finalisers finis;
    std::vector<elf::Segment> segments;  // loadable segments, relative to the load base
};

// False with the reason when the payload is not signed with `key` or its
// image may not be mapped. Never throws.
bool PrepareModuleImage(std::span<const uint8_t> payload, const ModuleSignature::PublicKey& key, PreparedImage& out,
                        std::string& error) noexcept;

// Where the loader reports each module it refuses ("module refused: <reason>").
// The default writes the line to standard error; the host points it at its
// log. Returns the previous sink; an empty function restores the default.
using ModuleReportSink = std::function<void(std::string_view line)>;
ModuleReportSink SetModuleReportSink(ModuleReportSink sink);
void ReportModule(std::string_view line) noexcept;

}  // namespace rt
