// Loading native modules from bytes, and the build checks of modules and metadata.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/ElfImage.h"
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

// Runs the initialisers taken out of a module's image, in the loader's
// order, once the module is mapped; false with the message of the first
// that throws.
bool RunInitialisers(void* handle, const elf::Initialisers& inits, std::string& error) {
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) {
        error = "no link map";
        return false;
    }
    using Init = void (*)(int, char**, char**);
    const uintptr_t base = map->l_addr;
    try {
        if (inits.init) reinterpret_cast<Init>(base + inits.init)(0, nullptr, environ);
        auto* list = reinterpret_cast<const uintptr_t*>(base + inits.array);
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

// Names in the image must not lead the loader to files: every library the
// module needs is one the process has loaded already, named without a path,
// so dlopen maps nothing but the module itself.
bool CheckNeeded(std::span<const uint8_t> bytes, std::string& error) {
    std::vector<std::string> needed;
    if (!elf::NeededLibraries(bytes, needed, error)) return false;
    for (const std::string& name : needed) {
        if (name.empty() || name.find('/') != std::string::npos) {
            error = "names a library by path: " + name;
            return false;
        }
        void* loaded = ::dlopen(name.c_str(), RTLD_NOLOAD | RTLD_LAZY);
        if (!loaded) {
            error = "needs " + name + ", which is not loaded";
            return false;
        }
        ::dlclose(loaded);
    }
    return true;
}

}  // namespace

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
    try {
        Framework();
        std::string error;
        // Every check reads our own copy, the very bytes written out below.
        std::vector<uint8_t> image(bytes.begin(), bytes.end());
        if (!elf::CheckSharedObject(image, error)) {
            r.error = "not a loadable module: " + error;
            return r;
        }
        if (!CheckNeeded(image, error)) {
            r.error = "not a loadable module: " + error;
            return r;
        }
        // Loading it would make every thread's stack executable.
        if (elf::WantsExecutableStack(image)) {
            r.error = "not a loadable module: it asks for an executable stack";
            return r;
        }
        // The module's static initialisers run below, under our own catch: an
        // exception thrown through the system loader would end the process.
        elf::Initialisers inits;
        if (!elf::TakeInitialisers(image, inits, error)) {
            r.error = "not a loadable module: " + error;
            return r;
        }
        int fd = ::memfd_create("duru-module", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd < 0) {
            r.error = std::string("memfd_create failed: ") + std::strerror(errno);
            return r;
        }
        if (!WriteAll(fd, image)) {
            r.error = std::string("writing the module image failed: ") + std::strerror(errno);
            ::close(fd);
            return r;
        }
        // Sealed, the file stays the bytes that were checked for as long as
        // the loader maps it (pages are read from it as they are first used).
        if (::fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
            r.error = std::string("sealing the module image failed: ") + std::strerror(errno);
            ::close(fd);
            return r;
        }
        // The descriptor stays open while the module is loaded, so the path
        // is never reused and a second load of the same bytes is a new copy.
        std::string path = "/proc/self/fd/" + std::to_string(fd);
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* e = ::dlerror();
            r.error = std::string("dlopen failed: ") + (e ? e : "unknown error");
            ::close(fd);
            return r;
        }
        // From here on the image stays mapped even on failure: its static
        // initialisers may have handed out pointers into it.
        const Export keyExport = Exported(handle, "duru_module_key");
        const Export nameExport = Exported(handle, "duru_module_name");
        const Export regExport = Exported(handle, "duru_module_register");
        if (!keyExport.address || !nameExport.address || !regExport.address || !regExport.function) {
            r.error = "not a module: it exports no module key, name or registration";
            return r;
        }
        // Exports are read within their own size.
        if (keyExport.size != sizeof(ModuleKey)) {
            r.error = "module built against another runtime layout (module key of " + std::to_string(keyExport.size) +
                      " bytes, expected " + std::to_string(sizeof(ModuleKey)) + ")";
            return r;
        }
        auto* key = static_cast<const ModuleKey*>(keyExport.address);
        auto* name = static_cast<const char*>(nameExport.address);
        auto* reg = reinterpret_cast<void (*)(ModuleBuilder&)>(regExport.address);
        if (!(*key == CurrentModuleKey())) {
            r.error = "module built against another runtime layout (version " + std::to_string(key->version) +
                      ", expected " + std::to_string(CurrentModuleKey().version) + ")";
            return r;
        }
        std::string moduleName(name, ::strnlen(name, std::min<size_t>(nameExport.size, 256)));
        // The framework's and the runtime's module names are not for hot code:
        // lookups of those modules must never find a loaded one.
        for (auto reserved : FrameworkModules)
            if (moduleName == reserved) {
                r.error = "the module name " + moduleName + " is the framework's";
                return r;
            }
        if (moduleName.empty()) {
            r.error = "not a module: its name is empty";
            return r;
        }
        if (!RunInitialisers(handle, inits, error)) {
            r.error = "static initialisation of module " + moduleName + " failed: " + error;
            return r;
        }
        ModuleBuilder builder(std::move(moduleName));
        try {
            reg(builder);
        } catch (const std::exception& e) {
            r.error = std::string("registration of module ") + builder.Name() + " failed: " + e.what();
            return r;
        } catch (...) {
            r.error = "registration of module " + builder.Name() + " failed";
            return r;
        }
        if (!builder.Seal(error)) {
            r.error = "module " + builder.Name() + ": " + error;
            return r;
        }
        auto module = builder.Take();
        module->image_ = std::make_unique<Module::Image>();
        module->image_->handle = handle;
        module->image_->fd = fd;
        r.module = Publish(std::move(module));
    } catch (const std::exception& e) {
        r.module = nullptr;
        r.error = std::string("loading failed: ") + e.what();
    } catch (...) {
        r.module = nullptr;
        r.error = "loading failed";
    }
    return r;
}

}  // namespace rt
