#pragma once
// Small list and text-buffer helpers of the rich text.
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Format.h"

namespace ZEL {

struct ObjectExtension {
    // The last element; the list must not be empty.
    template <class T>
    static T& back(std::vector<T>& list) {
        return list.back();
    }
    // Removes and returns the last element; a default value for an empty list.
    template <class T>
    static T pop_back(std::vector<T>& list) {
        if (list.empty()) return T{};
        T v = std::move(list.back());
        list.pop_back();
        return v;
    }
    // Appends the formatted text and a line feed.
    template <class... A>
    static void AppendLine(std::string& sb, std::string_view format, const A&... args) {
        if constexpr (sizeof...(A) == 0)
            sb.append(format);
        else
            sb += rt::Format(format, args...);
        sb += '\n';
    }
};

}  // namespace ZEL
