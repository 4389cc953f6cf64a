// The clip view of the video owner: a hidden movie player of the video family ("zyt.movie" in
// "box"), reached only by its messages and attributes, that reads movies for thumbnails and
// plays the previews of the photo grid.
#pragma once

#include "kiv/jgraphics.h"
#include "kiv/object.h"

namespace kiv::browser {

struct ClipView {
    symbol* name;     // the player's "out_name"
    object* player;   // null when the class is missing
    object* inner;    // the player's inner object of the video family, or null
    long thumbsize;   // 120
    object* matrix;   // the output matrix registered in "vexlin" under the name, or null
    char stopped;     // 1 after the owner stopped the player, 0 after it started or read a file
};

// A new clip view (the player with "@engine lorvane" when that package is installed).
ClipView* clipview_new();
void clipview_free(ClipView* v);
// Reads the file into the player: asynchronously with the "avf" engine, else at once, fitting a
// movie larger than the thumbnail size into it. False when a synchronous read finds no movie.
bool clipview_readfile(ClipView* v, const char* filename, bool avf);
// One frame of the file as a new surface (160 by 120), or null.
t_jsurface* clipview_readframe(ClipView* v, const char* filename);
// The player's "engine" is "avf".
bool clipview_isavf(ClipView* v);
// The player's "movie_isplaying".
bool clipview_isplaying(ClipView* v);
// Sends the player a message without arguments.
void clipview_send(ClipView* v, const char* message);

}  // namespace kiv::browser
