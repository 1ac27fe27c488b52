// The module loader's checks before anything is mapped. Each input is taken
// twice: as a payload as downloaded (so the signature check reads it), and
// as an image signed with a key made for this run (so every check after the
// signature reads it: form, layout, dynamic section, relocations, needed
// libraries, initialisers). Nothing here maps or runs the image.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "runtime/ModuleImage.h"
#include "runtime/ModuleSignature.h"

namespace {

struct Key {
    rt::ModuleSignature::PrivateKey privateKey{};
    rt::ModuleSignature::PublicKey publicKey{};
    Key() {
        std::string error;
        if (auto k = rt::ModuleSignature::NewPrivateKey(error)) privateKey = *k;
        if (auto p = rt::ModuleSignature::PublicKeyOf(privateKey, error)) publicKey = *p;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Key key;
    std::span<const uint8_t> bytes(data, size);
    std::string error;
    rt::PreparedImage prepared;
    (void)rt::PrepareModuleImage(bytes, rt::ModuleSignature::BuildKey(), prepared, error);
    if (auto signed_ = rt::ModuleSignature::Sign(bytes, key.privateKey, error))
        (void)rt::PrepareModuleImage(*signed_, key.publicKey, prepared, error);
    return 0;
}
