// Calls of a drag list's owner: the row and photo messages an owner answers by name, and the
// ones called directly as the owner's methods, each behind a typed wrapper.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/object.h"

namespace kiv::app::playlist {

// The mouse words an owner gets with a row or photo event.
struct OwnerMouse {
    double position[2];  // x, y relative to the row or photo
    double width;        // the row's or photo's last painted width
    long modifiers;      // kernel modifier bits
};
OwnerMouse owner_mouse(const juce::MouseEvent& e, double width);

// "name" with the index and the mouse words.
void send_mouse(object* owner, const char* name, long index, OwnerMouse& mouse);
// A message that answers a number ("getnumitems", "display_reorder").
long ask_number(object* owner, const char* name);
// The owner's "paintitem"/"paintphoto" called directly; false when the owner has none.
bool has_method(object* owner, const char* name);
void call_paint(object* owner, const char* name, object* view, long index, long position, double width,
                double height);
// "dropfiles" called directly: non-zero when the rows changed; 0 without the method.
long call_dropfiles(object* owner, long position, long onto, long count, symbol** paths);
// "photomanagecontent" called directly: non-zero when the owner paints every photo.
long call_photomanagecontent(object* owner);

}  // namespace kiv::app::playlist
