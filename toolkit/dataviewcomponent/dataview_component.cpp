// The data view's table in one patcher view: set-up, tear-down, size, font and focus.
#include "kiv/dataview_table_component.h"

#include "kiv/dataview_cell_extras.h"

#include <cmath>

#include "kiv/jconvert.h"
#include "kiv/jgraphics.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/juce_text.h"
#include "objects/object_live.h"

namespace kiv::toolkit {

namespace {

// Holds the table shown in a patcher view and ties it to that view. patchervis builds the list,
// hooks listeners to its header and to the patcher component, and asks the client for a size;
// patcherinvis unhooks the patcher component and the header listener and closes the pop-up cell,
// while the list stays. Size, focus and painting go to the client through the jdataview calls, and
// optional host callbacks supply the box and take the graphics context.
DataViewHost& host()
{
    // Made at the first call, so set_dataview_host works however early it runs.
    static DataViewHost h;
    return h;
}

// Lays a transparent cover over the whole table that takes clicks for its target.
class DataViewClickScreen : public juce::Component {
public:
    explicit DataViewClickScreen(object* target) : target_(target) {}
    object* target() const { return target_; }
    void mouseDown(const juce::MouseEvent&) override
    {
        // The target may have been freed while the screen was up.
        if (kiv::objects::live_object_usable(target_))
            object_method(target_, gensym("clickinscreen"));
    }

private:
    object* target_;
};

}  // namespace

void set_dataview_host(DataViewHost h)
{
    host() = std::move(h);
}

const DataViewHost& dataview_host()
{
    return host();
}

DataViewComponent::DataViewComponent(t_jdataview* dv) : DragRecipient(this), dataView(dv), fontName(systemfontsym())
{
    rebuildFont();
}

DataViewComponent::~DataViewComponent()
{
    if (patcherComponent)
        patcherComponent->removeComponentListener(this);
    if (list)
        list->getHeader().removeListener(this);
    // The pop-up cell is told while the list and its cells still exist, as it is one of them.
    if (popupCell)
        popupCell->ownerClosing(true);
    popupCell = nullptr;
    // The tracker must come off the header before either is destroyed: the header does not own its
    // listeners and would call a dead one.
    if (captionTracker && list) {
        list->getHeader().removeMouseListener(captionTracker.get());
        list->getHeader().removeComponentListener(static_cast<TableHeaderCaptionTracker*>(captionTracker.get()));
    }
    captionTracker.reset();
    clickScreen.reset();
    infoButton.reset();
    // Destroying the list destroys its cells, whose destructors read owner->popupCell, so it is
    // done here while the members of this object are still alive.
    list.reset();
}

void DataViewComponent::rebuildFont()
{
    juce::Font f(kiv::utf8_string(fontName ? fontName->name : ""), fontSize, juce::Font::plain);
    // fontSize is either a height, used as it is, or a point size that withPointHeight converts.
    font = fontSizeIsHeight ? f : f.withPointHeight(fontSize);
}

void DataViewComponent::patchervis(object* pv)
{
    patcherView = pv;
    fontName = systemfontsym();
    rebuildFont();

    list = std::make_unique<HierarchicalTableListBox>(juce::String(), this);
    addAndMakeVisible(*list);
    list->setFocusContainerType(juce::Component::FocusContainerType::keyboardFocusContainer);
    list->setMouseClickGrabsKeyboardFocus(false);
    list->setRowHeight(juce::roundToInt(rowHeight));
    list->setHeaderHeight(juce::roundToInt(jdataview_getcolumnheaderheight(dataView)));
    list->getHeader().addListener(this);
    const bool autoSizeRight = jdataview_getautosizerightcolumn(dataView) != 0;
    list->getVerticalScrollBar().setVisible(true);
    // When the right column is sized to fit, the columns are stretched to the width, so the
    // horizontal bar is turned off.
    list->getViewport()->setScrollBarsShown(true, !autoSizeRight);
    list->setOutlineThickness(static_cast<int>(jdataview_getborderthickness(dataView)));
    list->setColour(juce::ListBox::backgroundColourId, juce::Colours::black.withAlpha(0.0f));
    if (autoSizeRight)
        list->getHeader().setStretchToFitActive(true);
    circularSelection = false;
    topSelectable = false;

    if (pv) {
        juce::Component* pc = nullptr;
        // The view is asked for its component only if it has that method; otherwise
        // patcherComponent stays null and no container size is taken.
        if (zgetfn(pv, gensym("patchercomponent")))
            object_method(pv, gensym("patchercomponent"), &pc);
        patcherComponent = pc;
        if (patcherComponent)
            patcherComponent->addComponentListener(this);
    }
    if (patcherComponent)
        takeContainerSize(patcherComponent->getWidth(), patcherComponent->getHeight());
    context = jdataview_getcontext(dataView);
    auto tracker = std::make_unique<TableHeaderCaptionTracker>(this);
    list->getHeader().addMouseListener(tracker.get(), true);
    list->getHeader().addComponentListener(tracker.get());
    captionTracker = std::move(tracker);
    // setSize calls resized only when the size changes, so the bounds of the list are set here for
    // a table that keeps its size.
    resized();
}

void DataViewComponent::takeContainerSize(double maxWidth, double maxHeight)
{
    // w and h go in as the present size and come back as the wanted one. They are applied only if
    // the client returns nonzero, rounded to whole pixels, so a width of 200.6 becomes 201.
    double w = getWidth();
    double h = getHeight();
    object* box = host().boxOf ? host().boxOf(this) : nullptr;
    if (jdataview_containersize(dataView, box, &w, &h, maxWidth, maxHeight))
        setSize(juce::roundToInt(w), juce::roundToInt(h));
}

void DataViewComponent::patcherinvis(object*)
{
    if (patcherComponent)
        patcherComponent->removeComponentListener(this);
    // Cleared so that the destructor does not unhook a second time, when the component may be
    // gone.
    patcherComponent = nullptr;
    if (list)
        list->getHeader().removeListener(this);
    if (popupCell)
        popupCell->ownerClosing(true);
    popupCell = nullptr;
}

void DataViewComponent::obscuring(object*, bool flag)
{
    if (popupCell)
        popupCell->ownerClosing(flag);
    popupCell = nullptr;
}

void DataViewComponent::resized()
{
    if (!list)
        return;
    // The inset is a number carried in a pointer type, hence the two casts. An inset of 4 in a 200
    // by 100 table puts the list at 4, 4 with a size of 192 by 92.
    const int inset = static_cast<int>(reinterpret_cast<t_atom_long>(jdataview_getinset(dataView)));
    list->setBounds(getLocalBounds().reduced(inset));
}

void DataViewComponent::componentMovedOrResized(juce::Component& c, bool, bool wasResized)
{
    if (wasResized)
        takeContainerSize(c.getWidth(), c.getHeight());
}

// The patcher component can go before the table (its view freed without patcherinvis).
void DataViewComponent::componentBeingDeleted(juce::Component& c)
{
    // After this neither patcherinvis nor the destructor calls into the deleted component.
    if (&c == patcherComponent)
        patcherComponent = nullptr;
}

void DataViewComponent::lookAndFeelChanged()
{
    if (!jdataview_getusesystemfont(dataView))
        return;
    fontName = systemfontsym();
    rebuildFont();
}

void DataViewComponent::paintOverChildren(juce::Graphics& g)
{
    if (!jdataview_getpaintoverchildren(dataView))
        return;
    t_jgraphics* ctx = jgraphics_create_internal(g, juce::AffineTransform(), getWidth(), getHeight());
    if (host().setGraphics)
        host().setGraphics(patcherView, ctx);
    jdataview_paintoverchildren(dataView, patcherView);
    // The view lets go of the context before it is destroyed, so that it is not left with a
    // dangling pointer.
    if (host().setGraphics)
        host().setGraphics(patcherView, nullptr);
    jgraphics_destroy(ctx);
}

void DataViewComponent::focusGained(FocusChangeType)
{
    if (jdataview_getkeyfocusable(dataView))
        jdataview_focusgained(dataView, patcherView);
}

void DataViewComponent::focusLost(FocusChangeType)
{
    if (jdataview_getkeyfocusable(dataView))
        jdataview_focuslost(dataView, patcherView);
}

void DataViewComponent::addClickScreen(object* target)
{
    // At most one screen is up: a second call drops the first, along with its target.
    clickScreen.reset();
    clickScreen = std::make_unique<DataViewClickScreen>(target);
    clickScreen->setInterceptsMouseClicks(true, false);
    clickScreen->setBounds(getLocalBounds());
    addAndMakeVisible(*clickScreen);
    setAlwaysOnTop(true);
}

void DataViewComponent::removeClickScreen()
{
    clickScreen.reset();
}

object* DataViewComponent::getDragReceiver()
{
    return static_cast<object*>(jdataview_getdragreceiver(dataView));
}

juce::ScrollBar* DataViewComponent::getHorizScrollBar()
{
    return list ? &list->getHorizontalScrollBar() : nullptr;
}

juce::ScrollBar* DataViewComponent::getVertScrollBar()
{
    return list ? &list->getVerticalScrollBar() : nullptr;
}

void DataViewComponent::setScrollVisible(bool vertical, bool horizontal)
{
    if (list)
        list->getViewport()->setScrollBarsShown(vertical, horizontal);
}

bool DataViewComponent::getScrollValues(bool vertical, double* min, double* max, double* start, double* size)
{
    // With no list the four outputs are left unset, so the caller must test the result.
    juce::ScrollBar* bar = vertical ? getVertScrollBar() : getHorizScrollBar();
    if (!bar)
        return false;
    *min = bar->getMinimumRangeLimit();
    *max = bar->getMaximumRangeLimit();
    *start = bar->getCurrentRangeStart();
    *size = bar->getCurrentRangeSize();
    return true;
}

void DataViewComponent::setScrollValues(bool vertical, double start, double size)
{
    if (juce::ScrollBar* bar = vertical ? getVertScrollBar() : getHorizScrollBar())
        bar->setCurrentRange(start, size);
}

}  // namespace kiv::toolkit
