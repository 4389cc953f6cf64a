// The snapshot list's rows: contents, painting, clicks, keys, the popup menu, dragging a row out
// and the in-place name editor.
#include <cmath>
#include <filesystem>
#include <system_error>

#include "kiv/atom.h"
#include "kiv/jaccess.h"
#include "kiv/jconvert.h"
#include "kiv/jdrag.h"
#include "kiv/jpopupmenu.h"
#include "kiv/juce_text.h"
#include "kiv/attr.h"
#include "kiv/fileref.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "snapshotlist/snapshotlistview.h"

namespace kiv::controls::snapshotlist {
namespace {

juce::Font system_font(float size, int styles)
{
    return juce::Font(kiv::utf8_string(systemfontname()), size, styles);
}

juce::String tr(const char* text)
{
    return kiv::utf8_string(str_tr(text));
}

// Clicks are sorted by x: up to 41 is the marker column, 42 to 53 the embed column, and from 54 on
// the name. The label's inset starts right after the second limit, so an open editor covers
// neither marker.
constexpr int kMarkerColumnEnd = 41;
constexpr int kEmbedColumnEnd = 53;
constexpr int kLabelInset = 54;

}  // namespace

SnapshotListBoxModel::SnapshotListBoxModel(t_snapshotlistview* box) : box_(box), icons_(SnapshotIcons::load()) {}

SnapshotListBoxModel::~SnapshotListBoxModel() = default;

int SnapshotListBoxModel::snapshotCount()
{
    // Asked anew on each call and not stored, so the answer follows the object. A negative answer
    // counts as no snapshots.
    const t_atom_long n = box_->refobject ? ask_long(box_->refobject, "getnumsnapshots") : 0;
    return n > 0 ? static_cast<int>(n) : 0;
}

int SnapshotListBoxModel::getNumRowsForSection(kiv::toolkit::Section)
{
    // The extra row is "New...", which comes after the snapshots: with three of them they are rows
    // 0 to 2 and "New..." is row 3. Without an object the list is empty and lacks even that row.
    return box_->refobject ? snapshotCount() + 1 : 0;
}

juce::String SnapshotListBoxModel::getSectionHeaderName(kiv::toolkit::Section)
{
    return tr("Snapshots");
}

void SnapshotListBoxModel::getSectionItem(kiv::toolkit::Section, int row, juce::Image& icon, juce::Image* secondIcon,
                                          juce::String& text, juce::String& detail)
{
    // The outputs are emptied first, so the early returns below cannot leave another row's icon or
    // text in them.
    icon = juce::Image();
    if (secondIcon)
        *secondIcon = juce::Image();
    text.clear();
    detail.clear();
    object* o = box_->refobject;
    if (!o)
        return;
    if (isNewRow(row)) {
        text = tr("New...");
        return;
    }
    // The row travels as a pointer-sized value. A null answer shows as an empty name. The name
    // goes into detail; text is filled only for "New...".
    auto* name = static_cast<symbol*>(object_method(o, gensym("getsnapshotname"), reinterpret_cast<void*>(
                                                                                      static_cast<t_atom_long>(row))));
    detail = kiv::utf8_string(name ? name->name : "");
    const auto& im = icons_.images;
    if (row != ask_long(o, "getcurrentsnapshot")) {
        icon = im[SnapshotIcons::other];
    } else {
        const bool valid = object_attr_getlong(o, gensym("snapshotvalid")) != 0;
        // The current snapshot gets the changed icon when "snapshotvalid" is 0. If that icon could
        // not be loaded, the row falls back to the ordinary current one and is still marked.
        icon = valid || !im[SnapshotIcons::changed].isValid() ? im[SnapshotIcons::current] : im[SnapshotIcons::changed];
    }
    if (!secondIcon)
        return;
    // One marker image that failed to load turns the markers off in every row, so that embedded
    // and unembedded rows cannot be confused by a half-filled column.
    for (int i = SnapshotIcons::embeddedEven; i <= SnapshotIcons::fileOdd; ++i)
        if (!im[static_cast<std::size_t>(i)].isValid())
            return;
    const bool embedded = ask_long(o, "getembedsnapshot", row) != 0;
    const bool odd = (row % 2) != 0;
    *secondIcon = im[embedded ? (odd ? SnapshotIcons::embeddedOdd : SnapshotIcons::embeddedEven)
                              : (odd ? SnapshotIcons::fileOdd : SnapshotIcons::fileEven)];
}

juce::Font SnapshotListBoxModel::getSectionItemFont(kiv::toolkit::Section, int)
{
    return system_font(13.0f, juce::Font::italic);
}

void SnapshotListBoxModel::sectionItemClicked(kiv::toolkit::Section section, int row, const juce::MouseEvent& e)
{
    if (!box_->refobject)
        return;
    // Tested before the columns, so a click anywhere on "New..." adds a snapshot.
    if (isNewRow(row)) {
        box_command(box_, "addsnapshot");
        return;
    }
    const int x = e.getMouseDownX();
    if (x <= kMarkerColumnEnd) {
        // The same command as "Restore Snapshot" in the popup menu.
        box_command(box_, "doubleclicked");
    } else if (x <= kEmbedColumnEnd) {
        // Not undoable, and the row need not be the selected one.
        atom av[2];
        atom_setlong(av, row);
        atom_setlong(av + 1, ask_long(box_->refobject, "getembedsnapshot", row) ? 0 : 1);
        object_method_typed(box_->refobject, gensym("setembedsnapshot"), 2, av, nullptr);
    } else if (e.mods.isPopupMenu() || e.mods.isCtrlDown()) {
        showPopup(row, e);
    } else {
        // Ends a name edit that may be open in another row. The selection handler is then called
        // directly, so that a click on the row already selected still records it and refreshes the
        // commands.
        object_attr_setlong(&box_->b.b_ob, gensym("rowtoedit"), -1);
        selectedRowsChangedInSection(section, row);
    }
}

std::vector<juce::String> SnapshotListBoxModel::popupItems(int row)
{
    const bool embedded = box_->refobject && ask_long(box_->refobject, "getembedsnapshot", row) != 0;
    // The positions matter: popupChosen gets the index of the chosen item and looks its command up
    // by it, so a new or moved item needs the same change there.
    return {tr("Restore Snapshot"), tr("Snapshot"), tr("Add Snapshot"),
            tr(embedded ? "Unembed Snapshot" : "Embed Snapshot"), tr("Rename Snapshot"), tr("Delete Snapshot"),
            tr("Show in Finder")};
}

void SnapshotListBoxModel::popupChosen(int row, int choice)
{
    static const char* const commands[] = {"doubleclicked",         "snapshotselected",       "addsnapshot",
                                           "toggleembedsnapshot",   "renameselectedsnapshot", "deleteselectedsnapshot"};
    // The first six items are box commands, and the row is not passed along with them. Index 6,
    // "Show in Finder", is handled below and does use the row.
    if (choice >= 0 && choice < 6) {
        box_command(box_, commands[choice]);
        return;
    }
    if (choice != 6 || !box_->refobject)
        return;
    symbol* filename = nullptr;
    short path = 0;
    // A result other than null counts as failure, and so does a file name that was not filled in.
    if (object_method(box_->refobject, gensym("getfileinfo"), reinterpret_cast<void*>(static_cast<t_atom_long>(row)),
                      &filename, &path) != nullptr ||
        !filename)
        return;
    // The folder comes from saved data: it is revealed (by argv, never through a shell) only
    // when it is there.
    char folder[MAX_PATH_CHARS] = "";
    std::error_code error;
    // With the error_code argument a folder that cannot be examined gives false instead of an
    // exception, and nothing is revealed.
    if (path_toabsolutesystempath(path, "", folder) != 0 || !std::filesystem::is_directory(folder, error))
        return;
    if (auto* ws = static_cast<object*>(object_new(gensym("nobox"), gensym("workspace")))) {
        object_method(ws, gensym("revealinfinder"), reinterpret_cast<void*>(static_cast<t_atom_long>(path)),
                      filename->name);
        object_free(ws);
    }
}

void SnapshotListBoxModel::showPopup(int row, const juce::MouseEvent& e)
{
    if (!view)
        return;
    t_jpopupmenu* menu = jpopupmenu_create();
    if (!menu)
        return;
    const auto items = popupItems(row);
    // Item ids start at 1, which leaves 0 free for a menu closed without a choice. An id of 4
    // becomes choice 3 below, "toggleembedsnapshot".
    for (std::size_t i = 0; i < items.size(); ++i)
        jpopupmenu_additem(menu, static_cast<long>(i) + 1, items[i].toRawUTF8(), nullptr, 0, 0, nullptr);
    // The position is taken relative to the list, then moved by the list's own place in its
    // parent, and only then turned into screen coordinates for the menu.
    const auto at = e.getEventRelativeTo(list).getMouseDownPosition() + list->getPosition();
    t_atom_long sx = 0, sy = 0;
    patcherview_canvas_to_screen(view, at.x, at.y, &sx, &sy);
    const int chosen = jpopupmenu_popup(menu, 0, t_pt{static_cast<double>(sx), static_cast<double>(sy)});
    jpopupmenu_destroy(menu);
    if (chosen > 0)
        popupChosen(row, chosen - 1);
}

void SnapshotListBoxModel::sectionItemDoubleClicked(kiv::toolkit::Section, int row, const juce::MouseEvent&)
{
    if (box_->refobject && !isNewRow(row))
        box_command(box_, "renameselectedsnapshot");
}

void SnapshotListBoxModel::selectedRowsChangedInSection(kiv::toolkit::Section, int row)
{
    // Selecting "New..." leaves the last real snapshot remembered. The owner's commands are
    // refreshed in either case.
    if (!isNewRow(row))
        box_->lastselectedrow = row;
    if (box_->owner)
        object_method(box_->owner, gensym("refreshcommands"));
}

void SnapshotListBoxModel::deleteKeyPressed(kiv::toolkit::Section, int row)
{
    if (box_->refobject && !isNewRow(row))
        box_command(box_, "deleteselectedsnapshot");
}

void SnapshotListBoxModel::returnKeyPressed(kiv::toolkit::Section, int row)
{
    if (!box_->refobject)
        return;
    // SnapshotListBox::keyPressed also calls this when no row is selected, passing the snapshot
    // count as the row, which is the row of "New...".
    box_command(box_, isNewRow(row) ? "addsnapshot" : "doubleclicked");
}

juce::String SnapshotListBoxModel::getSectionDragSourceDescription(kiv::toolkit::Section,
                                                                   const juce::SparseSet<int>& rows)
{
    // "New..." cannot be dragged, and an empty description starts no drag. Of several rows only
    // the first is taken.
    if (rows.isEmpty() || isNewRow(rows[0]))
        return {};
    // A value of 0 or more tells the view component's mouseDrag and mouseUp that a row is being
    // dragged; mouseUp sets it back to -1.
    box_->draggedrow = rows[0];
    t_jdrag* drag = jdrag_new();
    if (!drag)
        return {};
    jdrag_addsource(drag, &box_->b.b_ob, nullptr);
    return juce::String(jdrag_tostring(drag));
}

bool SnapshotListBoxModel::paintSectionRowItem(kiv::toolkit::Section section, int row, juce::Graphics& g, int width,
                                               int height, bool selected)
{
    juce::Image icon, second;
    juce::String text, detail;
    getSectionItem(section, row, icon, &second, text, detail);
    g.setColour(getSectionItemBackgroundColour(section, row, selected));
    // The program's look and feel paints the row; without it, the background alone.
    if (auto* painter = list ? dynamic_cast<kiv::toolkit::SectionedRowPainter*>(&list->getLookAndFeel()) : nullptr)
        painter->paintRowItem(g, width, height, selected, row % 2 != 0, getSectionItemFont(section, row), icon,
                              &second, text, detail, false);
    else
        g.fillRect(0, 0, width, height);
    const t_atom_long insertion = box_->insertionindex;
    if (insertion < 0)
        return true;
    const juce::Colour steelblue(70, 130, 180);
    g.setColour(steelblue);
    // A drop after the last snapshot has no snapshot row to show its line, so the "New..." row
    // draws it along its bottom edge. With three snapshots that is insertion index 3.
    if (isNewRow(row)) {
        if (insertion == snapshotCount())
            g.drawLine(0.0f, static_cast<float>(height - 1), static_cast<float>(width), static_cast<float>(height - 1),
                       2.0f);
    } else if (insertion == row && insertion != box_->draggedrow) {
        // At y = 1 a line two pixels thick covers 0 to 2 and stays inside the row. The dragged row
        // draws none, as a drop there would move nothing.
        g.drawLine(0.0f, 1.0f, static_cast<float>(width), 1.0f, 2.0f);
    }
    return true;
}

bool SnapshotListBoxModel::paintSectionHeader(kiv::toolkit::Section section, juce::Graphics& g, int width, int height,
                                              bool)
{
    g.fillAll(theme_colour("inspector_header_background"));
    g.setColour(theme_colour("inspector_headerline"));
    g.fillRect(0, 0, width, 1);
    g.setColour(theme_colour("kivwindow_posttext"));
    g.setFont(system_font(15.0f, juce::Font::bold));
    g.drawText(getSectionHeaderName(section), 26, 0, width - 26, height, juce::Justification::centredLeft, true);
    return true;
}

juce::Colour SnapshotListBoxModel::getSectionHeaderBackgroundColour(kiv::toolkit::Section, bool)
{
    return theme_colour("inspector_background");
}

juce::Colour SnapshotListBoxModel::getSectionHeaderTextColour(kiv::toolkit::Section, bool)
{
    return theme_colour("kivwindow_posttext");
}

juce::Colour SnapshotListBoxModel::getSectionItemTextColour(kiv::toolkit::Section, int, bool)
{
    return theme_colour("kivwindow_posttext");
}

juce::Colour SnapshotListBoxModel::getSectionItemBackgroundColour(kiv::toolkit::Section, int row, bool selected)
{
    if (selected) {
        const juce::Colour c = theme_colour("inspector_selectedrow");
        // The selected row is shown at half strength while the box does not have the focus.
        return box_->focused ? c : c.withMultipliedAlpha(0.5f);
    }
    return theme_colour(row % 2 == 0 ? "refbar_stripe2" : "inspector_background");
}

// The list hands over the row's present component, and this method must return it or delete it;
// null means the row needs none. Here the component is the name editor, and rowToCommit_ holds the
// row whose new name has not been sent yet, or -1.
juce::Component* SnapshotListBoxModel::refreshComponentForSectionRow(kiv::toolkit::Section, int row, bool selected,
                                                                     juce::Component* existing)
{
    // The label comes back when its editor has ended: its text is the new name.
    if (existing && existing == label_.getComponent()) {
        // The edit is over once rowtoedit no longer names the row. With row 2 being edited,
        // SnapshotLabel sets rowtoedit to -1 and the next refresh sends 2 and the label's text.
        if (rowToCommit_ >= 0 && box_->refobject && box_->rowtoedit != rowToCommit_) {
            atom av[2];
            atom_setlong(av, rowToCommit_);
            atom_setsym(av + 1, gensym(label_->getText().toRawUTF8()));
            // Cleared before the message, so a refresh that the renaming sets off cannot send the
            // name a second time.
            rowToCommit_ = -1;
            send_in_context(box_->refobject, "setsnapshotname", 2, av);
        }
        // label_ is tested again because the message above may have led to a refresh that deleted
        // the label.
        if (label_ && box_->rowtoedit >= 0 && box_->rowtoedit == row && selected)
            return label_.getComponent();
        rowToCommit_ = -1;
        delete label_.getComponent();
        return nullptr;
    }
    delete existing;
    if (!box_->refobject || isNewRow(row) || !selected || box_->rowtoedit != row)
        return nullptr;
    // A label another row still shows goes with that row's next refresh.
    label_ = new SnapshotLabel(box_);
    auto* name = static_cast<symbol*>(
        object_method(box_->refobject, gensym("getsnapshotname"), reinterpret_cast<void*>(static_cast<t_atom_long>(row))));
    label_->setFont(getSectionItemFont(nullptr, row));
    // Filling in the present name is not an edit, so no listener is told.
    label_->setText(kiv::utf8_string(name ? name->name : ""), juce::dontSendNotification);
    label_->inset = kLabelInset;
    // From here on the label's text is owed to this row, and it is sent by the branch at the top
    // when the edit ends.
    rowToCommit_ = row;
    return label_.getComponent();
}

}  // namespace kiv::controls::snapshotlist
