/*
 * Turns each case of the error variant into its fixed English message by visiting the variant with
 * one lambda per case. The run id or record id is spliced into the text as given.
 */
#include "CloudServiceClientError.h"

namespace {

// Merges the lambdas' call operators into one overload set, so std::visit calls the lambda whose
// parameter matches the held alternative. A case with no matching lambda makes the visit fail to
// compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

} // namespace

QString CloudServiceClientError::description() const
{
    return std::visit(
        Overloaded{
            [](const PreviewDeployTimedOut& e) {
                return QStringLiteral("Preview deploy ") + e.runId
                       + QStringLiteral(" did not reach a terminal state in time.");
            },
            [](const NoServersAvailable& e) {
                return e.neededFor == ServerNeededFor::deployRun
                           ? QStringLiteral("Create at least one server before running a deploy.")
                           : QStringLiteral("Create at least one server before adding a catalog entry.");
            },
            [](const NotDeleted& e) {
                const QString what = e.record == DeletedRecord::server ? QStringLiteral("Server ")
                                                                       : QStringLiteral("Catalog entry ");
                return what + e.id + QStringLiteral(" was not deleted by the cloud.");
            },
        },
        m_case);
}
