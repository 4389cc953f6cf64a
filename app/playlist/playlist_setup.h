// The drag list's views: the playlist and its photo grid, made for each patcher view.
#pragma once

namespace kiv::app::playlist {

void install_views();

}  // namespace kiv::app::playlist
