// Opening a patcher file in a view of the program, for tests that drive its editor.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kiv/jaccess.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/jviews.h"
#include "kiv/path.h"
#include "kiv/qelem.h"
#include "view/patcherview_internal.h"

namespace kiv::test {

// Loads the file through the program's loader, shows it and runs what the showing queued: the
// patcher and its first view (with its editor), or the calling test failed.
inline void open_in_view(const std::string& file, t_jpatcher*& patcher, t_patcherview*& view)
{
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    ASSERT_EQ(path_frompathname(file.c_str(), &path, name), 0);
    patcher = static_cast<t_jpatcher*>(fileload(name, path));
    ASSERT_NE(patcher, nullptr);
    if (!jpatcher_getfirstview(patcher))
        jpatcher_vis(patcher);
    sched_dequeue();
    sysqelem_dequeue();
    view = reinterpret_cast<t_patcherview*>(jpatcher_getfirstview(patcher));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->component, nullptr);
}

// The first box of the patcher whose patching rectangle satisfies the test, or null.
template <typename Test>
object* box_where(t_jpatcher* patcher, Test test)
{
    for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(patcher)); b; b = jbox_get_nextobject(b)) {
        t_rect r{};
        jbox_get_rect_for_sym(b, gensym("patching_rect"), &r);
        if (test(r))
            return b;
    }
    return nullptr;
}

}  // namespace kiv::test
