#pragma once

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>

#include <array>

// A reader for the JSON of most engine events (a text delta, a "sync"): objects, a few levels deep,
// whose values are strings or objects. It reads such a text in one pass without building a
// QJsonDocument, whose tree and key lookups cost more than the rest of an event's decoding.
//
// It declines every text it does not read exactly as QJsonDocument::fromJson reads it: numbers,
// literals, arrays, "\u" escapes, keys with escapes, repeated keys, white space outside strings,
// invalid UTF-8, deeper nesting or more members than it holds. A declined text is then read with
// QJsonDocument, so declining costs time, never a different result.
class FlatJson {
public:
    static constexpr int maxDepth = 3;
    static constexpr int maxMembersPerObject = 16;
    static constexpr int maxMembers = 48;
    static constexpr int maxObjects = 8;

    struct Value {
        bool isObject = false;
        int object = -1;        // when isObject: the object's index
        QByteArrayView raw;     // when a string: its text between the quotes, escapes not resolved
        bool escaped = false;   // the raw text holds a backslash escape
        bool nonAscii = false;  // the raw text holds bytes above 0x7F (valid UTF-8)
    };

    // Reads `json`; false when declined. The views point into `json`, which must outlive their use.
    bool read(QByteArrayView json);

    // The outermost object is 0.
    static constexpr int root = 0;
    // The value under `key` in `object`, or null.
    const Value* find(int object, QLatin1StringView key) const;
    // Calls `visit(QByteArrayView key, const Value&)` for each member of `object`.
    template <class Visit>
    void forEachMember(int object, Visit&& visit) const
    {
        const Object& o = m_objects[std::size_t(object)];
        for (int i = o.first; i < o.first + o.count; ++i)
            visit(m_members[std::size_t(i)].key, m_members[std::size_t(i)].value);
    }

    // A string value as QJsonDocument gives it.
    static QString text(const Value& value);

private:
    struct Member {
        QByteArrayView key;
        Value value;
    };
    struct Object {
        int first = 0;
        int count = 0;
    };

    bool object(int depth, int& index);
    bool string(QByteArrayView& raw, bool& escaped, bool& nonAscii);

    const char* m_at = nullptr;
    const char* m_end = nullptr;
    std::array<Member, maxMembers> m_members;
    int m_memberCount = 0;
    std::array<Object, maxObjects> m_objects;
    int m_objectCount = 0;
};
