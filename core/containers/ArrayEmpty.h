#pragma once
// One shared empty array per element type.
#include <vector>

namespace BF {

template <class T>
class ArrayEmpty {
public:
    static const std::vector<T>& Get() noexcept {
        static const std::vector<T> empty;
        return empty;
    }
};

}  // namespace BF
