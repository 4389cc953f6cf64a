// The values a patcher record holds before it is filled: set at creation and again before a
// dictionary fills it.
#include "jpatcher/jpatcher_internal.h"
#include "kiv/core.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/symbol.h"

namespace kiv::patcher {
namespace {

// Puts a patcher record back to its starting values, taking colours and fonts from the hooks where
// these are set. It is more than plain assignment: the patcher's global name and id leave their
// tables, a new id is entered, and two helper objects are freed. The box, line and view lists are
// not touched, so jpatcher_new can make them before calling this.
constexpr t_jrgba kBorderColor{0.5725490196078431, 0.5725490196078431, 0.5725490196078431, 1.0};
constexpr double kCordDrawParams[12] = {0, 0.3, 1, 0.9, 0.4, 0.6, 1, 0.9, 0.4, 0.3, 3, 0.5};
// Used when the preferences layer gives no default font.
constexpr const char* kFallbackFontName = "Arial";
constexpr double kFallbackFontSize = 12.0;

// Colours come from the defaults; a colour the defaults do not hold keeps its value.
void reset_colours(t_jpatcher* x)
{
    const t_jpatcher_hooks* h = jpatcher_hooks();
    if (!h->getdefaultcolor)
        return;
    const struct {
        const char* name;
        t_jrgba* field;
    } colours[] = {
        {"locked_bgcolor", &x->locked_bgcolor},         {"editing_bgcolor", &x->editing_bgcolor},
        {"locked_iocolor", &x->locked_iocolor},         {"unlocked_iocolor", &x->unlocked_iocolor},
        {"default_plcolor", &x->default_plcolor},       {"default_sigplcolor", &x->default_sigplcolor},
        {"default_matrixplcolor", &x->default_matrixplcolor},
    };
    for (const auto& c : colours) {
        t_jrgba value;
        // Zero means the colour was found; after any other result value may be unset and must not
        // be copied.
        if (h->getdefaultcolor(x, gensym(c.name), &value) == 0)
            *c.field = value;
    }
}

void reset_fonts(t_jpatcher* x)
{
    const t_jpatcher_hooks* h = jpatcher_hooks();
    // A missing hook and a null answer both lead to the fallback name.
    symbol* name = h->default_fontname ? h->default_fontname() : nullptr;
    x->fontname = name ? name : gensym(kFallbackFontName);
    x->fontsize = h->default_fontsize ? h->default_fontsize() : kFallbackFontSize;
    x->fontface = 0;
}

void reset_drawing(t_jpatcher* x)
{
    x->inletheight = 8;
    x->inletoffset = 0;
    x->outletheight = 8;
    x->outletoffset = 0;
    x->cornersize = 0;
    x->borderthickness = 1;
    x->bordercolor = kBorderColor;
    // White with zero alpha, so the fill is transparent.
    x->fillcolor = t_jrgba{1, 1, 1, 0};
    for (int i = 0; i < 12; ++i)
        x->corddrawparams[i] = kCordDrawParams[i];
    x->cordhighlight = 1;
}

}  // namespace
}  // namespace kiv::patcher

extern "C" void jpatcher_initdefaults(t_jpatcher* x)
{
    using namespace kiv::patcher;
    if (!x)
        return;
    symbol* empty = gensym("");
    x->defrect = t_rect{0, 0, 640, 480};
    x->openrect = t_rect{0, 0, 0, 0};
    // Neither 0 nor 1 yet; jpatcher_new sets the attribute to one of them once the content is
    // read.
    x->locked = -1;
    x->presentation = x->openinpresentation = x->bglocked = x->importing = 0;
    x->editedabstraction = x->gridonopen = x->gridsnaponopen = x->gridspare = 0;
    x->helpsidebarclosed = x->assistshowspatchername = x->toolbars_unpinned_last_save = 0;
    x->lefttoolbarpinned = x->toptoolbarpinned = x->righttoolbarpinned = x->bottomtoolbarpinned = 0;
    x->enablehscroll = x->enablevscroll = x->toolbarvisible = x->objectsnaponopen = 1;
    x->save_frozen_text = 1;
    x->statusbarvisible = 2;
    x->boxanimatetime = 200;
    x->gridsize = default_gridsize();
    reset_fonts(x);
    reset_colours(x);
    x->cansave = x->collective ? 0 : 1;
    x->title = x->name = x->filename = empty;
    // Must come before the field is overwritten, because the table entry is found through the old
    // name. The call returns early on a null name, which is why the field is still assigned after
    // it.
    remove_globalpatchername(x);
    x->globalpatchername = empty;
    x->defaultfocusbox = x->subpatcher_template = x->description = x->digest = x->tags = empty;
    x->toolbarid = (kiv_target_flags_get() & KIV_TARGET_RUNTIME) ? empty : gensym("patchereditor");
    x->path = 0;
    x->devicewidth = x->deviceheight = 0;
    x->inlettargetwidth = 7.0;
    x->inletscaleratio = 0.85;
    x->inletinset = 6.0;
    x->zoomfactor = 1.0;
    x->fileversion = 1;
    x->showrootpatcherontab = 1;
    x->saver = nullptr;
    x->box = nullptr;
    // A parent that is gone, or has no prefix, gives the empty prefix.
    t_jpatcher* parent = live_creationparent(x);
    x->boxidprefix = (parent && parent->boxidprefix) ? parent->boxidprefix : empty;
    x->nextboxid = 1;
    x->boxscale = x->fontscale = 1.0;
    // The old id is the key of the old entry, so the entry goes before the field changes. Ids do
    // not survive a reset: a patcher entered as "pat-7" may come back as "pat-12".
    remove_patcherid(x);
    x->patcherid = enter_new_patcherid(x);
    x->loadbang_serial = 0;
    x->nextloadbang = nullptr;
    x->lastnewbox = nullptr;
    x->lastline = nullptr;
    x->pasteoffset = t_pt{0, 0};
    x->linecount = 0;
    x->hiddenmode = 0;
    x->freeing = x->noedit = x->freed = x->compiled = x->visited = 0;
    x->markbit = 0;
    x->copiedfrom = empty;
    // A repeated reset may find an object from before; overwriting the pointer alone would lose
    // it.
    if (x->newobjlog) {
        object_free(x->newobjlog);
        x->newobjlog = nullptr;
    }
    if (x->filewatcher) {
        object_free(x->filewatcher);
        x->filewatcher = nullptr;
    }
    reset_drawing(x);
}
