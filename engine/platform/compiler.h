// The old engine's path to base/compiler.h, until it goes.
#pragma once

#include "base/compiler.h"
