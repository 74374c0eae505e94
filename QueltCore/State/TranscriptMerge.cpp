#include "TranscriptMerge.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace AppFeature {

namespace {

bool isOptimistic(const OCMessage& message)
{
    return message.info.id.startsWith(QLatin1String("user-pending-"));
}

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

State::Transcript mergeReadTranscript(const State::Transcript& shown, std::vector<OCMessage> read)
{
    QHash<QString, qsizetype> shownAt;
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (!isOptimistic(shown.at(i)))
            shownAt.insert(shown.at(i).info.id, i);

    State::Transcript merged;
    QSet<QString> readIDs;
    double newestRead = 0;
    for (OCMessage& message : read) {
        readIDs.insert(message.info.id);
        newestRead = std::max(newestRead, message.info.time.created.value_or(0));
        const auto at = shownAt.constFind(message.info.id);
        if (at == shownAt.cend()) {
            merged.append(std::move(message));
            continue;
        }
        const OCMessage& mine = shown.at(*at);
        const bool readUnderWay = !message.info.time.completed;
        if (readUnderWay && mine.info.time.completed) {
            merged.append(shown.element(*at));
            continue;
        }
        if (readUnderWay)
            keepStreamedParts(message, mine);
        if (message == mine)
            merged.append(shown.element(*at));
        else
            merged.append(std::move(message));
    }

    for (qsizetype i = 0; i < shown.size(); ++i) {
        const OCMessage& mine = shown.at(i);
        if (!isOptimistic(mine) && !readIDs.contains(mine.info.id) && mine.info.time.created.value_or(0) > newestRead)
            merged.append(shown.element(i));
    }
    return merged;
}

} // namespace AppFeature
