// The drag list ("draglist" in "nobox"): the view of a reorderable list of an owner box's items,
// optionally beside a grid of thumbnails, built for each patcher view of the owner. The list and
// grid components are made by the media browser's views through the makers installed here.
#pragma once

#include "kiv/jgraphics.h"
#include "kiv/object.h"

#ifdef __cplusplus
#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::controls {

// The list of the owner's items (it asks the owner "getnumitems" and per item).
class DragListView : public juce::Component {
public:
    virtual juce::TreeViewItem* getRoot() = 0;
    virtual void setRowHeight(double height) = 0;
    virtual void setBackgroundColour(const t_jrgba& colour) = 0;
    virtual void regenerateTree() = 0;
    virtual void repaintItem(int index) = 0;
};

// The thumbnail grid of the owner's items.
class DragGridView : public juce::Component {
public:
    virtual void regenerateContent() = 0;
};

using DragListViewMaker = DragListView* (*)(object* patcherview, object* draglist, object* owner);
using DragGridViewMaker = DragGridView* (*)(object* draglist, object* owner, object* patcherview);

// Installs the makers (null for none: a view then gets no list).
void draglist_setviewmakers(DragListViewMaker list, DragGridViewMaker grid);

}  // namespace kiv::controls
#endif

KIV_BEGIN_C
/* Registers the class once. */
KIV_EXPORT void draglist_initclass(void);
/* A new drag list for the owner box (not owned), with the thumbnail grid when withgrid is set. */
KIV_EXPORT object* draglist_new(object* owner, char withgrid);
KIV_END_C
