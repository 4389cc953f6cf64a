// The least "clipboard" class of the interface toolkit that the dictionary needs: an object made
// with no arguments answers "fromdictionary" by keeping a copy of the dictionary as the patcher
// clipboard. Delete this seam when the toolkit registers its own class.
#pragma once

#include "kiv/dictionary.h"

namespace kiv::data {

// Makes and registers the class "clipboard" in "nobox" once.
void clipboard_seam_initclass();

// Hands the dictionary now on the clipboard to the caller, who frees it; null when empty.
t_dictionary* clipboard_seam_take();

}  // namespace kiv::data
