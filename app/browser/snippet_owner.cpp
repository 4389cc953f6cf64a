// The snippet category owner: snippet files of the patcher kind the browser serves, with the
// user's collections as tabs, the photo grid's look, full-path names and a "Remove" item that
// deletes a snippet inside a writable snippets folder once the user agrees.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "alerts/alerts.h"
#include "browser/media_owner.h"
#include "browser/sql_owner.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/jsnippet.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"

namespace kiv::browser {
namespace {

// Registers a browser category for snippet files by replacing some of the media owner's methods
// and reusing the rest. One query gathers the members of the collection tabs and another produces
// the visible results; the rows of both are read by column position, so a SELECT list and the
// indexes in its reader must change together. A clause chosen from the name space at creation goes
// into both queries, which ties an instance to one kind of snippet. Text lent to the browser is
// kept in media.texts, because the pointers outlive the call that made them.
constexpr const char* kSnippetOwnerClass = "snippet_categoryowner";
constexpr long kSnippetMostTabs = 499;

// The media owner must stay the first member: its own methods are registered for this class and
// receive a pointer to this struct as if it were a t_mediaowner.
struct t_snippetowner {
    t_mediaowner media;
    char kindclause[256];
};

// Goes through a plain function pointer type so that functions of differing signatures fit one
// table; a caller has to use the function's real signature.
template <typename F>
method snippetowner_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// Matches the name space exactly: "wusk" selects rows whose _meta contains : "wusk", while a null
// or unknown one selects rows without _meta. The clauses contain single percent signs, so they
// must be passed as values and not used as a format.
const char* snippetowner_clause_for(symbol* name_space)
{
    const char* ns = name_space ? name_space->name : "";
    if (!std::strcmp(ns, "dsp.wom"))
        return "AND (_meta LIKE '%: \"womaudio\"%') ";
    if (!std::strcmp(ns, "zyt.wom"))
        return "AND (_meta LIKE '%: \"womvexlin\"%') ";
    if (!std::strcmp(ns, "wusk"))
        return "AND (_meta LIKE '%: \"wusk\"%') ";
    return "AND (_meta IS NULL) ";
}

void* snippetowner_new(symbol*, symbol* name_space)
{
    // The class is looked up by name, so snippet_categoryowner_initclass has to have run;
    // otherwise the answer is null.
    kivclass* c = class_getifloaded(gensym("nobox"), gensym(kSnippetOwnerClass));
    auto* x = c ? static_cast<t_snippetowner*>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    categoryowner_setattributes(&x->media.base, "Snippets", "snippets", "kind:snippet factory:true", "",
                                "snippetfile", 20, 60, 0);
    mediaowner_setup(&x->media, "snippet_categoryowner_resultsclass", nullptr, kSnippetMostTabs);
    std::snprintf(x->kindclause, sizeof x->kindclause, "%s", snippetowner_clause_for(name_space));
    return x;
}

void snippetowner_free(t_snippetowner* x)
{
    mediaowner_teardown(&x->media);
}

void snippetowner_basequery(t_snippetowner* x, t_atom_long pass, char** sql)
{
    if (!sql)
        return;
    *sql = nullptr;
    // The query is wanted once, to fill the tabs. On a later pass, or once they are finalized,
    // *sql stays null.
    if (x->media.tabs.finalized || pass != 0)
        return;
    mediaowner_handsql(&x->media, sqlowner_fill(
        "SELECT _filename, _path, _text FROM _things WHERE (_status = '' AND _kind IS 'snippetfile' AND _path NOT "
        "LIKE 'Q52:/snippets/%%' %s %s) ",
        {"", x->kindclause}), sql);
}

// The folder and name of "path/filename" through *folder and name; false when it does not resolve.
bool snippetowner_resolve(const char* path, const char* filename, short* folder, char* name)
{
    // An empty folder or file name is refused before joining, since the result would not name a
    // file.
    if (!path || !*path || !filename || !*filename)
        return false;
    const std::string joined = std::string(path) + "/" + filename;
    // The size leaves out the terminator, so a joined path has to be shorter than MAX_PATH_CHARS
    // to fit a buffer of that size.
    return joined.size() < MAX_PATH_CHARS && path_frompathname(joined.c_str(), folder, name) == 0;
}

void snippetowner_baseresult(t_snippetowner* x, t_atom_long pass, t_atom_long, t_atom_long columns, char** row)
{
    short folder = 0;
    char name[MAX_PATH_CHARS] = "";
    // Column 1 is _path and column 0 is _filename, as in the base query. A row that does not
    // resolve adds no member; the folder is needed just for the call.
    if (row && pass == 0 &&
        snippetowner_resolve(sqlowner_column(row, columns, 1), sqlowner_column(row, columns, 0), &folder, name))
        collectiontabs_addmember(&x->media.tabs, 0, name);
}

void snippetowner_query(t_snippetowner* x, symbol* search, t_dictionary*, char** sql)
{
    // The text has three %s slots and two values are given here; the first is left to
    // mediaowner_query, which also gets the search symbol.
    mediaowner_query(&x->media, search, sql,
                     "SELECT _filename, _path, _desc, _text FROM _things WHERE (_status = '' AND _kind IS 'snippetfile' %s AND "
                     "_status = '' AND _path NOT LIKE 'Q52:/snippets/%%' %s %s) ORDER BY _filename",
                     "", x->kindclause);
}

void snippetowner_filter(t_snippetowner* x, t_atom_long, t_atom_long columns, char** row, t_dictionary* q,
                         char** displayname, char* skip, t_dictionary** metadata, symbol** kind)
{
    if (!row || !displayname || !skip || !metadata || !kind)
        return;
    const char* name = sqlowner_column(row, columns, 0);
    // A row outside the chosen tab is marked as skipped, and the other outputs are left untouched.
    if (!collectiontabs_passes(q, name)) {
        *skip = 1;
        return;
    }
    char display[2048];
    // The buffer on the stack ends with this call, so the text is kept in texts->display. The next
    // row that passes overwrites it.
    x->media.texts->display = collectiontabs_displayname(name, display, sizeof display);
    *displayname = x->media.texts->display.data();
    *kind = gensym("snippetfile");
    *metadata = mediaowner_pathmetadata(sqlowner_column(row, columns, 1));
    // Column 2 is _desc. A row whose path gives no metadata is still shown, without a description.
    if (*metadata)
        dictionary_appendstring(*metadata, gensym("description"), sqlowner_column(row, columns, 2));
}

void snippetowner_results_customize(t_snippetowner*, object* box)
{
    if (!box)
        return;
    object_attr_setlong(box, gensym("itemsize"), 120);
    object_attr_setlong(box, gensym("centeringmode"), 0);
    object_attr_setlong(box, gensym("scalingmode"), 1);
    const double white[4] = {1., 1., 1., 1.};
    object_attr_setdouble_array(box, gensym("imagebgcolor"), 4, white);
}

t_dictionary* snippetowner_result(object* browser, t_atom_long index)
{
    return browser ? static_cast<t_dictionary*>(object_method(browser, gensym("getnthresult"), index)) : nullptr;
}

// Builds the full path from the result's metadata: path "lib/snips" and file name "lead.x" give
// "lib/snips/lead.x". A result without a path keeps the fallback.
void snippetowner_getname(t_snippetowner* x, object* browser, t_atom_long index, symbol* fallback, symbol** answer)
{
    if (!answer)
        return;
    *answer = fallback;
    t_dictionary* entry = snippetowner_result(browser, index);
    const char* path = mediaowner_metatext(mediaowner_metadata(entry), "path");
    if (!path)
        return;
    x->media.texts->name = std::string(path) + "/" + mediaowner_filename(entry);
    *answer = gensym(x->media.texts->name.c_str());
}

// Answers null, so no info text comes from this category.
void snippetowner_getresultinfo(t_snippetowner*, t_atom_long, t_dictionary*, char** text)
{
    if (text)
        *text = nullptr;
}

void snippetowner_getcontextmenu(t_snippetowner*, object* browser, t_atom_long index, t_atom_long* count,
                                 symbol*** items)
{
    if (!count || !items)
        return;
    symbol* display = nullptr;
    // A missing result or display name is replaced by a valid symbol, because display->name is
    // read just below.
    t_dictionary* entry = snippetowner_result(browser, index);
    if (!entry || dictionary_getsym(entry, gensym("displayname"), &display) != 0 || !display)
        display = gensym("");
    char text[1024];
    sprintf_tr(text, "Remove %s", display->name);
    *items = reinterpret_cast<symbol**>(sysmem_newptr(sizeof(symbol*)));
    *count = *items ? 1 : 0;
    if (*items)
        **items = gensym(text);
}

// Removes the result's file: only a snippet that resolves inside a writable snippets folder, and
// only once the user agrees.
void snippetowner_contextmenu(t_snippetowner*, object* browser, t_atom_long index, t_atom_long)
{
    // The file is found again from the result's path and file name, not from the displayed name,
    // which may differ. The menu has one item, so the item index is not looked at.
    t_dictionary* entry = snippetowner_result(browser, index);
    const char* path = mediaowner_metatext(mediaowner_metadata(entry), "path");
    short folder = 0;
    char name[MAX_PATH_CHARS] = "";
    if (!snippetowner_resolve(path, mediaowner_filename(entry), &folder, name) || !*name ||
        snippet_pathisreadonly(folder))
        return;
    char question[1024];
    sprintf_tr(question, "Remove the snippet \"%s\"?", name);
    // The answer 1 stands for the first button, "Remove"; with another answer the file stays.
    if (advise_explain(question, str_tr("The snippet file is deleted."), str_tr("Remove"), str_tr("Cancel"),
                       nullptr) == 1)
        path_deletefile(name, folder);
}

void snippetowner_viewcontrol(t_snippetowner*, symbol** grid, symbol** list)
{
    mediaowner_viewcontrol("View by Preview", grid, list);
}

}  // namespace

}  // namespace kiv::browser

extern "C" void snippet_categoryowner_initclass(void)
{
    using namespace kiv::browser;
    // Makes repeated calls harmless: once the class is registered there is nothing left to do.
    if (class_getifloaded(gensym("nobox"), gensym(kSnippetOwnerClass)))
        return;
    kivclass* c = class_new(kSnippetOwnerClass, snippetowner_method(&snippetowner_new),
                            snippetowner_method(&snippetowner_free), sizeof(t_snippetowner), nullptr, 0);
    if (!c)
        return;
    // Entries starting with mediaowner_ are used unchanged, and the others are this category's own
    // versions. A signature must match what the sender of that message passes, as atomtype_cant
    // methods get no argument checking.
    const std::pair<method, const char*> methods[] = {
        {snippetowner_method(&mediaowner_createpreviewcomponent), "createpreviewcomponent"},
        {snippetowner_method(&mediaowner_makedetails), "makedetails"},
        {snippetowner_method(&mediaowner_filtertab), "filtertab"},
        {snippetowner_method(&mediaowner_ouc_dictionary), "ouc_dictionary"},
        {snippetowner_method(&snippetowner_basequery), "basequery"},
        {snippetowner_method(&snippetowner_baseresult), "baseresult"},
        {snippetowner_method(&mediaowner_finalize), "finalize"},
        {snippetowner_method(&snippetowner_query), "query"},
        {snippetowner_method(&snippetowner_filter), "filter"},
        {snippetowner_method(&snippetowner_results_customize), "results_customize"},
        {snippetowner_method(&snippetowner_getname), "getname"},
        {snippetowner_method(&snippetowner_getresultinfo), "getresultinfo"},
        {snippetowner_method(&mediaowner_notify), "notify"},
        {snippetowner_method(&mediaowner_close), "close"},
        {snippetowner_method(&snippetowner_viewcontrol), "viewcontrol"},
        {snippetowner_method(&snippetowner_contextmenu), "contextmenu"},
        {snippetowner_method(&snippetowner_getcontextmenu), "getcontextmenu"},
    };
    for (const auto& [m, name] : methods)
        class_addmethod(c, m, name, atomtype_cant, 0);
    // Attributes and methods are in place before the class is registered in the next step.
    mediaowner_addattributes(c);
    categoryowner_register(c, "browser_snippet", &snippetowner_new);
}
