#pragma once
// An ordered list that owns its items. Removing an item only unlinks it: the item moves to
// the list's store of removed items and lives until the list itself is destroyed, because
// others (checks, access entries, alarm records, the editor's views) may still point at it.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

template <class T>
class OwnedList {
  public:
    // Iterates the listed items as raw pointers.
    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T*;
        using difference_type = std::ptrdiff_t;
        using pointer = T* const*;
        using reference = T*;

        const_iterator() = default;
        explicit const_iterator(typename std::vector<std::unique_ptr<T>>::const_iterator it)
            : m_it(it) {}
        T* operator*() const { return m_it->get(); }
        const_iterator& operator++() {
            ++m_it;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++m_it;
            return old;
        }
        bool operator==(const const_iterator& other) const { return m_it == other.m_it; }

      private:
        typename std::vector<std::unique_ptr<T>>::const_iterator m_it;
    };

    OwnedList() = default;
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;
    OwnedList(OwnedList&&) noexcept = default;
    OwnedList& operator=(OwnedList&&) noexcept = default;
    ~OwnedList() = default;

    int count() const { return static_cast<int>(m_items.size()); }
    bool empty() const { return m_items.empty(); }
    // The item at a position, nullptr outside the list.
    T* at(int index) const {
        if (index < 0 || index >= count())
            return nullptr;
        return m_items[static_cast<size_t>(index)].get();
    }
    T* front() const { return at(0); }
    T* back() const { return at(count() - 1); }

    T* append(std::unique_ptr<T> item) {
        T* raw = item.get();
        if (raw)
            m_items.push_back(std::move(item));
        return raw;
    }
    // Unlinks the item at a position; false outside the list.
    bool remove_at(int index) {
        if (index < 0 || index >= count())
            return false;
        auto it = m_items.begin() + index;
        m_removed.push_back(std::move(*it));
        m_items.erase(it);
        return true;
    }
    bool remove(const T* item) { return remove_at(index_of(item)); }
    // Unlinks every item.
    void clear() {
        for (auto& item : m_items)
            m_removed.push_back(std::move(item));
        m_items.clear();
    }
    // Position of the item (by identity), -1 when it is not listed.
    int index_of(const T* item) const {
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i].get() == item)
                return static_cast<int>(i);
        }
        return -1;
    }
    template <class Less>
    void stable_sort(Less less) {
        std::stable_sort(m_items.begin(), m_items.end(),
                         [&less](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
                             return less(a.get(), b.get());
                         });
    }

    const_iterator begin() const { return const_iterator(m_items.cbegin()); }
    const_iterator end() const { return const_iterator(m_items.cend()); }

  private:
    std::vector<std::unique_ptr<T>> m_items;
    std::vector<std::unique_ptr<T>> m_removed;
};
