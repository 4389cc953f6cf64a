// Which drop actions a patcher offers for a drag: the role tables and the decision by the
// view's locked state, the drag's roles and the patcher's class namespace.
#include <cstring>
#include <set>
#include <string>

#include "dragdrop/drop_internal.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jnewobject.h"
#include "kiv/jsnippet.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"

namespace kiv::editor::drop {
namespace {

using Table = std::initializer_list<DropRow>;

// Decides which drop actions a patcher offers and adds them to the drag. A chain of role tests
// picks one static table and add_rows turns its rows into actions; the first match wins, so the
// order of the tests is part of the behavior. A locked view takes only the two module roles, while
// an unlocked one branches on the patcher's class namespace. The answer is 1 once a table is
// chosen and 0 otherwise. patcher_couldacceptdrag runs the same decision on a patcher briefly
// marked unlocked and listed in probing(), which keeps rows from being added.
const Table kAttribute{
    {"drag_attr_attrui", "Create an attrui object with this attribute", nullptr},
    {"drag_attr_dollarargs", "Create a message box with this attribute", nullptr},
    {"drag_attr_values", "Create a message box with this attribute's current values", nullptr}};
// Used when the dragged object is missing or has no getformat method of its own; it offers the
// attribute's name but not its values.
const Table kDocumentedAttribute{{"drag_attr_attrui", "Create an attrui object with this attribute", nullptr},
                                 {"drag_attr_noargs", "Create a message box with this attribute name", nullptr}};
const Table kWuskAttribute{{"drag_wusk_attrset", "Create a set object with this attribute", nullptr}};
const Table kMessage{{"drag_message", "Create a message box with this message name", nullptr}};
// The %s is not filled in here: add_rows hands on the translated text with the placeholder still
// in it.
const Table kPatcher{{"drag_patcher_abstraction", "Create an instance of %s as an abstraction", nullptr},
                     {"drag_patcher_subpatcher", "Create a subpatcher with the contents of %s", nullptr},
                     {"drag_patcher_insert", "Insert the contents of %s into the patcher", nullptr},
                     {"drag_patcher_bpatcher", "Create a bpatcher with the contents of %s", nullptr},
                     {"drag_patcher_open", "Open %s in a new window", nullptr}};
const Table kPatcherDictionary{{"drag_patcher_dictionary", "Insert the contents into the patcher", nullptr}};
const Table kObject{{"drag_object_new", "Create a new instance of %s", nullptr}};
const Table kPrototype{{"drag_prototype", "Create a new instance of the %s prototype", nullptr}};
const Table kClipping{{"drag_clipping_patcher", "Insert the contents of %s into the patcher", nullptr}};
const Table kSnippet{{"drag_snippet", "Insert the contents of %s into the patcher", nullptr}};
// The third field becomes the action's symbol argument. Several tables share drag_file_message and
// differ only in that word: "read" here, "open" for audio files, "plug" for plug-ins. It has to
// agree with the word quoted in the description.
const Table kImageFile{{"drag_image_fpic", "Create an fpic object that loads %s", nullptr},
                       {"drag_image_embedded", "Create an embedded image from %s", nullptr},
                       {"drag_file_message", "Create a message box with 'read %s'", "read"}};
const Table kAudioFile{{"drag_audiofile_sound", "Create a playlist~ object with %s", nullptr},
                       {"drag_audiofile_sfplay", "Create an sfplay~ object with %s", nullptr},
                       {"drag_audiofile_buffer", "Create a buffer~ object with %s", nullptr},
                       {"drag_file_message", "Create a message box with 'open %s'", "open"}};
const Table kWuskAudioFile{{"drag_wusk_audiofile_buffer", "Create a buffer~ object with %s", nullptr}};
const Table kPfft{{"drag_patcher_pfft", "Create a pfft~ object with %s", nullptr}};
const Table kPoly{{"drag_patcher_poly", "Create a poly~ object with %s", nullptr}};
const Table kAudioPlugin{{"drag_audioplugin_vst", "Create a vst~ object with %s", nullptr},
                         {"drag_file_message", "Create a message box with 'plug %s'", "plug"}};
const Table kDevice{{"drag_kivforarvo", "Create an aqvd~ object with %s", nullptr}};
const Table kMovieFile{{"drag_movie_playlist", "Create a zyt.playlist object with %s", nullptr},
                       {"drag_movie_qtmovie", "Create an zyt.movie object that loads %s", nullptr},
                       {"drag_movie_imovie", "Create an imovie object with %s", nullptr},
                       {"drag_file_message", "Create a message box with 'read %s'", "read"}};
// Reached through a lookup of the item's text in names_dictionary, not through a drag role.
const Table kDictionary{{"drag_dict_playlist", "Create a playlist object with %s", nullptr}};
const Table kJavascript{{"drag_javascript_jsui", "Create a jsui object that loads %s", nullptr},
                        {"drag_javascript_js", "Create a js object that loads %s", nullptr}};
const Table kTextFile{{"drag_text_text", "Create a text object that loads %s", nullptr},
                      {"drag_file_message", "Create a message box with 'read %s'", "read"}};
const Table kShader{{"drag_shader_slab", "Create a zyt.gl.slab object that loads %s", nullptr},
                    {"drag_shader_shader", "Create a zyt.gl.shader object that loads %s", nullptr}};
const Table kPass{{"drag_pass", "Create a zyt.gl.pass object that loads %s", nullptr}};
const Table kModel{{"drag_model", "Create a zyt.gl.model object that loads %s", nullptr}};
const Table kMaterial{{"drag_material", "Create a zyt.gl.material object that loads %s", nullptr}};
const Table kWomDsp{{"drag_womdsp", "Create a wom~ object that loads %s", nullptr}};
const Table kWomZyt{{"drag_womzyt", "Create a zyt.wom object that loads %s", nullptr}};
const Table kWusk{{"drag_wusk", "Create a wusk~ object that loads %s", nullptr}};
const Table kWebPage{{"drag_webpage_jweb", "Create a jweb object that loads %s", nullptr}};
const Table kFolder{{"drag_folder_umenu", "Create a umenu object listing the contents of %s", nullptr},
                    {"drag_folder_folder", "Create a folder object with %s", nullptr}};
const Table kFile{{"drag_file_message", "Create a message box with 'read %s'", "read"}};
// Added once per drag instead of once per item, as both rows act on the patcher's background.
const Table kColor{{"drag_color_bg", "Set the locked background color", nullptr},
                   {"drag_color_editingbg", "Set the editing background color", nullptr}};
// This table and the next are the only ones offered while the view is locked.
const Table kModule{{"drag_module", "Insert the contents of %s in module mode", nullptr}};
const Table kPatcherModule{{"drag_patchermodule", "Create a bpatcher with %s in module mode", nullptr}};

// Roles answered by a table of their own kind, in the order they are tried.
struct KindRole {
    const char* role;
    const Table* table;
};
// The first role the drag carries decides and later ones are not looked at. A drag with both
// javascript and textfile gets the jsui and js rows, because javascript stands earlier. Both image
// roles lead to the same table.
const KindRole kKinds[] = {{"imagefile", &kImageFile},   {"vectorimagefile", &kImageFile},
                           {"audiofile", &kAudioFile},   {"pfft_patcher", &kPfft},
                           {"poly_patcher", &kPoly},     {"audioplugin", &kAudioPlugin},
                           {"moviefile", &kMovieFile},   {"javascript", &kJavascript},
                           {"textfile", &kTextFile},     {"shader", &kShader},
                           {"pass", &kPass},             {"model", &kModel},
                           {"material", &kMaterial},     {"womdsp", &kWomDsp},
                           {"womzyt", &kWomZyt},         {"wuskpat", &kWusk},
                           {"kivforarvo", &kDevice},     {"webpage", &kWebPage}};

// Patchers asked by couldacceptdrag: they decide, but add no actions.
std::set<t_jpatcher*>& probing()
{
    // A patcher is listed only for the length of one patcher_couldacceptdrag call.
    static std::set<t_jpatcher*> s;
    return s;
}

bool has_role(t_jdrag* drag, const char* role)
{
    return jdrag_matchdragrole(drag, gensym(role), 0) != 0;
}

// Adds the table's rows (per item) unless probing; answers 1.
t_atom_long add_rows(t_jpatcher* p, t_jdrag* drag, const Table& table, bool once = false)
{
    // Answers as a real drag would, but before any row is added, so probing leaves the drag's
    // actions unchanged.
    if (probing().count(p))
        return 1;
    for (const DropRow& row : table) {
        // Rows without a word pass a null argument.
        void* arg = row.arg ? gensym(row.arg) : nullptr;
        const char* text = str_tr(row.description);
        if (once)
            jdrag_add(drag, reinterpret_cast<object*>(p), gensym(row.message), text, arg);
        else
            jdrag_add_iterated(drag, reinterpret_cast<object*>(p), gensym(row.message), text, arg);
    }
    return 1;
}

bool view_locked(t_jpatcher* p, object* view)
{
    // The view's own lock outranks the patcher's. The patcher's field counts only when no view is
    // given, which is the path patcher_couldacceptdrag relies on.
    if (view)
        return patcherview_get_locked(view) != 0;
    return p->locked != 0;
}

// The item's text without its first character names a registered "dictionary" object.
bool names_dictionary(t_jdrag* drag)
{
    const std::string name = item_name(drag, 0);
    // Two characters are the least that leave a name once the first is dropped. The first is not
    // checked: "xnotes" looks up "notes".
    if (name.size() < 2)
        return false;
    object* o = static_cast<object*>(object_findregistered(gensym("dictionary"), gensym(name.c_str() + 1)));
    // The class is compared too, so an object of another class registered under that name does not
    // count.
    return o && object_classname(o) == gensym("dictionary");
}

// The first word of the item's text names a class of the namespace.
bool names_class(t_jdrag* drag, symbol* ns)
{
    std::string word = item_name(drag, 0);
    // Without a space, find gives npos and the minimum cuts the text at 255 characters. "cycle~
    // 440" has its space at 6 and gives "cycle~"; text that starts with a space gives an empty
    // word, which is refused.
    word = word.substr(0, std::min<size_t>(word.find(' '), 255));
    return !word.empty() && class_findbyname(ns, gensym(word.c_str())) != nullptr;
}

t_atom_long unlocked_box_namespace(t_jpatcher* p, t_jdrag* drag, object* view)
{
    (void)view;
    if (has_role(drag, "attribute")) {
        object* o = jdrag_getobject(drag, 0);
        // A lookup that finds nothing is recognized by method_false, so the comparison is with
        // that function and not with null.
        const bool formatted = o && object_getmethod(o, gensym("getformat")) != reinterpret_cast<method>(&method_false);
        return add_rows(p, drag, formatted ? kAttribute : kDocumentedAttribute);
    }
    if (has_role(drag, "message"))
        return add_rows(p, drag, kMessage);
    if (has_role(drag, "patcher") || has_role(drag, "helpfile"))
        return add_rows(p, drag, kPatcher);
    if (has_role(drag, "patcherdictionary"))
        return add_rows(p, drag, kPatcherDictionary);
    if (has_role(drag, "object"))
        return add_rows(p, drag, kObject);
    if (has_role(drag, "prototype"))
        return add_rows(p, drag, kPrototype);
    if (has_role(drag, "clipping"))
        return add_rows(p, drag, kClipping);
    // A snippet the patcher does not take is offered only as a file.
    if (is_snippet_drag(drag)) {
        // A refusal does not return 0: it falls through to the folder, file and color tests,
        // passing over the kind roles and the dictionary lookup.
        if (jpatcher_wantsdrag_snippet(p, drag))
            return add_rows(p, drag, kSnippet);
    } else {
        // Kind roles are tried before the plain file role, so a drag carrying both audiofile and
        // file gets the audio rows instead of only the "read" message.
        for (const KindRole& k : kKinds)
            if (has_role(drag, k.role))
                return add_rows(p, drag, *k.table);
        // Tried after the roles because it goes by the item's text alone, which for a file of a
        // known kind could happen to match a registered name.
        if (names_dictionary(drag))
            return add_rows(p, drag, kDictionary);
    }
    if (has_role(drag, "folder"))
        return add_rows(p, drag, kFolder);
    // Catches files that no earlier test has claimed.
    if (has_role(drag, "file"))
        return add_rows(p, drag, kFile);
    if (has_role(drag, "color"))
        return add_rows(p, drag, kColor, true);
    return 0;
}

t_atom_long unlocked_other_namespace(t_jpatcher* p, t_jdrag* drag, symbol* ns)
{
    // An object is offered only if its class exists in this namespace; the box namespace makes no
    // such check.
    if (has_role(drag, "object"))
        return names_class(drag, ns) ? add_rows(p, drag, kObject) : 0;
    if (has_role(drag, "clipping"))
        return add_rows(p, drag, kClipping);
    // Unlike in the box namespace, a refused snippet ends here with 0 and is not offered as a
    // file.
    if (is_snippet_drag(drag))
        return jpatcher_wantsdrag_snippet(p, drag) ? add_rows(p, drag, kSnippet) : 0;
    if (has_role(drag, "url"))
        return 0;
    // Names are compared exactly. A namespace other than the three below gets no further than
    // objects, clippings and snippets.
    const std::string n = ns->name;
    if (n == "dsp.wom")
        return has_role(drag, "womdsp") ? add_rows(p, drag, kWomDsp) : 0;
    if (n == "zyt.wom")
        return has_role(drag, "womzyt") ? add_rows(p, drag, kWomZyt) : 0;
    if (n == "wusk") {
        if (has_role(drag, "wuskpat"))
            return add_rows(p, drag, kWusk);
        if (has_role(drag, "attribute") || has_role(drag, "option"))
            return add_rows(p, drag, kWuskAttribute);
        // One buffer~ action is added for the whole drag, however many files it holds.
        if (has_role(drag, "audiofile"))
            return add_rows(p, drag, kWuskAudioFile, true);
    }
    return 0;
}

}  // namespace

bool is_snippet_drag(t_jdrag* drag)
{
    return has_role(drag, "snippetfile");
}

symbol* patcher_namespace(t_jpatcher* p)
{
    // A null patcher, a missing namespace and an empty name all give "box", so callers can read
    // the name without a null test.
    return p && p->classnamespace && p->classnamespace->name[0] ? p->classnamespace : gensym("box");
}

t_atom_long patcher_acceptsdrag(t_jpatcher* p, t_jdrag* drag, object* view)
{
    if (!p || !drag)
        return 0;
    // The lock is settled first: a locked view answers 0 for ordinary files and objects, whatever
    // other roles the drag has.
    if (view_locked(p, view)) {
        if (has_role(drag, "module"))
            return add_rows(p, drag, kModule);
        if (has_role(drag, "patchermodule"))
            return add_rows(p, drag, kPatcherModule);
        return 0;
    }
    // A URL is only ever offered to the URL check, which takes none.
    if (has_role(drag, "url"))
        return 0;
    if (jpatcher_is_box_namespace(p))
        return unlocked_box_namespace(p, drag, view);
    return unlocked_other_namespace(p, drag, patcher_namespace(p));
}

t_atom_long patcher_couldacceptdrag(t_jpatcher* p, t_jdrag* drag)
{
    // The question is whether unlocking would make the drop possible, so a patcher that is already
    // unlocked answers 0, as do those marked noedit or abstraction.
    if (!p || p->noedit || p->abstraction || !p->locked)
        return 0;
    // A patcher held in a box is also turned down when that box's viewvisibility is not 0.
    object* box = jpatcher_get_box(reinterpret_cast<object*>(p));
    if (box && object_attr_getlong(box, gensym("viewvisibility")) != 0)
        return 0;
    // The old value is kept and put back as it was, since any nonzero value counts as locked.
    const char locked = p->locked;
    // Cleared only for the call below. The null view passed there makes view_locked read this
    // field, so the unlocked rules apply.
    p->locked = 0;
    probing().insert(p);
    const t_atom_long r = patcher_acceptsdrag(p, drag, nullptr);
    // A patcher left in the set would answer 1 to later real drags while adding no actions.
    probing().erase(p);
    p->locked = locked;
    return r;
}

}  // namespace kiv::editor::drop
