#pragma once

// The session list, selection, creation and deletion.

#include "AppFeatureReducer.h"

#include <algorithm>

namespace AppFeature {

Fx handle(const Reducer& reducer, State& state, const actions::SelectChat& action);
Fx handle(const Reducer& reducer, State& state, const actions::CreateNewSession& action);
Fx handle(const Reducer& reducer, State& state, const actions::StartNewChat& action);
Fx handle(const Reducer& reducer, State& state, const actions::SessionsLoaded& action);
Fx handle(const Reducer& reducer, State& state, const actions::SessionLoadFailed& action);
Fx handle(const Reducer& reducer, State& state, const actions::SessionCreated& action);
Fx handle(const Reducer& reducer, State& state, const actions::RequestDeleteSelection& action);
Fx handle(const Reducer& reducer, State& state, const actions::RequestDeleteChat& action);
Fx handle(const Reducer& reducer, State& state, const actions::CancelDeletion& action);
Fx handle(const Reducer& reducer, State& state, const actions::ConfirmDeletion& action);
Fx handle(const Reducer& reducer, State& state, const actions::SessionDeleted& action);
Fx handle(const Reducer& reducer, State& state, const actions::DeleteFailed& action);

// Leaves the open chat for the welcome screen: no selection, transcript, streaming or share link.
// Its waiting prompts stay with it (the welcome screen lists the chats that wait).
void clearOpenChat(State& state);

// Writes the live session list of the current folder to its cache file and cache entry.
void persistActiveSessionsCache(const Reducer& reducer, State& state);

// The user's chats of an engine list, newest first (a missing time as 0, equal times in their
// incoming order). The engine lists its sub-agents' sessions (those with a parent) beside the
// chats; they are not the user's chats and are left out.
QList<OCSession> userChatsNewestFirst(const std::vector<OCSession>& sessions);

// A list of the engine made for another folder than the current one: some of its sessions name a
// folder and none of them names the current folder. Such a late list is dropped.
bool listBelongsToAnotherFolder(const std::vector<OCSession>& sessions, const State& state);

// Whether a list belongs to the current folder: it was asked for that folder (when `askedFor` names
// one) and none of its sessions says otherwise (listBelongsToAnotherFolder).
bool isListOfCurrentFolder(const std::optional<QString>& askedFor, const std::vector<OCSession>& sessions,
                           const State& state);

// The id to select once `deleting` is gone: the one after it, else the one before it, else none
// (also when `deleting` is not in the list).
template <class ID>
std::optional<ID> resolveNextSiblingID(const QList<ID>& orderedIDs, const ID& deleting)
{
    const auto at = std::find(orderedIDs.begin(), orderedIDs.end(), deleting);
    if (at == orderedIDs.end())
        return std::nullopt;
    if (std::next(at) != orderedIDs.end())
        return *std::next(at);
    if (at != orderedIDs.begin())
        return *std::prev(at);
    return std::nullopt;
}

} // namespace AppFeature
