#pragma once

// Running as root, the real engine ignores the read-only global configuration folder of its
// profile and tries to install a plugin from the network. Dropping every capability from this
// process's bounding and inheritable sets makes the programs it starts from now on run without
// any, as an ordinary user's would. This process keeps its own capabilities. Irreversible for the
// process; tests that start the real engine call it first.
//
// Returns true when children will run without capabilities (also when there were none to drop).
bool dropCapabilitiesForChildren();
