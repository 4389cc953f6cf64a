/*
 * Registers with the drag list the functions that create its row view and its photo grid view.
 */
#include "playlist/playlist_setup.h"

#include "kiv/draglist.h"
#include "playlist/playlist_photos.h"
#include "playlist/playlist_view.h"

namespace kiv::app::playlist {
namespace {

kiv::controls::DragListView* make_playlist(object* patcherview, object* holder, object* owner)
{
    return new PlaylistComponent(patcherview, holder, owner);
}

// Takes the patcher view last where make_playlist takes it first; the types are the same, so a
// swap would compile.
kiv::controls::DragGridView* make_photo_grid(object* holder, object* owner, object* patcherview)
{
    return new PhotoGridComponent(holder, owner, patcherview);
}

}  // namespace

void install_views()
{
    kiv::controls::draglist_setviewmakers(&make_playlist, &make_photo_grid);
}

}  // namespace kiv::app::playlist
