#pragma once

#include <QJsonObject>
#include <QString>

// The engine provider and model every prompt names.
struct OpenCodePromptModel {
    QString providerID;
    QString modelID;

    static OpenCodePromptModel defaultCoding()
    {
        return {QStringLiteral("zai-coding-plan"), QStringLiteral("glm-5.1")};
    }

    // "provider/model", the form of the engine's configuration file.
    QString configID() const { return providerID + QLatin1Char('/') + modelID; }
    // The "model" object of a prompt body.
    QJsonObject jsonObject() const
    {
        return QJsonObject{{QStringLiteral("providerID"), providerID}, {QStringLiteral("modelID"), modelID}};
    }

    bool operator==(const OpenCodePromptModel&) const = default;
};
