// The font panel object's instance and the steps its files share.
#pragma once

#include <vector>

#include "kiv/dictionary.h"
#include "kiv/jfontpanel.h"
#include "kiv/object.h"

namespace kiv::toolkit::fontpanel {

struct t_fontpanel {
    object ob;
    object** targets;          // kernel block, null when count is 0
    long count;
    object* client;            // null when none
    t_dictionary* recent;
    t_dictionary* recent_fixed;  // made by fontpanel_getrecent(1)
    t_dictionary* favorites;
    char dragging;
    char targets_changed;
    std::vector<object*>* watched;  // the targets and the client, each attached once
};

// The targets' font as the first target has it, with the mixed bits of the others.
struct TargetFont {
    symbol* name = nullptr;
    long face = 0;
    double size = 0;
    long fixedwidth = 0;
    t_jrgba color{0, 0, 0, 1};
    long mixed = 0;
};

t_fontpanel* instance();
void free_instance();
// The same list (length, objects, order) changes nothing; else it is replaced and marked.
void copytargets(t_fontpanel* x, long count, atom* av);
void setview(t_fontpanel* x, object* view, bool update);
// Reads the client's "fonttarget" and updates the panel when there is a target.
void reread_targets(t_fontpanel* x);
void platform_update(t_fontpanel* x);
TargetFont gettargetfontinfo(t_fontpanel* x);
// 1 when the value reached a target (through the patcher's controller or directly).
long setattr(t_fontpanel* x, symbol* attr, long count, atom* values);

// The font lists.
void lists_read(t_fontpanel* x);
void lists_free(t_fontpanel* x);
void addrecent(t_fontpanel* x, symbol* name);

}  // namespace kiv::toolkit::fontpanel
