// The keyboard boxes and the font map, as the objects layer's start-up calls them.
#pragma once

#include "kiv/keyevents.h"
