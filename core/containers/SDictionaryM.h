#pragma once
// SDictionaryM<K, V>: a sorted multimap that stores a key's single value
// without a list; a list is made only for the second value under a key.
// Count is the number of values over all keys.
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <variant>
#include <vector>

namespace BF {

template <class K, class V, class Cmp = std::less<K>>
class SDictionaryM {
    using Entry = std::variant<V, std::vector<V>>;
    using Tree = std::map<K, Entry, Cmp>;

public:
    SDictionaryM() = default;
    explicit SDictionaryM(const Cmp& comparer) : mList(comparer) {}

    int32_t Count = 0;

    void Add(const K& key, V value) {
        auto it = mList.find(key);
        if (it == mList.end()) {
            mList.emplace(key, Entry(std::in_place_index<0>, std::move(value)));
        } else if (auto* list = std::get_if<1>(&it->second)) {
            list->push_back(std::move(value));
        } else {
            std::vector<V> two;
            two.push_back(std::move(std::get<0>(it->second)));
            two.push_back(std::move(value));
            it->second = std::move(two);
        }
        ++Count;
    }
    // Removes the key with all its values; returns how many went.
    int32_t Remove(const K& key) {
        auto it = mList.find(key);
        if (it == mList.end()) return 0;
        int32_t n = 1;
        if (auto* list = std::get_if<1>(&it->second)) n = static_cast<int32_t>(list->size());
        mList.erase(it);
        Count -= n;
        return n;
    }
    // Removes the first value equal to `value`; returns 1 or 0.
    int32_t Remove(const K& key, const V& value) {
        auto it = mList.find(key);
        if (it == mList.end()) return 0;
        if (auto* list = std::get_if<1>(&it->second)) {
            for (auto v = list->begin(); v != list->end(); ++v) {
                if (*v == value) {
                    list->erase(v);
                    if (list->empty()) mList.erase(it);
                    --Count;
                    return 1;
                }
            }
            return 0;
        }
        if (!(std::get<0>(it->second) == value)) return 0;
        mList.erase(it);
        --Count;
        return 1;
    }
    void Clear() {
        mList.clear();
        Count = 0;
    }
    // Keys in order, each key's values in list order; stops at the first false.
    template <class Fn>
    void ForEach(Fn&& func) const {
        for (auto& [key, entry] : mList) {
            if (auto* list = std::get_if<1>(&entry)) {
                for (auto& v : *list)
                    if (!func(key, v)) return;
            } else if (!func(key, std::get<0>(entry))) {
                return;
            }
        }
    }

    // Steps over the same (key, value) sequence as ForEach.
    class Enumerator {
    public:
        explicit Enumerator(const SDictionaryM* dic) : Dic(dic), it_(dic->mList.begin()) {}
        bool MoveNext() {
            for (;;) {
                if (current_index == -2) {
                    if (it_ == Dic->mList.end()) return false;  // past the end stays there
                    if (started_) ++it_;
                    started_ = true;
                    if (it_ == Dic->mList.end()) return false;
                    current_index = -1;
                }
                if (auto* list = std::get_if<1>(&it_->second)) {
                    if (++current_index < static_cast<int32_t>(list->size())) {
                        current_ = {&it_->first, &(*list)[size_t(current_index)]};
                        return true;
                    }
                    current_index = -2;
                    continue;
                }
                current_ = {&it_->first, &std::get<0>(it_->second)};
                current_index = -2;
                return true;
            }
        }
        const K& Key() const { return *current_.first; }
        const V& Value() const { return *current_.second; }
        void Reset() {
            it_ = Dic->mList.begin();
            started_ = false;
            current_index = -2;
            current_ = {};
        }

    private:
        const SDictionaryM* Dic;
        typename Tree::const_iterator it_;
        bool started_ = false;
        int32_t current_index = -2;
        std::pair<const K*, const V*> current_{};
    };
    Enumerator GetEnumerator() const { return Enumerator(this); }

private:
    Tree mList;
};

}  // namespace BF
