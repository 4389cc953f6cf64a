// Opening a text window, or handing its file to the external editor when the user chose to edit
// text outside the program; the answer for unsaved text is remembered in "kivexttextprefs.json".
#include "kiv/attr.h"
#include "kiv/command.h"
#include "kiv/dictionary.h"
#include "kiv/json.h"
#include "kiv/jdialog.h"
#include "kiv/path.h"
#include "kiv/registry.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "texteditor/jed_object.h"

namespace kiv::controls {

namespace {

JedExternalEditorShell& shell()
{
    static JedExternalEditorShell s;
    return s;
}

constexpr const char* kPrefsFile = "kivexttextprefs.json";

}  // namespace

void jed_set_external_editor_shell(JedExternalEditorShell s)
{
    shell() = std::move(s);
}

namespace texteditor {
namespace {

bool file_exists(t_jed* x)
{
    return x->filename && x->filename->name[0] && path_exists(x->path, x->filename->name) != 0;
}

// 1 or 2 when remembered, else 0.
long remembered_choice(short folder)
{
    t_dictionary* d = nullptr;
    if (dictionary_read(kPrefsFile, folder, &d) != 0 || !d)
        return 0;
    t_atom_long answer = 0;
    if (dictionary_getlong(d, gensym("defaultresponse"), &answer) != 0)
        answer = 0;
    object_free(d);
    return answer == 1 || answer == 2 ? static_cast<long>(answer) : 0;
}

void remember_choice(short folder, long answer)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendlong(d, gensym("defaultresponse"), answer);
    dictionary_write(d, kPrefsFile, folder);
    object_free(d);
}

// Whether the editor outlived a modal step (the question, the save panel) during which its owner
// may have freed it: it is still registered under its name.
class Survival {
public:
    explicit Survival(t_jed* x) : x_(x) { object_findregisteredbyptr(nullptr, &name_, x); }
    bool alive() const { return name_ && object_findregistered(gensym("nobox"), name_) == x_; }

private:
    t_jed* x_;
    symbol* name_ = nullptr;
};

}  // namespace

void hand_over(t_jed* x)
{
    if (x->window)
        object_method(x->window, gensym("openexternaleditor"));
    close_editor(x);
}

void save_then_hand_over(t_jed* x)
{
    if (x->dirty) {
        const Survival survival(x);
        object_handlecommand(&x->ob, gensym("windsave"), nullptr, nullptr, nullptr);
        if (!survival.alive() || x->dirty)
            return;
    }
    hand_over(x);
}

void jed_openwindow(t_jed* x)
{
    const JedExternalEditorShell& s = shell();
    const bool external = s.use_external_editor && s.use_external_editor();
    if (!external || (s.in_dropload && s.in_dropload())) {
        show_window(x);
        return;
    }
    if (x->owner && object_attr_getlong(x->owner, gensym("embed")) != 0) {
        show_window(x);
        return;
    }
    if (x->filename && x->filename->name[0]) {
        // A file that no longer exists is shown here, so its text stays reachable.
        if (file_exists(x))
            hand_over(x);
        else
            show_window(x);
        return;
    }
    short folder = 0;
    const bool have_folder = preferences_path(nullptr, 1, &folder) == 0 && folder != 0;
    long answer = have_folder ? remembered_choice(folder) : 0;
    if (answer == 0) {
        if (jdialog_gettestmode()) {
            close_editor(x);
            return;
        }
        bool remember = false;
        const Survival survival(x);
        answer = s.ask ? s.ask(&remember) : 0;
        if ((answer == 1 || answer == 2) && remember && have_folder)
            remember_choice(folder, answer);
        if (!survival.alive())
            return;
    }
    if (answer == 0) {
        close_editor(x);
    } else if (answer == 1) {
        const Survival survival(x);
        if (x->window)
            object_method(x->window, gensym("saveas"));
        if (!survival.alive())
            return;
        if (file_exists(x))
            hand_over(x);
        else
            show_window(x);  // the save panel was cancelled: the text stays in the program
    } else {
        show_window(x);
    }
}

}  // namespace texteditor
}  // namespace kiv::controls
