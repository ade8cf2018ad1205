// The picture loading and saving commands; they are declared with the module's other
// commands.
#pragma once

#include "graphics/commands.h"
