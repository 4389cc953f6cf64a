// The audio owner's boxes in the browser's patcher: the duration range slider with its five
// labels, and the "Include Built-in Content" check box with its comment.
#include <cstdio>
#include <string>

#include "browser/audio_owner.h"
#include "browser/owner_boxes.h"
#include "kiv/atom.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jediting.h"
#include "kiv/jnewobject.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/text.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "prefs/preferences.h"

namespace kiv::browser {

void audioowner_filtertab_layout(t_audioowner* x, object* browser, object* patcher, object*, t_rect* r)
{
    // Kept even without a rectangle, because audioowner_notify sends its query messages to
    // x->browser.
    x->browser = browser;
    if (!r)
        return;
    // A later call with the slider in place just moves it; the width stays 30.
    if (x->slider) {
        t_rect moved{r->x, r->y, 30, r->height};
        jbox_set_rect(x->slider, &moved);
        return;
    }
    x->slider = static_cast<object*>(newobject_sprintf(
        patcher, "@kivclass rslider @patching_rect %.2f %.2f %.2f %.2f @bgcolor 0 0 0 0 @fgcolor 0.596 0.62 0.33 1.",
        r->x, r->y, 30.0, r->height));
    if (x->slider) {
        jcolor_linkcolor(x->slider, gensym("toolbar_enabled_off"), gensym("bordercolor"));
        jcolor_linkcolor(x->slider, gensym("toolbar_active_unique"), gensym("fgcolor"));
        // The slider starts from the process-wide values. They are set before the owner attaches,
        // so setting them does not reach audioowner_notify as if the user had moved the slider.
        const long values[2] = {*audioowner_sliderlow(), *audioowner_sliderhigh()};
        ownerbox_set(x->slider, 2, values);
        object_attach_byptr_register(x, x->slider, gensym("box"));
    }
    // Indices into the table behind audioowner_duration, and the texts below must agree with it:
    // entry 15 is 600 samples, 39 is 275 ms, 63 is 1150 ms, 87 is 3500 ms and 111 is 16000 ms.
    const long ks[5] = {15, 39, 63, 87, 111};
    char texts[5][64];
    std::snprintf(texts[0], sizeof texts[0], str_tr("%d samples"), 600);
    std::snprintf(texts[1], sizeof texts[1], str_tr("%d ms"), 275);
    std::snprintf(texts[2], sizeof texts[2], str_tr("%.1f seconds"), 1.15);
    std::snprintf(texts[3], sizeof texts[3], str_tr("%.1f seconds"), 3.5);
    std::snprintf(texts[4], sizeof texts[4], str_tr("%d seconds"), 16);
    for (int i = 0; i < 5; ++i) {
        if (x->labels[i])
            continue;
        // The index is scaled to the slider's height, less 10 to centre the 20 high label on its
        // mark: at height 254, index 63 lies 126 down, so the label's box starts at 116.
        x->labels[i] = static_cast<object*>(newobject_sprintf(
            patcher, "@kivclass comment @patching_rect %.2f %.2f %.2f %.2f @text \"%s\" @fontsize 11 @fontname %s",
            r->x + 32, r->y + r->height * static_cast<double>(ks[i]) / 127 - 10, r->width - 32, 20.0, texts[i],
            ownerbox_font()->name));
        if (x->labels[i])
            jcolor_linkcolor(x->labels[i], gensym("patcherbrowser_results_textcolor"), gensym("textcolor"));
    }
}

void audioowner_option_layout(t_audioowner* x, object* browser, object* patcher, object*, t_rect* r)
{
    x->browser = browser;
    ownerbox_builtin_layout(x, patcher, r, *audioowner_builtin(), x->checkbox, x->checklabel);
}

void audioowner_freelayout(t_audioowner* x)
{
    // Undoes the attachment made at layout while the box still exists.
    if (x->slider)
        object_detach_byptr(x, x->slider);
    ownerbox_free(x->slider);
    ownerbox_builtin_free(x, x->checkbox, x->checklabel);
    for (object*& label : x->labels)
        ownerbox_free(label);
}

}  // namespace kiv::browser
