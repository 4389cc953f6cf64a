// The user-interface hooks of the sequencer boxes and their defaults: without a window system
// the dialogs answer "cancelled" and dumped text goes to a "jed" text editor when one exists.
#include <atomic>

#include "kiv/seqhooks.h"
#include "seq/seq.h"

namespace kiv::seq {

namespace {

short no_open_dialog(const t_fourcc*, short, const char*, char*, t_fourcc*)
{
    return 1;
}

short no_save_dialog(const char*, char*, t_fourcc*)
{
    return 1;
}

void text_to_editor(const char* text, long)
{
    void* editor = object_new(gensym("nobox"), gensym("jed"));
    if (!editor) {
        post("dump: no text window to show the file in");
        return;
    }
    object_method(editor, gensym("inserttext"), const_cast<char*>(text), gensym("utf-8"));
}

UiHooks g_hooks{no_open_dialog, no_save_dialog, text_to_editor};

}  // namespace

const UiHooks& ui_hooks()
{
    return g_hooks;
}

}  // namespace kiv::seq

extern "C" KIV_EXPORT void seq_set_ui_hooks(const t_seq_ui_hooks* hooks)
{
    using namespace kiv::seq;
    g_hooks.open_dialog = hooks && hooks->open_dialog ? hooks->open_dialog : no_open_dialog;
    g_hooks.save_dialog = hooks && hooks->save_dialog ? hooks->save_dialog : no_save_dialog;
    g_hooks.show_text = hooks && hooks->show_text ? hooks->show_text : text_to_editor;
}
