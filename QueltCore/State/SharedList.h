#pragma once

#include <QList>

#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

// A list of immutable values, each held once and shared by every copy of the list.
//
// Meant for large state fields such as a chat transcript: copying the list (a state snapshot, an
// observer's last value, an effect capture) shares one array; changing one element (a streamed
// delta) copies the array of pointers and that one element, never the others. Equality compares
// pointers before values, so two lists that share most elements compare in time proportional to
// the number of elements, with a deep comparison only where elements differ.
//
// Elements are never changed where they lie: `modify` builds a new element from a copy of the old
// one, so a snapshot taken earlier keeps the old value.
template <class T>
class SharedList {
public:
    using value_type = T;
    using Element = std::shared_ptr<const T>;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        explicit const_iterator(typename QList<Element>::const_iterator at) : m_at(at) {}

        reference operator*() const { return **m_at; }
        pointer operator->() const { return m_at->get(); }
        reference operator[](difference_type n) const { return *m_at[n]; }

        const_iterator& operator++() { ++m_at; return *this; }
        const_iterator operator++(int) { auto copy = *this; ++m_at; return copy; }
        const_iterator& operator--() { --m_at; return *this; }
        const_iterator operator--(int) { auto copy = *this; --m_at; return copy; }
        const_iterator& operator+=(difference_type n) { m_at += n; return *this; }
        const_iterator& operator-=(difference_type n) { m_at -= n; return *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.m_at - b.m_at; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_at == b.m_at; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return (a.m_at - b.m_at) <=> 0; }

    private:
        typename QList<Element>::const_iterator m_at{};
    };
    using iterator = const_iterator;

    SharedList() = default;
    SharedList(std::initializer_list<T> values)
    {
        m_items.reserve(qsizetype(values.size()));
        for (const T& value : values)
            m_items.append(std::make_shared<const T>(value));
    }
    explicit SharedList(std::vector<T> values)
    {
        m_items.reserve(qsizetype(values.size()));
        for (T& value : values)
            m_items.append(std::make_shared<const T>(std::move(value)));
    }

    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    bool empty() const { return m_items.isEmpty(); }

    const T& at(qsizetype i) const { return *m_items.at(i); }
    const T& operator[](qsizetype i) const { return *m_items.at(i); }
    const T& first() const { return *m_items.first(); }
    const T& last() const { return *m_items.last(); }
    // The shared element itself, for a reader that wants to keep it without copying.
    const Element& element(qsizetype i) const { return m_items.at(i); }

    const_iterator begin() const { return const_iterator(m_items.cbegin()); }
    const_iterator end() const { return const_iterator(m_items.cend()); }

    void append(T value) { m_items.append(std::make_shared<const T>(std::move(value))); }
    // Appends an element shared with another list (no copy of the value).
    void append(Element element) { m_items.append(std::move(element)); }
    void insert(qsizetype i, T value) { m_items.insert(i, std::make_shared<const T>(std::move(value))); }
    void replace(qsizetype i, T value) { m_items.replace(i, std::make_shared<const T>(std::move(value))); }
    void removeAt(qsizetype i) { m_items.removeAt(i); }
    void clear() { m_items.clear(); }

    // Replaces element i with a changed copy of it: `change(T&)` edits the copy.
    template <class Change>
    void modify(qsizetype i, Change&& change)
    {
        T copy = *m_items.at(i);
        std::forward<Change>(change)(copy);
        m_items.replace(i, std::make_shared<const T>(std::move(copy)));
    }

    template <class Predicate>
    qsizetype removeIf(Predicate&& matches)
    {
        return m_items.removeIf([&](const Element& element) { return matches(*element); });
    }

    template <class Predicate>
    std::optional<qsizetype> indexWhere(Predicate&& matches) const
    {
        for (qsizetype i = 0; i < m_items.size(); ++i)
            if (matches(*m_items.at(i)))
                return i;
        return std::nullopt;
    }

    // From the end: what streams is nearly always the last item.
    template <class Predicate>
    std::optional<qsizetype> lastIndexWhere(Predicate&& matches) const
    {
        for (qsizetype i = m_items.size() - 1; i >= 0; --i)
            if (matches(*m_items.at(i)))
                return i;
        return std::nullopt;
    }

    std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }

    friend bool operator==(const SharedList& a, const SharedList& b)
    {
        if (a.m_items.size() != b.m_items.size())
            return false;
        if (a.m_items.constData() == b.m_items.constData())
            return true;
        for (qsizetype i = 0; i < a.m_items.size(); ++i) {
            const Element& x = a.m_items.at(i);
            const Element& y = b.m_items.at(i);
            if (x != y && !(*x == *y))
                return false;
        }
        return true;
    }

private:
    QList<Element> m_items;
};
