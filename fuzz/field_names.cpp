// "FieldNames.bytes", the serializer's field-name table, as the resource
// set hands it over (a seekable stream) and as a stream of unknown length:
// a table that reads replaces the names, one that does not leaves the
// earlier table as it was; every id inside the table has its name and the
// first id past it is refused.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>

#include "FuzzCheck.h"
#include "app/host/ConstString.h"
#include "app/startup/hot/FieldNames.h"
#include "core/log/Log.h"
#include "core/util/ResourceFiles.h"

namespace {
using fuzz::Check;

std::span<const uint8_t> g_bytes;

rt::Ref<rt::Stream> DataFile(const std::string& key) {
    if (key != "FieldNames.bytes") return nullptr;
    return rt::MakeRef<rt::MemoryStream>(g_bytes);
}

// Reads like a download being inflated: no length, no seeking, a few bytes a call.
class Trickle final : public rt::Stream {
public:
    explicit Trickle(std::span<const uint8_t> b) : bytes_(b) {}
    bool CanRead() const noexcept override { return true; }
    int32_t Read(std::span<uint8_t> buffer) override {
        const size_t n = std::min({buffer.size(), bytes_.size() - at_, size_t(7)});
        std::copy_n(bytes_.begin() + ptrdiff_t(at_), n, buffer.begin());
        at_ += n;
        return int32_t(n);
    }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

bool Setup() {
    Log::Set(nullptr);  // errors are expected; keep the run quiet
    auto slots = BF::ResourceFiles::Current();
    slots.textLoadGetStream = &DataFile;
    BF::ResourceFiles::Install(slots);
    return true;
}

void CheckTable(bool read, size_t size) {
    if (!read) {
        Check(zel::ConstString::Count() == 1 && zel::ConstString::GetName(0) == "kept");
        return;
    }
    // Each name takes at least its count byte after the two of the count.
    Check(size >= 2 && zel::ConstString::Count() <= size - 2);
    for (size_t id = 0; id < zel::ConstString::Count(); ++id) (void)zel::ConstString::GetName(int32_t(id));
    try {
        (void)zel::ConstString::GetName(int32_t(zel::ConstString::Count()));
        Check(false);
    } catch (const std::exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    (void)ready;
    g_bytes = std::span<const uint8_t>(data, size);

    zel::ConstString::Set({"kept"});
    CheckTable(zel::LoadFieldNames(), size);

    zel::ConstString::Set({"kept"});
    Trickle trickle(g_bytes);
    CheckTable(zel::ConstString::Init(trickle), size);
    return 0;
}
