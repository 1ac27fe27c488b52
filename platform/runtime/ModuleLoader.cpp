// Loading native modules from bytes, and the build checks of modules and metadata.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/ElfImage.h"
#include "runtime/ModuleImage.h"
#include "runtime/Registry.h"

namespace rt {

ModuleKey CurrentModuleKey() noexcept { return DURU_MODULE_KEY_VALUE; }

const char* ToString(MetadataResult r) noexcept {
    switch (r) {
        case MetadataResult::Ok: return "Ok";
        case MetadataResult::BadFormat: return "BadFormat";
        case MetadataResult::UnknownModule: return "UnknownModule";
        case MetadataResult::BuildMismatch: return "BuildMismatch";
    }
    return "Unknown";
}

namespace {

constexpr char MetadataMagic[4] = {'D', 'R', 'M', 'D'};
constexpr uint8_t MetadataVersion = 1;
constexpr std::string_view FrameworkModules[] = {"DuruRodev", "mscorlib", "System.Core", "System"};

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

int OwnMarker = 0;

struct FindSelf {
    std::string id;
};

int VisitObject(dl_phdr_info* info, size_t, void* data) {
    auto* self = static_cast<FindSelf*>(data);
    const auto marker = reinterpret_cast<uintptr_t>(&OwnMarker);
    bool mine = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (marker >= start && marker < start + ph.p_memsz) mine = true;
    }
    if (!mine) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE) continue;
        auto* p = reinterpret_cast<const uint8_t*>(info->dlpi_addr + ph.p_vaddr);
        std::string id = elf::BuildIdInNotes({p, size_t(ph.p_memsz)});
        if (!id.empty()) {
            self->id = id;
            break;
        }
    }
    return 1;
}

// An exported symbol of a loaded module with the size and kind its symbol
// table gives it.
struct Export {
    void* address = nullptr;
    size_t size = 0;
    bool function = false;
};

Export Exported(void* handle, const char* symbol) {
    Export e;
    void* address = ::dlsym(handle, symbol);
    Dl_info info{};
    void* entry = nullptr;
    if (!address || !::dladdr1(address, &info, &entry, RTLD_DL_SYMENT) || !entry || info.dli_saddr != address)
        return e;
    const auto* sym = static_cast<const ElfW(Sym)*>(entry);
    e.address = address;
    e.size = size_t(sym->st_size);
    e.function = ELF64_ST_TYPE(sym->st_info) == STT_FUNC;
    return e;
}

// Where a mapped module lies: its load base and loadable segments.
struct Mapped {
    uintptr_t base = 0;
    std::vector<elf::Segment> segments;
    // Whether [address, address + size) lies in one of the module's segments
    // (in its code when asked).
    bool Holds(const void* address, size_t size, bool code = false) const noexcept {
        const auto at = reinterpret_cast<uintptr_t>(address);
        if (at < base) return false;
        for (const auto& s : segments)
            if (s.Holds(at - base, size) && (!code || s.code)) return true;
        return false;
    }
    // The bytes from `address` to the end of its segment (0 outside).
    size_t Room(const void* address) const noexcept {
        const auto at = reinterpret_cast<uintptr_t>(address);
        if (at < base) return 0;
        for (const auto& s : segments)
            if (s.Holds(at - base, 1)) return size_t(s.address + s.size - (at - base));
        return 0;
    }
};

using Init = void (*)(int, char**, char**);
using Fini = void (*)();

// Runs the initialisers taken out of a module's image, in the loader's
// order, once the module is mapped; false with the message of the first
// that throws. Every entry must be in the module's code: none runs otherwise.
bool RunInitialisers(const Mapped& m, const elf::Initialisers& inits, std::string& error) {
    auto* list = reinterpret_cast<const uintptr_t*>(m.base + inits.array);
    for (uint64_t i = 0; i < inits.arrayCount; ++i)
        if (list[i] != 0 && list[i] != uintptr_t(-1) && !m.Holds(reinterpret_cast<const void*>(list[i]), 1, true)) {
            error = "an initialiser lies outside the module's code";
            return false;
        }
    try {
        if (inits.init) reinterpret_cast<Init>(m.base + inits.init)(0, nullptr, environ);
        for (uint64_t i = 0; i < inits.arrayCount; ++i)
            if (list[i] != 0 && list[i] != uintptr_t(-1)) reinterpret_cast<Init>(list[i])(0, nullptr, environ);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    } catch (...) {
        error = "an exception";
        return false;
    }
    return true;
}

// The finalisers of accepted modules, run at exit, newest module first (as
// the system loader would have); a refused module's are never run.
struct Finalising {
    Mapped mapped;
    elf::Finalisers finis;
};

std::mutex& FinalisingLock() {
    static std::mutex m;
    return m;
}
std::vector<Finalising>& FinalisingList() {
    static auto* list = new std::vector<Finalising>();  // still there while exit runs
    return *list;
}

void RunOne(const Mapped& m, uintptr_t fn) noexcept {
    if (fn == 0 || fn == uintptr_t(-1) || !m.Holds(reinterpret_cast<const void*>(fn), 1, true)) return;
    try {
        reinterpret_cast<Fini>(fn)();
    } catch (...) {
        ReportModule("module finaliser failed with an exception");
    }
}

void RunModuleFinalisers() noexcept {
    std::vector<Finalising> list;
    {
        std::lock_guard lock(FinalisingLock());
        list.swap(FinalisingList());
    }
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const auto* array = reinterpret_cast<const uintptr_t*>(it->mapped.base + it->finis.array);
        for (uint64_t i = it->finis.arrayCount; i > 0; --i) RunOne(it->mapped, array[i - 1]);
        if (it->finis.fini) RunOne(it->mapped, it->mapped.base + it->finis.fini);
    }
}

// Exit registrations made while a module's set-up and registration run on
// this thread, held until the module is accepted (then handed on in order)
// or refused (then dropped: its destructors never run).
struct AtExitCall {
    void (*fn)(void*);
    void* arg;
    void* dso;
};
struct Recording {
    const Mapped* module = nullptr;
    std::vector<AtExitCall> calls;
};
thread_local Recording* recording = nullptr;

struct RecordingScope {
    Recording& r;
    RecordingScope(Recording& rec, const Mapped& m) : r(rec) {
        r.module = &m;
        recording = &r;
    }
    ~RecordingScope() { recording = nullptr; }
};

void KeepFinalisers(const Mapped& m, const elf::Finalisers& finis) {
    if (!finis.fini && !finis.arrayCount) return;
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(&RunModuleFinalisers); });
    std::lock_guard lock(FinalisingLock());
    FinalisingList().push_back({m, finis});
}

}  // namespace

}  // namespace rt

extern "C" int __cxa_atexit(void (*fn)(void*), void* arg, void* dso) noexcept;

// Modules' imports of __cxa_atexit are bound here (rt::ModuleAtExit).
extern "C" __attribute__((visibility("default"))) int duru_at_exit(void (*fn)(void*), void* arg, void* dso) noexcept {
    rt::Recording* r = rt::recording;
    if (r && r->module && r->module->Holds(dso, 1)) {
        try {
            r->calls.push_back({fn, arg, dso});
            return 0;
        } catch (...) {
            return -1;
        }
    }
    return __cxa_atexit(fn, arg, dso);
}

namespace rt {

std::string Registry::BuildId() {
    static const std::string id = [] {
        FindSelf self;
        dl_iterate_phdr(&VisitObject, &self);
        return self.id;
    }();
    return id;
}

std::vector<uint8_t> Registry::MakeMetadata(std::string_view moduleName, std::string_view buildId) {
    std::vector<uint8_t> out(MetadataMagic, MetadataMagic + 4);
    out.push_back(MetadataVersion);
    out.push_back(uint8_t(std::min<size_t>(moduleName.size(), 255)));
    out.insert(out.end(), moduleName.begin(), moduleName.begin() + std::min<size_t>(moduleName.size(), 255));
    out.push_back(uint8_t(std::min<size_t>(buildId.size(), 255)));
    out.insert(out.end(), buildId.begin(), buildId.begin() + std::min<size_t>(buildId.size(), 255));
    return out;
}

MetadataResult Registry::LoadMetadata(std::span<const uint8_t> bytes) const noexcept {
    size_t pos = 0;
    auto take = [&](size_t n) -> const uint8_t* {
        if (bytes.size() - pos < n) return nullptr;
        const uint8_t* p = bytes.data() + pos;
        pos += n;
        return p;
    };
    const uint8_t* magic = take(5);
    if (!magic || std::memcmp(magic, MetadataMagic, 4) != 0 || magic[4] != MetadataVersion)
        return MetadataResult::BadFormat;
    const uint8_t* len = take(1);
    const uint8_t* name = len ? take(*len) : nullptr;
    if (!name) return MetadataResult::BadFormat;
    std::string_view moduleName(reinterpret_cast<const char*>(name), *len);
    const uint8_t* idLen = take(1);
    const uint8_t* id = idLen ? take(*idLen) : nullptr;
    if (!id || pos != bytes.size()) return MetadataResult::BadFormat;
    bool known = false;
    for (auto m : FrameworkModules) known = known || m == moduleName;
    if (!known) return MetadataResult::UnknownModule;
    std::string_view buildId(reinterpret_cast<const char*>(id), *idLen);
    try {
        if (buildId.empty() || buildId != BuildId()) return MetadataResult::BuildMismatch;
    } catch (...) {
        return MetadataResult::BuildMismatch;
    }
    return MetadataResult::Ok;
}

LoadResult Registry::Load(std::span<const uint8_t> bytes) {
    LoadResult r;
    auto refuse = [&r](std::string error) {
        r.module = nullptr;
        r.error = std::move(error);
        ReportModule("module refused: " + r.error);
        return r;
    };
    try {
        Framework();
        std::string error;
        // Nothing of the payload is mapped before its signature and its
        // layout are checked; the system loader then runs none of its
        // initialisers or finalisers (below).
        PreparedImage image;
        if (!PrepareModuleImage(bytes, ModuleSignature::BuildKey(), image, error)) return refuse(error);
        int fd = ::memfd_create("duru-module", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd < 0) return refuse(std::string("memfd_create failed: ") + std::strerror(errno));
        if (!WriteAll(fd, image.bytes)) {
            ::close(fd);
            return refuse(std::string("writing the module image failed: ") + std::strerror(errno));
        }
        // Sealed, the file stays the bytes that were checked for as long as
        // the loader maps it (pages are read from it as they are first used).
        if (::fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
            ::close(fd);
            return refuse(std::string("sealing the module image failed: ") + std::strerror(errno));
        }
        // The descriptor stays open while the module is loaded, so the path
        // is never reused and a second load of the same bytes is a new copy.
        std::string path = "/proc/self/fd/" + std::to_string(fd);
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* e = ::dlerror();
            ::close(fd);
            return refuse(std::string("dlopen failed: ") + (e ? e : "unknown error"));
        }
        // From here on the image stays mapped even on failure: its static
        // initialisers may have handed out pointers into it.
        link_map* map = nullptr;
        if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return refuse("no link map for the module");
        Mapped mapped{uintptr_t(map->l_addr), std::move(image.segments)};
        const Export keyExport = Exported(handle, "duru_module_key");
        const Export nameExport = Exported(handle, "duru_module_name");
        const Export regExport = Exported(handle, "duru_module_register");
        if (!keyExport.address || !nameExport.address || !regExport.address || !regExport.function)
            return refuse("not a module: it exports no module key, name or registration");
        // Exports are read within their own size, inside the module's own segments.
        if (keyExport.size != sizeof(ModuleKey))
            return refuse("module built against another runtime layout (module key of " +
                          std::to_string(keyExport.size) + " bytes, expected " + std::to_string(sizeof(ModuleKey)) +
                          ")");
        if (!mapped.Holds(keyExport.address, sizeof(ModuleKey)) || !mapped.Holds(nameExport.address, 1) ||
            !mapped.Holds(regExport.address, 1, true))
            return refuse("not a loadable module: an export lies outside the module's segments");
        auto* key = static_cast<const ModuleKey*>(keyExport.address);
        auto* name = static_cast<const char*>(nameExport.address);
        auto* reg = reinterpret_cast<void (*)(ModuleBuilder&)>(regExport.address);
        if (!(*key == CurrentModuleKey()))
            return refuse("module built against another runtime layout (version " + std::to_string(key->version) +
                          ", expected " + std::to_string(CurrentModuleKey().version) + ")");
        std::string moduleName(name, ::strnlen(name, std::min({nameExport.size, size_t(256), mapped.Room(name)})));
        // The framework's and the runtime's module names are not for hot code:
        // lookups of those modules must never find a loaded one.
        for (auto reserved : FrameworkModules)
            if (moduleName == reserved) return refuse("the module name " + moduleName + " is the framework's");
        if (moduleName.empty()) return refuse("not a module: its name is empty");
        Recording atExit;
        std::optional<RecordingScope> scope(std::in_place, atExit, mapped);
        if (!RunInitialisers(mapped, image.inits, error))
            return refuse("static initialisation of module " + moduleName + " failed: " + error);
        ModuleBuilder builder(std::move(moduleName));
        try {
            reg(builder);
        } catch (const std::exception& e) {
            return refuse(std::string("registration of module ") + builder.Name() + " failed: " + e.what());
        } catch (...) {
            return refuse("registration of module " + builder.Name() + " failed");
        }
        scope.reset();
        if (!builder.Seal(error)) return refuse("module " + builder.Name() + ": " + error);
        auto module = builder.Take();
        module->image_ = std::make_unique<Module::Image>();
        module->image_->handle = handle;
        module->image_->fd = fd;
        r.module = Publish(std::move(module));
        KeepFinalisers(mapped, image.finis);
        for (const AtExitCall& c : atExit.calls) __cxa_atexit(c.fn, c.arg, c.dso);
    } catch (const std::exception& e) {
        return refuse(std::string("loading failed: ") + e.what());
    } catch (...) {
        return refuse("loading failed");
    }
    return r;
}

}  // namespace rt
