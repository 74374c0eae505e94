#pragma once

// Answers and events recorded from the real engine (see tests/fixtures/engine/README.md).

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <vector>

inline QByteArray engineFixture(const char* name)
{
    QFile file(QStringLiteral(QUELT_TEST_FIXTURES_DIR "/engine/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name;
        return {};
    }
    return file.readAll();
}

// The data texts of the recorded event stream, in order.
inline std::vector<QByteArray> recordedEventData()
{
    std::vector<QByteArray> data;
    for (const QByteArray& line : engineFixture("events.sse").split('\n'))
        if (line.startsWith("data: "))
            data.push_back(line.mid(6));
    return data;
}
