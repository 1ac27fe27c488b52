#pragma once
// Bounds checks and notes of ELF shared-object images given as bytes, so a
// damaged module is refused before the dynamic loader maps it.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace rt::elf {

// A 64-bit little-endian shared object for this machine whose header, program
// headers, segments and section headers all lie inside the bytes.
bool CheckSharedObject(std::span<const uint8_t> bytes, std::string& error);
// The libraries the image asks the loader for (DT_NEEDED), in order. False
// with `error` for an image without a sound dynamic section, or one that
// names filter libraries (which the loader would also look for).
bool NeededLibraries(std::span<const uint8_t> bytes, std::vector<std::string>& needed, std::string& error);
// Whether a checked image asks for an executable stack (a PT_GNU_STACK
// with PF_X, or none at all, which the loader takes the same way).
bool WantsExecutableStack(std::span<const uint8_t> bytes);
// Where an image's initialisers are (addresses relative to its load base).
struct Initialisers {
    uint64_t init = 0;       // DT_INIT, 0 for none
    uint64_t array = 0;      // DT_INIT_ARRAY
    uint64_t arrayCount = 0; // entries of DT_INIT_ARRAY
};
// Takes the initialisers out of the dynamic section of a checked image, so
// the system loader runs none of them and the caller can run them itself
// (where it can catch what they throw). False with `error` for an image
// whose initialisers lie outside its segments.
bool TakeInitialisers(std::span<uint8_t> image, Initialisers& out, std::string& error);
// The GNU build id (lower-case hex) found in a run of ELF notes; empty when none.
std::string BuildIdInNotes(std::span<const uint8_t> notes);
// The build id of a shared-object file image; empty when it has none.
std::string BuildIdOfImage(std::span<const uint8_t> bytes);

}  // namespace rt::elf
