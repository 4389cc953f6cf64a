// The "dict.view" box: a named dictionary shown read-only as a tree in each view of its patcher.
#pragma once

#include <map>

#include "kiv/dictionary.h"
#include "kiv/jbox.h"
#include "kiv/qelem.h"
#include "kiv/systhread.h"

namespace kiv::controls::dictview {

class DictionaryViewComponent;

struct t_dictview {
    t_jbox b;
    std::map<object*, DictionaryViewComponent*>* views;  // the box deletes them when their views go
    t_dictionary* dictionary;  // retained, or null
    symbol* name;              // registered name; the empty symbol until set
    t_systhread_mutex mutex;   // guards dictionary and name
    t_systhread_mutex swapping;  // one change of dictionary at a time (attach, detach, release)
    t_qelem* rebuild;          // regenerates every view's tree on the main thread
    t_jrgba bgcolor;
    t_jrgba stripecolor;
    t_jrgba textcolor;
};

// The dictionary's current name, read under the box's lock.
symbol* dictview_name(t_dictview* x);
// Sets the box's colours from its attributes (style values included) into c.
void dictview_colours(t_dictview* x, t_jrgba* bg, t_jrgba* stripe, t_jrgba* text);

}  // namespace kiv::controls::dictview

namespace kiv::controls::dictview {
void dictview_box_initclass();
void dvwindow_initclass();
// The dictionary a dvwindow box shows in its next window.
t_dictionary* dvwindow_dictionary(object* x);
}  // namespace kiv::controls::dictview
