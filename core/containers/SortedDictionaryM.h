#pragma once
// A sorted multimap: keys in order, and under each key its values in the order
// they were added. Count is the number of values, not keys. It must not be
// changed while it is enumerated. The storage is SDictionaryM's (a key's
// single value is kept without a list); this is its bool-and-iterator face.
#include <cstdint>
#include <functional>
#include <iterator>
#include <utility>

#include "core/containers/SDictionaryM.h"

namespace BF {

template <class K, class V, class Compare = std::less<K>>
class SortedDictionaryM {
    using Store = SDictionaryM<K, V, Compare>;

public:
    SortedDictionaryM() = default;
    explicit SortedDictionaryM(Compare comparer) : m_store(comparer) {}

    int32_t Count() const { return m_store.Count; }
    void Add(const K& key, V value) { m_store.Add(key, std::move(value)); }
    // Removes the first value under the key equal to `value`; the key goes
    // when it holds nothing more.
    bool Remove(const K& key, const V& value) { return m_store.Remove(key, value) != 0; }
    // Drops the key with all its values; returns how many there were.
    int32_t Remove(const K& key) { return m_store.Remove(key); }
    // Visits (key, value) in order; stops at the first call that returns false.
    template <class F>
    void ForEach(F&& func) const {
        m_store.ForEach(std::forward<F>(func));
    }
    void Clear() { m_store.Clear(); }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::pair<const K&, const V&>;
        using difference_type = std::ptrdiff_t;

        value_type operator*() const { return {m_e.Key(), m_e.Value()}; }
        const_iterator& operator++() {
            m_end = !m_e.MoveNext();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator& o) const {
            if (m_end || o.m_end) return m_end == o.m_end;
            return &m_e.Key() == &o.m_e.Key() && &m_e.Value() == &o.m_e.Value();
        }

    private:
        friend class SortedDictionaryM;
        const_iterator(const Store* store, bool atEnd) : m_e(store), m_end(atEnd) {
            if (!m_end) ++*this;
        }
        typename Store::Enumerator m_e;
        bool m_end;
    };

    const_iterator begin() const { return const_iterator(&m_store, false); }
    const_iterator end() const { return const_iterator(&m_store, true); }

private:
    Store m_store;
};

}  // namespace BF
