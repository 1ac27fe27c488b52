#pragma once
// Bounds checks and notes of ELF shared-object images given as bytes, so a
// damaged module is refused before the dynamic loader maps it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rt::elf {

// A 64-bit little-endian shared object for this machine whose header, program
// headers, segments and section headers all lie inside the bytes, laid out as
// the system loader can map it without reading or writing outside what it
// maps: loadable segments in address order, page-aligned, not overlapping and
// of a sane size; every other segment the loader reads (dynamic section,
// notes, program headers, thread-local data, the read-only-after-relocation
// range) inside a loadable segment at the matching file offset; at most one
// of each; every allocated section inside the segment that maps it, at its
// own file offset (zero-filled ones past the segment's file part); the
// dynamic section ending within itself, its tables inside the segments, and
// every relocation writing into a writable segment (no text
// relocations, no copy relocations, resolvers only in code).
bool CheckSharedObject(std::span<const uint8_t> bytes, std::string& error);
// A loadable segment of a checked image, relative to its load base.
struct Segment {
    uint64_t address = 0;
    uint64_t size = 0;  // in memory
    bool code = false;
    bool writable = false;
    // Whether [address, address + length) lies inside this segment.
    bool Holds(uint64_t at, uint64_t length) const noexcept {
        return at >= address && at - address <= size && length <= size - (at - address);
    }
};
// The loadable segments of a checked image, in address order (empty when
// the image fails the checks).
std::vector<Segment> LoadSegments(std::span<const uint8_t> bytes);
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
// Where its finalisers are.
struct Finalisers {
    uint64_t fini = 0;       // DT_FINI, 0 for none
    uint64_t array = 0;      // DT_FINI_ARRAY
    uint64_t arrayCount = 0; // entries of DT_FINI_ARRAY
};
// Takes the initialisers and finalisers out of the dynamic section of a
// checked image, so the system loader runs none of them and the caller can
// run them itself: initialisers where it can catch what they throw,
// finalisers only for a module it accepted. False with `error` for an image
// whose initialisers or finalisers lie outside its segments.
bool TakeInitialisers(std::span<uint8_t> image, Initialisers& out, Finalisers& finis, std::string& error);
// Points the image's import of `from` (an undefined dynamic symbol) at `to`,
// a name of the same length, unversioned, so the system loader binds it to
// `to`. False (image unchanged) when the image does not import `from`.
bool RenameImport(std::span<uint8_t> image, std::string_view from, std::string_view to);
// The GNU build id (lower-case hex) found in a run of ELF notes; empty when none.
std::string BuildIdInNotes(std::span<const uint8_t> notes);
// The build id of a shared-object file image; empty when it has none.
std::string BuildIdOfImage(std::span<const uint8_t> bytes);

}  // namespace rt::elf
