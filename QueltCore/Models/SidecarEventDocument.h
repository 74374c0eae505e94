#pragma once

#include "SidecarEvent.h"

// SidecarEvent::parse, always through a QJsonDocument. parse() reads the common shapes (a text
// delta) without one, and must give exactly what this gives for every text.
std::optional<SidecarEvent> parseSidecarEventDocument(QByteArray utf8);
