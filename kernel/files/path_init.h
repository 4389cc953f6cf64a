// The pieces of the path layer's start-up, for the start-up itself and its tests.
#pragma once

namespace kiv::files {

// The support folder of the application folder: its "resources" sub-folder, else the
// application folder itself; 0 without an application folder.
short path_find_supportfolder(short app);
// Adds the support folder (not walked) and the packages' folders under it, walked with the
// skip list, to the search list. Nothing without a support folder.
void path_buildresources(short support);
// The runtime application's folders: the application folder (with sub-folders unless the
// program runs standalone; never a volume root), and for a standalone application the
// support folder with its sub-folders, in the search and support lists.
void path_getapppaths(short app, short support);

}  // namespace kiv::files
