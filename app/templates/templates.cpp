// Template folders, the template file lookup, applying a template's patcher dictionary, saving a
// patcher as a template and the default template of each patcher kind.
#include "templates/templates.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "files/fileops_internal.h"
#include "kiv/atom.h"
#include "kiv/attrargs.h"
#include "kiv/fileformat.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/filetypelist.h"
#include "kiv/jdefaults.h"
#include "kiv/jdynamiccolor.h"
#include "kiv/jfileformat.h"
#include "kiv/json.h"
#include "kiv/jstyle.h"
#include "kiv/jtoolbarmods.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/stdfolders.h"
#include "kiv/sysfile.h"
#include "kiv/sysmem.h"
#include "kiv/symbol.h"
#include "kiv/text.h"
#include "kiv/translate.h"

namespace {

// Finds template files in a list of folders, copies a template's attributes, toolbar changes and
// styles onto a patcher, writes a patcher out as a template and remembers a default template name
// per patcher kind. Applying by name reads the file into a dictionary, filters its keys one by
// one, then runs further passes over the whole dictionary. The folders and defaults share one
// static state; lookup and listing see just the folders given to templates_setfolders, so that
// call has to come first, and templates_free empties both.
constexpr const char* kSuffix = ".kivpat";

// The attributes a template always copies.
constexpr std::string_view kCopied[] = {
    "defrect", "locked_bgcolor", "editing_bgcolor", "bglocked", "openinpresentation", "default_fontsize",
    "default_fontface", "default_fontname", "gridonopen", "gridsize", "gridsnaponopen", "statusbarvisible",
    "toolbarvisible", "lefttoolbarpinned", "toptoolbarpinned", "righttoolbarpinned", "bottomtoolbarpinned",
    "toolbars_unpinned_last_save", "tallnewobj", "boxanimatetime", "enablehscroll", "enablevscroll", "devicewidth",
    "style", "showrootpatcherontab", "objectsnaponopen", "subpatcher_template", "default_bgcolor", "rect"};

// Keys whose value sets an attribute of another name.
constexpr std::pair<std::string_view, const char*> kRenamed[] = {{"default_bgcolor", "bgcolor"},
                                                                 {"bgcolor", "locked_bgcolor"},
                                                                 {"default_fontname", "fontname"},
                                                                 {"default_fontface", "fontface"},
                                                                 {"default_fontsize", "fontsize"}};

struct TemplatesState {
    // In search order: templates_find takes the first folder that has the file.
    std::vector<short> folders;
    // Holds at most one pair per kind, because set_default overwrites an existing one.
    std::vector<std::pair<symbol*, symbol*>> defaults;  // patcher kind -> template name
};

TemplatesState s_templates;

// Exact match on the key. A key that fails here can still be applied through the other tests in
// templates_applyattribute_cb.
bool always_copied(std::string_view key)
{
    return std::find(std::begin(kCopied), std::end(kCopied), key) != std::end(kCopied);
}

// One step, not a chain: "default_bgcolor" sets "bgcolor" and stops there, though "bgcolor" as a
// key of its own sets "locked_bgcolor". Following the table repeatedly would send both colors to
// the same attribute.
symbol* attribute_for(symbol* key)
{
    for (const auto& [from, to] : kRenamed)
        if (from == key->name)
            return gensym(to);
    return key;
}

std::string file_name_for(const char* name)
{
    std::string file = name;
    // "lead" becomes "lead.kivpat", while "lead.kivpat" stays as it is, so names work with or
    // without the suffix. The suffix counts wherever it stands in the name.
    if (!std::strstr(name, kSuffix))
        file += kSuffix;
    return file;
}

// One file name: no separator, not "." or "..".
bool is_one_component(const char* name)
{
    // An empty name passes this test; templates_savepatcher rejects it beforehand with its own
    // message.
    const std::string_view n = name;
    return n.find('/') == std::string_view::npos && n.find(':') == std::string_view::npos && n != "." && n != "..";
}

// The list from templates_getfilenames begins with this symbol and templates_savepatcher compares
// against it by pointer, so both have to get it here.
symbol* none_name()
{
    return gensym_tr("<none>");
}

void set_default(symbol* kind, symbol* name)
{
    for (auto& [k, v] : s_templates.defaults)
        if (k == kind) {
            v = name;
            return;
        }
    s_templates.defaults.emplace_back(kind, name);
}

bool write_template(t_jpatcher* p, short folder, const std::string& file)
{
    t_handle text = nullptr;
    // The text is made before the file is opened, so a patcher that can't be saved leaves an
    // existing template untouched.
    if (jpatcher_savetohandle(p, &text) != 0 || !text)
        return false;
    kiv::files::Replacement r;
    bool ok = kiv::files::replacement_open(file.c_str(), folder, r) == 0;
    if (ok) {
        ok = sysfile_writetextfile(r.fh, text, TEXT_LB_NATIVE) == 0;
        // The close is needed after a failed write too, and is told whether the write worked. The
        // trailing test keeps a failed write a failure even when the close itself returns 0.
        ok = kiv::files::replacement_close(r, ok) == 0 && ok;
    }
    sysmem_freehandle(text);
    return ok;
}

// Each style dictionary of the patcher dictionary's "styles" becomes a style of the patcher.
void merge_styles(t_jpatcher* p, t_dictionary* patcher)
{
    long count = 0;
    atom* styles = nullptr;
    if (dictionary_getatoms(patcher, gensym("styles"), &count, &styles) != 0)
        return;
    for (long i = 0; i < count; ++i) {
        auto* style = static_cast<object*>(atom_getobj(styles + i));
        // The cast below relies on this class check; entries that are not dictionaries are skipped
        // and the rest still merge.
        if (!style || object_classname(style) != gensym("dictionary"))
            continue;
        t_atom_long conflict = 0;
        style_mergetopatcher(p, reinterpret_cast<t_dictionary*>(style), &conflict);
    }
}

}  // namespace

extern "C" {

void templates_setfolders(const short* folders, long count)
{
    // Replaces the earlier list. A null pointer or a count of zero or less gives an empty range,
    // and so an empty list.
    s_templates.folders.assign(folders, folders + (folders && count > 0 ? count : 0));
}

t_kiv_err templates_find(symbol* name, char* filename, short* path)
{
    if (!name || !filename || !path)
        return -1;
    const std::string file = file_name_for(name->name);
    // The file name is filled in even when the search then fails, while path is written on success
    // alone. The buffer must hold MAX_FILENAME_CHARS.
    strncpy_zero(filename, file.c_str(), MAX_FILENAME_CHARS);
    for (short folder : s_templates.folders)
        if (path_exists(folder, filename)) {
            *path = folder;
            return 0;
        }
    return -1;
}

void templates_applyattribute_cb(t_jpatcher* p, t_dictionary* d, symbol* key)
{
    if (!p || !d || !key)
        return;
    // A key applies if it is in the fixed list, is marked "save" on this patcher, is a style
    // attribute, or has "bgfillcolor" anywhere in its name. Other keys of the file are ignored.
    const bool applies = always_copied(key->name) || object_attr_attr_getlong(p, key, gensym("save")) != 0 ||
                         object_attr_isstyleattr(p, key) != 0 || std::strstr(key->name, "bgfillcolor");
    if (!applies)
        return;
    // Must come before the two grid cases, which overwrite what this generic step stored.
    dictionary_getattribute(d, key, attribute_for(key), &p->ob);
    t_atom_long value = 0;
    // The saved number has more than two states, and just 2 turns the grid on: 0 and 1 both give
    // false. The same holds for "gridsnaponopen" below.
    if (key == gensym("gridonopen") && dictionary_getlong(d, key, &value) == 0)
        p->gridonopen = value == 2;
    else if (key == gensym("gridsnaponopen") && dictionary_getlong(d, key, &value) == 0)
        p->gridsnaponopen = value == 2;
}

void templates_applyattributesfrompatcherdictionary(t_jpatcher* p, t_dictionary* d)
{
    object* inner = nullptr;
    if (!p || !d || dictionary_getdictionary(d, gensym("patcher"), &inner) != 0 || !inner)
        return;
    auto* patcher = reinterpret_cast<t_dictionary*>(inner);
    long count = 0;
    symbol** keys = nullptr;
    if (dictionary_getkeys(patcher, &count, &keys) == 0) {
        for (long i = 0; i < count; ++i)
            templates_applyattribute_cb(p, patcher, keys[i]);
        // The key array is released here, inside the success branch, since a failed call hands out
        // nothing to free.
        dictionary_freekeys(patcher, count, keys);
    }
    // These passes take the dictionary as a whole and find the plain attributes already set. The
    // inner dictionary is not freed here: it goes with d, which the caller owns.
    object_process_saved_attr_attributes(p, patcher);
    object_dynamiccolor_postprocess(p, patcher);
    jpatcher_toolbarmods_fromdictionary(p, patcher);
    merge_styles(p, patcher);
}

void templates_applyattributes(t_jpatcher* p, symbol* name)
{
    char file[MAX_FILENAME_CHARS];
    short folder = 0;
    // A null name needs no test of its own, as templates_find answers -1 for it.
    if (!p || templates_find(name, file, &folder) != 0)
        return;
    t_dictionary* d = nullptr;
    if (dictionary_read(file, folder, &d) != 0 || !d)
        return;
    templates_applyattributesfrompatcherdictionary(p, d);
    object_free(d);
}

void templates_savepatcher(t_jpatcher* p, symbol* name, long makedefault)
{
    if (!p || !name)
        return;
    // Templates are written to the user's folder, which is made if needed. It is not added to the
    // search list here, so a saved template is found later if that list holds the folder.
    const short user = path_userkivfolder();
    short folder = 0;
    if (!user || path_createfolder(user, "Templates", &folder) != 0 || !folder) {
        object_error(nullptr, "%s: can't create templates folder", name->name);
        return;
    }
    if (!*name->name) {
        object_error(nullptr, "can't create template with a blank name");
        return;
    }
    // The name becomes a file of the Templates folder: it may not lead out of it.
    if (!is_one_component(name->name)) {
        object_error(nullptr, "%s: a template name can't hold a folder", name->name);
        return;
    }
    const std::string file = file_name_for(name->name);
    if (!write_template(p, folder, file)) {
        object_error(nullptr, "%s: can't write template", name->name);
        return;
    }
    // Reached after a successful write, so a failed save leaves the default as it was.
    if (makedefault) {
        symbol* kind = p->classnamespace ? p->classnamespace : gensym("box");
        set_default(kind, name == none_name() ? gensym("") : name);
    }
}

void templates_getfilenames(long* count, symbol*** names)
{
    if (!count || !names)
        return;
    *count = 0;
    *names = nullptr;
    t_fourcc types[TYPELIST_SIZE];
    short ntypes = 0;
    typelist_make(types, TYPELIST_PATCHERS, &ntypes);
    std::vector<std::string> found;
    for (short folder : s_templates.folders) {
        t_folderstate* state = path_openfolder(folder);
        // A folder that can't be opened is passed over and the others are still listed.
        if (!state)
            continue;
        t_fourcc type = 0;
        char file[MAX_FILENAME_CHARS];
        while (path_foldernextfile(state, &type, file, FOLDER_NEXT_SNIFF)) {
            if (std::find(types, types + ntypes, type) == types + ntypes)
                continue;
            cpost("appending file %s\n", file);
            // Stripped in place, so the list shows bare names; templates_find adds the suffix
            // again when one is passed back. A name found in two folders is listed twice.
            fileformat_stripsuffix(file, types, ntypes);
            found.emplace_back(file);
        }
        path_closefolder(state);
    }
    if (found.empty())
        return;
    std::sort(found.begin(), found.end());
    *names = reinterpret_cast<symbol**>(sysmem_newptr(static_cast<t_atom_long>((found.size() + 1) * sizeof(symbol*))));
    // The count is set last, so a failed allocation still reports 0 with a null array.
    if (!*names)
        return;
    (*names)[0] = none_name();
    for (size_t i = 0; i < found.size(); ++i) {
        (*names)[i + 1] = gensym(found[i].c_str());
        cpost("name %ld is %s\n", static_cast<long>(i + 1), found[i].c_str());
    }
    *count = static_cast<long>(found.size() + 1);
}

// Compares kinds by symbol pointer. An unknown kind gives an empty symbol, not null, so callers
// can read its name directly.
symbol* templates_getdefault(symbol* kind)
{
    for (const auto& [k, v] : s_templates.defaults)
        if (k == kind)
            return v;
    return gensym("");
}

t_jpatcher* templates_loaddefault(symbol*)
{
    return nullptr;
}

t_jpatcher* templates_load(symbol*)
{
    return nullptr;
}

t_jpatcher* templates_load_quiet(symbol*)
{
    return nullptr;
}

void templates_free(void)
{
    // Assigning a fresh state drops the folders and the defaults together; templates_setfolders
    // can fill it again.
    s_templates = TemplatesState{};
}

}  // extern "C"
