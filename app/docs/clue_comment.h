// The text boxes of the clue window: "comment" when a class of that name is loaded, else a
// private stand-in that draws its text over its background.
#pragma once

#include "kiv/object.h"

namespace kiv::app::docs {

// The class name to make the clue window's text boxes with; registers the stand-in once.
const char* clue_comment_class();
// Sets the box's text: through its text field, or the stand-in's own text.
void clue_comment_settext(object* box, const char* text);
// The box's text (the empty symbol when none).
symbol* clue_comment_gettext(object* box);

}  // namespace kiv::app::docs
