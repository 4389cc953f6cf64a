// Dict files: the suffix rule, reads and writes reported from the file outlet, the watcher of
// the last file, and main-thread deferral.
#include <cstring>
#include <string>

#include "common/method_attr.h"
#include "common/method_cast.h"
#include "dict/dict_box.h"
#include "kiv/dictformat.h"
#include "kiv/fileref.h"
#include "kiv/json.h"
#include "kiv/locatefile.h"
#include "kiv/path.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

constexpr t_fourcc kJson = 0x4A534F4E;  // 'JSON'
constexpr t_fourcc kYaml = 0x59414D4C;  // 'YAML'
constexpr t_fourcc kDict = 0x44494354;  // 'DICT'

// Shared by all dict objects. Every hook starts null, so each is tested before it is called.
t_dict_ui_hooks s_dialogs{};

std::string suffix_of(const char* name)
{
    // The last dot counts, so "a.b.json" gives ".json" and a name without a dot gives an empty
    // suffix.
    const char* dot = std::strrchr(name, '.');
    return dot ? dot : "";
}

void append_suffix(char* name, const char* suffix)
{
    const size_t used = std::strlen(name);
    // A sum equal to the limit would leave no byte for the terminator; the name then stays as it
    // is.
    if (used + std::strlen(suffix) < MAX_FILENAME_CHARS)
        std::strcat(name, suffix);
}

void file_report(t_dictobj* x, symbol* selector, symbol* name, long ok)
{
    // The read and write code is shared, so an object without a file outlet ends here silently.
    if (!x->file_outlet)
        return;
    atom a[2];
    atom_setsym(&a[0], name);
    atom_setlong(&a[1], ok);
    outlet_anything(x->file_outlet, selector, 2, a);
}

// The three fields describe one file and are cleared together; the watcher is left to
// dict_file_forget.
void clear_file(t_dictobj* x)
{
    x->file_path = nullptr;
    x->file_path_id = 0;
    x->file_name = nullptr;
}

// Remembers the file by absolute path; forgets it when no absolute path can be formed.
bool remember_file(t_dictobj* x, short path, const char* name)
{
    char absolute[MAX_PATH_CHARS];
    if (path_toabsolutesystempath(path, name, absolute) != 0) {
        clear_file(x);
        return false;
    }
    short id = path;
    // No folder id was given, so it is looked up from the absolute path. If that fails the id
    // stays 0, but the path itself is still remembered.
    if (!id) {
        char file[MAX_FILENAME_CHARS];
        if (path_frompathname(absolute, &id, file) != 0)
            id = 0;
    }
    x->file_path = gensym(absolute);
    x->file_path_id = id;
    x->file_name = gensym(name);
    return true;
}

bool is_yaml_name(const char* name)
{
    // The comparison is case-sensitive, like that of the suffix rule.
    const std::string suffix = suffix_of(name);
    return suffix == ".yaml" || suffix == ".yml";
}

symbol* read_report_selector(symbol* s)
{
    // These variants, and the watcher's null selector, report as a plain "read"; "import" keeps
    // its own name.
    if (!s || s == gensym("readany") || s == gensym("readagain"))
        return gensym("read");
    return s;
}

void dict_read(t_dictobj* x, symbol* s, long ac, atom* av)
{
    kiv::objects::dict_main_thread<kiv::objects::dict_doimport>(x, s, ac, av);
}

void dict_write(t_dictobj* x, symbol* s, long ac, atom* av)
{
    kiv::objects::dict_main_thread<kiv::objects::dict_doexport>(x, s, ac, av);
}

void writeagain_now(t_dictobj* x, symbol*, long, atom*)
{
    atom a;
    atom_setsym(&a, x->file_path);
    // With no remembered file the count is 0, so the atom is not looked at and the export asks for
    // a file through the dialog.
    kiv::objects::dict_doexport(x, gensym("write"), x->file_path ? 1 : 0, &a);
}

void readagain_now(t_dictobj* x, symbol*, long, atom*)
{
    if (!x->file_path) {
        kiv::objects::dict_doimport(x, gensym("read"), 0, nullptr);
        return;
    }
    atom a;
    atom_setsym(&a, x->file_path);
    // The selector matters: "readagain" makes dict_doimport look for the remembered path exactly
    // as it is, without adding a suffix.
    kiv::objects::dict_doimport(x, gensym("readagain"), 1, &a);
}

void dict_writeagain(t_dictobj* x)
{
    kiv::objects::dict_main_thread<writeagain_now>(x, gensym("writeagain"), 0, nullptr);
}

void dict_readagain(t_dictobj* x)
{
    kiv::objects::dict_main_thread<readagain_now>(x, gensym("readagain"), 0, nullptr);
}

void filechanged_now(t_dictobj* x, symbol*, long ac, atom* av)
{
    // The watcher's own name and folder are used only when the object has no file yet. If they
    // give no usable path, the watcher is dropped as well.
    if (!x->file_path && ac >= 2 &&
        !remember_file(x, static_cast<short>(atom_getlong(&av[1])), atom_getsym(&av[0])->name)) {
        kiv::objects::dict_file_forget(x);
        return;
    }
    if (!x->file_path)
        return;
    atom args[2];
    atom_setsym(&args[0], x->file_path);
    // The import does not read this second atom; its presence raises the count to 2, which keeps
    // the current watcher in place. The null selector makes the report carry the remembered path.
    atom_setlong(&args[1], 1);
    kiv::objects::dict_doimport(x, nullptr, 2, args);
}

void dict_filechanged(t_dictobj* x, char* name, t_atom_long path)
{
    atom a[2];
    // The name becomes a symbol here because the work may be deferred past the life of the
    // caller's string.
    atom_setsym(&a[0], gensym(name ? name : ""));
    atom_setlong(&a[1], path);
    kiv::objects::dict_main_thread<filechanged_now>(x, gensym("filechanged"), 2, a);
}

}  // namespace

namespace kiv::objects {

const t_dict_ui_hooks& dict_dialogs()
{
    return s_dialogs;
}

void dict_file_forget(t_dictobj* x)
{
    if (x->watcher)
        filewatcher_free(x->watcher);
    x->watcher = nullptr;
    clear_file(x);
}

// Finds the file, by name or through the open dialog, reads it into a temporary dictionary and
// copies that into the object's own. A failure before the copy leaves the old entries alone, and
// each way out sends a report with 1 or 0.
void dict_doimport(t_dictobj* x, symbol* s, long ac, atom* av)
{
    symbol* selector = read_report_selector(s);
    symbol* reported = gensym("<unknown>");
    char name[MAX_FILENAME_CHARS] = "";
    short path = 0;
    t_fourcc type = 0;
    if (ac >= 1 && av && av[0].a_type == atomtype_symbol) {
        reported = av[0].a_w.w_sym;
        // The buffer is zeroed and one byte is held back, so a name cut to fit still ends
        // properly.
        std::strncpy(name, reported->name, MAX_FILENAME_CHARS - 1);
        if (s != gensym("readany") && s != gensym("readagain")) {
            t_fourcc ignored = 0;
            // Type 0 lets the suffix decide: "foo" becomes "foo.json" and "foo.yaml" stays. The
            // type found is dropped, since the file search below supplies one.
            dictobj_enforce_filesuffix(name, &ignored);
        }
        if (locatefile_extended(name, &path, &type, nullptr, 0) != 0) {
            object_error(&x->ob, "file not found: %s", reported->name);
            file_report(x, selector, reported, 0);
            return;
        }
    } else if (!s_dialogs.open || s_dialogs.open(name, &path, &type) != 0) {
        file_report(x, selector, reported, 0);
        return;
    }
    // The watcher's re-read reports the remembered path itself.
    if (s)
        reported = gensym(name);
    // A file type that is neither JSON nor YAML gives way to a YAML suffix, so such files reach
    // the right reader.
    if (type != kYaml && type != kJson && is_yaml_name(name))
        type = kYaml;
    t_dictionary* d = nullptr;
    const t_kiv_err err = type == kYaml ? dictionary_read_yaml(name, path, &d) : dictionary_read(name, path, &d);
    if (err || !d) {
        object_error(&x->ob, "cannot read dictionary: %ld", static_cast<long>(err));
        // A reader may return an error together with a dictionary, which still has to be freed.
        if (d)
            object_free(d);
        file_report(x, selector, reported, 0);
        return;
    }
    dictionary_clone_to_existing(d, x->dictionary);
    object_free(d);
    dict_modified(x, nullptr);
    // A count of 0 or 1 is a read by dialog or by name and gets a new watcher. The watcher's own
    // re-read passes 2, so the watcher that reported the change is not freed on its account.
    if (remember_file(x, path, name) && ac <= 1)
        dictobj_watch_begin(x, path, name);
    file_report(x, selector, reported, 1);
}

void dict_doexport(t_dictobj* x, symbol* s, long ac, atom* av)
{
    symbol* reported = gensym("<unknown>");
    char name[MAX_FILENAME_CHARS] = "";
    short path = 0;
    t_fourcc type = 0;
    if (ac >= 1 && av && av[0].a_type == atomtype_symbol && av[0].a_w.w_sym->name[0]) {
        reported = av[0].a_w.w_sym;
        // A full path is split into folder and file name; if that fails the text is used as a bare
        // name with folder 0.
        if (path_frompotentialpathname(reported->name, &path, name) != 0) {
            std::strncpy(name, reported->name, MAX_FILENAME_CHARS - 1);
            path = 0;
        }
    } else {
        static const t_fourcc types[] = {kDict, kJson, kYaml};
        if (!s_dialogs.saveas || s_dialogs.saveas("Export as file...", types, 3, name, &path, &type) != 0) {
            file_report(x, s, reported, 0);
            return;
        }
    }
    // A type picked in the dialog decides the suffix, and with type 0 the suffix decides the type.
    // The 'DICT' type leaves the name alone and goes to dictionary_write.
    dictobj_enforce_filesuffix(name, &type);
    reported = gensym(name);
    const t_kiv_err err =
        type == kYaml ? dictionary_write_yaml(x->dictionary, name, path) : dictionary_write(x->dictionary, name, path);
    // The old file is forgotten before the result is known, so after a failed write "writeagain"
    // asks for a file again.
    clear_file(x);
    if (err) {
        file_report(x, s, reported, 0);
        return;
    }
    if (remember_file(x, path, name))
        dictobj_watch_begin(x, path, name);
    file_report(x, s, reported, 1);
}

// Both classes get "writeagain" and "filechanged"; the other messages go to the box alone. One
// handler serves several names, since the selector is passed on and sorted out in dict_doimport
// and dict_doexport.
void dict_add_file_methods(kivclass* c, bool box)
{
    if (box) {
        for (const char* s : {"read", "readany", "import"})
            add_method(c, dict_read, s, atomtype_gimme);
        for (const char* s : {"write", "export"})
            add_method(c, dict_write, s, atomtype_gimme);
        add_method(c, dict_readagain, "readagain");
    }
    add_method(c, dict_writeagain, "writeagain");
    class_addmethod(c, as_method(dict_filechanged), "filechanged", atomtype_cant, 0);
}

}  // namespace kiv::objects

extern "C" {

void dict_set_ui_hooks(const t_dict_ui_hooks* hooks)
{
    // The hooks are copied, so the caller's struct need not outlive the call. Null takes the
    // dialogs away, and a read or write without a name then reports 0.
    s_dialogs = hooks ? *hooks : t_dict_ui_hooks{};
}

void dictobj_enforce_filesuffix(char* name, t_fourcc* type)
{
    if (!name || !type)
        return;
    const std::string suffix = suffix_of(name);
    // A given type wins over the suffix: JSON with "a.yaml" becomes "a.yaml.json".
    if (*type == kJson) {
        if (suffix != ".json")
            append_suffix(name, ".json");
    } else if (*type == kYaml) {
        if (suffix != ".yaml" && suffix != ".yml")
            append_suffix(name, ".yaml");
    } else if (*type == 0) {
        if (suffix == ".json") {
            *type = kJson;
        } else if (suffix == ".yaml" || suffix == ".yml") {
            *type = kYaml;
        } else {
            *type = kJson;
            // An unknown suffix is kept and extended, so "foo.txt" becomes "foo.txt.json".
            append_suffix(name, ".json");
        }
    }
}

short dictobj_watch_begin(t_dictobj* x, short path, const char* name)
{
    // The old watcher goes first, so an object has at most one; if no new one can be made the
    // field is null and the result is -1.
    if (x->watcher)
        filewatcher_free(x->watcher);
    x->watcher = filewatcher_new(x, path, name);
    return x->watcher ? filewatcher_start(x->watcher) : -1;
}

}  // extern "C"
