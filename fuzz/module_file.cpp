// The readers of module files from downloads: the file form, the shared-object
// checks made before the system loader sees an image, supplementary metadata,
// and type names as data stores them. Nothing here loads or runs the image.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ElfImage.h"
#include "runtime/ModuleFile.h"
#include "runtime/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    std::string error;
    if (auto payload = rt::ModuleFile::Unpack(bytes, error)) {
        std::string elfError;
        (void)rt::elf::CheckSharedObject(*payload, elfError);
        (void)rt::elf::BuildIdOfImage(*payload);
        std::vector<std::string> needed;
        (void)rt::elf::NeededLibraries(*payload, needed, elfError);
        (void)rt::elf::WantsExecutableStack(*payload);
        rt::elf::Initialisers inits;
        rt::elf::Finalisers finis;
        (void)rt::elf::TakeInitialisers(*payload, inits, finis, elfError);
        (void)rt::elf::LoadSegments(*payload);
    }
    std::string elfError;
    (void)rt::elf::CheckSharedObject(bytes, elfError);
    (void)rt::elf::BuildIdOfImage(bytes);
    std::vector<std::string> needed;
    (void)rt::elf::NeededLibraries(bytes, needed, elfError);
    (void)rt::Registry::Instance().LoadMetadata(bytes);
    std::string_view name(reinterpret_cast<const char*>(data), size);
    (void)rt::Registry::Instance().FindType(name);
    return 0;
}
