// What the image, snippet and video category owners share: the collection tabs, the results
// class remembered in the simple preferences, the built-in content check box (images, videos),
// the view-switch labels and their texts' buffers.
#pragma once

#include <string>

#include "browser/categoryowner.h"
#include "browser/collection_tabs.h"
#include "kiv/dictionary.h"
#include "kiv/jgraphics.h"

namespace kiv::browser {

// The clause that leaves out built-in content, handed to formats as an argument.
extern const char* const kMediaOwnerBuiltinClause;

struct MediaOwnerTexts {
    std::string sql, details, display, name;
};

struct t_mediaowner {
    t_categoryowner base;
    symbol* results_classname;
    CollectionTabs tabs;
    const char* prefkey;  // the simple-preferences key of results_classname
    char* builtin;        // the process-wide built-in flag; null: no check box (snippets)
    object* manager;  // the collection manager it is attached to
    object* browser;
    object* checkbox;
    object* checklabel;
    MediaOwnerTexts* texts;
};

// Adds the shared attributes (results_classname settable) to the class.
void mediaowner_addattributes(kivclass* c);
// Fills the shared state of a new owner and attaches it to the collection manager.
void mediaowner_setup(t_mediaowner* x, const char* prefkey, char* builtin, long mosttabs);
// Frees the shared state.
void mediaowner_teardown(t_mediaowner* x);
// Attaches the owner to the collection manager of this run (a run makes its own).
void mediaowner_follow_manager(object* owner, object** attached);
// The list the tabs come from: with a built-in flag of 0 the collections outside built-in content.
int mediaowner_tablist(t_mediaowner* x);

// The shared methods.
void mediaowner_filtertab(t_mediaowner* x, t_dictionary** tabs);
void mediaowner_ouc_dictionary(t_mediaowner* x, t_atom_long tab, t_atom_long sub, t_dictionary** query);
void mediaowner_finalize(t_mediaowner* x, t_atom_long flag);
void mediaowner_option_layout(t_mediaowner* x, object* browser, object* patcher, object* view, t_rect* r);
void mediaowner_notify(t_mediaowner* x, symbol* s, symbol* msg, void* sender, void* data);
void mediaowner_close(t_mediaowner* x);
// No preview component.
void mediaowner_createpreviewcomponent(void* x, object* browser, void** component);
// The details with the dimensions (images, snippets).
void mediaowner_makedetails(t_mediaowner* x, t_dictionary* entry, char** text, char* flag);
// The search clause on "_filename" through *clause; false when a search gives none (too long).
bool mediaowner_searchclause(symbol* search, std::string* clause);
// The results query: the format filled with the search clause, then second (and third, when
// given); none for a search too long for its clause.
void mediaowner_query(t_mediaowner* x, symbol* search, char** sql, const char* format, const char* second,
                      const char* third = nullptr);
// Keeps the text as the owner's SQL and hands it out.
void mediaowner_handsql(t_mediaowner* x, std::string text, char** sql);
// "View by <first>" and "View by Name".
void mediaowner_viewcontrol(const char* first, symbol** grid, symbol** list);

// A metadata text kept as a symbol or a string, or null.
const char* mediaowner_metatext(t_dictionary* metadata, const char* key);
// An entry's "metadata" dictionary, or null.
t_dictionary* mediaowner_metadata(t_dictionary* entry);
// An entry's "filename", or "".
const char* mediaowner_filename(t_dictionary* entry);
// "<b>name</b> ", the dimensions when the metadata has two, then "<br />" and the path.
void mediaowner_details(t_mediaowner* x, t_dictionary* entry, bool dimensions, char** text, char* flag);
// A new metadata dictionary with "path" (a symbol).
t_dictionary* mediaowner_pathmetadata(const char* path);

}  // namespace kiv::browser
