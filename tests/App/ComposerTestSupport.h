#pragma once

// What the composer, project chip and welcome screen tests share: a recording store that applies
// the composer's own actions as the reducer would, and small builders of state values.

#include "AsyncTestHelpers.h"
#include "ViewTestSupport.h"

#include "Models/AttachedFile.h"
#include "Models/OCMessage.h"

#include <QUuid>

#include <algorithm>
#include <functional>

namespace composertest {

// Applies updateChatDraft, attachFile (one chip per URL), removeAttachment, setPermissionMode and
// setActiveChatSubTab as the reducer does; records everything.
inline void applyComposerActions(AppFeature::State& state, const AppFeature::Action& action)
{
    using namespace AppFeature::actions;
    if (const auto* draft = AppFeature::get_if<UpdateChatDraft>(&action)) {
        state.chatDraft = draft->text;
    } else if (const auto* attach = AppFeature::get_if<AttachFile>(&action)) {
        const bool present = std::any_of(state.attachedFiles.begin(), state.attachedFiles.end(),
                                         [&](const AttachedFile& file) { return file.url == attach->url; });
        if (!present)
            state.attachedFiles.append(AttachedFile(attach->url, QUuid::createUuid().toString(QUuid::WithoutBraces)));
    } else if (const auto* remove = AppFeature::get_if<RemoveAttachment>(&action)) {
        state.attachedFiles.removeIf([&](const AttachedFile& file) { return file.id == remove->attachmentID; });
    } else if (const auto* mode = AppFeature::get_if<SetPermissionMode>(&action)) {
        state.permissionMode = mode->mode;
    } else if (const auto* tab = AppFeature::get_if<SetActiveChatSubTab>(&action)) {
        state.activeChatSubTab = tab->subTab;
    }
}

inline OCMessage userMessage(const QString& id, const QString& text)
{
    OCMessage message;
    message.info.id = id;
    message.info.sessionID = QStringLiteral("pending");
    message.info.role = QStringLiteral("user");
    OCMessagePart part;
    part.id = id + QStringLiteral("-text");
    part.type = QStringLiteral("text");
    part.text = text;
    message.parts.push_back(part);
    return message;
}

} // namespace composertest
