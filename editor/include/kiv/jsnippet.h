/* Snippets: saved pieces of patch (files of type 'mSnp') described by a "snippetinfo"
   dictionary, dropped into patchers and found by id or name. */
#ifndef KIV_JSNIPPET_H
#define KIV_JSNIPPET_H

#include "kiv/dictionary.h"
#include "kiv/export.h"
#include "kiv/jpatcher.h"
#include "kiv/types.h"

KIV_BEGIN_C

struct _jsurface;
struct _jdrag;

KIV_EXPORT void snippet_init(void);
/* Adds "getsnippetinfo" to the patcher class. */
KIV_EXPORT void jpatcher_register_snippet(kivclass* c);
/* Fills the keys of info that are not set yet for the boxes (all the patcher's when count or
   boxes is missing); the view defaults to the patcher's first. 0. */
KIV_EXPORT t_kiv_err getsnippetinfo(t_jpatcher* p, object* view, t_dictionary* info, t_atom_long count, atom* boxes);
/* Whether the patcher takes the snippet file of the drag's first item. */
KIV_EXPORT t_atom_long jpatcher_wantsdrag_snippet(t_jpatcher* p, struct _jdrag* drag);
/* The same check on a file name (as the drag's first item gives it). */
KIV_EXPORT t_atom_long jpatcher_wantsdrag_snippetfile(t_jpatcher* p, const char* item);
/* Pastes the snippet file at the drop point less 10 in x and y. */
KIV_EXPORT t_kiv_err jpatcher_snippet_drop(t_jpatcher* p, struct _jdrag* drag, t_atom_long index, object* view,
                                           const char* path);
/* The paste of a drop at the drag's location (x, y). */
KIV_EXPORT t_kiv_err jpatcher_snippet_dropat(t_jpatcher* p, object* view, const char* path, double x, double y);
KIV_EXPORT t_atom_long snippet_file_to_dbid(const char* name, short path);
KIV_EXPORT t_atom_long snippet_exists_forobjectname(const char* name);
/* Finds a snippet file by the query's "id" or "name": 0 with its file name (at most 511
   characters) and folder; -1 without either key, or the database's answer. */
KIV_EXPORT t_kiv_err snippet_locate(t_dictionary* query, char* name, short* path);
KIV_EXPORT void snippet_showbrowserforname(const char* name);
KIV_EXPORT void snippet_showbrowserforid(t_atom_long id);
/* Snippets are read-only outside the "snippets" folder of the user's folder. */
KIV_EXPORT t_atom_long snippet_pathisreadonly(short path);
KIV_EXPORT t_kiv_err patcherview_savesnippetwithname(object* view, symbol* name);

/* The picture of boxes in a view (installed by the program; none: the placeholder). */
typedef struct _jsurface* (*t_snippet_imagefn)(object* view, t_atom_long dpi, t_atom_long count, atom* boxes,
                                               t_atom_long onlyselected, t_atom_long nofade, t_rect rect);
KIV_EXPORT void snippet_setimagemaker(t_snippet_imagefn fn);

KIV_END_C

#endif
