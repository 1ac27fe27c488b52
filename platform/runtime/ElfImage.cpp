#include "runtime/ElfImage.h"

#include <elf.h>

#include <cstring>

namespace rt::elf {

namespace {

#if defined(__x86_64__)
constexpr uint16_t OwnMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t OwnMachine = EM_AARCH64;
#else
#error "unsupported machine"
#endif

bool Inside(uint64_t offset, uint64_t size, uint64_t total) { return offset <= total && size <= total - offset; }

template <class T>
T Read(std::span<const uint8_t> bytes, uint64_t offset) {
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

}  // namespace

bool CheckSharedObject(std::span<const uint8_t> bytes, std::string& error) {
    if (bytes.size() < sizeof(Elf64_Ehdr)) {
        error = "shorter than an ELF header";
        return false;
    }
    auto eh = Read<Elf64_Ehdr>(bytes, 0);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) {
        error = "no ELF magic";
        return false;
    }
    if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB) {
        error = "not a 64-bit little-endian object";
        return false;
    }
    if (eh.e_type != ET_DYN) {
        error = "not a shared object";
        return false;
    }
    if (eh.e_machine != OwnMachine) {
        error = "built for another machine";
        return false;
    }
    if (eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phnum == 0 ||
        !Inside(eh.e_phoff, uint64_t(eh.e_phnum) * sizeof(Elf64_Phdr), bytes.size())) {
        error = "program headers outside the image (truncated?)";
        return false;
    }
    bool hasLoad = false;
    for (uint16_t i = 0; i < eh.e_phnum; ++i) {
        auto ph = Read<Elf64_Phdr>(bytes, eh.e_phoff + uint64_t(i) * sizeof(Elf64_Phdr));
        if (ph.p_type == PT_LOAD) hasLoad = true;
        if (ph.p_type == PT_NULL) continue;
        if (!Inside(ph.p_offset, ph.p_filesz, bytes.size())) {
            error = "segment " + std::to_string(i) + " outside the image (truncated?)";
            return false;
        }
    }
    if (!hasLoad) {
        error = "no loadable segment";
        return false;
    }
    if (eh.e_shnum != 0 && (eh.e_shentsize != sizeof(Elf64_Shdr) ||
                            !Inside(eh.e_shoff, uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr), bytes.size()))) {
        error = "section headers outside the image (truncated?)";
        return false;
    }
    return true;
}

std::string BuildIdInNotes(std::span<const uint8_t> notes) {
    static const char hex[] = "0123456789abcdef";
    uint64_t pos = 0;
    auto align4 = [](uint64_t v) { return (v + 3) & ~uint64_t(3); };
    while (Inside(pos, sizeof(Elf64_Nhdr), notes.size())) {
        auto nh = Read<Elf64_Nhdr>(notes, pos);
        pos += sizeof(Elf64_Nhdr);
        uint64_t nameAt = pos, descAt = pos + align4(nh.n_namesz);
        if (!Inside(nameAt, nh.n_namesz, notes.size()) || !Inside(descAt, nh.n_descsz, notes.size())) break;
        if (nh.n_type == NT_GNU_BUILD_ID && nh.n_namesz == 4 && std::memcmp(notes.data() + nameAt, "GNU", 4) == 0) {
            std::string id;
            for (uint32_t i = 0; i < nh.n_descsz; ++i) {
                uint8_t b = notes[descAt + i];
                id += hex[b >> 4];
                id += hex[b & 15];
            }
            return id;
        }
        pos = descAt + align4(nh.n_descsz);
    }
    return {};
}

std::string BuildIdOfImage(std::span<const uint8_t> bytes) {
    std::string error;
    if (!CheckSharedObject(bytes, error)) return {};
    auto eh = Read<Elf64_Ehdr>(bytes, 0);
    for (uint16_t i = 0; i < eh.e_phnum; ++i) {
        auto ph = Read<Elf64_Phdr>(bytes, eh.e_phoff + uint64_t(i) * sizeof(Elf64_Phdr));
        if (ph.p_type != PT_NOTE) continue;
        std::string id = BuildIdInNotes(bytes.subspan(ph.p_offset, ph.p_filesz));
        if (!id.empty()) return id;
    }
    return {};
}

}  // namespace rt::elf
