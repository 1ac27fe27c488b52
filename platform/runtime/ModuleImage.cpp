#include "runtime/ModuleImage.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace rt {

namespace {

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

std::mutex& SinkLock() {
    static std::mutex m;
    return m;
}
ModuleReportSink& Sink() {
    static ModuleReportSink sink;
    return sink;
}

}  // namespace

bool PrepareModuleImage(std::span<const uint8_t> payload, const ModuleSignature::PublicKey& key, PreparedImage& out,
                        std::string& error) noexcept {
    out = {};
    try {
        std::span<const uint8_t> image;
        if (!ModuleSignature::Verify(payload, key, image, error)) {
            error = "not a trusted module: " + error;
            return false;
        }
        // Every check reads our own copy, the very bytes the caller maps.
        out.bytes.assign(image.begin(), image.end());
        if (!elf::CheckSharedObject(out.bytes, error) || !CheckNeeded(out.bytes, error)) {
            error = "not a loadable module: " + error;
            return false;
        }
        // Loading it would make every thread's stack executable.
        if (elf::WantsExecutableStack(out.bytes)) {
            error = "not a loadable module: it asks for an executable stack";
            return false;
        }
        if (!elf::TakeInitialisers(out.bytes, out.inits, out.finis, error)) {
            error = "not a loadable module: " + error;
            return false;
        }
        // Destructors that the module's set-up registers go through the
        // loader, which hands them on only once the module is accepted.
        (void)elf::RenameImport(out.bytes, "__cxa_atexit", ModuleAtExit);
        out.segments = elf::LoadSegments(out.bytes);
        if (out.segments.empty()) {
            error = "not a loadable module: no loadable segment";
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        error = std::string("checking the module failed: ") + e.what();
    } catch (...) {
        error = "checking the module failed";
    }
    out = {};
    return false;
}

ModuleReportSink SetModuleReportSink(ModuleReportSink sink) {
    std::lock_guard lock(SinkLock());
    ModuleReportSink previous = std::move(Sink());
    Sink() = std::move(sink);
    return previous;
}

void ReportModule(std::string_view line) noexcept {
    try {
        ModuleReportSink sink;
        {
            std::lock_guard lock(SinkLock());
            sink = Sink();
        }
        if (sink) {
            sink(line);
            return;
        }
    } catch (...) {
        return;  // a failing sink loses the line, never the caller
    }
    std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
}

}  // namespace rt
