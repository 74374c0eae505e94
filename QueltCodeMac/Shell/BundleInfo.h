#pragma once

#include <QVariantMap>

// The app's compiled-in information table (what a macOS bundle's Info.plist holds): version keys,
// and the optional crash-report endpoint and update keys when a build sets them.
QVariantMap bundleInfo();
