#pragma once
// The on-screen table of one data view in one patcher view: the model of a sectioned table list
// box, fed by the data view's notices and asking the data view's client for every cell. Cell
// components derive from DataTableComponent.
#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/dragrecipient.h"
#include "kiv/fileformat.h"
#include "kiv/jdataview.h"
#include "kiv/jdataview_component.h"
#include "kiv/jpopupmenu.h"
#include "kiv/sectioned_table_list_box.h"

struct _jgraphics;

namespace kiv::toolkit {

class DataViewComponent;

// What the table needs of the patcher view layer, which the toolkit does not see; start-up
// installs it. Each member may be empty.
struct DataViewHost {
    // The kernel object of the nearest box component that holds c, or null.
    std::function<object*(juce::Component* c)> boxOf;
    // The zoom transform and factor of the patcher view's zoomable component; false without one.
    std::function<bool(object* patcherView, juce::AffineTransform& transform, double& zoom)> zoomOf;
    // Installs (or, with null, removes) the drawing context clients paint through.
    std::function<void(object* patcherView, _jgraphics* g)> setGraphics;
    // The style menu of a context object with the current style ticked (the ticked row, -1 for
    // none, and the number of section headers above it), or null; the caller destroys it.
    std::function<t_jpopupmenu*(void* context, symbol* current, long& ticked, long& headers)> styleMenu;
    // The style an item of that menu names: null when none was chosen.
    std::function<symbol*(void* context, long id)> styleChoice;
    // The file dialogs of text cells: a folder's full path, or a file of the types (none: any) as
    // its name and folder id; false when cancelled. Empty: the toolkit's own dialogs.
    std::function<bool(juce::String& fullPath)> chooseFolder;
    std::function<bool(const std::vector<t_fourcc>& types, juce::String& name, short& path)> chooseFile;
};
void set_dataview_host(DataViewHost host);
const DataViewHost& dataview_host();

// The base of every cell component.
class DataTableComponent : public juce::Component {
public:
    DataTableComponent(DataViewComponent* owner, long flags, symbol* options);
    ~DataTableComponent() override;

    virtual void initialize() {}
    virtual void setState() = 0;
    virtual void notifyClicked();
    virtual void notifyDrag() {}
    virtual void notifyContextualClicked();
    virtual bool returnKeyPressed() { return false; }
    virtual void setRowRef(void* ref) { rowRef = ref; }
    virtual void* getRowRef() { return rowRef; }
    virtual void changeValue(juce::String) {}
    virtual void edit() {}
    virtual bool isEditing() { return false; }
    virtual bool shouldNotPaint() { return false; }
    virtual void ownerClosing(bool) {}

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void resized() override {}

    // The up and down triangles of a value menu at x.
    void drawArrows(juce::Graphics& g, float x, float y);
    // Sends a user change as begin, set, end. The end is skipped when the view went away during
    // set, announced "wantfree" or lost the column. set must not touch this cell: the client may
    // delete it.
    void sendChange(const std::function<void(DataViewComponent& view, symbol* column, void* row)>& set);

    DataViewComponent* owner;
    Section section = nullptr;
    int row = -1;
    int columnId = 0;
    void* rowRef = nullptr;
    long flags;
    // Forwards the mouse of the cell and its children; attached by the cell kinds.
    std::unique_ptr<juce::MouseListener> mouseListener;
    juce::uint32 creationTime;
    symbol* options;
};

class DataViewComponent : public juce::Component,
                          public HierarchicalTableListBoxModel,
                          public juce::ComponentListener,
                          public juce::TableHeaderComponent::Listener,
                          public DragRecipient,
                          public DataViewComponentBase {
public:
    explicit DataViewComponent(t_jdataview* dataView);
    ~DataViewComponent() override;

    // Set-up and notices.
    void patchervis(object* patcherView) override;
    void patcherinvis(object* patcherView) override;
    void obscuring(object* patcherView, bool flag) override;
    void handleNotification(t_jdataview* dv, symbol* msg, void* data) override;
    object* getPatcherView() const override { return patcherView; }
    void* getContainedComponent() override { return static_cast<juce::Component*>(this); }
    void repaint() override { juce::Component::repaint(); }

    // Columns.
    void addColumn(t_jcolumn* column);
    void removeColumn(t_jcolumn* column);
    void setColumnName(t_jcolumn* column, symbol* name);
    static int determineColumnFlags(t_jcolumn* column);
    void setColumnVisible(t_jcolumn* column, int visible);
    void showInvisibleColumns();
    void updateColumnVisibility();
    int getVisibleIndexOfColumn(t_jcolumn* column) override;
    int getColumnIdOfIndex(int index, bool onlyVisible) override;
    void appendColumnInfo(t_dictionary* d) override;
    int getSortColumn() override;

    // Scrolling.
    juce::ScrollBar* getHorizScrollBar();
    juce::ScrollBar* getVertScrollBar();
    void setScrollVisible(bool vertical, bool horizontal) override;
    bool getScrollValues(bool vertical, double* min, double* max, double* start, double* size) override;
    void setScrollValues(bool vertical, double start, double size) override;

    // Cells and drawing.
    void customPaint(symbol* msg, juce::Graphics& g, Section section, int row, int columnId, int width, int height,
                     bool selected);
    float drawTextInCell(juce::Graphics& g, juce::Colour colour, const juce::String& text, double x, double width,
                         double height, long styleFlags, bool reserveInfoButton);
    double getSectionCellTextWidth(Section section, int row, int columnId);
    // The cell component of a kind (0 none); kinds the program does not know build nothing.
    virtual DataTableComponent* newCustomComponent(int kind, long flags, symbol* options);
    void addClickScreen(object* target);
    void removeClickScreen();
    juce::Component* getClickScreen() const { return clickScreen.get(); }
    // The info button of a cell whose column asks for one, while this view's window is active.
    void showInfoButton(Section section, int row, int columnId);

    // Interaction; clicks, keys, sorting and editing answer through these.
    virtual void notifySectionCellClicked(Section section, int row, int columnId);
    virtual void sortColumn(int id, bool forwards);
    virtual void resort();
    virtual void enableRowInSection(Section section, int row, int enabled);
    virtual void setSectionCellEnabled(Section section, int row, int columnId, int enabled);
    virtual void editSectionCell(Section section, int row, int columnId);
    // From cells: a text (asString: one new string object, which the client then owns; asSymbol:
    // one symbol; else the parsed atoms) or atoms as the cell's new value.
    void setSectionCellTextValue(Section section, int row, int columnId, const char* text, int asSymbol,
                                 int asString);
    void setSectionCellValues(Section section, int row, int columnId, long count, atom* values);

    // Selection, clipboard of the cell editor and display lines, for the data view.
    void** getSelection() override;
    long selectedRowCount() override;
    bool hasSelection() override;
    void deselect() override;
    void selectLine(long line, bool deselectOthers) override;
    void** getRowsForSection(t_jdataview_section* section, long* count) override;
    bool isCellTextSelected() override { return enableCellTextMenu(false); }
    bool enableCellTextMenu(bool pasteQuery) override;
    void cellCut() override;
    void cellCopy() override;
    void cellPaste() override;
    void scrollToLine(long line, int columnId) override;

    // The model.
    object* getDragReceiver() override;
    void* getDragReference() override { return patcherView; }
    int getNumRowsForSection(Section section) override;
    int getNumSections() override;
    Section getSectionAtIndex(int index) override;
    juce::Image getSectionHeaderIcon(Section section) override;
    bool isSectionOpen(Section section) override;
    void sectionSetOpen(Section section, bool open) override;
    bool sectionShowsAll(Section) override { return true; }
    bool isSectionHeaderVisible(Section section) override;
    juce::String getSectionHeaderName(Section section) override;
    void paintSectionRowBackground(juce::Graphics& g, Section section, int row, int width, int height,
                                   bool selected) override;
    void paintSectionCell(juce::Graphics& g, Section section, int row, int columnId, int width, int height,
                          bool selected) override;
    juce::Colour getSectionItemBackgroundColour(Section section, int row, bool selected) override;
    void getSectionHeaderOutline(bool& top, bool& bottom) override;
    bool sectionHeaderDrawsGradient(Section section) override;
    juce::Colour getSectionHeaderBackgroundColour(Section section, bool highlighted) override;
    juce::Colour getSectionHeaderTextColour(Section section, bool highlighted) override;
    juce::Colour getSectionHeaderOutlineColour(Section section, bool highlighted) override;
    // The data view's header colours, while its background colour is set.
    bool getColumnHeaderColours(juce::Colour& background, juce::Colour& text, juce::Colour& line) override;
    juce::Font getSectionHeaderFont(Section section) override;
    void sectionCellClicked(Section section, int row, int columnId, const juce::MouseEvent& e) override;
    juce::String getSectionCellTooltip(Section section, int row, int columnId) override;
    void selectedRowsChangedInSection(Section section, int lastRowSelected) override;
    void allRowsUnselected() override;
    void sectionCellDoubleClicked(Section section, int row, int columnId, const juce::MouseEvent& e) override;
    void returnKeyPressedInSection(Section section, int row) override;
    bool otherKeyPressedInSection(const juce::KeyPress& key, Section section, int row) override;
    bool keyPressedWhenNothingSelected(const juce::KeyPress& key) override;
    bool ignoreAllKeyPresses() override { return ignoreKeys; }
    void sortOrderChanged(int columnId, bool forwards) override;
    juce::Component* refreshComponentForSectionCell(Section section, int row, int columnId, bool selected,
                                                    juce::Component* existing) override;
    juce::String getSectionDragSourceDescription(Section section, const juce::SparseSet<int>& rows) override;
    int getColumnAutoSizeWidthForSection(Section section, int columnId) override;
    void deleteKeyPressedInSection(Section section, int row) override;
    void mouseEnteredSectionCell(Section section, int row, int columnId, const juce::MouseEvent& e) override;
    void mouseExitedSectionCell(Section section, int row, int columnId, const juce::MouseEvent& e) override;
    void mouseMovedInSectionCell(Section section, int row, int columnId, const juce::MouseEvent& e) override;
    void paintBackground(juce::Graphics& g, int x, int y, int width, int height) override;
    void backgroundClicked(const juce::MouseEvent& e) override;

    void componentMovedOrResized(juce::Component& c, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted(juce::Component& c) override;
    void tableColumnsChanged(juce::TableHeaderComponent*) override { updateColumnVisibility(); }
    void tableColumnsResized(juce::TableHeaderComponent* header) override;
    void tableSortOrderChanged(juce::TableHeaderComponent*) override {}

    void lookAndFeelChanged() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    void resized() override;

    HierarchicalTableListBox* getList() const { return list.get(); }
    juce::TableHeaderComponent* getHeader() const { return list ? &list->getHeader() : nullptr; }

    t_jdataview* dataView;
    object* patcherView = nullptr;
    std::unique_ptr<HierarchicalTableListBox> list;
    juce::Font font;
    bool wantFree = false;
    void* context = nullptr;
    Section editingSection = nullptr;
    int editingColumn = -1;
    int editingRow = -1;
    double rowHeight = 18.0;
    float fontSize = 14.0f;
    symbol* fontName;
    juce::Component* patcherComponent = nullptr;
    int hoverRow = -1;
    int hoverColumn = -1;
    Section hoverSection = nullptr;
    juce::uint32 lastKeyTime = 0;
    juce::String searchString;
    bool ignoreKeys = false;
    bool fontSizeIsHeight = true;
    bool showingMenu = false;
    // The info button belongs to this cell while it shows (its column asks for one).
    std::unique_ptr<juce::Component> infoButton;
    Section infoSection = nullptr;
    int infoRow = -1;
    int infoColumn = 0;
    DataTableComponent* popupCell = nullptr;
    std::unique_ptr<juce::Component> clickScreen;
    std::unique_ptr<juce::MouseListener> captionTracker;

protected:
    // The refresh and repaint that notices ask of the list.
    virtual void updateList() { list->updateContent(); }
    virtual void repaintList() { list->repaint(); }
    // Type-to-find hands its search text to the data view through this.
    virtual void keyNavigate(const char* text) { jdataview_keynavigate(dataView, text); }

private:
    void rebuildFont();
    void takeContainerSize(double width, double height);
    // Refreshes a cell component outside the list's refresh and adds its rectangle to dirty;
    // true when the list has to replace or drop it itself. False without a cell component.
    bool refreshCell(Section section, int row, int columnId, juce::Rectangle<int>& dirty);
    int insertIndexOf(t_jcolumn* column);
    // Calls f(header, id, column) for each header column the data view knows, hidden ones too.
    template <typename F>
    void forEachHeaderColumn(F&& f);
    void* rowObject(Section section, int row);
    symbol* columnName(int columnId);
    int flatRow(Section section, int row);
    // Passes the notice on to the data view's attached clients.
    void passOn(symbol* msg, void* data);
    // Runs a column's custom menu for a cell and sends the chosen item.
    void showColumnMenu(Section section, int row, int columnId);
    // The cell component at a place when it is one of ours.
    DataTableComponent* cellAt(Section section, int row, int columnId);
    // The focused text editor of the cell being edited, or null.
    juce::TextEditor* cellEditor();
};

}  // namespace kiv::toolkit
