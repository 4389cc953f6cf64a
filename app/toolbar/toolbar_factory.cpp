/*
 * Turns a toolbar definition into toolkit toolbar items and keeps their state current. The
 * constructor resolves the definition and collects its entries; an entry's id is its index plus
 * one, and createItem and updateToolbar turn ids back into entries that way. Spacing entries map
 * to shared negative ids instead. The toolbar's init creates the factory, lets the toolkit fill
 * itself from it and adds the pin only if items resulted.
 */
#include "toolbar/toolbar_factory.h"

#include <cmath>

#include "frame/patcher_frame_component.h"
#include "kiv/symbol.h"
#include "toolbar/toolbar_item.h"
#include "toolbar/toolbar_pin.h"
#include "kiv/juce_text.h"

namespace kiv::app {
namespace {

bool is_vertical(int position)
{
    return position == PatcherToolbarComponent::left || position == PatcherToolbarComponent::right;
}

// The toolkit's id for the spacing names; 0 for an ordinary item.
int spacing_id(const t_jtoolbaritem* item)
{
    // A null entry or name gives an empty string, which matches no spacing name, so the entry
    // counts as ordinary and keeps its index.
    const juce::String name = item && item->name ? kiv::utf8_string(item->name->name) : juce::String();
    if (name == "-")
        return juce::ToolbarItemFactory::separatorBarId;
    if (name == " ")
        return juce::ToolbarItemFactory::spacerId;
    if (name == "--")
        return juce::ToolbarItemFactory::flexibleSpacerId;
    if (name == ":")
        return PatcherToolbarItemFactory::fixedSpacerId;
    return 0;
}

}  // namespace

// A free function because jtoolbar_funall takes a plain callback; the context pointer carries the
// factory.
void appendToolbarItem(t_jtoolbaritem* item, void* factory)
{
    static_cast<PatcherToolbarItemFactory*>(factory)->items_.push_back(item);
}

PatcherToolbarItemFactory::PatcherToolbarItemFactory(PatcherToolbarComponent* toolbar, symbol* toolbarId, int position)
    : toolbar_(toolbar), toolbarId_(toolbarId), position_(position)
{
    // If the id names a group, position picks one of its four toolbars. Otherwise the id means a
    // single toolbar, which only the bottom position shows; elsewhere the id becomes null and the
    // factory stays empty.
    if (t_jtoolbargroup* group = jtoolbargroup_lookup(toolbarId))
        toolbarId_ = position >= 0 && position < 4 ? group->toolbars[position] : nullptr;
    else if (position != PatcherToolbarComponent::bottom)
        toolbarId_ = nullptr;
    if (toolbarId_)
        jtoolbar_funall(jtoolbar_lookup(toolbarId_), appendToolbarItem, this);
}

PatcherToolbarItemFactory::~PatcherToolbarItemFactory() = default;

void PatcherToolbarItemFactory::getAllToolbarItemIds(juce::Array<int>& ids)
{
    // Records which spacing kinds occur, so a kind is listed once however often it is used.
    // Entries a, -, b, - give the ids 1, 3 and separatorBarId.
    bool kinds[4] = {false, false, false, false};
    static constexpr int kindIds[4] = {separatorBarId, spacerId, flexibleSpacerId, fixedSpacerId};
    for (size_t i = 0; i < items_.size(); ++i) {
        const int s = spacing_id(items_[i]);
        if (s == 0)
            ids.add(int(i) + 1);
        for (int k = 0; k < 4; ++k)
            kinds[k] = kinds[k] || s == kindIds[k];
    }
    for (int k = 0; k < 4; ++k)
        if (kinds[k])
            ids.add(kindIds[k]);
    if (is_vertical(position_))
        ids.add(marginId);
}

void PatcherToolbarItemFactory::getDefaultItemSet(juce::Array<int>& ids)
{
    // Without entries not even the margins are added, so init counts no items and drops the pin.
    if (items_.empty())
        return;
    const bool vertical = is_vertical(position_);
    if (vertical)
        ids.add(marginId);
    for (size_t i = 0; i < items_.size(); ++i) {
        const int s = spacing_id(items_[i]);
        // Keeps the definition's order and repeats: entries a, -, b become 1, separatorBarId, 3.
        ids.add(s != 0 ? s : int(i) + 1);
    }
    if (vertical)
        ids.add(marginId);
}

juce::ToolbarItemComponent* PatcherToolbarItemFactory::createItem(int itemId)
{
    // Undoes the index plus one of the id lists. A null entry still owns an id but yields no
    // component.
    if (itemId >= 1 && size_t(itemId) <= items_.size())
        return items_[size_t(itemId) - 1] ? new PatcherToolbarItemComponent(toolbar_, itemId, items_[size_t(itemId) - 1])
                                          : nullptr;
    if (itemId == fixedSpacerId)
        return new Spacer();
    if (itemId == marginId)
        return new MarginComponent(toolbar_);
    // The toolkit builds separators and its own two spacers itself, without asking the factory for
    // them.
    return nullptr;
}

void PatcherToolbarItemFactory::updateToolbar()
{
    object* view = toolbar_->getFrame().getActivePatcherview();
    const bool active = toolbar_->isWindowActive();
    for (int i = 0; i < toolbar_->juce::Toolbar::getNumItems(); ++i) {
        auto* c = toolbar_->getItemComponent(i);
        const int id = c ? c->getItemId() : 0;
        // Spacers and margins have negative ids and no entry behind them, so they are passed over.
        if (id < 1 || size_t(id - 1) >= items_.size() || !items_[size_t(id - 1)])
            continue;
        t_jtoolbaritem* item = items_[size_t(id - 1)];
        long value = 0, enabled = 1;
        jtoolbaritem_getstatus(item, view, &value, &enabled);
        // An inactive window disables the item whatever status it reports.
        c->setEnabled(active && enabled);
        if (auto* pc = dynamic_cast<PatcherToolbarItemComponent*>(c)) {
            // Kind 1 shows its value as the button's toggle state, set silently so that a refresh
            // does not count as a click. Other kinds keep the raw value and repaint only when it
            // changes.
            if (pc->displayKind == 1) {
                pc->setToggleState(value != 0, juce::dontSendNotification);
            } else if (value != pc->statusValue) {
                pc->statusValue = value;
                pc->repaint();
            }
            // Must follow the toggle state, which updateCaption reads to choose the text.
            pc->updateCaption(item, view);
            // What the view paints over the icon can change without a new status value, so these
            // items repaint on each refresh.
            if (item->command && (item->command->flags & JCOMMAND_PAINTOVERICON))
                pc->repaint();
        }
    }
}

PatcherToolbarItemFactory::Spacer::Spacer() : juce::ToolbarItemComponent(fixedSpacerId, {}, false) {}

bool PatcherToolbarItemFactory::Spacer::getToolbarItemSizes(int thickness, bool, int& preferred, int& minimum,
                                                           int& maximum)
{
    if (getEditingMode() == editableOnPalette) {
        preferred = maximum = thickness / 2;
        minimum = std::min(4, maximum);
        return true;
    }
    // Halves round to the even neighbour.
    maximum = int(std::nearbyint(double(thickness) * 0.25));
    // The minimum never exceeds the maximum: 30 pixels of thickness give 7.5, rounded to 8, with a
    // minimum of 4, while 10 give 2.5, rounded to 2, and a minimum of 2.
    minimum = std::min(4, maximum);
    preferred = maximum;
    return true;
}

PatcherToolbarItemFactory::MarginComponent::MarginComponent(PatcherToolbarComponent* toolbar)
    : juce::ToolbarItemComponent(marginId, "margin", false), toolbar_(toolbar)
{
}

bool PatcherToolbarItemFactory::MarginComponent::getToolbarItemSizes(int, bool, int& preferred, int& minimum,
                                                                    int& maximum)
{
    // Equal sizes keep the toolkit from stretching or shrinking the margin.
    preferred = minimum = maximum = toolbar_->getThickness();
    return true;
}

// The toolbar's side of its items.

void PatcherToolbarComponent::init()
{
    // An existing factory means the toolbar is already filled, so repeated calls change nothing.
    if (factory_)
        return;
    factory_ = std::make_unique<PatcherToolbarItemFactory>(this, gensym(toolbarId_.toRawUTF8()), position_);
    addDefaultItems(*factory_);
    if (juce::Toolbar::getNumItems() > 0) {
        if (!pin_)
            pin_ = std::make_unique<PatcherToolbarPinComponent>(*this);
        addAndMakeVisible(*pin_);
        // Raises the pin above the items just added, without giving it the keyboard focus.
        pin_->toFront(false);
    } else {
        pin_.reset();
    }
    for (int i = 0; i < juce::Toolbar::getNumItems(); ++i)
        if (auto* c = getItemComponent(i)) {
            c->setMouseClickGrabsKeyboardFocus(true);
            // Items refuse the keyboard focus themselves; a click on one lets the toolkit offer it
            // to a parent.
            c->setWantsKeyboardFocus(false);
        }
}

void PatcherToolbarComponent::updateItems()
{
    if (factory_)
        factory_->updateToolbar();
}

}  // namespace kiv::app
