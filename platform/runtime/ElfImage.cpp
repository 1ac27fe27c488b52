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

namespace {

constexpr uint64_t PageSize = 4096;
// Far more than any module needs; keeps address sums from wrapping.
constexpr uint64_t MaxSpan = uint64_t(1) << 30;

bool PowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The loadable segment whose file bytes hold [vaddr, vaddr + filesz) at the
// matching offset, so what a check reads from the file is what the loader
// reads from memory.
const Elf64_Phdr* FileBacked(const std::vector<Elf64_Phdr>& loads, uint64_t vaddr, uint64_t offset, uint64_t filesz) {
    for (const auto& l : loads)
        if (vaddr >= l.p_vaddr && vaddr - l.p_vaddr <= l.p_filesz && filesz <= l.p_filesz - (vaddr - l.p_vaddr) &&
            offset >= l.p_offset && offset - l.p_offset == vaddr - l.p_vaddr)
            return &l;
    return nullptr;
}

const Elf64_Phdr* InMemory(const std::vector<Elf64_Phdr>& loads, uint64_t vaddr, uint64_t size) {
    for (const auto& l : loads)
        if (vaddr >= l.p_vaddr && vaddr - l.p_vaddr <= l.p_memsz && size <= l.p_memsz - (vaddr - l.p_vaddr)) return &l;
    return nullptr;
}

// The file offset of [vaddr, vaddr + size) when it lies in the file part of a
// loadable segment.
bool FileOffset(const std::vector<Elf64_Phdr>& loads, uint64_t vaddr, uint64_t size, uint64_t& offset) {
    for (const auto& l : loads)
        if (vaddr >= l.p_vaddr && vaddr - l.p_vaddr <= l.p_filesz && size <= l.p_filesz - (vaddr - l.p_vaddr)) {
            offset = l.p_offset + (vaddr - l.p_vaddr);
            return true;
        }
    return false;
}

bool CheckSegments(std::span<const uint8_t> bytes, const Elf64_Ehdr& eh, std::vector<Elf64_Phdr>& loads,
                   Elf64_Phdr& dynamic, bool& hasDynamic, std::string& error) {
    std::vector<Elf64_Phdr> all;
    int dynamics = 0, stacks = 0, relros = 0, tls = 0, phdrs = 0, properties = 0;
    for (uint16_t i = 0; i < eh.e_phnum; ++i) {
        auto ph = Read<Elf64_Phdr>(bytes, eh.e_phoff + uint64_t(i) * sizeof(Elf64_Phdr));
        if (ph.p_type == PT_NULL) continue;
        const std::string which = "segment " + std::to_string(i);
        if (!Inside(ph.p_offset, ph.p_filesz, bytes.size())) {
            error = which + " outside the image (truncated?)";
            return false;
        }
        if (ph.p_memsz > MaxSpan || ph.p_vaddr > MaxSpan || ph.p_filesz > ph.p_memsz) {
            error = which + " has an impossible size or address";
            return false;
        }
        switch (ph.p_type) {
            case PT_LOAD: {
                if (!PowerOfTwo(ph.p_align) || ph.p_align % PageSize != 0 ||
                    ph.p_vaddr % ph.p_align != ph.p_offset % ph.p_align) {
                    error = which + " is not page-aligned";
                    return false;
                }
                if (ph.p_memsz == 0) {
                    error = which + " is empty";
                    return false;
                }
                // Only writable data may end in zero-filled memory; code or
                // constants cut short would run or read zeros.
                if (!(ph.p_flags & PF_W) && ph.p_filesz != ph.p_memsz) {
                    error = which + " is read-only but not all in the file";
                    return false;
                }
                if (!loads.empty()) {
                    const auto& prev = loads.back();
                    const uint64_t prevEnd = (prev.p_vaddr + prev.p_memsz + PageSize - 1) & ~(PageSize - 1);
                    if ((ph.p_vaddr & ~(PageSize - 1)) < prevEnd) {
                        error = which + " overlaps or precedes the segment before it";
                        return false;
                    }
                }
                loads.push_back(ph);
                break;
            }
            case PT_DYNAMIC: ++dynamics; break;
            case PT_GNU_STACK: ++stacks; break;
            case PT_GNU_RELRO: ++relros; break;
            case PT_TLS: ++tls; break;
            case PT_PHDR: ++phdrs; break;
            case PT_GNU_PROPERTY: ++properties; break;
            case PT_INTERP: error = which + " names a program interpreter"; return false;
            default: break;
        }
        all.push_back(ph);
    }
    if (loads.empty()) {
        error = "no loadable segment";
        return false;
    }
    if (loads.back().p_vaddr + loads.back().p_memsz - (loads.front().p_vaddr & ~(PageSize - 1)) > MaxSpan) {
        error = "loadable segments span too much memory";
        return false;
    }
    if (dynamics > 1 || stacks > 1 || relros > 1 || tls > 1 || phdrs > 1 || properties > 1) {
        error = "a segment kind that must be single appears twice";
        return false;
    }
    for (const auto& ph : all) {
        switch (ph.p_type) {
            case PT_DYNAMIC:
            case PT_NOTE:
            case PT_GNU_EH_FRAME:
            case PT_GNU_PROPERTY:
            case PT_PHDR:
                if (ph.p_filesz != ph.p_memsz || !FileBacked(loads, ph.p_vaddr, ph.p_offset, ph.p_filesz)) {
                    error = "a segment the loader reads lies outside the loadable segments";
                    return false;
                }
                break;
            case PT_TLS:
                if (!FileBacked(loads, ph.p_vaddr, ph.p_offset, ph.p_filesz) ||
                    (ph.p_align > 1 && (!PowerOfTwo(ph.p_align) || ph.p_align > PageSize))) {
                    error = "the thread-local segment lies outside the loadable segments";
                    return false;
                }
                break;
            case PT_GNU_RELRO: {
                // It opens its writable segment and ends in the segment's file
                // part: it must never turn the segment's zero-filled data read-only.
                const Elf64_Phdr* l = InMemory(loads, ph.p_vaddr, ph.p_memsz);
                if (!l || !(l->p_flags & PF_W) || ph.p_vaddr != l->p_vaddr || ph.p_memsz > l->p_filesz) {
                    error = "the read-only-after-relocation range lies outside the writable segments";
                    return false;
                }
                break;
            }
            default: break;
        }
        if (ph.p_type == PT_PHDR &&
            (ph.p_offset != eh.e_phoff || ph.p_filesz != uint64_t(eh.e_phnum) * sizeof(Elf64_Phdr))) {
            error = "the program-header segment does not hold the program headers";
            return false;
        }
        if (ph.p_type == PT_DYNAMIC) {
            dynamic = ph;
            hasDynamic = true;
        }
    }
    return true;
}

// The dynamic section: ends within itself, its tables lie inside the
// segments, and its relocations write only into writable segments.
bool CheckDynamic(std::span<const uint8_t> bytes, const std::vector<Elf64_Phdr>& loads, const Elf64_Phdr& dynamic,
                  std::string& error) {
    const uint64_t count = dynamic.p_filesz / sizeof(Elf64_Dyn);
    uint64_t value[DT_NUM] = {};
    bool has[DT_NUM] = {};
    bool ended = false;
    uint64_t gnuHash = 0, verSym = 0, verNeed = 0, verDef = 0;
    for (uint64_t i = 0; i < count && !ended; ++i) {
        auto d = Read<Elf64_Dyn>(bytes, dynamic.p_offset + i * sizeof(Elf64_Dyn));
        if (d.d_tag == DT_NULL) ended = true;
        else if (d.d_tag >= 0 && d.d_tag < DT_NUM) {
            value[d.d_tag] = d.d_un.d_val;
            has[d.d_tag] = true;
        } else if (d.d_tag == DT_GNU_HASH) gnuHash = d.d_un.d_ptr;
        else if (d.d_tag == DT_VERSYM) verSym = d.d_un.d_ptr;
        else if (d.d_tag == DT_VERNEED) verNeed = d.d_un.d_ptr;
        else if (d.d_tag == DT_VERDEF) verDef = d.d_un.d_ptr;
    }
    if (!ended) {
        error = "the dynamic section has no end";
        return false;
    }
    if (has[DT_TEXTREL] || (has[DT_FLAGS] && (value[DT_FLAGS] & DF_TEXTREL))) {
        error = "it relocates its code";
        return false;
    }
    if (has[DT_RELR] || has[DT_REL]) {
        error = "relocation kinds this loader does not check";
        return false;
    }
    if ((has[DT_RELAENT] && value[DT_RELAENT] != sizeof(Elf64_Rela)) ||
        (has[DT_SYMENT] && value[DT_SYMENT] != sizeof(Elf64_Sym)) || (has[DT_PLTREL] && value[DT_PLTREL] != DT_RELA)) {
        error = "dynamic entries of an unexpected size";
        return false;
    }
    struct Table {
        int tag;
        int sizeTag;
    } tables[] = {{DT_PLTGOT, -1},         {DT_HASH, -1},         {DT_STRTAB, DT_STRSZ},
                  {DT_SYMTAB, -1},         {DT_RELA, DT_RELASZ},  {DT_JMPREL, DT_PLTRELSZ},
                  {DT_INIT, -1},           {DT_FINI, -1},         {DT_INIT_ARRAY, DT_INIT_ARRAYSZ},
                  {DT_FINI_ARRAY, DT_FINI_ARRAYSZ}, {DT_PREINIT_ARRAY, DT_PREINIT_ARRAYSZ}};
    for (const auto& t : tables) {
        if (!has[t.tag]) continue;
        const uint64_t size = t.sizeTag >= 0 ? value[t.sizeTag] : 1;
        if (!InMemory(loads, value[t.tag], std::max<uint64_t>(size, 1))) {
            error = "dynamic table " + std::to_string(t.tag) + " outside the segments";
            return false;
        }
    }
    for (uint64_t at : {gnuHash, verSym, verNeed, verDef})
        if (at && !InMemory(loads, at, 1)) {
            error = "a symbol table outside the segments";
            return false;
        }
    if (!has[DT_STRTAB] || !has[DT_SYMTAB] || (!has[DT_HASH] && !gnuHash)) {
        error = "no symbol table";
        return false;
    }
    std::vector<Segment> segments;
    for (const auto& l : loads)
        segments.push_back({l.p_vaddr, l.p_memsz, (l.p_flags & PF_X) != 0, (l.p_flags & PF_W) != 0});
    auto writable = [&segments](uint64_t at) {
        for (const auto& s : segments)
            if (s.writable && s.Holds(at, sizeof(uint64_t))) return true;
        return false;
    };
    auto code = [&segments](uint64_t at) {
        for (const auto& s : segments)
            if (s.code && s.Holds(at, 1)) return true;
        return false;
    };
    for (auto [tableTag, sizeTag] : {std::pair{DT_RELA, DT_RELASZ}, std::pair{DT_JMPREL, DT_PLTRELSZ}}) {
        if (!has[tableTag] || value[sizeTag] == 0) continue;
        uint64_t offset = 0;
        if (value[sizeTag] % sizeof(Elf64_Rela) != 0 || !FileOffset(loads, value[tableTag], value[sizeTag], offset)) {
            error = "relocations outside the image";
            return false;
        }
        for (uint64_t i = 0; i < value[sizeTag] / sizeof(Elf64_Rela); ++i) {
            auto r = Read<Elf64_Rela>(bytes, offset + i * sizeof(Elf64_Rela));
            const uint32_t type = ELF64_R_TYPE(r.r_info);
            if (type == 0) continue;  // R_*_NONE
            if (!writable(r.r_offset)) {
                error = "a relocation writes outside the writable segments";
                return false;
            }
#if defined(__x86_64__)
            if (type == R_X86_64_COPY || (type == R_X86_64_IRELATIVE && !code(uint64_t(r.r_addend)))) {
#else
            if (type == R_AARCH64_COPY || (type == R_AARCH64_IRELATIVE && !code(uint64_t(r.r_addend)))) {
#endif
                error = "a relocation of a kind not allowed in a module";
                return false;
            }
        }
    }
    return true;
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
    if (eh.e_ident[EI_VERSION] != EV_CURRENT || eh.e_version != EV_CURRENT) {
        error = "unknown ELF version";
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
    if (eh.e_shnum != 0 && (eh.e_shentsize != sizeof(Elf64_Shdr) ||
                            !Inside(eh.e_shoff, uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr), bytes.size()))) {
        error = "section headers outside the image (truncated?)";
        return false;
    }
    std::vector<Elf64_Phdr> loads;
    Elf64_Phdr dynamic{};
    bool hasDynamic = false;
    if (!CheckSegments(bytes, eh, loads, dynamic, hasDynamic, error)) return false;
    // The sections the linker placed say where each segment's bytes are: a
    // segment mapped from other bytes of the file would run or read those.
    if (eh.e_shnum == 0) {
        error = "no section headers";
        return false;
    }
    for (uint16_t i = 0; i < eh.e_shnum; ++i) {
        auto sh = Read<Elf64_Shdr>(bytes, eh.e_shoff + uint64_t(i) * sizeof(Elf64_Shdr));
        if (!(sh.sh_flags & SHF_ALLOC) || sh.sh_size == 0 || (sh.sh_flags & SHF_TLS)) continue;
        if (sh.sh_type == SHT_NOBITS) {
            // Zero-filled data lies past its segment's file part: a file part
            // grown over it would start the module's statics (pointers
            // included) as bytes of the file instead of zeros.
            const Elf64_Phdr* l = InMemory(loads, sh.sh_addr, sh.sh_size);
            if (!l || sh.sh_addr - l->p_vaddr < l->p_filesz) {
                error = "zero-filled section " + std::to_string(i) + " lies outside the zero-filled part of its segment";
                return false;
            }
            continue;
        }
        if (!FileBacked(loads, sh.sh_addr, sh.sh_offset, sh.sh_size)) {
            error = "section " + std::to_string(i) + " lies outside the segment that maps it";
            return false;
        }
    }
    if (hasDynamic && !CheckDynamic(bytes, loads, dynamic, error)) return false;
    return true;
}

std::vector<Segment> LoadSegments(std::span<const uint8_t> bytes) {
    std::vector<Segment> out;
    std::string error;
    if (!CheckSharedObject(bytes, error)) return out;
    auto eh = Read<Elf64_Ehdr>(bytes, 0);
    for (uint16_t i = 0; i < eh.e_phnum; ++i) {
        auto ph = Read<Elf64_Phdr>(bytes, eh.e_phoff + uint64_t(i) * sizeof(Elf64_Phdr));
        if (ph.p_type == PT_LOAD)
            out.push_back({ph.p_vaddr, ph.p_memsz, (ph.p_flags & PF_X) != 0, (ph.p_flags & PF_W) != 0});
    }
    return out;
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

bool TakeInitialisers(std::span<uint8_t> image, Initialisers& out, Finalisers& finis, std::string& error) {
    out = {};
    finis = {};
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
    uint64_t arraySize = 0, finiArraySize = 0;
    bool hasArray = false, hasFiniArray = false;
    for (const auto& dynamic : dynamics) {
        const uint64_t count = dynamic.p_filesz / sizeof(Elf64_Dyn);
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t at = dynamic.p_offset + i * sizeof(Elf64_Dyn);
            auto d = Read<Elf64_Dyn>(image, at);
            if (d.d_tag == DT_NULL) break;
            if (d.d_tag == DT_INIT) out.init = d.d_un.d_ptr;
            else if (d.d_tag == DT_INIT_ARRAY) out.array = d.d_un.d_ptr, hasArray = true;
            else if (d.d_tag == DT_INIT_ARRAYSZ) arraySize = d.d_un.d_val;
            else if (d.d_tag == DT_FINI) finis.fini = d.d_un.d_ptr;
            else if (d.d_tag == DT_FINI_ARRAY) finis.array = d.d_un.d_ptr, hasFiniArray = true;
            else if (d.d_tag == DT_FINI_ARRAYSZ) finiArraySize = d.d_un.d_val;
            else continue;
            d.d_tag = Taken;
            std::memcpy(image.data() + at, &d, sizeof d);
        }
    }
    if ((out.init && !mapped(out.init, 1, true)) || (finis.fini && !mapped(finis.fini, 1, true))) {
        error = "initialiser or finaliser outside the code";
        return false;
    }
    if (hasArray && arraySize) {
        if (arraySize % sizeof(uint64_t) != 0 || !mapped(out.array, arraySize, false)) {
            error = "initialiser list outside the image";
            return false;
        }
        out.arrayCount = arraySize / sizeof(uint64_t);
    }
    if (hasFiniArray && finiArraySize) {
        if (finiArraySize % sizeof(uint64_t) != 0 || !mapped(finis.array, finiArraySize, false)) {
            error = "finaliser list outside the image";
            return false;
        }
        finis.arrayCount = finiArraySize / sizeof(uint64_t);
    }
    return true;
}

bool RenameImport(std::span<uint8_t> image, std::string_view from, std::string_view to) {
    std::string error;
    if (from.size() != to.size() || !CheckSharedObject(image, error)) return false;
    auto eh = Read<Elf64_Ehdr>(image, 0);
    std::vector<Elf64_Phdr> loads;
    for (uint16_t i = 0; i < eh.e_phnum; ++i) {
        auto ph = Read<Elf64_Phdr>(image, eh.e_phoff + uint64_t(i) * sizeof(Elf64_Phdr));
        if (ph.p_type == PT_LOAD) loads.push_back(ph);
    }
    // The dynamic symbols, their names and versions, found through the
    // section headers (checked above to match the segments).
    for (uint16_t i = 0; i < eh.e_shnum; ++i) {
        auto sh = Read<Elf64_Shdr>(image, eh.e_shoff + uint64_t(i) * sizeof(Elf64_Shdr));
        if (sh.sh_type != SHT_DYNSYM || sh.sh_entsize != sizeof(Elf64_Sym) || sh.sh_link >= eh.e_shnum ||
            !Inside(sh.sh_offset, sh.sh_size, image.size()))
            continue;
        auto strings = Read<Elf64_Shdr>(image, eh.e_shoff + uint64_t(sh.sh_link) * sizeof(Elf64_Shdr));
        if (!Inside(strings.sh_offset, strings.sh_size, image.size())) return false;
        uint64_t versions = 0;
        bool hasVersions = false;
        for (uint16_t k = 0; k < eh.e_shnum; ++k) {
            auto v = Read<Elf64_Shdr>(image, eh.e_shoff + uint64_t(k) * sizeof(Elf64_Shdr));
            if (v.sh_type == SHT_GNU_versym && v.sh_link == i && Inside(v.sh_offset, v.sh_size, image.size()) &&
                v.sh_size / sizeof(uint16_t) >= sh.sh_size / sizeof(Elf64_Sym)) {
                versions = v.sh_offset;
                hasVersions = true;
            }
        }
        const uint64_t count = sh.sh_size / sizeof(Elf64_Sym);
        for (uint64_t n = 1; n < count; ++n) {
            auto sym = Read<Elf64_Sym>(image, sh.sh_offset + n * sizeof(Elf64_Sym));
            if (sym.st_shndx != SHN_UNDEF || sym.st_name >= strings.sh_size ||
                strings.sh_size - sym.st_name < from.size() + 1)
                continue;
            uint8_t* name = image.data() + strings.sh_offset + sym.st_name;
            if (std::memcmp(name, from.data(), from.size()) != 0 || name[from.size()] != 0) continue;
            // A name shared with another (as its tail, or holding another's
            // tail) would rename that one too.
            if (sym.st_name > 0 && name[-1] != 0) return false;
            for (uint64_t o = 1; o < count; ++o) {
                auto other = Read<Elf64_Sym>(image, sh.sh_offset + o * sizeof(Elf64_Sym));
                if (other.st_name > sym.st_name && other.st_name <= sym.st_name + from.size()) return false;
            }
            std::memcpy(name, to.data(), to.size());
            if (hasVersions) {
                const uint16_t global = VER_NDX_GLOBAL;
                std::memcpy(image.data() + versions + n * sizeof(uint16_t), &global, sizeof global);
            }
            return true;
        }
    }
    return false;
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
