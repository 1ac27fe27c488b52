/*
 * Finds the source file and line that a log entry can name as its origin. A stack trace is
 * captured, walked from its last frame to its first and reduced to one file and line, with
 * IsNoRecordAsset as the filter for the asset forms. The plain GetStackTrace returns the trace as
 * text, unfiltered.
 */
#include "core/log/LOG.h"

#include <algorithm>
#include <array>

#include "engine/files/AppFolders.h"

namespace BF {

namespace {

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), s.end() - suffix.size(), [](char a, char b) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

constexpr std::array<std::string_view, 5> kSkippedSuffixes = {"_pool", "_vo", "refcount", "_create",
                                                              "factory"};
constexpr std::array<std::string_view, 17> kSkippedNames = {
    "IHandlerFunc", "Logger",       "PoolObjectMgr", "PObj",       "CustomMonoUpdate",
    "AssetRequest", "AssetManager", "PointPath",     "TimerFrame", "TimerMgrObj",
    "Tools",        "SpritesLoad",  "Log",           "BuffPool",   "PoolObject",
    "RALoad",       "EventAgent"};

std::string Slashed(std::string_view name) {
    std::string s(name);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

}  // namespace

bool LOG::IsNoRecordAsset(std::string_view fileName) {
    std::string path = Slashed(fileName);
    std::string_view name(path);
    if (size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    if (size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    for (std::string_view suffix : kSkippedSuffixes)
        if (EndsWithNoCase(name, suffix)) return false;
    for (std::string_view skipped : kSkippedNames)
        if (name == skipped) return false;
    return true;
}

void LOG::GetStackTrace(const rt::StackTrace& trace, std::string& file, int& line, Filter filter) {
    file.clear();
    line = 0;
    const std::string dataPath = engine::AppFolders::dataPath();
    const auto& frames = trace.Frames();
    bool taken = false;
    // Each accepted frame overwrites the one before, so the accepted frame with the lowest index
    // wins. The first frame met that has a file is taken without the filter or folder test, as the
    // fallback.
    for (size_t i = frames.size(); i-- > 0;) {
        const rt::StackFrame& frame = frames[i];
        if (frame.file.empty()) continue;
        if (taken && filter && !filter(frame.file)) continue;
        std::string name = Slashed(frame.file);
        if (name.compare(0, dataPath.size(), dataPath) == 0) {
            // Keeps the last six characters of the data path: with /game/Assets, 12 long, the
            // first 6 go and /game/Assets/ui/A.cs becomes Assets/ui/A.cs.
            name.erase(0, dataPath.size() >= 6 ? dataPath.size() - 6 : 0);
        } else if (taken) {
            continue;
        }
        file = std::move(name);
        line = frame.line;
        taken = true;
    }
}

void LOG::GetStackTraceAsset(std::string& file, int& line) {
    GetStackTrace(rt::StackTrace::Capture(1), file, line, &IsNoRecordAsset);
}

std::string LOG::GetStackTraceAsset() {
    std::string file;
    int line = 0;
    GetStackTrace(rt::StackTrace::Capture(1), file, line, &IsNoRecordAsset);
    // When no frame has a file this gives ":0".
    return rt::Format("{0}:{1}", file, line);
}

std::string LOG::GetStackTrace() {
    return rt::StackTrace::Capture(1).ToString();
}

}  // namespace BF
