#pragma once
// MultKeyMap<K>: one Map<K, V> per value type V, looked up by V's type.
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "core/containers/Map.h"

namespace BF {

template <class K>
class MultKeyMap {
public:
    // The map for V; with `create` a missing one is made, else null.
    template <class V>
    Map<K, V>* Get(bool create) {
        auto it = maps_.find(std::type_index(typeid(V)));
        if (it != maps_.end()) return static_cast<Map<K, V>*>(it->second.get());
        if (!create) return nullptr;
        auto made = std::make_shared<Map<K, V>>();
        Map<K, V>* raw = made.get();
        maps_.emplace(std::type_index(typeid(V)), std::move(made));
        return raw;
    }
    // A key already present in V's map raises std::invalid_argument.
    template <class V>
    void Add(const K& key, V value) {
        if (!Get<V>(true)->emplace(key, std::move(value)).second)
            throw std::invalid_argument("An item with the same key has already been added.");
    }
    template <class V>
    bool TryGetValue(Map<K, V>*& map) {
        map = Get<V>(false);
        return map != nullptr;
    }
    void RemoveAll() { maps_.clear(); }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> maps_;
};

}  // namespace BF
