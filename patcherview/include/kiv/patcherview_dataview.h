// Gives the data view tables of the toolkit what they need of patcher views: the box that holds
// a table, the zoom of a view, and the drawing context clients paint through.
#pragma once

namespace kiv::patcherview {

void install_dataview_host();

}  // namespace kiv::patcherview
