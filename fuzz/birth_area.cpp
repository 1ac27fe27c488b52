// Birth-area files come from the resource set. Every text ends in areas or a
// logged error; the areas never outnumber the file's lines (whatever count
// its first line claims), the areas of a file read without error read back
// the same from their own text, and a random cell can be drawn from
// whatever was read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "core/log/Log.h"
#include "pathfinding/VisitorPoints.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (Log::Set(nullptr), true);  // errors are expected; keep the run quiet
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    BF::VisitorPoints v;
    const bool ok = v.Parse(text, "fuzz");
    size_t lines = 1;
    for (char c : text)
        if (c == '\n') ++lines;
    Check(v.birthRects.size() < lines);
    if (ok) {
        std::string again = std::to_string(v.birthRects.size());
        for (const auto& r : v.birthRects)
            again += "\r\n" + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                     std::to_string(r.width) + "," + std::to_string(r.height);
        BF::VisitorPoints w;
        Check(w.Parse(again, "again") && w.birthRects == v.birthRects);
    }
    if (!v.birthRects.empty()) (void)v.RandomBirthPoint();
    return 0;
}
