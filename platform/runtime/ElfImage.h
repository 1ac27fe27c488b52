#pragma once
// Bounds checks and notes of ELF shared-object images given as bytes, so a
// damaged module is refused before the dynamic loader maps it.
#include <cstdint>
#include <span>
#include <string>

namespace rt::elf {

// A 64-bit little-endian shared object for this machine whose header, program
// headers, segments and section headers all lie inside the bytes.
bool CheckSharedObject(std::span<const uint8_t> bytes, std::string& error);
// The GNU build id (lower-case hex) found in a run of ELF notes; empty when none.
std::string BuildIdInNotes(std::span<const uint8_t> notes);
// The build id of a shared-object file image; empty when it has none.
std::string BuildIdOfImage(std::span<const uint8_t> bytes);

}  // namespace rt::elf
