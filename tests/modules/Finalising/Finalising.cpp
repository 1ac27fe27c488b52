// A module with a static object whose destructor and a finaliser each
// append a word to the file named by DURU_FINALISING_LOG, so a test sees
// what of it ran at exit. Its registration refuses the module when
// DURU_REFUSE_FINALISING is set.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "runtime/Builder.h"

namespace {
void Note(const char* word) {
    if (const char* path = std::getenv("DURU_FINALISING_LOG"))
        if (std::FILE* f = std::fopen(path, "a")) {
            std::fputs(word, f);
            std::fclose(f);
        }
}

struct Farewell {
    ~Farewell() { Note("destructor;"); }
};
Farewell farewell;

[[gnu::destructor]] void Finish() { Note("finaliser;"); }
}  // namespace

DURU_HOT_MODULE("Finalising") {
    (void)m;
    if (std::getenv("DURU_REFUSE_FINALISING")) throw std::runtime_error("refused on request");
}
