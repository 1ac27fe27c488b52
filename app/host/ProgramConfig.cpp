#include "app/host/ProgramConfig.h"

#include <mutex>
#include <string_view>

#include "core/log/Log.h"
#include "core/util/ResourceFiles.h"

namespace BF {

namespace {

std::mutex g_mutex;
std::shared_ptr<const ProgramConfig> g_default;
std::optional<Version> g_server;

// Lines of the text (a leading byte-order mark skipped), at LF, CR LF or CR.
std::vector<std::string> Lines(std::string_view text, size_t most) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size() && out.size() < most) {
        size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) end = text.size();
        out.emplace_back(text.substr(i, end - i));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        i = end + 1;
    }
    return out;
}

std::shared_ptr<const ProgramConfig> Read() {
    auto config = std::make_shared<ProgramConfig>();
    rt::Ref<rt::Stream> file;
    try {
        file = ResourceFiles::GetFile(ProgramConfig::filename);
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
    if (!file) {
        config->version = Version(10, 0, 0);
        return config;
    }
    try {
        const std::vector<uint8_t> bytes = file->ReadToEnd();
        file->Close();
        const auto lines = Lines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 2);
        if (!lines.empty()) {
            if (auto v = Version::TryParse(lines[0])) config->version = *v;
            else Log::Error("program_config: version line \"{0}\" is not a version!", lines[0]);
        }
        config->packType = lines.size() > 1 ? lines[1] : std::string();
    } catch (const std::exception& e) {
        Log::Exception(e);
    }
    return config;
}

}  // namespace

const ProgramConfig& ProgramConfig::Default() {
    {
        std::lock_guard lock(g_mutex);
        if (g_default) return *g_default;
    }
    // Read without the lock: the file slot and the log are other code.
    auto read = Read();
    std::lock_guard lock(g_mutex);
    if (!g_default) g_default = std::move(read);
    return *g_default;
}

std::optional<Version> ProgramConfig::ServerVersion() {
    std::lock_guard lock(g_mutex);
    return g_server;
}

void ProgramConfig::ServerVersion(std::optional<Version> version) {
    std::lock_guard lock(g_mutex);
    g_server = std::move(version);
}

bool ProgramConfig::isRunVersion() {
    std::lock_guard lock(g_mutex);
    return g_server && g_default && *g_server == g_default->version;
}

void ProgramConfig::Reset() {
    std::lock_guard lock(g_mutex);
    // Readers hold references into the old record only while they run; it is
    // kept alive until the next reset so a reference taken just before stays valid.
    static std::shared_ptr<const ProgramConfig> previous;
    previous = std::move(g_default);
    g_default.reset();
    g_server.reset();
}

}  // namespace BF
