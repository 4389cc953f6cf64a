/*
 * Turns documentation messages into page strings and opens them in a "unibrowser" object through
 * open_browser. Web addresses take another route: they are sent back to the application object as
 * "launchbrowser", which defers to launch_url and starts xdg-open. show_doc chooses between the
 * two by first searching for a file and looking for a web scheme only when none is found. Help
 * texts live in one dictionary, made by the first "definejargon" and dropped by app_docs_free. The
 * "openweb" message builds a patcher around a web view and shows it as a separate step.
 */
#include "appobject/app_docs.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "appobject/app_object_record.h"
#include "appobject/attribute_patcher.h"
#include "assist/clue_text.h"
#include "browser/categoryowner.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/charset.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jnewobject.h"
#include "kiv/jwind_window.h"
#include "kiv/locatefile.h"
#include "kiv/objectnew.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "shell/key_state.h"

namespace kiv::app {
namespace {

// Limits the name that show_doc copies, so that the name and its ending zero fit the buffer sized
// from this constant.
constexpr std::size_t kMaxDocName = 2047;

// Null until the first definition and again after app_docs_free, so each use has to test it.
t_dictionary* s_jargon = nullptr;

symbol* doc_sym(const char* s)
{
    return gensym(s);
}

symbol* doc_symbol_at(long ac, atom* av, long i)
{
    // Gives null for a missing atom, a null list or an atom that is not a symbol, so callers need
    // one test for all three.
    return ac > i && av && atom_gettype(av + i) == atomtype_symbol ? atom_getsym(av + i) : nullptr;
}

void open_browser(const std::string& page, symbol* group, bool new_window)
{
    // The order of the atoms is fixed: page, group, then 1 for a new window or 0. A null group is
    // replaced, so the second atom holds a valid symbol.
    atom av[3];
    atom_setsym(av, doc_sym(page.c_str()));
    atom_setsym(av + 1, group ? group : doc_sym(""));
    atom_setlong(av + 2, new_window ? 1 : 0);
    object_new_typed(doc_sym("nobox"), doc_sym("unibrowser"), 3, av);
}

bool alt_down()
{
    return OptionKeyDown() != 0;
}

// "showdoc" and "opendoc": a file opens in the documentation browser (its reference page for a
// ".kivref.xml" file), a web address in the web browser.
void show_doc(object* x, bool new_window, long ac, atom* av)
{
    if (ac < 1 || !av) {
        object_error(x, "kiv showdoc needs URL/filename and optional style arg");
        return;
    }
    symbol* given = doc_symbol_at(ac, av, 0);
    if (!given)
        return;
    symbol* style = doc_symbol_at(ac, av, 2);
    std::string name(given->name, strnlen(given->name, kMaxDocName));
    // The search gets a writable copy with room for a full path. The page and the web address
    // below are built from name, which the search cannot change.
    std::vector<char> located(MAX_PATH_CHARS + kMaxDocName + 1, 0);
    std::memcpy(located.data(), name.data(), name.size());
    short path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(located.data(), &path, &type, nullptr, 0) != 0) {
        for (const char* scheme : {"http:", "https:", "file:", "ftp:"})
            if (name.find(scheme) != std::string::npos) {
                atom a;
                atom_setsym(&a, doc_sym(name.c_str()));
                object_method_typed(x, doc_sym("launchbrowser"), 1, &a, nullptr);
                break;
            }
        return;
    }
    if (!doc_sym("##brenvik_docs##")->binding)
        return;
    std::string page;
    // "foo.kivref.xml" becomes "#kivobject/foo", cut at the suffix, while "bar.xml" becomes
    // "#documentation/bar.xml". A style "s", taken from the third atom, makes the first
    // "#kivobject/foo#s".
    if (const std::size_t at = name.find(".kivref.xml"); at != std::string::npos)
        page = "#kivobject/" + name.substr(0, at);
    else
        page = "#documentation/" + name;
    if (style && style->name[0])
        page += std::string("#") + style->name;
    open_browser(page, nullptr, new_window || alt_down());
}

void app_showdoc(object* x, symbol*, long ac, atom* av)
{
    show_doc(x, false, ac, av);
}

void app_opendoc(object* x, symbol*, long ac, atom* av)
{
    show_doc(x, true, ac, av);
}

void app_showunibrowser(object*, symbol* s, long ac, atom* av)
{
    kiv_showbrowserwindow(nullptr, s, ac, av);
}

void app_reference(object* x, symbol*, long ac, atom* av)
{
    auto* k = reinterpret_cast<t_kiv*>(x);
    // The active window goes first if it has a "reference" method of its own, and receives the
    // atoms unchanged; the browser is the fallback.
    if (k->activewindow && zgetfn(k->activewindow, doc_sym("reference"))) {
        object_method_typed(k->activewindow, doc_sym("reference"), ac, av, nullptr);
        return;
    }
    open_browser("", nullptr, alt_down());
}

void app_docintro(object*, symbol*, long, atom*)
{
    open_browser("", nullptr, alt_down());
}

// "docnew" and its relatives: the documentation page named after the message.
void app_docpage(object*, symbol* s, long, atom*)
{
    // The selector itself names the page: "docnew" gives "#documentation/docnew.kivvig.xml".
    // Registering another selector for this handler therefore needs a page of the same name.
    open_browser(std::string("#documentation/") + s->name + ".kivvig.xml", nullptr, alt_down());
}

void app_docindex(object*, symbol* s, long, atom*)
{
    open_browser(std::string("#documentation/") + s->name + ".kivtut.xml", nullptr, alt_down());
}

// Only web pages open, in the user's web browser, started with an argument vector.
void launch_url(object*, symbol*, long ac, atom* av)
{
    symbol* url = doc_symbol_at(ac, av, 0);
    if (!url)
        return;
    const char* u = url->name;
    if (strncasecmp(u, "http://", 7) != 0 && strncasecmp(u, "https://", 8) != 0) {
        error("Kiv could not launch URL. err = %d", -1);
        return;
    }
    kiv::toolkit::launch_program({"xdg-open", u});
}

void app_launchbrowser(object* x, symbol* s, long ac, atom* av)
{
    defer_medium(x, app_method(&launch_url), s, static_cast<short>(ac), av);
}

void html_reference(object* x, symbol*, long ac, atom* av)
{
    symbol* classname = doc_symbol_at(ac, av, 0);
    if (!classname)
        return;
    char name[MAX_PATH_CHARS];
    std::snprintf(name, sizeof(name), "%s.kivref.xml", classname->name);
    short path = 0;
    t_fourcc type = 0;
    char full[MAX_PATH_CHARS] = "";
    // The order matters: locatefile_extended sets path, and path_topathname needs it to build the
    // full name. If either fails, the three posts appear and no page opens.
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0 || path_topathname(path, name, full) != 0) {
        post("Kiv could not locate %s.kivref.xml", classname->name);
        post("Please make sure that the xml object ");
        post("reference is in the Kiv search path.");
        return;
    }
    atom a;
    atom_setsym(&a, doc_sym(full));
    show_doc(x, false, 1, &a);
}

void app_htmlref(object* x, symbol* s, long ac, atom* av)
{
    defer_medium(x, app_method(&html_reference), s, static_cast<short>(ac), av);
}

}  // namespace

object* app_openweb_patcher(object* x, long ac, atom* av)
{
    symbol* url = doc_symbol_at(ac, av, 0);
    if (ac < 1 || !av) {
        object_error(x, "kiv showweb needs URL/filename");
        return nullptr;
    }
    object* patcher = patcher_from_attributes(
        "@defrect 50.0 50.0 600.0 700.0 @title \"Web Page\" @bgcolor 1.0 1.0 1.0 1.0 @noedit 1 @presentation 0 "
        "@workspacedisabled 1 @lefttoolbarpinned 2 @righttoolbarpinned 2 @toptoolbarpinned 2 @bottomtoolbarpinned 2");
    if (!patcher)
        return nullptr;
    object_attr_setlong(patcher, doc_sym("locked"), 1);
    // The address is one entry of the box's dictionary, never part of the parsed box text.
    t_dictionary* box = dictionary_sprintf("@kivclass jweb @patching_rect 0.0 0.0 600.0 700.0 @scrollbars 1 @autosize 1");
    t_dictionary* wrapper = dictionary_new();
    if (box && wrapper) {
        // A first atom that is not a symbol is turned into text, so the box gets an address in
        // either case.
        dictionary_appendsym(box, doc_sym("url"), url ? url : doc_sym(atom_string(av)));
        dictionary_appenddictionary(wrapper, doc_sym("box"), reinterpret_cast<object*>(box));
        // The wrapper now owns the box dictionary, and freeing the wrapper below frees it too.
        // Clearing the pointer prevents a second free; the separate free of box is for the case
        // where the wrapper could not be made.
        box = nullptr;
        newobject_fromdictionary(patcher, wrapper);
    }
    if (box)
        object_free(box);
    if (wrapper)
        object_free(wrapper);
    return patcher;
}

namespace {

// A locked patcher window holding a web view on the address.
void app_openweb(object* x, symbol*, long ac, atom* av)
{
    if (object* patcher = app_openweb_patcher(x, ac, av))
        object_method(patcher, doc_sym("vis"));
}

void app_jargon(object*, symbol*, long ac, atom* av)
{
    symbol* word = doc_symbol_at(ac, av, 0);
    if (!word)
        return;
    // "clear" is a command that blanks the clue text, which is why app_definejargon refuses it as
    // a word. A word without a definition leaves the clue window as it was.
    if (word == doc_sym("clear")) {
        kiv::patcherview::jclue_writetext(true, "", "");
        return;
    }
    const char* text = nullptr;
    if (s_jargon && dictionary_getstring(s_jargon, word, &text) == 0 && text)
        kiv::patcherview::jclue_writetext(true, word->name, text);
}

void app_definejargon(object*, symbol*, long ac, atom* av)
{
    symbol* word = doc_symbol_at(ac, av, 0);
    if (ac < 2 || !word || word == doc_sym("clear"))
        return;
    long size = 0;
    char* text = nullptr;
    // The atoms after the word are joined into one text: "definejargon foo a b" stores the text of
    // a and b under foo. The buffer is freed at the end, also when the dictionary could not be
    // made.
    if (atom_gettext(ac - 1, av + 1, &size, &text, ATOM_GETTEXT_BARE) != 0 || !text)
        return;
    if (!s_jargon)
        s_jargon = dictionary_new();
    if (!s_jargon)
        error("could not initialize jargon dictionary");
    else
        dictionary_appendstring(s_jargon, word, text);
    sysmem_freeptr(text);
}

void app_killjargon(object*)
{
    app_docs_free();
}

// The maker's pages of this version (our own addresses).
void send_launch(object* x, const std::string& url)
{
    // Sending the message instead of calling launch_url keeps the deferral and the check of the
    // scheme.
    atom a;
    atom_setsym(&a, doc_sym(url.c_str()));
    object_method_typed(x, doc_sym("launchbrowser"), 1, &a, nullptr);
}

void app_doctesting(object* x, symbol*, long, atom*)
{
    // Each part of the version is one hexadecimal digit: 0x812 gives 8, 1 and 2, so the address
    // ends in "8.1.2".
    const short v = kivversion();
    char url[128];
    std::snprintf(url, sizeof(url), "https://norwend.example/kiv/releases/%d.%d.%d", (v >> 8) & 0xF, (v >> 4) & 0xF,
                  v & 0xF);
    send_launch(x, url);
}

void app_supportpage(object* x, symbol*, long, atom*)
{
    send_launch(x, "https://norwend.example/kiv/support");
}

void app_communitypage(object* x, symbol*, long, atom*)
{
    send_launch(x, "https://norwend.example/kiv/community");
}

void docs_ignore(object*, symbol*, long, atom*) {}

}  // namespace

void kiv_showbrowserwindow(symbol* group, symbol* selector, long ac, atom* av)
{
    symbol* page = doc_symbol_at(ac, av, 0);
    // The selector decides here: "openunibrowser" asks for a new window, and another selector does
    // so only with Alt held.
    open_browser(page ? page->name : "", group, selector == doc_sym("openunibrowser") || alt_down());
}

void kiv_showpackagebrowser(symbol* name)
{
    std::string page;
    if (name && name->name[0]) {
        // Each byte may grow to three.
        std::vector<char> encoded(std::strlen(name->name) * 3 + 1, 0);
        // If the encoding fails, page stays as it was and the browser still opens in the "pman"
        // group, without a package page.
        if (charset_urlencode(name->name, encoded.data()) == 0)
            page = std::string("#/store/packages/") + encoded.data();
    }
    open_browser(page, doc_sym("pman"), alt_down());
}

void app_docs_free()
{
    if (s_jargon) {
        object_free(s_jargon);
        // Resetting the pointer allows repeated calls and lets a later "definejargon" start a new
        // dictionary.
        s_jargon = nullptr;
    }
}

void add_doc_messages(kivclass* c)
{
    class_addmethod(c, app_method(&app_showdoc), "showdoc", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_opendoc), "opendoc", atomtype_gimme, 0);
    for (const char* selector : {"showunibrowser", "openunibrowser"})
        class_addmethod(c, app_method(&app_showunibrowser), selector, atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_reference), "reference", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_docintro), "docintro", atomtype_gimme, 0);
    for (const char* selector : {"docnew", "docarvo", "shortcuts", "keycommands"})
        class_addmethod(c, app_method(&app_docpage), selector, atomtype_gimme, 0);
    for (const char* selector : {"kivindex", "zukindex", "zytindex"})
        class_addmethod(c, app_method(&app_docindex), selector, atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_jargon), "jargon", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_definejargon), "definejargon", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_killjargon), "killjargon", 0);
    class_addmethod(c, app_method(&kiv_exportobjects), "exportobjects", atomtype_symbol_or_empty, 0);
    // The reference bar and the class-information cache belong to the documentation front end,
    // which is not there.
    for (const char* selector : {"openrefbar", "invalidaterefcache", "refgen", "ref_generate", "defaultgen",
                                 "setrefgensourcepath", "setrefgendestinationpath", "setrefgentestpath"})
        class_addmethod(c, app_method(&docs_ignore), selector, atomtype_gimme, 0);
    for (const char* selector : {"launchbrowser", "launch_browser"})
        class_addmethod(c, app_method(&app_launchbrowser), selector, atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_htmlref), "htmlref", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_openweb), "openweb", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_doctesting), "doctesting", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_supportpage), "supportpage", atomtype_gimme, 0);
    class_addmethod(c, app_method(&app_communitypage), "communitypage", atomtype_gimme, 0);
}

}  // namespace kiv::app
