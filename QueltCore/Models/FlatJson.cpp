/*
 * A recursive-descent parse over one byte range that records only views into the input. read
 * resets the cursor and counts; object reads one braced object and string reads one quoted string.
 * An object's number is taken at its opening brace, so the root is 0, but its members are copied
 * into the shared member array only when it closes. Any nested object has stored its members by
 * then, which keeps each object's members in one contiguous slice. find and forEachMember walk
 * that slice, and text resolves escapes only when a value is asked for.
 */
#include "FlatJson.h"

#include <QVarLengthArray>

#include <cstring>

bool FlatJson::read(QByteArrayView json)
{
    m_at = json.data();
    m_end = m_at + json.size();
    m_memberCount = 0;
    m_objectCount = 0;
    int index = 0;
    // Resetting both counts lets one reader be reused. m_at must reach m_end exactly, so any
    // trailing byte, even a newline, declines the text.
    return object(1, index) && m_at == m_end;
}

bool FlatJson::object(int depth, int& index)
{
    // depth starts at 1, so with maxDepth 3 the root, a child and a grandchild are read and a
    // fourth level is declined; a ninth object is declined too.
    if (depth > maxDepth || m_objectCount == maxObjects || m_at == m_end || *m_at != '{')
        return false;
    ++m_at;
    index = m_objectCount++;
    // Members gather here because nested objects append their own members to m_members during this
    // loop.
    std::array<Member, maxMembersPerObject> members;
    int count = 0;
    if (m_at != m_end && *m_at == '}') {
        ++m_at;
    } else {
        for (;;) {
            if (count == maxMembersPerObject)
                return false;
            Member& member = members[std::size_t(count)];
            bool keyEscaped = false;
            bool keyNonAscii = false;
            // Keys with escapes or high bytes are declined so that find can compare raw bytes
            // against a Latin-1 key.
            if (!string(member.key, keyEscaped, keyNonAscii) || keyEscaped || keyNonAscii)
                return false;
            // Which of two equal keys QJsonDocument keeps is its own affair.
            for (int i = 0; i < count; ++i)
                if (members[std::size_t(i)].key == member.key)
                    return false;
            if (m_at == m_end || *m_at != ':')
                return false;
            ++m_at;
            if (m_at == m_end)
                return false;
            // Reset because string() only ever sets escaped and nonAscii to true, never back to
            // false.
            member.value = Value{};
            // Anything else, such as a number, literal or array, reaches string(), which declines
            // any value not starting with a quote.
            if (*m_at == '{') {
                member.value.isObject = true;
                if (!object(depth + 1, member.value.object))
                    return false;
            } else if (!string(member.value.raw, member.value.escaped, member.value.nonAscii)) {
                return false;
            }
            ++count;
            // No white space is skipped, so the next byte must be the closing brace or a comma.
            if (m_at == m_end)
                return false;
            if (*m_at == '}') {
                ++m_at;
                break;
            }
            if (*m_at != ',')
                return false;
            ++m_at;
        }
    }
    // The total cap is checked at close, after any children have already taken their slots.
    if (m_memberCount + count > maxMembers)
        return false;
    m_objects[std::size_t(index)] = Object{m_memberCount, count};
    std::copy_n(members.begin(), count, m_members.begin() + m_memberCount);
    m_memberCount += count;
    return true;
}

bool FlatJson::string(QByteArrayView& raw, bool& escaped, bool& nonAscii)
{
    if (m_at == m_end || *m_at != '"')
        return false;
    const char* const begin = ++m_at;
    for (; m_at != m_end; ++m_at) {
        const auto c = static_cast<unsigned char>(*m_at);
        if (c == '"') {
            raw = QByteArrayView(begin, m_at - begin);
            ++m_at;
            // UTF-8 is validated only when a high byte was seen; pure ASCII needs no check.
            return !nonAscii || raw.isValidUtf8();
        }
        if (c < 0x20)
            return false;
        if (c >= 0x80) {
            nonAscii = true;
        } else if (c == '\\') {
            if (++m_at == m_end || !std::strchr("\"\\/bfnrt", *m_at) || *m_at == '\0')
                return false;
            escaped = true;
        }
    }
    // The input ended before a closing quote.
    return false;
}

const FlatJson::Value* FlatJson::find(int object, QLatin1StringView key) const
{
    // object must be an index taken from a successful read.
    const Object& o = m_objects[std::size_t(object)];
    for (int i = o.first; i < o.first + o.count; ++i)
        if (m_members[std::size_t(i)].key == QByteArrayView(key.data(), key.size()))
            return &m_members[std::size_t(i)].value;
    return nullptr;
}

QString FlatJson::text(const Value& value)
{
    // Latin-1 decoding equals ASCII here, since a value without nonAscii holds no byte above 0x7F.
    if (!value.escaped)
        return value.nonAscii ? QString::fromUtf8(value.raw) : QString::fromLatin1(value.raw);
    QVarLengthArray<char, 256> bytes;
    bytes.reserve(value.raw.size());
    for (qsizetype i = 0; i < value.raw.size(); ++i) {
        char c = value.raw[i];
        if (c == '\\') {
            // In range because string() accepted every backslash only with a character after it.
            switch (value.raw[++i]) {
            case 'b': c = '\b'; break;
            case 'f': c = '\f'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            default: c = value.raw[i]; break; // '"', '\\' and '/' stand for themselves
            }
        }
        bytes.append(c);
    }
    const QByteArrayView unescaped(bytes.constData(), bytes.size());
    // Unescaping byte by byte keeps UTF-8 intact, since every byte of a multibyte sequence is 0x80
    // or above and is never a backslash.
    return value.nonAscii ? QString::fromUtf8(unescaped) : QString::fromLatin1(unescaped);
}
