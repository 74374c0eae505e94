#pragma once

// What every completed sign-in returns; the cloud facade defines it.

#include "Models/Cloud/CloudServiceResults.h"
