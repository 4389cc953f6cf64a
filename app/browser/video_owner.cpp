// The video category owner: movie files with the user's collections as tabs and the built-in
// content check box, and the photo grid's image supplier: thumbnails from a JPEG cache or one
// frame of the movie, and a tile's movie played in place through the clip view.
#include <cstdio>
#include <string>
#include <utility>

#include <juce_core/juce_core.h>

#include "browser/clipview.h"
#include "browser/media_owner.h"
#include "browser/sql_owner.h"
#include "cache/kivcache.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/fileref.h"
#include "kiv/jgraphics_image.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "prefs/preferences.h"

namespace kiv::browser {
namespace {

constexpr const char* kVideoOwnerClass = "video_categoryowner";
// About 30 frames a second, since 1000 / 33 is roughly 30; videoowner_tick passes it to the clock
// after each tick that finds a movie playing.
constexpr double kVideoPreviewPeriod = 33;  // milliseconds between playing frames
// One setting for the whole process, not per owner: mediaowner_setup and the
// "videobrowser_factorycontent" option are both given its address, so it must outlive them.
// videoowner_query reads it each time a query is built.
char s_video_builtin = 1;

// The media part must stay first, because several mediaowner functions are registered as methods
// of this class and get a t_videoowner pointer where they expect their own type. The rest is
// preview state: previewindex names the tile served from the running clip, -1 meaning none;
// current is the file last read into the clip; readpending holds back frames until a read is
// reported done; firstframe marks that the grid still has to be told of the first picture.
struct t_videoowner {
    t_mediaowner media;
    char playing;
    char readpending;
    char firstframe;
    t_atom_long previewindex;
    ClipView* clip;
    t_qelem* refresh;
    t_clock* clock;
    symbol* current;
    object* grid;
};

// The cast drops the signature, so the compiler no longer checks that a method's parameters fit
// what its callers pass; a changed parameter list has to be matched by hand.
template <typename F>
method videoowner_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// Drives playback by rearming itself. Once playing is cleared, the next tick returns before
// rearming and the chain ends; videoowner_start begins a new one.
void videoowner_tick(t_videoowner* x)
{
    if (!x->playing)
        return;
    qelem_set(x->refresh);
    clock_fdelay(x->clock, kVideoPreviewPeriod);
}

// Tests playing and grid again because either may have changed between the tick that set the queue
// element and this call.
void videoowner_refresh(t_videoowner* x)
{
    if (x->playing && x->grid)
        object_method(x->grid, gensym("refreshpreview"));
}

// Gives null when the class is not registered yet, so video_categoryowner_initclass has to run
// first.
void* videoowner_new(symbol*, symbol*)
{
    kivclass* c = class_getifloaded(gensym("nobox"), gensym(kVideoOwnerClass));
    auto* x = c ? static_cast<t_videoowner*>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    categoryowner_setattributes(&x->media.base, "Videos", "videos", "kind:video factory:true", "", "videofile", 20,
                                60, 1);
    mediaowner_setup(&x->media, "video_categoryowner_resultsclass", &s_video_builtin, CATEGORYOWNER_MAXCATEGORIES);
    // -1 keeps videoowner_supplyimage from taking tile 0 for a running preview before one was
    // asked for.
    x->previewindex = -1;
    return x;
}

// The grid that asked for the preview; the owner listens to it so that a grid freed while its
// tile plays is forgotten.
void videoowner_setgrid(t_videoowner* x, object* grid)
{
    if (grid == x->grid)
        return;
    if (x->grid)
        object_detach_byptr(x, x->grid);
    // A grid that cannot be attached is not kept, since its "free" notification would never arrive
    // and the pointer could dangle.
    x->grid = grid && object_attach_byptr_register(x, grid, gensym("nobox")) == 0 ? grid : nullptr;
}

// The clock and queue element live from the first preview to "close".
void videoowner_freetimers(t_videoowner* x)
{
    // The clock is unset before it is freed so that no tick is left waiting. Both pointers are
    // cleared at the end because "close" and videoowner_free each come here, and videoowner_start
    // makes new timers when it finds null.
    if (x->clock) {
        clock_unset(x->clock);
        object_free(x->clock);
    }
    if (x->refresh)
        qelem_free(x->refresh);
    x->clock = nullptr;
    x->refresh = nullptr;
}

// The grid and the timers go first, so nothing can ask for a frame while the clip is taken down.
// The inner object is detached while it still exists, before clipview_free.
void videoowner_free(t_videoowner* x)
{
    videoowner_setgrid(x, nullptr);
    videoowner_freetimers(x);
    if (x->clip) {
        if (x->clip->inner)
            object_detach_byptr(x, x->clip->inner);
        clipview_free(x->clip);
    }
    mediaowner_teardown(&x->media);
}

void videoowner_makedetails(t_videoowner* x, t_dictionary* entry, char** text, char* flag)
{
    mediaowner_details(&x->media, entry, false, text, flag);
}

// Answers two passes: pass 0 adds the built-in clause, pass 1 takes the movies without it. Any
// other pass, or tabs already finalized, leaves the query null. videoowner_baseresult files the
// names under the same pass number.
void videoowner_basequery(t_videoowner* x, t_atom_long pass, char** sql)
{
    if (!sql)
        return;
    *sql = nullptr;
    if (x->media.tabs.finalized || pass < 0 || pass > 1)
        return;
    mediaowner_handsql(&x->media, sqlowner_fill("SELECT DISTINCT _filename FROM _things WHERE _kind IS 'moviefile' AND _path "
                                        "NOT LIKE '%%lesson%%' AND _status = '' %s",
                                        {pass == 0 ? kMediaOwnerBuiltinClause : ""}), sql);
}

void videoowner_baseresult(t_videoowner* x, t_atom_long pass, t_atom_long, t_atom_long columns, char** row)
{
    if (row && (pass == 0 || pass == 1))
        collectiontabs_addmember(&x->media.tabs, static_cast<int>(pass), sqlowner_column(row, columns, 0));
}

void videoowner_query(t_videoowner* x, symbol* search, t_dictionary*, char** sql)
{
    mediaowner_query(&x->media, search, sql,
                     "SELECT DISTINCT _filename, _path FROM _things WHERE _kind IS 'moviefile' %s %s AND _path NOT LIKE "
                     "'%%lesson%%' AND _status = '' ORDER BY _filename",
                     s_video_builtin ? "" : kMediaOwnerBuiltinClause);
}

// Decides row by row what is shown. Columns 0 and 1 are the file name and folder in the order
// videoowner_query selects them, so the two must change together.
void videoowner_filter(t_videoowner* x, t_atom_long, t_atom_long columns, char** row, t_dictionary* q,
                       char** displayname, char* skip, t_dictionary** metadata, symbol** kind)
{
    if (!row || !displayname || !skip || !metadata || !kind)
        return;
    const char* name = sqlowner_column(row, columns, 0);
    const std::string joined = std::string(sqlowner_column(row, columns, 1)) + "/" + name;
    short folder = 0;
    char file[MAX_PATH_CHARS] = "";
    // A row is skipped when its joined path does not fit the buffer, cannot be resolved to a file,
    // or fails the tab's filter.
    if (joined.size() >= MAX_PATH_CHARS || path_frompathname(joined.c_str(), &folder, file) != 0 ||
        !collectiontabs_passes(q, name)) {
        *skip = 1;
        return;
    }
    char display[2048];
    // The text is kept in the owner because the local buffer ends with this call; the pointer
    // handed out holds until the next row replaces the text.
    x->media.texts->display = collectiontabs_displayname(name, display, sizeof display);
    *displayname = x->media.texts->display.data();
    *kind = gensym("moviefile");
    *metadata = mediaowner_pathmetadata(sqlowner_column(row, columns, 1));
}

void videoowner_results_customize(t_videoowner* x, object* box)
{
    // The clip is made on the first call, even without a box, and reused later. Listening to its
    // inner object is what brings the "typedmess" notifications to videoowner_notify.
    if (!x->clip) {
        x->clip = clipview_new();
        if (x->clip->inner)
            object_attach_byptr_register(x, x->clip->inner, gensym("nobox"));
    }
    if (!box)
        return;
    object_attr_setlong(box, gensym("itemsize"), 120);
    // Makes this owner the one the box asks for pictures, through "supplyimage".
    object_attr_setobj(box, gensym("imagesupplier"), x);
    object_attr_setchar(box, gensym("playpreview"), 1);
}

// The cache file of a movie: a hash of its full path, so that movies of one name in different
// folders keep thumbnails of their own.
std::string videoowner_cachename(const char* filename, short path)
{
    char full[MAX_PATH_CHARS] = "";
    // Without an absolute path the folder number and name are hashed instead, so a name is still
    // produced.
    if (path_toabsolutesystempath(path, filename, full) != 0)
        std::snprintf(full, sizeof full, "%d/%s", static_cast<int>(path), filename);
    char name[64];
    // The hash is printed as 16 hexadecimal digits, padded with zeros: 255 gives
    // "00000000000000ff.jpg". The cast to unsigned lets a negative hash print as plain digits too.
    std::snprintf(name, sizeof name, "%016llx.jpg",
                  static_cast<unsigned long long>(juce::String::fromUTF8(full).hashCode64()));
    return name;
}

// The current frame of the previewed movie, or null when there is none to show. The caller must
// have checked that the clip exists.
t_jsurface* videoowner_matriximage(t_videoowner* x)
{
    // These checks apply to a playing tile; a stopped one falls through and still shows the frame
    // it stands on.
    if (x->playing) {
        if (x->readpending)
            return nullptr;
        // Not stopped by the user yet no longer running means the movie reached its end. Clearing
        // playing also ends the clock's chain of ticks.
        if (!x->clip->stopped && !clipview_isplaying(x->clip)) {
            x->playing = 0;
            return nullptr;
        }
    }
    if (!x->clip->player || !x->clip->matrix)
        return nullptr;
    clipview_send(x->clip, "outputmatrix");
    auto* surface = static_cast<t_jsurface*>(object_method(x->clip->matrix, gensym("get_image_surface")));
    // The grid's pending mark is lifted at the first real picture, not when the read finishes, so
    // it stays up until there is something to draw.
    if (surface && x->firstframe) {
        x->firstframe = 0;
        if (x->grid)
            object_attr_setchar(x->grid, gensym("readpending"), 0);
    }
    return surface;
}

// Tries three sources in turn: the running clip for the previewed tile, the cached JPEG, then a
// frame read from the movie. The preview comes first so that a cached thumbnail cannot cover a
// playing tile.
void videoowner_supplyimage(t_videoowner* x, t_atom_long index, char* filename, t_atom_long path,
                            t_jsurface** surface)
{
    if (!surface)
        return;
    *surface = nullptr;
    if (!x->clip || !filename)
        return;
    if (index == x->previewindex) {
        *surface = videoowner_matriximage(x);
        return;
    }
    const std::string cached = videoowner_cachename(filename, static_cast<short>(path));
    // A cache folder of 0 means no cache: the lookup and the write are both passed over and the
    // frame is read from the movie.
    const short cache = kivcache_getpath();
    if (cache) {
        if (t_jsurface* s = jgraphics_image_surface_create_referenced(cached.c_str(), cache)) {
            kivcache_usefile(cached.c_str(), static_cast<short>(path), filename);
            *surface = s;
            return;
        }
    }
    t_jsurface* frame = clipview_readframe(x->clip, filename);
    // The file is recorded in the cache after a successful write; if the write fails, the frame is
    // still handed out.
    if (frame && cache && jgraphics_image_surface_writejpeg(frame, cached.c_str(), cache) == 0)
        kivcache_usefile(cached.c_str(), static_cast<short>(path), filename);
    *surface = frame;
}

void videoowner_start(t_videoowner* x)
{
    if (!x->refresh)
        x->refresh = qelem_new(x, reinterpret_cast<t_qelem_fn>(&videoowner_refresh));
    if (!x->clock)
        x->clock = clock_new(x, videoowner_method(&videoowner_tick));
    clipview_send(x->clip, "start");
    x->clip->stopped = 0;
    // The first tick is due at once; later ones follow at the preview period.
    clock_fdelay(x->clock, 0);
}

void videoowner_setgridpending(t_videoowner* x, char pending)
{
    if (x->grid)
        object_attr_setchar(x->grid, gensym("readpending"), pending);
}

// Starts or stops a tile's movie. previewindex is set in both cases, so a stopped tile keeps
// drawing from the clip instead of going back to its thumbnail.
void videoowner_playpreview(t_videoowner* x, object* grid, t_atom_long index, char* filename, t_atom_long,
                            t_atom_long play)
{
    if (!x->clip || !filename)
        return;
    videoowner_setgrid(x, grid);
    x->previewindex = index;
    x->playing = play ? 1 : 0;
    symbol* file = gensym(filename);
    if (!play) {
        // A stop for a file other than the loaded one leaves the clip alone.
        if (file == x->current) {
            clipview_send(x->clip, "stop");
            x->clip->stopped = 1;
        }
        return;
    }
    if (file == x->current) {
        // A movie that ran to its end is rewound before it starts again; one the user stopped
        // keeps its time and goes on from there.
        if (!x->clip->stopped && !clipview_isplaying(x->clip) && x->clip->player)
            object_attr_setlong(x->clip->player, gensym("time"), 0);
        videoowner_start(x);
        return;
    }
    const bool avf = clipview_isavf(x->clip);
    // Cleared before the new read, so that a wait left from an earlier movie cannot hold back this
    // one's frames.
    x->readpending = x->firstframe = 0;
    videoowner_setgridpending(x, 0);
    if (!clipview_readfile(x->clip, filename, avf))
        return;
    // With this player the frames wait for the "read" notification, which clears readpending in
    // videoowner_notify; otherwise they may be drawn right away.
    if (avf) {
        x->readpending = x->firstframe = 1;
        videoowner_setgridpending(x, 1);
    }
    x->current = file;
    videoowner_start(x);
}

void videoowner_viewcontrol(t_videoowner*, symbol** grid, symbol** list)
{
    mediaowner_viewcontrol("View by Preview", grid, list);
}

void videoowner_imagedimensions(t_videoowner* x, t_atom_long, t_atom_long)
{
    // The same 120 as "itemsize" in videoowner_results_customize, whatever size is passed in;
    // change both together.
    if (x->clip)
        x->clip->thumbsize = 120;
}

// Ends the preview but keeps the clip object for the next opening. Forgetting the current file
// makes the next play read it again, which is needed after "dispose".
void videoowner_close(t_videoowner* x)
{
    if (x->clip) {
        clipview_send(x->clip, "stop");
        x->clip->stopped = 0;
        clipview_send(x->clip, "dispose");
    }
    x->previewindex = -1;
    x->playing = x->readpending = x->firstframe = 0;
    x->current = nullptr;
    videoowner_setgrid(x, nullptr);
    videoowner_freetimers(x);
    mediaowner_close(&x->media);
}

// The values of a notification's data: an atom array or an object that reports a value.
void videoowner_values(void* data, long* ac, atom** av, bool* owned)
{
    *ac = 0;
    *av = nullptr;
    *owned = false;
    if (!data)
        return;
    if (object_classname(data) == gensym("atomarray")) {
        // These atoms still belong to the atom array, so owned stays false and the caller must not
        // free them; a value from object_getvalueof is the caller's to free.
        atomarray_getatoms(static_cast<t_atomarray*>(data), ac, av);
        return;
    }
    t_atom_long n = 0;
    if (object_getvalueof(data, &n, av) == 0) {
        *ac = static_cast<long>(n);
        *owned = true;
    }
}

// Sorts notifications by sender: the grid, then the clip's inner object, and the rest goes on to
// mediaowner_notify.
void videoowner_notify(t_videoowner* x, symbol* s, symbol* msg, void* sender, void* data)
{
    if (sender && sender == x->grid) {
        if (msg == gensym("free")) {
            // The grid is already going away, so the pointer is just dropped; clearing playing
            // stops the ticks.
            x->grid = nullptr;
            x->playing = 0;
        }
        return;
    }
    if (x->clip && sender && sender == x->clip->inner) {
        if (msg != gensym("typedmess"))
            return;
        long ac = 0;
        atom* av = nullptr;
        bool owned = false;
        videoowner_values(data, &ac, &av, &owned);
        // The count is tested before the third atom is touched. "read", a name and 1 ends the
        // wait; with 0 in third place readpending stays set and no frame is shown.
        if (ac >= 3 && atom_getsym(av) == gensym("read") && atom_getlong(av + 2) != 0 && x->grid)
            x->readpending = 0;
        if (owned && av)
            sysmem_freeptr(av);
        return;
    }
    mediaowner_notify(&x->media, s, msg, sender, data);
}

}  // namespace
}  // namespace kiv::browser

extern "C" void video_categoryowner_initclass(void)
{
    using namespace kiv::browser;
    // Makes a second call harmless: the class, its attributes and the option are set up once.
    if (class_getifloaded(gensym("nobox"), gensym(kVideoOwnerClass)))
        return;
    kivclass* c = class_new(kVideoOwnerClass, videoowner_method(&videoowner_new), videoowner_method(&videoowner_free),
                            sizeof(t_videoowner), nullptr, 0);
    if (!c)
        return;
    const std::pair<method, const char*> methods[] = {
        {videoowner_method(&mediaowner_createpreviewcomponent), "createpreviewcomponent"},
        {videoowner_method(&videoowner_makedetails), "makedetails"},
        {videoowner_method(&mediaowner_filtertab), "filtertab"},
        {videoowner_method(&mediaowner_ouc_dictionary), "ouc_dictionary"},
        {videoowner_method(&videoowner_basequery), "basequery"},
        {videoowner_method(&videoowner_baseresult), "baseresult"},
        {videoowner_method(&mediaowner_finalize), "finalize"},
        {videoowner_method(&videoowner_query), "query"},
        {videoowner_method(&videoowner_filter), "filter"},
        {videoowner_method(&videoowner_results_customize), "results_customize"},
        {videoowner_method(&videoowner_supplyimage), "supplyimage"},
        {videoowner_method(&videoowner_playpreview), "playpreview"},
        {videoowner_method(&videoowner_viewcontrol), "viewcontrol"},
        {videoowner_method(&videoowner_imagedimensions), "imagedimensions"},
        {videoowner_method(&videoowner_close), "close"},
        {videoowner_method(&mediaowner_option_layout), "option_layout"},
        {videoowner_method(&videoowner_notify), "notify"},
    };
    for (const auto& [m, name] : methods)
        class_addmethod(c, m, name, atomtype_cant, 0);
    mediaowner_addattributes(c);
    preferences_defineoption("videobrowser_factorycontent", "Video Browser Built-in Content", "interface",
                             &s_video_builtin, nullptr, PREFERENCES_FLAG_INVISIBLE);
    categoryowner_register(c, "browser_video", &videoowner_new);
}
