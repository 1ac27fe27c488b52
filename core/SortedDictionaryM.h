#pragma once
// A sorted multimap: keys in order, and under each key its values in the order
// they were added. Count is the number of values, not keys. It must not be
// changed while it is enumerated.
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace BF {

template <class K, class V, class Compare = std::less<K>>
class SortedDictionaryM {
    using Map = std::map<K, std::vector<V>, Compare>;

public:
    SortedDictionaryM() = default;
    explicit SortedDictionaryM(Compare comparer) : m_map(std::move(comparer)) {}

    int32_t Count() const { return m_count; }

    void Add(const K& key, V value) {
        m_map[key].push_back(std::move(value));
        ++m_count;
    }

    // Removes the first value under the key equal to `value`; the key goes
    // when it holds nothing more.
    bool Remove(const K& key, const V& value) {
        auto it = m_map.find(key);
        if (it == m_map.end()) return false;
        auto& values = it->second;
        for (auto v = values.begin(); v != values.end(); ++v)
            if (*v == value) {
                values.erase(v);
                if (values.empty()) m_map.erase(it);
                --m_count;
                return true;
            }
        return false;
    }

    // Drops the key with all its values; returns how many there were.
    int32_t Remove(const K& key) {
        auto it = m_map.find(key);
        if (it == m_map.end()) return 0;
        int32_t n = int32_t(it->second.size());
        m_map.erase(it);
        m_count -= n;
        return n;
    }

    // Visits (key, value) in order; stops at the first call that returns false.
    template <class F>
    void ForEach(F&& func) const {
        for (const auto& [key, values] : m_map)
            for (const V& v : values)
                if (!func(key, v)) return;
    }

    void Clear() {
        m_map.clear();
        m_count = 0;
    }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::pair<const K&, const V&>;
        using difference_type = std::ptrdiff_t;

        const_iterator() = default;
        value_type operator*() const { return {m_key->first, m_key->second[m_index]}; }
        const_iterator& operator++() {
            if (++m_index == m_key->second.size()) {
                ++m_key;
                m_index = 0;
            }
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator& o) const { return m_key == o.m_key && m_index == o.m_index; }

    private:
        friend class SortedDictionaryM;
        explicit const_iterator(typename Map::const_iterator key) : m_key(key) {}
        typename Map::const_iterator m_key{};
        size_t m_index = 0;
    };

    const_iterator begin() const { return const_iterator(m_map.begin()); }
    const_iterator end() const { return const_iterator(m_map.end()); }

private:
    Map m_map;
    int32_t m_count = 0;
};

}  // namespace BF
