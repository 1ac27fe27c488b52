#pragma once
// Error lines of one document read or one tree build. Every line starts with
// the file name. A damaged download can repeat one fault many thousand times
// (20,000 children of one unknown type), so each kind of line is written the
// first few times only, and one closing line counts the rest.
// Internal to the engine layer.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/log/Report.h"
#include "runtime/Format.h"

namespace engine::detail {

class LoadErrors {
public:
    static constexpr size_t kShown = 3;  // lines of one kind written before they are only counted

    explicit LoadErrors(std::string_view file) : file_(file) {}
    ~LoadErrors() { Flush(); }
    LoadErrors(const LoadErrors&) = delete;
    LoadErrors& operator=(const LoadErrors&) = delete;

    const std::string& file() const noexcept { return file_; }

    // `format` sees the file as {0} and the arguments from {1} on. Lines of
    // one `kind` (the format and the text that tells them apart, e.g. a
    // type name) are collapsed after the first few.
    template <class... A>
    void Error(std::string_view kind, std::string_view format, const A&... a) noexcept {
        try {
            std::string key;
            key.reserve(format.size() + kind.size() + 1);
            key.append(format).append("\x1f").append(kind);
            auto [it, fresh] = kinds_.try_emplace(std::move(key));
            if (fresh) order_.push_back(&it->first);
            Kind& k = it->second;
            if (++k.count > kShown) return;
            const rt::FormatArg args[] = {rt::FormatArg(file_), rt::FormatArg(a)...};
            std::string text = rt::FormatArray(format, args);
            if (k.count == 1) k.first = text;
            Report(LogType::Error, text);
        } catch (...) {
            Report(LogType::Error, file_ + ": an error line could not be written");
        }
    }

    // Writes the closing lines of the kinds that were cut short.
    void Flush() noexcept {
        try {
            for (const std::string* key : order_) {
                Kind& k = kinds_[*key];
                if (k.count > kShown) {
                    std::string_view first = k.first;
                    if (first.starts_with(file_ + ": ")) first.remove_prefix(file_.size() + 2);
                    ReportError("{0}: ... and {1} more lines like \"{2}\"", file_, k.count - kShown,
                                std::string(first));
                }
                k.count = 0;
            }
            order_.clear();
            kinds_.clear();
        } catch (...) {
        }
    }

private:
    struct Kind {
        size_t count = 0;
        std::string first;
    };
    std::string file_;
    std::unordered_map<std::string, Kind> kinds_;
    std::vector<const std::string*> order_;  // kinds in order of their first line
};

}  // namespace engine::detail
