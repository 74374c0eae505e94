#include "TranscriptMerge.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>

namespace AppFeature {

namespace {

using Element = State::Transcript::Element;

bool isOptimistic(const OCMessage& message)
{
    return message.info.id.startsWith(QLatin1String("user-pending-"));
}

// Where a read beginning with `first` begins in `shown`: at that message; when it is not shown,
// after the shown messages created before it.
qsizetype spanStart(const State::Transcript& shown, const OCMessage& first)
{
    if (shown.isEmpty() || shown.first().info.id == first.info.id)
        return 0;
    // A read of the last messages begins near the end.
    if (const auto at = shown.lastIndexWhere([&](const OCMessage& m) { return m.info.id == first.info.id; }))
        return *at;
    qsizetype start = 0;
    for (; first.info.time.created && start < shown.size(); ++start) {
        const OCMessage& mine = shown.at(start);
        if (isOptimistic(mine) || !mine.info.time.created || *mine.info.time.created >= *first.info.time.created)
            break;
    }
    return start;
}

double newestCreated(const State::Transcript& messages)
{
    double newest = 0;
    for (const OCMessage& message : messages)
        newest = std::max(newest, message.info.time.created.value_or(0));
    return newest;
}

// One read message over the shown message of the same id.
Element mergeMessage(const Element& theirs, const Element& mine)
{
    if (theirs == mine)
        return mine;
    const bool readUnderWay = !theirs->info.time.completed;
    if (readUnderWay && mine->info.time.completed)
        return mine;
    if (!readUnderWay)
        return *theirs == *mine ? mine : theirs;
    OCMessage kept = *theirs;
    keepStreamedParts(kept, *mine);
    return kept == *mine ? mine : std::make_shared<const OCMessage>(std::move(kept));
}

// The merged transcript, written out only from where it first differs from the shown one: a read
// that changes nothing costs no new list, and the views see the very same one.
class MergedTranscript {
public:
    explicit MergedTranscript(const State::Transcript& shown) : m_shown(shown) {}

    void push(const Element& element)
    {
        if (!m_diverged) {
            if (m_same < m_shown.size() && m_shown.element(m_same) == element) {
                ++m_same;
                return;
            }
            m_diverged = true;
            for (qsizetype i = 0; i < m_same; ++i)
                m_out.append(m_shown.element(i));
        }
        m_out.append(element);
    }

    State::Transcript result() const
    {
        if (m_diverged)
            return m_out;
        if (m_same == m_shown.size())
            return m_shown;
        State::Transcript prefix;
        for (qsizetype i = 0; i < m_same; ++i)
            prefix.append(m_shown.element(i));
        return prefix;
    }

private:
    const State::Transcript& m_shown;
    qsizetype m_same = 0; // while not diverged, the result is the shown list's first m_same elements
    bool m_diverged = false;
    State::Transcript m_out;
};

} // namespace

void keepStreamedParts(OCMessage& read, const OCMessage& shown)
{
    for (const OCMessagePart& mine : shown.parts) {
        const auto theirs = std::find_if(read.parts.begin(), read.parts.end(),
                                         [&](const OCMessagePart& part) { return part.id == mine.id; });
        if (theirs == read.parts.end()) {
            read.parts.push_back(mine);
            continue;
        }
        if (mine.text && (!theirs->text || mine.text->size() > theirs->text->size()))
            theirs->text = mine.text;
    }
}

State::Transcript mergeReadTranscript(const State::Transcript& shown, const State::Transcript& read)
{
    if (read.isEmpty())
        return shown;
    MergedTranscript merged(shown);
    const qsizetype start = spanStart(shown, read.first());
    for (qsizetype i = 0; i < start; ++i)
        merged.push(shown.element(i));

    // Read and shown messages side by side, as long as they are the same messages in the same order:
    // the rule for a re-read, which compares nothing where the read holds the shown elements.
    qsizetype r = 0;
    qsizetype s = start;
    for (; r < read.size() && s < shown.size(); ++r, ++s) {
        const Element& theirs = read.element(r);
        const Element& mine = shown.element(s);
        if (theirs != mine && (isOptimistic(*mine) || theirs->info.id != mine->info.id))
            break;
        merged.push(mergeMessage(theirs, mine));
    }
    if (r == read.size() && s == shown.size())
        return merged.result();

    // The rest by id: messages added, removed or moved on either side.
    QHash<QString, qsizetype> shownAt;
    for (qsizetype i = s; i < shown.size(); ++i)
        if (!isOptimistic(shown.at(i)))
            shownAt.insert(shown.at(i).info.id, i);
    QSet<QString> readIDs;
    for (; r < read.size(); ++r) {
        const Element& theirs = read.element(r);
        readIDs.insert(theirs->info.id);
        const auto at = shownAt.constFind(theirs->info.id);
        merged.push(at == shownAt.cend() ? theirs : mergeMessage(theirs, shown.element(*at)));
    }
    std::optional<double> newestRead;
    for (; s < shown.size(); ++s) {
        const OCMessage& mine = shown.at(s);
        if (isOptimistic(mine) || readIDs.contains(mine.info.id))
            continue;
        if (!newestRead)
            newestRead = newestCreated(read);
        if (mine.info.time.created.value_or(0) > *newestRead)
            merged.push(shown.element(s));
    }
    return merged.result();
}

State::Transcript shareShown(std::vector<OCMessage> read, const State::Transcript& shown)
{
    QHash<QString, qsizetype> shownAt;
    shownAt.reserve(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i)
        shownAt.insert(shown.at(i).info.id, i);
    State::Transcript shared;
    for (OCMessage& message : read) {
        const auto at = shownAt.constFind(message.info.id);
        if (at != shownAt.cend() && shown.at(*at) == message)
            shared.append(shown.element(*at));
        else
            shared.append(std::move(message));
    }
    return shared;
}

} // namespace AppFeature
