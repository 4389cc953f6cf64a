// The low-level load of one file, and the user, abstraction and start-up loads built on it.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/binbuf.h"
#include "kiv/eventcontext.h"
#include "kiv/fileformat.h"
#include "kiv/fileinfo.h"
#include "kiv/fileref.h"
#include "kiv/filetypelist.h"
#include "kiv/locatefile.h"
#include "kiv/jloader.h"
#include "kiv/jloadbang.h"
#include "kiv/jnameload.h"
#include "kiv/jpatcher.h"
#include "kiv/methodforms.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/text.h"
#include "legacytext/legacytext_internal.h"
#include "loading/loading_internal.h"

// Loads one file and makes its object, choosing between the JSON patcher loader and the evaluation
// of a message file by type, suffix and content. The file entry points settle the type and
// arguments, then go through lowload_type to lowload_imp; a load from a text buffer goes straight
// to the JSON loader. s_recurse lists the files being loaded, so that a file cannot contain
// itself. g_loader_inlowload marks that a load is running: the outermost one sends loadbang when
// its whole tree is made, unless loadbang is suspended.
char g_loader_inlowload = 0;

namespace kiv::patcher::loading {
namespace {

std::vector<std::string> s_recurse;  // files on the current chain of nested loads
// When nonzero, load_text leaves the lexer's old-atom setting as the caller has it.
t_atom_long s_disablesetoldreadatom = 0;

constexpr t_fourcc kJSON = fourcc("JSON");
constexpr t_fourcc kTEXT = fourcc("TEXT");
constexpr t_fourcc kKIVB = fourcc("kivb");
constexpr t_fourcc kWOMX = fourcc("WomX");
constexpr t_fourcc kSNIP = fourcc("mSnp");

// The ten placeholder atoms "#0".."#9" of a document opened by a user.
void crosshatch(atom* av)
{
    for (int i = 0; i < 10; ++i) {
        char text[4];
        std::snprintf(text, sizeof text, "#%d", i);
        atom_setsym(av + i, gensym(text));
    }
}

bool on_chain(const char* name)
{
    // Names are compared exactly and without their folder, so a file of the same name in another
    // folder also counts as being on the chain.
    for (const auto& n : s_recurse)
        if (n == name)
            return true;
    return false;
}

bool is_reference_page(const char* name)
{
    for (const char* mark : {".kivref.", ".kivtut.", ".kivvig."})
        if (std::strstr(name, mark))
            return true;
    return false;
}

// The text road: a message file evaluated with the arguments; null when not loadable.
// The origin code handed to the object made: 0 text or JSON, 1 binary messages, 2 the fast form.
void* load_text(const char* name, short path, t_fourcc type, t_atom_long argc, atom* argv, t_atom_long openastext,
                t_atom_long* origin)
{
    char buf[MAX_FILENAME_CHARS];
    std::snprintf(buf, sizeof buf, "%s", name);
    if (type == kKIVB) {
        short isnew = 0;
        if (bf_newformat(buf, path, &isnew) != 0)
            return nullptr;
        // The fast form is loaded directly and needs no binbuf; older binary files go on below
        // with origin 1.
        if (isnew) {
            *origin = 2;
            return bf_fastload(buf, path, 1, static_cast<short>(argc), argv);
        }
        *origin = 1;
    }
    binbuf* b = binbuf_new();
    if (!b)
        return nullptr;
    void* made = nullptr;
    // The setting is switched on for this one read and put back before evaluation, which may
    // itself load further files.
    const long oldread = s_disablesetoldreadatom ? 0 : cmdlex_setoldreadatom(1);
    const short failed = binbuf_read(b, buf, path, type == kKIVB);
    if (!s_disablesetoldreadatom)
        cmdlex_setoldreadatom(oldread);
    if (failed == 0) {
        // Evaluation runs while the arguments of finish_text are being worked out, so the bindings
        // that held before it have to be taken here.
        void* const bound_patcher = gensym("#P")->binding;
        void* const bound_box = gensym("#B")->binding;
        // Embedded boxes of the text whose patcher never came stop waiting for it.
        void* const waiting_box = gensym("#BP")->binding;
        if (binbuf_chkload(b)) {
            // Lives until finish_text has returned, so it covers both the evaluation and the
            // finishing step.
            const kiv::patcher::legacy::ReadingText reading(name);
            made = kiv::patcher::legacy::finish_text(name, bound_patcher, bound_box,
                                                     binbuf_eval(b, static_cast<short>(argc), argv, nullptr));
        } else if (openastext)
            post("%s: not a loadable file", name);
        gensym("#BP")->binding = waiting_box;
    }
    object_free(b);
    return made;
}

void* lowload_imp(const char* name, short path, t_fourcc type, t_atom_long argc, atom* argv, t_atom_long openastext)
{
    bool patcher = false;
    if (type == kTEXT) {
        char suffix[MAX_FILENAME_CHARS] = "";
        fileformat_suffix(name, suffix);
        // A text file counts as a patcher when its suffix stands for JSON and its first 256 bytes
        // hold "patcher" in quotes. If the second test fails, it is read as a message file
        // instead.
        if (*suffix && fileformat_suffixtotype(gensym(suffix)) == kJSON) {
            patcher = sniff_patcher(name, path) == 1;
        } else if (is_reference_page(name)) {
            char full[MAX_PATH_CHARS];
            // A reference page is shown by the application and makes no object here, so the caller
            // gets null even when the page opens.
            if (path_toabsolutesystempath(path, name, full) == 0)
                if (object* app = static_cast<object*>(gensym("kiv")->binding))
                    object_method_sym(app, gensym("showdoc"), gensym(full), nullptr);
            return nullptr;
        }
    } else if (type == fourcc("aqvd")) {
        return lowload_aqvd(name, path);
    } else if (type == kJSON || type == kSNIP) {
        patcher = sniff_patcher(name, path) == 1;
    } else if (type != kKIVB && type != kWOMX) {
        return nullptr;
    }
    if (on_chain(name)) {
        error("patcher attempting to load itself: %s", name);
        error("perhaps you have mistakenly named a patcher file the same name as an object it contains. this is "
              "not permitted.");
        return nullptr;
    }
    // The check comes before the name is added, so at most LOADER_MAXDEPTH files are on the chain
    // at once.
    if (s_recurse.size() >= LOADER_MAXDEPTH) {
        error("%s: patcher files nested too deeply (more than %d)", name, static_cast<int>(LOADER_MAXDEPTH));
        return nullptr;
    }
    s_recurse.emplace_back(name);
    const bool outermost = !g_loader_inlowload;
    if (outermost) {
        // Patchers left from an earlier load must not be run with this one. Under suspension they
        // are kept, since the last resume will run them.
        if (!loadbang_suspended())
            loadbang_clearqueue();
        g_loader_inlowload = 1;
    }
    t_atom_long origin = 0;
    void* made = patcher ? jpatcher_load_namespace(name, path, argc, argv, gensym("box"))
                         : load_text(name, path, type, argc, argv, openastext, &origin);
    // A message file can make an object of another class, so the name, path and origin are sent
    // only to one that has a filename method.
    if (made && zgetfn(static_cast<object*>(made), gensym("filename")))
        object_method(made, gensym("filename"), const_cast<char*>(name), reinterpret_cast<void*>(t_atom_long(path)),
                      reinterpret_cast<void*>(origin));
    s_recurse.pop_back();
    if (outermost) {
        g_loader_inlowload = 0;
        // A nested load skips this, because the walk from the outermost patcher reaches its boxes
        // once the tree is complete. Objects of other classes get no loadbang from here.
        if (made && !loadbang_suspended() && object_classname(made) == gensym("jpatcher")) {
            eventcontext_begin(EVENTCONTEXT_KIND_LOADING, 1025, 0, made);
            loadbang_patcher(static_cast<t_jpatcher*>(made));
            // Patchers queued during the load belong to the tree just walked and would otherwise
            // wait for a second pass.
            loadbang_clearqueue();
            eventcontext_end();
        }
    }
    return made;
}

t_fourcc type_of(const char* name, short path)
{
    t_fourcc type = 0;
    // An unknown type falls back to text, which loses nothing for JSON: lowload_imp looks at the
    // suffix and content of text files again.
    if (path_getkivfiletype(name, path, &type) != 0 || !type)
        type = kTEXT;
    return type;
}

}  // namespace
}  // namespace kiv::patcher::loading

using namespace kiv::patcher::loading;

extern "C" {

void* lowload_type(const char* name, short path, t_fourcc type, t_atom_long argc, atom* argv, t_atom_long openastext)
{
    if (!name || !*name)
        return nullptr;
    return lowload_imp(name, path, type, argc, argv, openastext);
}

void* fileload_extended(const char* name, short path, t_fourcc type, t_atom_long argc, atom* argv, short* out)
{
    if (!name)
        return nullptr;
    char buf[512];
    std::snprintf(buf, sizeof buf, "%s", name);
    path_setdefault(path, 0);
    if (!type)
        type = type_of(buf, path);
    s_recurse.clear();
    // A document opened this way has no parent: nothing bound by an earlier load or by the
    // caller's own patcher becomes its creation parent or box.
    symbol* const bound[] = {gensym("#P"), gensym("#B")};
    void* const previous[] = {bound[0]->binding, bound[1]->binding};
    for (symbol* s : bound)
        std::atomic_ref<void*>(s->binding).store(nullptr, std::memory_order_release);
    // The final 1 lets load_text post a message when the file is not loadable; primload and
    // intload_type pass 0 and stay quiet there.
    void* made = lowload_type(buf, path, type, argc, argv, 1);
    // Put back whether or not anything was made, so that a patcher opening a document in the
    // middle of its own creation keeps its parent and box.
    for (size_t i = 0; i < 2; ++i)
        std::atomic_ref<void*>(bound[i]->binding).store(previous[i], std::memory_order_release);
    // Set to 0 on failure too; the returned pointer tells whether the load worked.
    if (out)
        *out = 0;
    return made;
}

void* fileload_type(const char* name, short path, t_fourcc type)
{
    atom av[10];
    crosshatch(av);
    return fileload_extended(name, path, type, 10, av, nullptr);
}

void* fileload(const char* name, short path)
{
    return fileload_type(name, path, 0);
}

void* primload(const char* name, short path)
{
    if (!name)
        return nullptr;
    atom av[10];
    crosshatch(av);
    path_setdefault(path, 0);
    return lowload_type(name, path, type_of(name, path), 10, av, 0);
}

void* intload_type(const char* name, short path, t_fourcc type, t_atom_long argc, atom* argv)
{
    atom pad[10];
    short padc = 0;
    // Arguments past the ninth are dropped: 12 go in as 9. The cap also keeps a large count within
    // a short.
    argpad(static_cast<short>(argc > 9 ? 9 : argc), argv, &padc, pad);
    return lowload_type(name, path, type ? type : type_of(name, path), padc, pad, 0);
}

void* intload(const char* name, short path, const char*, t_atom_long argc, atom* argv, t_atom_long)
{
    // The unnamed parameters are not used, and type 0 makes intload_type work the type out from
    // the file.
    return intload_type(name, path, 0, argc, argv);
}

t_atom_long loader_setdisablesetoldreadatom(t_atom_long disable)
{
    const t_atom_long old = s_disablesetoldreadatom;
    s_disablesetoldreadatom = disable;
    // The old value is returned so that a caller can put it back afterwards.
    return old;
}

void* lowload_jpatcher_frombuffer(const char* text, t_atom_long length)
{
    const bool outermost = !g_loader_inlowload;
    // Marks the load as running, so that files loaded by its boxes count as nested and leave
    // loadbang to the walk below.
    if (outermost)
        g_loader_inlowload = 1;
    // With no name, the parsed document is not cached but freed after use. Empty text gives an
    // empty patcher rather than null.
    void* made = jpatcher_load_frombuffer_namespace(nullptr, 0, text, length, 0, nullptr, gensym("box"));
    if (outermost) {
        g_loader_inlowload = 0;
        if (made && !loadbang_suspended())
            loadbang_patcher(static_cast<t_jpatcher*>(made));
    }
    return made;
}

t_atom_long startupfile(const char* name, short path, t_fourcc type)
{
    symbol* s_comment = gensym("//");
    void* previous = s_comment->binding;
    // For the length of this load "//" is bound to the same object as "kiv", so messages addressed
    // to "//" in the file reach it. The earlier binding returns even when nothing was made.
    s_comment->binding = gensym("kiv")->binding;
    atom av[10];
    crosshatch(av);
    path_setdefault(path, 0);
    void* made = lowload_type(name, path, type ? type : type_of(name, path), 10, av, 0);
    s_comment->binding = previous;
    if (made)
        object_method(made, gensym("front"));
    return made ? 1 : 0;
}

t_atom_long jpatcher_openoriginal(t_jpatcher* x)
{
    if (!x)
        return -1;
    // A patcher with no file name of its own falls back to the name it was copied from.
    symbol* name = (x->filename && *x->filename->name) ? x->filename : x->copiedfrom;
    if (!name || !*name->name)
        return -1;
    if (void* made = fileload(name->name, static_cast<short>(x->path)))
        object_method(made, gensym("vis"));
    // 0 says that there was a name to open, not that the load made anything.
    return 0;
}

}  // extern "C"

namespace kiv::patcher {

// Abstractions come through the loader.
void loading_init()
{
    t_loader_hooks hooks = *loader_hooks();
    // An entry already installed is kept. Otherwise the whole table is copied, changed and set
    // again, since loader_sethooks replaces every entry.
    if (hooks.intload_type)
        return;
    hooks.intload_type = intload_type;
    loader_sethooks(&hooks);
}

}  // namespace kiv::patcher

extern "C" {

void* nameload_unique_internal(const char* name, short path, t_fourcc type, t_atom_long argc, atom* argv,
                               t_atom_long show, t_atom_long unique)
{
    if (!name)
        return nullptr;
    // An open window for the same file is returned as it stands, and the new arguments are not
    // applied to it.
    if (unique)
        if (void* open = loader_findtoplevelwindow(name, path)) {
            if (show)
                object_method(open, gensym("front"));
            return open;
        }
    // Tested after the window search, so an open window is returned whatever the type, while a
    // fresh load takes just these four.
    if (type != kJSON && type != kTEXT && type != kSNIP && type != kKIVB)
        return nullptr;
    s_recurse.clear();
    atom pad[10];
    short padc = 0;
    argpad(static_cast<short>(argc > 9 ? 9 : argc), argv, &padc, pad);
    void* made = lowload_type(name, path, type, padc, pad, 0);
    if (show && made) {
        const size_t n = std::strlen(name);
        // The last 8 characters are compared ignoring case: "foo.KIVHELP" has 11, so the test
        // starts at index 3 and matches. The attribute is set before the window is shown.
        if (n >= 8 && strcasecmp(name + n - 8, ".kivhelp") == 0)
            object_attr_setlong(made, gensym("ishelpfile"), 1);
        object_method(made, gensym("vis"));
    }
    return made;
}

void* nameload_unique(const char* name, t_atom_long argc, atom* argv, t_atom_long show, t_atom_long unique)
{
    if (!name)
        return nullptr;
    char buf[2048];
    std::snprintf(buf, sizeof buf, "%s", name);
    t_fourcc types[TYPELIST_SIZE];
    short count = 0;
    // The search fills in both path and type, and nameload_unique_internal then decides whether
    // that type can be loaded.
    typelist_make(types, TYPELIST_PATCHERS | TYPELIST_COLLECTIVES | TYPELIST_DEVICES | 0x40, &count);
    short path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(buf, &path, &type, types, count) != 0)
        return nullptr;
    return nameload_unique_internal(buf, path, type, argc, argv, show, unique);
}

void* nameload(const char* name, t_atom_long argc, atom* argv, t_atom_long show)
{
    // Unique is 0, so a new copy is made even when the file is already open in a window.
    return nameload_unique(name, argc, argv, show, 0);
}

t_atom_long jpatcher_loading_eventcontext(void)
{
    return eventcontext_insideclass(EVENTCONTEXT_KIND_LOADING) ? 1 : 0;
}

}  // extern "C"
