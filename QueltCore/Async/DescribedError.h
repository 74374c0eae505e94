#pragma once

#include "CancellationToken.h"

#include <QByteArray>
#include <QString>

#include <exception>

// The one base of our own failures: each can say what went wrong in a line a user or a log can
// read. Effects turn any such failure into their failure action through its description, so the
// reducer never needs to know every error type.
class DescribedError : public std::exception {
public:
    // Fixed English text; localization happens in the reducer or the views.
    virtual QString description() const = 0;

    const char* what() const noexcept override
    {
        m_what = description().toUtf8();
        return m_what.constData();
    }

private:
    mutable QByteArray m_what;
};

// One line for any captured failure: our own errors give their description, a cancellation reads
// "cancelled", anything else its what() text.
inline QString describeFailure(const std::exception_ptr& error)
{
    if (!error)
        return QStringLiteral("no error");
    try {
        std::rethrow_exception(error);
    } catch (const DescribedError& described) {
        return described.description();
    } catch (const std::exception& other) {
        if (isCancellation(error))
            return QStringLiteral("cancelled");
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("an unknown failure");
    }
}
