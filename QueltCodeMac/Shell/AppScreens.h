#pragma once

#include "Chat/ComposerChoosers.h"
#include "RootViewScreens.h"

#include <memory>

class PastedDataStore;

// The window's real screens; one left out here shows its named placeholder. The file panels and the
// folder of pasted data come from the caller, so a test can run the whole window without modal
// panels or the user's own folders. Every composer shares the one folder of pasted data.
RootViewScreens appScreens(ComposerChoosers choosers, std::shared_ptr<PastedDataStore> pastedData);
