#include "runtime/ElfImage.h"

#include <elf.h>

#include <algorithm>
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

bool NeededLibraries(std::span<const uint8_t> bytes, std::vector<std::string>& needed, std::string& error) {
    needed.clear();
    if (!CheckSharedObject(bytes, error)) return false;
    auto eh = Read<Elf64_Ehdr>(bytes, 0);
    std::vector<Elf64_Phdr> loads;
    bool hasDynamic = false;
    Elf64_Phdr dynamic{};
    for (uint16_t i = 0; i < eh.e_phnum; ++i) {
        auto ph = Read<Elf64_Phdr>(bytes, eh.e_phoff + uint64_t(i) * sizeof(Elf64_Phdr));
        if (ph.p_type == PT_LOAD) loads.push_back(ph);
        if (ph.p_type == PT_DYNAMIC && !hasDynamic) {
            dynamic = ph;
            hasDynamic = true;
        }
    }
    if (!hasDynamic) {
        error = "no dynamic section";
        return false;
    }
    std::vector<uint64_t> names;
    uint64_t strtab = 0, strsz = 0;
    bool hasStrtab = false;
    const uint64_t count = dynamic.p_filesz / sizeof(Elf64_Dyn);
    for (uint64_t i = 0; i < count; ++i) {
        auto d = Read<Elf64_Dyn>(bytes, dynamic.p_offset + i * sizeof(Elf64_Dyn));
        if (d.d_tag == DT_NULL) break;
        switch (d.d_tag) {
            case DT_NEEDED: names.push_back(d.d_un.d_val); break;
            case DT_STRTAB:
                strtab = d.d_un.d_ptr;
                hasStrtab = true;
                break;
            case DT_STRSZ: strsz = d.d_un.d_val; break;
            case DT_FILTER:
            case DT_AUXILIARY: error = "names filter libraries"; return false;
            default: break;
        }
    }
    if (names.empty()) return true;
    // The string table's address, found in the file through its segment.
    uint64_t at = 0, room = 0;
    bool mapped = false;
    for (const auto& ph : loads)
        if (hasStrtab && strtab >= ph.p_vaddr && strtab - ph.p_vaddr < ph.p_filesz) {
            at = ph.p_offset + (strtab - ph.p_vaddr);
            room = ph.p_filesz - (strtab - ph.p_vaddr);
            mapped = true;
            break;
        }
    if (!mapped) {
        error = "dynamic string table outside the image";
        return false;
    }
    const uint64_t size = std::min(strsz, room);
    for (uint64_t offset : names) {
        const void* end = offset < size ? std::memchr(bytes.data() + at + offset, 0, size - offset) : nullptr;
        if (!end) {
            error = "a needed library name outside the string table";
            return false;
        }
        needed.emplace_back(reinterpret_cast<const char*>(bytes.data() + at + offset),
                            static_cast<const char*>(end));
    }
    return true;
}

bool WantsExecutableStack(std::span<const uint8_t> bytes) {
    std::string error;
    if (!CheckSharedObject(bytes, error)) return true;
    auto eh = Read<Elf64_Ehdr>(bytes, 0);
    for (uint16_t i = 0; i < eh.e_phnum; ++i) {
        auto ph = Read<Elf64_Phdr>(bytes, eh.e_phoff + uint64_t(i) * sizeof(Elf64_Phdr));
        if (ph.p_type == PT_GNU_STACK) return (ph.p_flags & PF_X) != 0;
    }
    return true;
}

bool TakeInitialisers(std::span<uint8_t> image, Initialisers& out, std::string& error) {
    out = {};
    if (!CheckSharedObject(image, error)) return false;
    auto eh = Read<Elf64_Ehdr>(image, 0);
    std::vector<Elf64_Phdr> loads;
    std::vector<Elf64_Phdr> dynamics;
    for (uint16_t i = 0; i < eh.e_phnum; ++i) {
        auto ph = Read<Elf64_Phdr>(image, eh.e_phoff + uint64_t(i) * sizeof(Elf64_Phdr));
        if (ph.p_type == PT_LOAD) loads.push_back(ph);
        if (ph.p_type == PT_DYNAMIC) dynamics.push_back(ph);
    }
    // Inside a loaded segment (of memory size), executable when asked.
    auto mapped = [&loads](uint64_t addr, uint64_t size, bool code) {
        for (const auto& ph : loads)
            if (addr >= ph.p_vaddr && addr - ph.p_vaddr <= ph.p_memsz && size <= ph.p_memsz - (addr - ph.p_vaddr) &&
                (!code || (ph.p_flags & PF_X)))
                return true;
        return false;
    };
    // The loader skips entries of an unknown tag; this one names nothing.
    constexpr int64_t Taken = DT_LOOS;
    uint64_t arraySize = 0;
    bool hasArray = false;
    for (const auto& dynamic : dynamics) {
        const uint64_t count = dynamic.p_filesz / sizeof(Elf64_Dyn);
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t at = dynamic.p_offset + i * sizeof(Elf64_Dyn);
            auto d = Read<Elf64_Dyn>(image, at);
            if (d.d_tag == DT_NULL) break;
            if (d.d_tag == DT_INIT) out.init = d.d_un.d_ptr;
            else if (d.d_tag == DT_INIT_ARRAY) out.array = d.d_un.d_ptr, hasArray = true;
            else if (d.d_tag == DT_INIT_ARRAYSZ) arraySize = d.d_un.d_val;
            else continue;
            d.d_tag = Taken;
            std::memcpy(image.data() + at, &d, sizeof d);
        }
    }
    if (out.init && !mapped(out.init, 1, true)) {
        error = "initialiser outside the code";
        return false;
    }
    if (hasArray && arraySize) {
        if (arraySize % sizeof(uint64_t) != 0 || !mapped(out.array, arraySize, false)) {
            error = "initialiser list outside the image";
            return false;
        }
        out.arrayCount = arraySize / sizeof(uint64_t);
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
