/*
 * Decides from the running bundle whether updates can work. isAvailable checks the off switch, the
 * folder suffix and two text keys. The constructor asks the platform for a controller only when
 * that check passes, and here the platform always gives none.
 */
#include "Updater.h"

#include "BundleInfo.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

bool holdsText(const QVariantMap& info, const char* key)
{
    const QVariant value = info.value(QLatin1String(key));
    // A key holding a number or an empty text counts as missing, while a text of spaces counts as
    // present.
    return value.typeId() == QMetaType::QString && !value.toString().isEmpty();
}

// No update framework is built for this platform: an available bundle still gets no controller.
std::optional<UpdateController> platformController()
{
    return std::nullopt;
}

} // namespace

Updater::Bundle Updater::mainBundle()
{
    return Bundle{QCoreApplication::applicationDirPath(), bundleInfo()};
}

bool Updater::isAvailable(const Bundle& bundle)
{
    // An unset variable is passed as no value, unlike one that is set but empty. Neither equals
    // "1", so both leave updates on.
    const std::optional<QString> variable = qEnvironmentVariableIsSet("QUELT_DEV_DISABLE_UPDATES")
        ? std::optional(qEnvironmentVariable("QUELT_DEV_DISABLE_UPDATES"))
        : std::nullopt;
    return isAvailable(bundle, variable);
}

bool Updater::isAvailable(const Bundle& bundle, const std::optional<QString>& disableVariable)
{
    if (disableVariable == QStringLiteral("1"))
        return false;
    if (QFileInfo(bundle.path).suffix() != u"app")
        return false;
    if (!bundle.info)
        return false;
    return holdsText(*bundle.info, feedURLKey) && holdsText(*bundle.info, publicKeyKey);
}

Updater::Updater() : m_controller(isAvailable(mainBundle()) ? platformController() : std::nullopt) {}

Updater::Updater(std::optional<UpdateController> controller) : m_controller(std::move(controller)) {}
