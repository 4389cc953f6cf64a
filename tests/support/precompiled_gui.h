// The test headers of programs that build on the toolkit: those of every test program, and
// JUCE's GUI module, which most of their sources include and which dwarfs the rest.
#pragma once

#include "precompiled.h"

#include <juce_gui_basics/juce_gui_basics.h>
