// The image category owner: image and vector-image files with the user's collections as tabs and
// the built-in content check box.
#include <cstdio>
#include <string>
#include <utility>

#include "browser/media_owner.h"
#include "browser/sql_owner.h"
#include "kiv/class.h"
#include "kiv/jgraphics_image.h"
#include "kiv/symbol.h"
#include "prefs/preferences.h"

namespace kiv::browser {
namespace {

// Lists image and vector-image files, with collection tabs and a switch for built-in content. It
// hands out SQL and is given the rows back: base passes 0 and 1 feed file names into the two tab
// lists, then a query selects rows by search, and the filter drops those that fail the chosen tab
// or have an unsupported format. The shared mediaowner methods work on the same t_mediaowner for
// tabs, details and closing. The class must be made first, since imageowner_new looks it up by
// name.
constexpr const char* kImageOwnerClass = "image_categoryowner";
// One setting for every instance: the preference and mediaowner_setup both get its address, and
// imageowner_query reads it at each query.
char s_image_builtin = 1;

template <typename F>
method imageowner_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

void* imageowner_new(symbol*, symbol*)
{
    kivclass* c = class_getifloaded(gensym("nobox"), gensym(kImageOwnerClass));
    auto* x = c ? static_cast<t_mediaowner*>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    categoryowner_setattributes(&x->base, "Images", "image files", "kind:image factory:true", "", "imagefile", 20, 60,
                                0);
    mediaowner_setup(x, "image_categoryowner_resultsclass", &s_image_builtin, CATEGORYOWNER_MAXCATEGORIES);
    return x;
}

// Pass 0 adds the built-in clause and pass 1 leaves it out, so list 0 is gathered from the
// narrower set of files and list 1 from the full set. Other passes, and passes after the lists are
// finalized, get null.
void imageowner_basequery(t_mediaowner* x, t_atom_long pass, char** sql)
{
    if (!sql)
        return;
    *sql = nullptr;
    if (x->tabs.finalized || pass < 0 || pass > 1)
        return;
    mediaowner_handsql(x, sqlowner_fill(
        "SELECT DISTINCT _filename FROM _things WHERE (_filename IS NOT NULL AND (_status IS '') AND _kind IN "
        "('imagefile', 'vectorimagefile') AND _kind NOT IN ('folder', 'application') %s)",
        {pass == 0 ? kMediaOwnerBuiltinClause : ""}), sql);
}

// The pass number is also the list index, so it must stay in step with the clause chosen in
// imageowner_basequery.
void imageowner_baseresult(t_mediaowner* x, t_atom_long pass, t_atom_long, t_atom_long columns, char** row)
{
    if (row && (pass == 0 || pass == 1))
        collectiontabs_addmember(&x->tabs, static_cast<int>(pass), sqlowner_column(row, columns, 0));
}

// With s_image_builtin at 0 the clause narrows the rows as in base pass 0. The column order
// matters: imageowner_filter reads _filename as column 0 and _path as column 1.
void imageowner_query(t_mediaowner* x, symbol* search, t_dictionary*, char** sql)
{
    mediaowner_query(x, search, sql,
                     "SELECT DISTINCT _filename, _path FROM _things WHERE (_filename IS NOT NULL AND (_status IS '') AND _kind NOT "
                     "IN ('folder', 'application')) AND (_kind IN ('imagefile', 'vectorimagefile')) %s %s ORDER BY _filename",
                     s_image_builtin ? "" : kMediaOwnerBuiltinClause);
}

// Vector images are reported with the kind "imagefile" too.
void imageowner_filter(t_mediaowner* x, t_atom_long, t_atom_long columns, char** row, t_dictionary* q,
                       char** displayname, char* skip, t_dictionary** metadata, symbol** kind)
{
    if (!row || !displayname || !skip || !metadata || !kind)
        return;
    const char* name = sqlowner_column(row, columns, 0);
    // The tab is tested here because the query ignores its dictionary. A dropped row gets only
    // skip set; its other outputs are left alone.
    if (!collectiontabs_passes(q, name) || !jgraphics_image_file_supported(name)) {
        *skip = 1;
        return;
    }
    char display[2048];
    // display is a local buffer, so the name is stored in x->texts->display, which outlives the
    // call; the pointer handed out holds until that string changes.
    x->texts->display = collectiontabs_displayname(name, display, sizeof display);
    *displayname = x->texts->display.data();
    *kind = gensym("imagefile");
    *metadata = mediaowner_pathmetadata(sqlowner_column(row, columns, 1));
}

void imageowner_viewcontrol(t_mediaowner*, symbol** grid, symbol** list)
{
    mediaowner_viewcontrol("View by Image", grid, list);
}

}  // namespace
}  // namespace kiv::browser

extern "C" void image_categoryowner_initclass(void)
{
    using namespace kiv::browser;
    if (class_getifloaded(gensym("nobox"), gensym(kImageOwnerClass)))
        return;
    kivclass* c = class_new(kImageOwnerClass, imageowner_method(&imageowner_new), nullptr, sizeof(t_mediaowner),
                            nullptr, 0);
    if (!c)
        return;
    const std::pair<method, const char*> methods[] = {
        {imageowner_method(&mediaowner_createpreviewcomponent), "createpreviewcomponent"},
        {imageowner_method(&mediaowner_makedetails), "makedetails"},
        {imageowner_method(&mediaowner_filtertab), "filtertab"},
        {imageowner_method(&mediaowner_ouc_dictionary), "ouc_dictionary"},
        {imageowner_method(&imageowner_basequery), "basequery"},
        {imageowner_method(&imageowner_baseresult), "baseresult"},
        {imageowner_method(&mediaowner_finalize), "finalize"},
        {imageowner_method(&imageowner_query), "query"},
        {imageowner_method(&imageowner_filter), "filter"},
        {imageowner_method(&imageowner_viewcontrol), "viewcontrol"},
        {imageowner_method(&mediaowner_option_layout), "option_layout"},
        {imageowner_method(&mediaowner_close), "close"},
        {imageowner_method(&mediaowner_notify), "notify"},
    };
    for (const auto& [m, name] : methods)
        class_addmethod(c, m, name, atomtype_cant, 0);
    mediaowner_addattributes(c);
    preferences_defineoption("imagesbrowser_factorycontent", "Images Browser Built-in Content", "interface",
                             &s_image_builtin, nullptr, PREFERENCES_FLAG_INVISIBLE);
    // Comes last, so the creator is announced only once the class has its methods and attributes.
    categoryowner_register(c, "browser_images", &imageowner_new);
}
