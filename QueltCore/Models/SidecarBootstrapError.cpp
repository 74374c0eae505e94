/*
 * Builds the user-facing text of an engine start failure from its kind and text, caching it as
 * UTF-8 for what().
 */
#include "SidecarBootstrapError.h"

SidecarBootstrapError::SidecarBootstrapError(Kind kind, QString text)
    : m_kind(kind), m_text(std::move(text)), m_what(description().toUtf8())
{
}

QString SidecarBootstrapError::description() const
{
    switch (m_kind) {
    case Kind::workspaceNotFound:
        return QStringLiteral("Unable to locate QueltCode workspace from ") + m_text + QLatin1Char('.');
    case Kind::startupTimedOut:
        return QStringLiteral("Sidecar startup timed out. ") + m_text;
    case Kind::failedToParseRuntimeURL:
        return QStringLiteral("Sidecar started but did not report a valid listening URL. Last line: ") + m_text;
    case Kind::processExited:
        return QStringLiteral("Sidecar exited before becoming healthy. ") + m_text;
    case Kind::processLaunchFailed:
        return QStringLiteral("Failed to launch sidecar process. ") + m_text;
    }
    // A kind outside the enum falls through, and only the bare text is shown.
    return m_text;
}
