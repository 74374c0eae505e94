/*
 * Fills the version keys from the build's version and build-number macros.
 */
#include "BundleInfo.h"

QVariantMap bundleInfo()
{
    return QVariantMap{
        {QStringLiteral("CFBundleShortVersionString"), QStringLiteral(QUELT_APP_VERSION)},
        {QStringLiteral("CFBundleVersion"), QStringLiteral(QUELT_APP_BUILD)},
    };
}
