// What a data view asks of the component that shows it in one patcher view. The data view keeps
// one per view, sends each every notice and reads selection, header order and scrolling from
// the first. Display lines count, section by section, a visible header and then the rows of an
// open section.
#pragma once

#include <functional>
#include <memory>

#include "kiv/jdataview.h"

namespace kiv::toolkit {

class DataViewComponentBase {
public:
    virtual ~DataViewComponentBase() = default;

    virtual void patchervis(object* patcherView) = 0;
    virtual void patcherinvis(object* patcherView) = 0;
    virtual void obscuring(object* patcherView, bool flag) = 0;
    virtual void handleNotification(t_jdataview* dv, symbol* notice, void* data) = 0;
    virtual object* getPatcherView() const = 0;
    // What the patcher view is given to contain ("setcontainedcomponent").
    virtual void* getContainedComponent() { return this; }
    virtual void repaint() {}

    // Selection: a new null-terminated kernel block of row objects (null when none).
    virtual void** getSelection() { return nullptr; }
    virtual long selectedRowCount() { return 0; }
    virtual bool hasSelection() { return false; }
    virtual void deselect() {}
    // Selects a display line, scrolling to it.
    virtual void selectLine(long line, bool deselectOthers) { (void)line, (void)deselectOthers; }

    // Header and rows as shown.
    virtual int getColumnIdOfIndex(int index, bool onlyVisible) { return (void)index, (void)onlyVisible, 0; }
    virtual int getVisibleIndexOfColumn(t_jcolumn* column) { return (void)column, -1; }
    virtual int getSortColumn() { return 0; }
    // Appends column name -> width (0 when hidden) in header order.
    virtual void appendColumnInfo(t_dictionary* d) { (void)d; }
    // A null-terminated kernel block of the section's rows in display order.
    virtual void** getRowsForSection(t_jdataview_section* section, long* count)
    {
        (void)section;
        *count = 0;
        return nullptr;
    }

    // The cell being edited.
    virtual bool isCellTextSelected() { return false; }
    // With pasteQuery: whether a cell editor has focus; else whether it has highlighted text.
    virtual bool enableCellTextMenu(bool pasteQuery) { return (void)pasteQuery, false; }
    virtual void cellCut() {}
    virtual void cellCopy() {}
    virtual void cellPaste() {}

    // Scrolling.
    virtual void setScrollVisible(bool vertical, bool horizontal) { (void)vertical, (void)horizontal; }
    // False without that bar.
    virtual bool getScrollValues(bool vertical, double* min, double* max, double* start, double* size)
    {
        return (void)vertical, (void)min, (void)max, (void)start, (void)size, false;
    }
    virtual void setScrollValues(bool vertical, double start, double size) { (void)vertical, (void)start, (void)size; }
    // Brings a display line into view, and the column too when its id is positive.
    virtual void scrollToLine(long line, int columnId) { (void)line, (void)columnId; }
    virtual long visibleLineCount() { return 0; }
    virtual void setVerticalProportion(double proportion) { (void)proportion; }
};

// Makes the component of a data view for a patcher view (start-up installs it).
using DataViewComponentFactory = std::function<std::unique_ptr<DataViewComponentBase>(t_jdataview*)>;
void set_dataview_component_factory(DataViewComponentFactory factory);

}  // namespace kiv::toolkit
