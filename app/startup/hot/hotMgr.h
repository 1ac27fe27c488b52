#pragma once
// zel::hotMgr: the loader of the hot-update modules. Reads each module file
// (flag byte, payload, trailing byte), hands the payload to the runtime's
// module loader (which checks the build's signature before mapping
// anything), collects the loaded modules' types, checks the supplementary
// metadata of the framework's modules under "AOTDLL/", rebuilds the hot-type
// registry and calls the hot main type's static Init. ReleaseAll ends a
// loaded state; loaded modules stay mapped (a restart maps a new copy).
//
// Main thread only; loads never overlap (each caller runs one to its end).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Routine.h"
#include "runtime/Stream.h"
#include "runtime/Type.h"

namespace zel {

class hotMgr {
public:
    using TypeList = std::vector<const rt::Type*>;
    using StreamList = std::vector<rt::Ref<rt::Stream>>;

    // Every type of the modules loaded by the last InitHotModule, module by
    // module in list order; null before the first load and after ReleaseAll.
    static std::shared_ptr<TypeList> AllTypes();
    static void AllTypes(std::shared_ptr<TypeList> types);
    // The hot main type found by the last Init; null when none was found.
    static const rt::Type* MainType() noexcept;

    // Why the last Init could not start the hot code: a module that could
    // not be read or that the loader refused (its name when InitDefault
    // opened it), or a missing main type or Init. None when it started.
    struct LoadFailure {
        std::string module;    // "Logic.dll"; empty when not known (Init on streams)
        bool refused = false;  // the file is there but its bytes were refused or unreadable
        std::string reason;
    };
    static const std::optional<LoadFailure>& LastFailure() noexcept;
    static void ClearFailure() noexcept;

    // Opens the modules the server-info record names ("Data/" + name; the
    // one name "Logic.dll" when it names none), one per frame, then runs Init.
    static rt::Routine InitDefault();
    // InitHotModule, then the main type's static Init.
    static rt::Routine Init(StreamList dlls);
    // Loads each module, collects the types, feeds the metadata, builds the registry.
    static rt::Routine InitHotModule(StreamList dlls);
    // Feeds "AOTDLL/" + each framework module's metadata file.
    static rt::Routine LoadMetadataForAOTAssembly();
    // One module file's payload, unscrambled; none (logged) for a null
    // stream, a bad flag or a read error. Never throws.
    static std::optional<std::vector<uint8_t>> GetDllBytes(const rt::Ref<rt::Stream>& stream);
    // Calls the main type's static Release, empties the registry, drops AllTypes.
    static void ReleaseAll();

    // The main type's full name: the custom value "hotMainType", else "TQ.START".
    static std::string MainTypeName();
    // The module names of the server-info record, "Logic.dll" when it has none.
    static std::vector<std::string> ModuleNames();
    // Whether a module name from the server info may name a resource-set
    // file: not empty, not absolute, no "..", no '\\', no NUL.
    static bool IsModuleName(std::string_view name) noexcept;

    // The framework's modules whose supplementary metadata is fed, in order.
    static const std::vector<std::string>& AOTMetaAssemblyNames();
};

}  // namespace zel
