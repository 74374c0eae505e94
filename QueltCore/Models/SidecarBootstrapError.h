#pragma once

#include "Async/DescribedError.h"

#include <QByteArray>
#include <QString>

#include <exception>

// Why an engine start failed. Each kind carries one text; the description is a fixed English prefix
// joined to it, and that description is what the user finally sees as the engine failure.
class SidecarBootstrapError : public DescribedError {
public:
    enum class Kind {
        workspaceNotFound,
        startupTimedOut,
        failedToParseRuntimeURL,
        processExited,
        processLaunchFailed,
    };

    SidecarBootstrapError(Kind kind, QString text);

    static SidecarBootstrapError workspaceNotFound(QString text) { return {Kind::workspaceNotFound, std::move(text)}; }
    static SidecarBootstrapError startupTimedOut(QString text) { return {Kind::startupTimedOut, std::move(text)}; }
    static SidecarBootstrapError failedToParseRuntimeURL(QString text)
    {
        return {Kind::failedToParseRuntimeURL, std::move(text)};
    }
    static SidecarBootstrapError processExited(QString text) { return {Kind::processExited, std::move(text)}; }
    static SidecarBootstrapError processLaunchFailed(QString text) { return {Kind::processLaunchFailed, std::move(text)}; }

    Kind kind() const { return m_kind; }
    const QString& text() const { return m_text; }
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

    bool operator==(const SidecarBootstrapError& other) const
    {
        return m_kind == other.m_kind && m_text == other.m_text;
    }

private:
    Kind m_kind;
    QString m_text;
    QByteArray m_what;
};
