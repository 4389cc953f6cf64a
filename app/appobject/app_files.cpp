// The application object's file, link and named-object messages: opening, fronting and closing
// patchers by name, deep links, project downloads, revealing files, messages to named objects
// and the plug-in scan's progress queries.
#include "appobject/app_files.h"
#include "appobject/app_docs.h"
#include "kiv/methodforms.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alerts/alerts.h"
#include "appobject/app_object_record.h"
#include "console/reveal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "filedialogs/file_dialogs.h"
#include "kiv/fileformat.h"
#include "kiv/fileops.h"
#include "kiv/jfileformat.h"
#include "kiv/jpatcher.h"
#include "kiv/text.h"
#include "kiv/jaccess.h"
#include "kiv/obex.h"
#include "kiv/fileref.h"
#include "kiv/hashtab.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/json.h"
#include "kiv/locatefile.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/signedtext.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/quittask.h"
#include "kiv/through.h"
#include "objects/object_live.h"
#include "projects/project_load.h"
#include "projects/project_recent.h"
#include "shell/dropload.h"

namespace kiv::app {
namespace {

// Packs four characters with the first in the highest byte: "JSON" gives 0x4A534F4E, the value
// convert_to_snippets spells out as kJson. The parameter type takes an array of five, so a literal
// of any other length does not compile. The unsigned char casts keep a character above 0x7F from
// sign-extending over the bytes beside it.
constexpr t_fourcc fourcc(const char (&s)[5])
{
    return (t_fourcc(static_cast<unsigned char>(s[0])) << 24) | (t_fourcc(static_cast<unsigned char>(s[1])) << 16) |
           (t_fourcc(static_cast<unsigned char>(s[2])) << 8) | t_fourcc(static_cast<unsigned char>(s[3]));
}

// Longest name or address taken from a message, in characters without the terminator; longer ones
// are cut, not refused.
constexpr size_t kMaxName = 2047;

// Front name to patcher, made by the first "openfilefront" and null until then, so each reader
// tests it first. An entry goes when its patcher sends "free".
t_hashtab* s_openfronts = nullptr;
// The one downloader that all requests share; it is made by the first download and kept until
// app_files_free.
object* s_url = nullptr;
// The names "openfile" bound, with their patchers: a patcher that goes takes its name with it.
std::vector<std::pair<symbol*, object*>> s_bound;

// What a name is bound to, when that is a live object; a binding may be a function, a block
// of bytes or an object already freed.
object* bound_object(symbol* name)
{
    void* x = name ? name->binding : nullptr;
    return x && kiv::objects::live_object_usable(x) ? static_cast<object*>(x) : nullptr;
}

bool is_patcher(void* x)
{
    // The order matters: the pointer may be stale, so the patcher test is reached only after the
    // object proves to be live.
    return x && kiv::objects::live_object_usable(x) && jpatcher_is_patcher(static_cast<object*>(x));
}

// The application object listens to a patcher it opened, so that the patcher's "free" notice
// reaches it; a patcher not registered yet is registered without a box first.
void listen_to(object* x, object* patcher)
{
    if (object_attach_byptr(x, patcher) != 0) {
        object_register(gensym("nobox"), symbol_unique(), patcher);
        object_attach_byptr(x, patcher);
    }
}

void forget_bound(object* x, object* patcher)
{
    // One patcher may stand under several names, and all its entries go in one pass. When there is
    // none, the function returns before the detach, so callers may pass a patcher that was never
    // bound.
    const auto gone = std::remove_if(s_bound.begin(), s_bound.end(), [&](const auto& entry) {
        if (entry.second != patcher)
            return false;
        // The name is cleared only while it still points at this patcher; a name that has since
        // been bound to something else keeps its new binding.
        if (entry.first->binding == patcher)
            entry.first->binding = nullptr;
        return true;
    });
    if (gone == s_bound.end())
        return;
    s_bound.erase(gone, s_bound.end());
    object_detach_byptr(x, patcher);
}

// The patchers the application object opened and still holds close with the other windows,
// while the toolkit is still there.
void close_held(void*)
{
    // The patchers are gathered into a list of their own first, because freeing one sends "free"
    // to app_notify, which erases from s_bound and from the table. Walking either of them while
    // freeing would use entries that are already gone.
    std::vector<object*> held;
    for (const auto& entry : s_bound)
        held.push_back(entry.second);
    if (s_openfronts) {
        t_atom_long count = 0;
        symbol** keys = nullptr;
        hashtab_getkeys(s_openfronts, &count, &keys);
        for (t_atom_long i = 0; i < count; ++i) {
            object* front = nullptr;
            if (hashtab_lookup(s_openfronts, keys[i], reinterpret_cast<void**>(&front)) == 0 && front)
                held.push_back(front);
        }
        if (keys)
            sysmem_freeptr(keys);
    }
    // Liveness is tested just before each free, not once for the list, since freeing one patcher
    // may take a later one with it, and the same patcher could be listed twice.
    for (object* patcher : held)
        if (kiv::objects::live_object_usable(patcher))
            freeobject(patcher);
}

void hold_until_quit(object* x)
{
    // Removing before installing keeps a single quit task for this object, however many patchers
    // are opened.
    quittask_remove2(&close_held, x);
    quittask_install(&close_held, x);
}

symbol* symbol_arg(long ac, atom* av, long i)
{
    // Null stands for an index past the end, a missing argument list and an argument that is not a
    // symbol, so callers need just one null test.
    return i < ac && av && atom_gettype(av + i) == atomtype_symbol ? atom_getsym(av + i) : nullptr;
}

// The open routine: refuses a bound name, finds the file, hands drop-load kinds on, loads the
// rest, fronts it and binds the name to it.
void open_named(object* x, symbol*, long ac, atom* av)
{
    symbol* name = symbol_arg(ac, av, 0);
    symbol* file = symbol_arg(ac, av, 1);
    if (!name || !file)
        return;
    // The test is for a binding of any kind, live or not, so nothing another part of the program
    // has bound to the name is overwritten.
    if (name->binding) {
        error("openfile: %s: symbol in use", name->name);
        return;
    }
    char filename[MAX_PATH_CHARS];
    // strncpy writes no terminator when the source fills the count, so the next line puts one at
    // the cut. The smaller of buffer and kMaxName bounds both lines, and the two must stay the
    // same.
    std::strncpy(filename, file->name, std::min(sizeof(filename) - 1, kMaxName));
    filename[std::min(sizeof(filename) - 1, kMaxName)] = 0;
    // A path given by the caller skips the search and the checks of the file's kind below; the
    // file then goes straight to fileload. Zero means the folder is still to be found.
    short path = ac > 2 && av ? static_cast<short>(atom_getlong(av + 2)) : 0;
    if (!path) {
        const t_fourcc types[] = {fourcc("kivb"), fourcc("TEXT"), fourcc("JSON"), fourcc("mPrj"), fourcc("mZip")};
        t_fourcc type = 0;
        if (locatefile_extended(filename, &path, &type, types, 5) != 0) {
            error("openfile: %s: file not found", file->name);
            return;
        }
        // The kinds below are judged by the loader's answer, which replaces the type the search
        // reported. Project, archive and package kinds all return before the name is bound.
        type = loader_filetype(filename, type);
        if (type == fourcc("mPrj") || type == fourcc("mLsn")) {
            dropload(filename, path);
            return;
        }
        if (type == fourcc("mZip")) {
            project_unpack(filename, path);
            return;
        }
        if (type == fourcc("mPak")) {
            // Packages have no loader.
            error("openfile: %s: this kind of file cannot be opened here", file->name);
            return;
        }
    }
    // A failed load leaves the name unbound, so the same name can be tried again.
    if (auto* loaded = static_cast<object*>(fileload(filename, path))) {
        object_method(loaded, gensym("front"));
        name->binding = loaded;
        // Only patchers are tracked and listened to. Another kind of object is bound to the name
        // without a "free" notice coming back here, which is one reason bound_object tests for
        // liveness before using a binding.
        if (is_patcher(loaded)) {
            s_bound.emplace_back(name, loaded);
            listen_to(x, loaded);
            hold_until_quit(x);
        }
    }
}

void open_deferred(object* x, symbol* name, symbol* file, t_atom_long path)
{
    // The layout is the one open_named reads: name, file, path. Null symbols from app_openfile are
    // passed on as they are, and open_named returns on them.
    atom av[3];
    atom_setsym(av, name);
    atom_setsym(av + 1, file);
    atom_setlong(av + 2, path);
    defer(x, app_method(&open_named), nullptr, 3, av);
}

void app_openfile(object* x, symbol* name, symbol* file, t_atom_long path)
{
    open_deferred(x, name, file, path);
}

// "openfilefront" on the main thread: the table, the patcher and the name's binding are touched
// there only.
void openfilefront_main(object* x, symbol*, long ac, atom* av)
{
    symbol* name = symbol_arg(ac, av, 0);
    symbol* file = symbol_arg(ac, av, 1);
    const t_atom_long path = ac > 2 && av ? atom_getlong(av + 2) : 0;
    if (!name || !file)
        return;
    object* front = nullptr;
    // A name that already has its patcher only shows it again; the file and path arguments are not
    // looked at in that case.
    if (s_openfronts && hashtab_lookup(s_openfronts, name, reinterpret_cast<void**>(&front)) == 0 && front) {
        object_method(front, gensym("vis"));
        return;
    }
    if (!s_openfronts)
        s_openfronts = hashtab_new(0);
    // On the main thread the open routine runs at once and binds the name.
    open_deferred(x, name, file, path);
    // The binding is how open_named hands back its result. It is no patcher when the file was
    // missing, was a project or archive, or loaded as another kind of object, and then the table
    // gets no entry.
    auto* patcher = static_cast<object*>(name->binding);
    if (!is_patcher(patcher))
        return;
    // The table alone refers to the patcher: the name's binding goes.
    forget_bound(x, patcher);
    hashtab_store(s_openfronts, name, patcher);
    object_addattr_parse(patcher, "openfrontname", gensym("symbol"), 512, nullptr);
    // app_notify reads this attribute from a patcher that is going to find its key in the table;
    // without it the entry would outlive the patcher.
    object_attr_setsym(patcher, gensym("openfrontname"), name);
    // forget_bound has just detached the application object, so it must attach again here, or the
    // patcher's "free" notice would not arrive.
    listen_to(x, patcher);
    hold_until_quit(x);
}

void app_openfilefront(object* x, symbol* name, symbol* file, t_atom_long path)
{
    if (!name || !file)
        return;
    atom av[3];
    atom_setsym(av, name);
    atom_setsym(av + 1, file);
    atom_setlong(av + 2, path);
    defer(x, app_method(&openfilefront_main), nullptr, 3, av);
}

void free_later(object* patcher, symbol*, long, atom*)
{
    freeobject(patcher);
}

void app_closefile(object* x, symbol* name)
{
    object* bound = bound_object(name);
    if (!is_patcher(bound)) {
        error("closefile: no patcher associated with %s", name ? name->name : "");
        return;
    }
    object_method(bound, gensym("clean"));
    // The free waits in the low-priority queue, so a message sent from inside the patcher can
    // return before the patcher is gone. The name is released at once and can be used for another
    // file without waiting.
    defer_low(bound, app_method(&free_later), nullptr, 0, nullptr);
    forget_bound(x, bound);
    // forget_bound clears only names that "openfile" recorded; this line also covers a patcher
    // that something else bound to the name.
    name->binding = nullptr;
}

// "tinge" and "showtinge": the named boxes of a fronted patcher, highlighted where it shows
// ("tinge") or with its window opened ("showtinge"); at most 256 names are taken.
void app_tinge(object*, symbol* s, long ac, atom* av)
{
    symbol* front = symbol_arg(ac, av, 0);
    // At least one box name must follow the front name, and a front name with no open patcher ends
    // the message quietly.
    object* patcher = ac >= 2 ? app_openfront(front) : nullptr;
    if (!patcher)
        return;
    std::vector<object*> boxes;
    // Argument 0 is the front name, so the box names run from index 1 to 256. Arguments that are
    // not symbols and names without a box are passed over, and the rest are still shown.
    for (long i = 1; i < ac && i <= 256; ++i)
        if (symbol* name = symbol_arg(ac, av, i))
            if (auto* box = static_cast<object*>(object_method(patcher, gensym("getnamedbox"), name)))
                boxes.push_back(box);
    if (boxes.empty())
        return;
    // Both messages are registered with this one function, so the selector decides which of the
    // two calls is made.
    if (s == gensym("showtinge"))
        object_show(static_cast<t_atom_long>(boxes.size()), boxes.data(), nullptr);
    else
        object_show_ifvisible(static_cast<t_atom_long>(boxes.size()), boxes.data(), nullptr);
}

void set_vstscan(object* x, symbol* value)
{
    object_attr_setsym(x, gensym("vstscan"), value);
}

using scan_modal_fn = void (*)(object*, symbol*);
using scan_exit_fn = void (*)(object*);

void scan_status(object* x, t_dictionary* d)
{
    // Starting from the empty symbol lets a missing dictionary or a missing "status" run through
    // the comparisons and end in the last part, as an ordinary progress report does.
    symbol* status = gensym("");
    if (d)
        dictionary_getsym(d, gensym("status"), &status);
    if (status == gensym("timeout")) {
        static auto modal = reinterpret_cast<scan_modal_fn>(gensym("##setplugpath_vstscan_timeout_modal##")->binding);
        if (!modal)
            return;
        symbol* current = gensym("");
        // The dictionary cannot be null here, because "timeout" can only have been read out of it.
        dictionary_getsym(d, gensym("current"), &current);
        modal(x, current);
        return;
    }
    // This status changes nothing: an open timeout dialog stays up and the attribute keeps its
    // value.
    if (status == gensym("timeout_laststatus"))
        return;
    static auto exit_modal =
        reinterpret_cast<scan_exit_fn>(gensym("##setplugpath_vstscan_timeout_exitmodal##")->binding);
    if (exit_modal)
        exit_modal(x);
    // A progress of 0 already counts as scanning. A missing entry, a missing dictionary or a
    // negative number, such as the -1 set here, empties the attribute.
    t_atom_long progress = -1;
    if (d && dictionary_getlong(d, gensym("progress"), &progress) == 0 && progress >= 0)
        set_vstscan(x, gensym("inscan"));
    else
        set_vstscan(x, gensym(""));
}

void app_notify(object* x, symbol*, symbol* msg, void* sender, void* data)
{
    if (msg == gensym("free")) {
        if (!is_patcher(sender))
            return;
        // This runs for every patcher that is going, whether opened by name or not; one without an
        // entry is left alone there.
        forget_bound(x, static_cast<object*>(sender));
        if (!s_openfronts)
            return;
        symbol* front = object_attr_getsym(sender, gensym("openfrontname"));
        object* held = nullptr;
        // The entry goes only when it holds this very patcher. Another patcher carrying the same
        // front name must not remove the entry of the one still open.
        if (front && hashtab_lookup(s_openfronts, front, reinterpret_cast<void**>(&held)) == 0 && held == sender) {
            hashtab_chuckkey(s_openfronts, front);
            object_detach_byptr(x, sender);
        }
    } else if (msg == gensym("scanstatus") || msg == gensym("scanstatus_complete")) {
        // The data arrives untyped, so its class is checked before the cast; anything other than a
        // dictionary becomes null, which scan_status accepts.
        auto* d = data && object_classname_compare(data, gensym("dictionary")) ? static_cast<t_dictionary*>(data)
                                                                                : nullptr;
        scan_status(x, d);
    }
}

// The file of a name: located without a type list, then as an absolute path and back.
bool find_file(const char* given, short* path, char* name)
{
    // The search may rewrite the name it is given, so it works on a copy. The caller's path and
    // name count only when the result is true, and name must have room for MAX_FILENAME_CHARS.
    char located[MAX_PATH_CHARS];
    std::strncpy(located, given, sizeof(located) - 1);
    located[sizeof(located) - 1] = 0;
    short folder = 0;
    t_fourcc type = 0;
    if (locatefile_extended(located, &folder, &type, nullptr, 0) != 0)
        return false;
    char full[MAX_PATH_CHARS];
    if (path_toabsolutesystempath(folder, located, full) != 0)
        return false;
    return path_frompathname(full, path, name) == 0;
}

void app_deeplink(object* x, symbol* domain, symbol* argument)
{
    // A missing domain becomes an empty string, matches no branch and ends in the warning about an
    // unrecognized domain.
    const char* d = domain ? domain->name : "";
    if (!std::strcmp(d, "packagemanager")) {
        // The package manager page belongs to the browser window of the documentation front end.
        if (class_findbyname(gensym("nobox"), gensym("unibrowser")))
            kiv_showpackagebrowser(argument);
        else
            object_warn(x, "couldn't handle URL, the package browser is not available for \"%s\"",
                        argument ? argument->name : "");
    } else if (!std::strcmp(d, "reference")) {
        object_method_sym(x, gensym("showdoc"), argument ? argument : gensym(""), nullptr);
    } else if (!std::strcmp(d, "patcher")) {
        short path = 0;
        char name[MAX_FILENAME_CHARS] = "";
        std::string given = argument ? argument->name : "";
        if (given.size() > kMaxName)
            given.resize(kMaxName);
        if (!find_file(given.c_str(), &path, name)) {
            object_warn(x, "couldn't handle URL, couldn't find file \"%s\"", given.c_str());
            return;
        }
        // The folder found above goes along with the name, so open_named need not search for the
        // file a second time.
        app_openfilefront(x, gensym("openfile"), gensym(name), path);
    } else {
        object_warn(x, "couldn't handle URL, unrecognized domain \"%s\"", d);
    }
}

// A downloaded project loads, and its open actions run, only when the user says so.
void open_downloaded(symbol* file)
{
    if (!file || !file->name[0])
        return;
    char message[MAX_PATH_CHARS + 64];
    std::snprintf(message, sizeof message, "Open the downloaded project \"%s\"?", file->name);
    // Only the first button, "Open", answers 1; any other answer leaves the archive unopened. The
    // file is a bare name, looked for in the temporary folder because kiv_openurl had it written
    // there.
    if (advise_explain(message, "Opening it runs the actions it holds.", "Open", "Cancel", nullptr) == 1)
        project_unpack(file->name, path_tempfolder());
}

void url_completion_project(object*, t_dictionary* result, symbol* file)
{
    t_atom_long status = 0;
    // A result without both a status and a body is dropped without a message.
    if (!result || dictionary_getlong(result, gensym("status"), &status) != 0 ||
        !dictionary_hasentry(result, gensym("body")))
        return;
    // 304, not modified, is taken like 200. With either, a download of zero length opens nothing
    // and reports nothing, while another status, such as 404, goes to the error below.
    if (status == 200 || status == 304) {
        t_atom_long length = 0;
        if (dictionary_getlong(result, gensym("content_length_download"), &length) == 0 && length != 0)
            open_downloaded(file);
        return;
    }
    error("url: status reponse %ld", static_cast<long>(status));
}

using url_completion_fn = void (*)(object*, t_dictionary*, symbol*);

void kiv_openurl(const std::string& url, const std::string& file, url_completion_fn completion)
{
    // When the object cannot be made, the pointer stays null, so the next request tries again.
    if (!s_url)
        s_url = static_cast<object*>(object_new_typed(gensym("box"), gensym("kivurl"), 0, nullptr));
    if (!s_url) {
        error("openprojecturl: no downloader");
        return;
    }
    char out[MAX_PATH_CHARS] = "";
    // This builds the full output path in the temporary folder; file must already be a plain leaf,
    // which archive_leaf sees to in app_openprojecturl.
    path_topotentialname(path_tempfolder(), file.c_str(), out, 0);
    // The request is built from entries, never by splicing the address into JSON text.
    t_dictionary* d = dictionary_new();
    if (!d)
        return;
    dictionary_appendsym(d, gensym("http_method"), gensym("get"));
    dictionary_appendsym(d, gensym("url"), gensym(url.c_str()));
    dictionary_appendsym(d, gensym("filename_out"), gensym(out));
    // Lets the same archive be downloaded again over the copy of an earlier request.
    dictionary_appendlong(d, gensym("overwrite_output_file"), 1);
    object_method(s_url, gensym("set_dictionary"), d, reinterpret_cast<void*>(completion), gensym(file.c_str()));
    freeobject(reinterpret_cast<object*>(d));
}

// The archive's file name as one file of the temporary folder: the text after its last "/",
// neither empty nor "." nor "..".
bool archive_leaf(std::string& file)
{
    // "a/b.kivzip" becomes "b.kivzip", while "a/" leaves nothing and "a/.." leaves "..", both of
    // which are refused.
    if (const size_t slash = file.rfind('/'); slash != std::string::npos)
        file.erase(0, slash + 1);
    return !file.empty() && file != "." && file != "..";
}

void app_openprojecturl(object*, symbol*, long ac, atom* av)
{
    symbol* first = symbol_arg(ac, av, 0);
    if (!first || !std::strstr(first->name, "http")) {
        error("openprojecturl: malformed URL");
        return;
    }
    // A plain http address is only warned about; the download goes on.
    if (std::strncmp(first->name, "https:", 6) != 0)
        object_warn(nullptr, "openprojecturl: %s is not a secure (https) address", first->name);
    std::string url = first->name;
    if (url.size() > kMaxName)
        url.resize(kMaxName);
    std::string file;
    // The address may come whole, in one symbol, or in pieces. A whole one names the file after
    // its last slash, so an address ending in "/" gives an empty name and is refused below.
    if (const size_t slash = url.rfind('/'); slash != std::string::npos) {
        file = url.substr(slash + 1);
    } else {
        // The pieces are joined with "/" and those that are not symbols are left out. The last
        // piece containing ".kivzip" names the file; with no such piece the name stays empty and
        // archive_leaf refuses it.
        for (long i = 1; i < ac; ++i) {
            symbol* part = symbol_arg(ac, av, i);
            if (!part)
                continue;
            url += "/";
            url += part->name;
            if (std::strstr(part->name, ".kivzip"))
                file = std::string(part->name).substr(0, 511);
        }
    }
    if (!archive_leaf(file)) {
        error("openprojecturl: malformed URL");
        return;
    }
    kiv_openurl(url, file, &url_completion_project);
}

void reveal(short path, const char* name)
{
    // The workspace object is made for this one call and freed after it. The folder number is
    // widened to pointer size because the method takes its arguments as pointers.
    if (object* ws = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("workspace"), 0, nullptr))) {
        object_method(ws, gensym("revealinfinder"), reinterpret_cast<void*>(static_cast<t_atom_long>(path)),
                      const_cast<char*>(name));
        freeobject(ws);
    }
}

void app_reveal(object* x, symbol* file)
{
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    if (!file || !find_file(file->name, &path, name)) {
        object_warn(x, "Could not locate file at path %s", file ? file->name : "");
        return;
    }
    reveal(path, name);
}

void app_reveal_resources(object* x)
{
    const short support = path_getsupportpath();
    char name[MAX_FILENAME_CHARS] = "";
    short parent = 0;
    // Asking for the support folder's own name and its parent lets the folder itself be revealed
    // as an item inside the parent.
    if (!support || path_getname(support, name, &parent) != 0 || !name[0])
        return;
    reveal(parent, name);
}

void app_sendtonamed(object*, symbol*, long ac, atom* av)
{
    symbol* name = symbol_arg(ac, av, 0);
    symbol* selector = symbol_arg(ac, av, 1);
    object* bound = bound_object(name);
    if (ac < 2 || !bound || !selector)
        return;
    // The name and selector are taken off the front: "x set 1 2" sends "set" with the two
    // arguments 1 and 2. The test above makes sure both are there, so the count cannot go
    // negative.
    object_method_typed(bound, selector, ac - 2, av + 2, nullptr);
}

void app_handleremotesend(object*, symbol*, long ac, atom* av)
{
    symbol* name = symbol_arg(ac, av, 0);
    symbol* selector = symbol_arg(ac, av, 1);
    // Unlike "sendtonamed", this reaches only objects of class "through"; the class test is also
    // what makes the cast below valid.
    object* bound = bound_object(name);
    if (ac < 2 || !bound || !selector || !object_classname_compare(bound, gensym("through")))
        return;
    through_scheduler_sendit(reinterpret_cast<t_through*>(bound), nullptr, nullptr, 0, selector, ac - 2, av + 2);
}

// Copies the folder's patcher files into the destination as snippets, re-saved through the
// patcher loader, and each sub-folder into a folder of its name.
void convert_to_snippets(short from, short to, int depth)
{
    constexpr t_fourcc kJson = 0x4A534F4E;  // 'JSON'
    // The cap ends the descent when folders lead back into themselves, for instance through a
    // link.
    if (depth > 64)
        return;
    t_folderstate* folder = path_openfolder(from);
    if (!folder)
        return;
    char name[MAX_FILENAME_CHARS];
    uint32_t type = 0;
    while (path_foldernextfile(folder, &type, name, 0)) {
        if (type == FILEFORMAT_FOLDER_TYPE) {
            short inner = 0;
            short made = 0;
            // The sub-folder is made in the destination before its contents are known, so one
            // without patchers leaves an empty folder there.
            if (path_getpath(from, name, &inner) == 0 && path_createfolder(to, name, &made) == 0 && made)
                convert_to_snippets(inner, made, depth + 1);
            continue;
        }
        if (type != kJson)
            continue;
        char snippet[MAX_FILENAME_CHARS];
        strncpy_zero(snippet, name, sizeof(snippet));
        fileformat_stripsuffix(snippet, &kJson, 1);
        // strncat's count leaves out the terminator it adds, hence the extra 1 taken off the room
        // left.
        std::strncat(snippet, ".kivsnip", sizeof(snippet) - std::strlen(snippet) - 1);
        // The copy is made first and then loaded and saved over itself, so the source patcher is
        // only read. If the copy cannot be loaded, it stays as copied.
        if (path_copyfile(from, name, to, snippet) != 0 || !path_exists(to, snippet))
            continue;
        if (auto* patcher = static_cast<object*>(jpatcher_load(snippet, to, 0, nullptr))) {
            object_method(patcher, gensym("vis"));
            jpatcher_saveto(reinterpret_cast<t_jpatcher*>(patcher), nullptr, snippet, to, 0);
            freeobject(patcher);
        }
    }
    // Each skip inside the loop is a continue, not a return, so the folder opened above is closed
    // on every way out of the loop.
    path_closefolder(folder);
}

// "kivpat_to_kivsnip": a chosen folder's patchers, converted into "Converted Snippets" (or the
// first free "Converted Snippets N") on the Desktop.
void app_kivpat_to_kivsnip(object*)
{
    short chosen = 0;
    if (getfolder(&chosen) != 0 || !chosen)
        return;
    const short desktop = path_desktopfolder();
    if (!desktop)
        return;
    std::string name = "Converted Snippets";
    // With "Converted Snippets" and "Converted Snippets 1" both taken, the loop stops at
    // "Converted Snippets 2". It gives up after 9999, and path_createfolder then decides whether
    // the name can be used.
    for (int n = 1; path_exists(desktop, name.c_str()) && n < 10000; ++n)
        name = "Converted Snippets " + std::to_string(n);
    short made = 0;
    if (path_createfolder(desktop, name.c_str(), &made) != 0 || !made)
        return;
    convert_to_snippets(chosen, made, 0);
}

using scan_query_fn = t_atom_long (*)(void*);

t_atom_long app_vstscan_getprogress(object*)
{
    // The function is looked up at each call, so it may be bound or unbound while the program
    // runs. Without one the progress is -1, whereas the tooltip query below answers 0.
    auto fn = reinterpret_cast<scan_query_fn>(gensym("##setplugpath_vstscan_percent##")->binding);
    return fn ? fn(nullptr) : -1;
}

t_atom_long app_vstscan_gettooltip(object*)
{
    auto fn = reinterpret_cast<scan_query_fn>(gensym("##setplugpath_vstscan_progressmsg##")->binding);
    return fn ? fn(nullptr) : 0;
}

t_atom_long app_dictionarytosignedtext(object*, const char* key, t_dictionary* d, t_handle text)
{
    // Every nonzero error is folded into -1, so callers can tell failure but not its cause; the
    // reverse conversion below does the same.
    return jcrypto_dictionarytosignedtext(key, d, text) == 0 ? 0 : -1;
}

t_atom_long app_signedtexttodictionary(object*, const char* key, const char* text, t_atom_long length,
                                       t_dictionary** d)
{
    return jcrypto_signedtexttodictionary(key, text, length, d) == 0 ? 0 : -1;
}

}  // namespace

object* app_openfront(symbol* name)
{
    // Null covers three cases: no table yet, no name, and a name without an entry.
    object* front = nullptr;
    if (!s_openfronts || !name || hashtab_lookup(s_openfronts, name, reinterpret_cast<void**>(&front)) != 0)
        return nullptr;
    return front;
}

void app_files_free(object* app)
{
    // The quit task goes first, since it was installed with this object, which is about to be
    // freed.
    quittask_remove2(&close_held, app);
    for (const auto& entry : s_bound)
        object_detach_byptr(app, entry.second);
    s_bound.clear();
    if (s_openfronts) {
        // The fronted patchers outlive the application object: it stops listening to them.
        t_atom_long count = 0;
        symbol** keys = nullptr;
        hashtab_getkeys(s_openfronts, &count, &keys);
        for (t_atom_long i = 0; i < count; ++i)
            if (object* patcher = app_openfront(keys[i]))
                object_detach_byptr(app, patcher);
        if (keys)
            sysmem_freeptr(keys);
    }
    if (s_url) {
        freeobject(s_url);
        s_url = nullptr;
    }
    if (s_openfronts) {
        hashtab_chuck(s_openfronts);
        s_openfronts = nullptr;
    }
}

void add_file_messages(kivclass* c)
{
    class_addmethod(c, app_method(&app_openfile), "openfile", atomtype_symbol, atomtype_symbol, atomtype_long_or_zero, 0);
    class_addmethod(c, app_method(&app_openfilefront), "openfilefront", atomtype_symbol, atomtype_symbol,
                    atomtype_long_or_zero, 0);
    class_addmethod(c, app_method(&app_closefile), "closefile", atomtype_symbol, 0);
    kivobj_register_recent(c);
    // atomtype_cant marks a method whose arguments are not plain atoms, so it is called from code
    // and not by a typed message. app_notify and the four scan and signed-text methods take
    // pointers in this way.
    class_addmethod(c, app_method(&app_notify), "notify", atomtype_cant, 0);
    class_addmethod(c, app_method(&app_tinge), "tinge", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_tinge), "showtinge", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_deeplink), "deeplink", atomtype_symbol, atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_openprojecturl), "openprojecturl", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_reveal), "reveal", atomtype_symbol, 0);
    class_addmethod(c, app_method(&app_kivpat_to_kivsnip), "kivpat_to_kivsnip", 0);
    class_addmethod(c, app_method(&app_reveal_resources), "reveal_resources", 0);
    class_addmethod(c, app_method(&app_sendtonamed), "sendtonamed", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_handleremotesend), "handleremotesend", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_vstscan_getprogress), "vstscan_getprogress", atomtype_cant, 0);
    class_addmethod(c, app_method(&app_vstscan_gettooltip), "vstscan_gettooltip", atomtype_cant, 0);
    class_addmethod(c, app_method(&app_dictionarytosignedtext), "dictionarytosignedtext", atomtype_cant, 0);
    class_addmethod(c, app_method(&app_signedtexttodictionary), "signedtexttodictionary", atomtype_cant, 0);
}

}  // namespace kiv::app
