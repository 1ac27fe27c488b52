// Loading native modules from bytes, and the build checks of modules and metadata.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
        if (!elf::CheckSharedObject(bytes, error)) {
            r.error = "not a loadable module: " + error;
            return r;
        }
        int fd = ::memfd_create("duru-module", MFD_CLOEXEC);
        if (fd < 0) {
            r.error = std::string("memfd_create failed: ") + std::strerror(errno);
            return r;
        }
        if (!WriteAll(fd, bytes)) {
            r.error = std::string("writing the module image failed: ") + std::strerror(errno);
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
        auto* key = static_cast<const ModuleKey*>(::dlsym(handle, "duru_module_key"));
        auto* name = static_cast<const char*>(::dlsym(handle, "duru_module_name"));
        auto* reg = reinterpret_cast<void (*)(ModuleBuilder&)>(::dlsym(handle, "duru_module_register"));
        if (!key || !name || !reg) {
            r.error = "not a module: it exports no module key, name or registration";
            return r;
        }
        if (!(*key == CurrentModuleKey())) {
            r.error = "module built against another runtime layout (version " + std::to_string(key->version) +
                      ", expected " + std::to_string(CurrentModuleKey().version) + ")";
            return r;
        }
        ModuleBuilder builder(std::string(name, ::strnlen(name, 256)));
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
