#pragma once

#include <QString>

// Path components as the engine's paths are shown: trailing slashes are dropped first.
namespace pathText {

// "/a/b.c" gives "b.c", "src/" gives "src", "/" gives "/", "" gives "".
QString lastComponent(const QString& path);

// What stands before the last "/": "/a/b.c" gives "/a", "/b.c" gives "/", "b.c" gives "".
QString withoutLastComponent(const QString& path);

} // namespace pathText
