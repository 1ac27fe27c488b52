/*
 * Replaces the process-wide resource lookups for the lifetime of one object. The constructor
 * empties the shared tables, installs the two lookup functions and keeps the slots that were
 * there; the destructor puts those back. A test registers bytes by name, runs the code under test
 * and then inspects the opened streams.
 */
#pragma once
// Data and built-in files for the table tests, served through the resource
// file slots; every stream handed out is kept so a test can see it closed.
#include <map>
#include <string>
#include <vector>

#include "core/util/ResourceFiles.h"
#include "runtime/Stream.h"

namespace tablestest {

class FakeFiles {
public:
    FakeFiles() {
        data().clear();
        builtin().clear();
        opened().clear();
        previous_ = BF::ResourceFiles::Install({&GetData, nullptr, nullptr, &TryBuiltin, nullptr});
    }
    // The file tables keep their contents here; the next constructor clears them.
    ~FakeFiles() {
        BF::ResourceFiles::Install(previous_);
        opened().clear();
    }
    // A copy would put the previous slots back a second time.
    FakeFiles(const FakeFiles&) = delete;
    FakeFiles& operator=(const FakeFiles&) = delete;

    void Data(const std::string& name, std::vector<uint8_t> bytes) { data()[name] = std::move(bytes); }
    void Data(const std::string& name, std::string_view text) { data()[name] = {text.begin(), text.end()}; }
    void Remove(const std::string& name) { data().erase(name); }
    void Builtin(const std::string& name, std::vector<uint8_t> bytes) { builtin()[name] = std::move(bytes); }

    const std::vector<rt::Ref<rt::Stream>>& Opened() const { return opened(); }
    bool AllClosed() const {
        // Also true when nothing was opened, so it does not prove that a file was read.
        for (const auto& s : opened())
            if (!s->IsClosed()) return false;
        return true;
    }

private:
    // The lookups are static functions without an instance, so their tables are static too, and
    // two fakes alive at once would share them.
    static std::map<std::string, std::vector<uint8_t>>& data() {
        static std::map<std::string, std::vector<uint8_t>> m;
        return m;
    }
    static std::map<std::string, std::vector<uint8_t>>& builtin() {
        static std::map<std::string, std::vector<uint8_t>> m;
        return m;
    }
    static std::vector<rt::Ref<rt::Stream>>& opened() {
        static std::vector<rt::Ref<rt::Stream>> v;
        return v;
    }
    static rt::Ref<rt::Stream> Open(const std::vector<uint8_t>& bytes) {
        rt::Ref<rt::Stream> s = rt::MakeRef<rt::MemoryStream>(std::span<const uint8_t>(bytes));
        // The extra reference keeps the stream object alive after its reader lets go, so IsClosed
        // can still be asked.
        opened().push_back(s);
        return s;
    }
    static rt::Ref<rt::Stream> GetData(const std::string& key) {
        const auto it = data().find(key);
        return it == data().end() ? rt::Ref<rt::Stream>() : Open(it->second);
    }
    static bool TryBuiltin(const std::string& file, rt::Ref<rt::Stream>& stream) {
        const auto it = builtin().find(file);
        // An unknown name leaves the caller's stream untouched.
        if (it == builtin().end()) return false;
        stream = Open(it->second);
        return true;
    }
    BF::ResourceFiles::Slots previous_;
};

}  // namespace tablestest
