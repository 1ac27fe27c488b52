#pragma once
// The reader behind the resource set: where a relative file name's bytes
// lie (a disk file, an offset and a length) or a read-only stream over them.
// Names use "/" and are compared exactly.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "runtime/Stream.h"

namespace BF {

class IPackRead {
public:
    using OnLoadEnd = std::function<void(const std::optional<std::string>& path, int32_t offset, int32_t length)>;

    virtual ~IPackRead() = default;
    // A stream over exactly the file's bytes, or null and `lenght` 0; the caller closes it.
    virtual rt::Ref<rt::Stream> FindBaseStream(const std::string& file, int32_t& lenght) = 0;
    // The disk file holding the named file, its offset and length; none, 0, 0 when absent.
    virtual std::optional<std::string> Find(const std::string& file, int32_t& offset, int32_t& lenght) = 0;
    // The same through the callback, exactly once (at once for every reader here).
    virtual void Find(const std::string& file, const OnLoadEnd& onloadEnd) = 0;
    // Forgets every name; the reader is not used afterwards.
    virtual void Release() = 0;
    virtual bool IsExistFile(const std::string& file) = 0;
    virtual void EachAllFile(const std::function<void(const std::string&)>& files) = 0;
};

// Serves nothing.
class EmptyPackRead final : public IPackRead {
public:
    rt::Ref<rt::Stream> FindBaseStream(const std::string&, int32_t& lenght) override {
        lenght = 0;
        return {};
    }
    std::optional<std::string> Find(const std::string&, int32_t& offset, int32_t& lenght) override {
        offset = lenght = 0;
        return std::nullopt;
    }
    void Find(const std::string&, const OnLoadEnd& onloadEnd) override {
        if (onloadEnd) onloadEnd(std::nullopt, 0, 0);
    }
    void Release() override {}
    bool IsExistFile(const std::string&) override { return false; }
    void EachAllFile(const std::function<void(const std::string&)>&) override {}
};

// Loose files below a folder.
class DirectoryPackRead final : public IPackRead {
public:
    // Lists every file below `root` now; lookups look at the disk each time.
    explicit DirectoryPackRead(std::string root);
    rt::Ref<rt::Stream> FindBaseStream(const std::string& file, int32_t& lenght) override;
    std::optional<std::string> Find(const std::string& file, int32_t& offset, int32_t& lenght) override;
    void Find(const std::string& file, const OnLoadEnd& onloadEnd) override;
    void Release() override { AllFiles.clear(); }
    bool IsExistFile(const std::string& file) override;
    void EachAllFile(const std::function<void(const std::string&)>& files) override;
    void ClearCache() {}

    const std::string& root() const noexcept { return root_; }

private:
    // root + file, or none for a name that would leave the root.
    std::optional<std::string> PathOf(const std::string& file) const;
    std::vector<std::string> AllFiles;
    std::string root_;
};

}  // namespace BF
