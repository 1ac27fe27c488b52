#pragma once
// How the bytes of one bundle reach the engine: a bundle source, and the
// class-wide factory that makes the sources of new records.
//   FileOffset        engine load from a file at a byte offset, over frames (the default)
//   FileStreamOffset  engine load from a read-only window over the byte range, over frames
//   ABFileSync        the file load, made at once
//   ABStreamSync      the window load, made at once
//   AgentAB           waits for a loading slot, then makes the factory's source
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "resources/packs/Archive.h"

namespace engine {
class AssetBundle;
}

namespace BF {

class IAB {
public:
    virtual ~IAB() = default;
    virtual bool isDone() = 0;
    // The opened bundle; null while loading and after a failed load.
    virtual engine::AssetBundle* assetBundle() = 0;
    // Unloads the bundle together with every object loaded from it.
    virtual void Unload() = 0;
    // Lets go of any file handle still held; the bundle stays open.
    virtual void TryCloseStream() = 0;
};

using IABPtr = std::unique_ptr<IAB>;

class ABFactory {
public:
    using CreateFn = std::function<IABPtr(const std::string& file, int64_t offset, int64_t length)>;
    // Initially FileOffset::Create; a change applies to sources made after it.
    static CreateFn CreateAB;
};

class FileOffset {
public:
    static IABPtr Create(const std::string& file, int64_t start, int64_t length);
    static void Set();
};

class FileStreamOffset {
public:
    static IABPtr Create(const std::string& file, int64_t start, int64_t length);
    static void Set();
    // A read-only window over bytes [start, start + length) of the file,
    // opened on first read.
    static rt::Ref<Archive::DStream> CreateStreamByFile(const std::string& file, int64_t start, int64_t length);
};

class ABFileSync {
public:
    static IABPtr Create(const std::string& file, int64_t start, int64_t length);
    static void Set();
};

class ABStreamSync {
public:
    static IABPtr Create(const std::string& file, int64_t start, int64_t length);
    static void Set();
};

class AgentAB {
public:
    static IABPtr Create(const std::string& file, int64_t start, int64_t length);
};

}  // namespace BF
