// The tabbed pages of a patcher window.
#include "tabs/patcher_tabbed_component.h"

#include <vector>

#include "component/patcher_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchercontroller_attrs.h"
#include "kiv/jpopupmenu.h"
#include "kiv/linklist.h"
#include "kiv/objectnew.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "kiv/viewanswers.h"
#include "window/kiv_look_and_feel.h"
#include "kiv/juce_text.h"

namespace kiv::app {
namespace {

// Shows the patchers of a tab list as pages of one window, with a record per list entry that ties
// the entry to a patcher view and its component. updateTabs walks the list, reuses the records of
// entries still in it, makes views for new ones, then selects a tab, and the tab change activates
// that tab's view. Clicks go to the bar's normal tab switching or to one of two popup menus; the
// component may be deleted while a menu is open, so its existence is checked afterwards. Pages
// belong to the views, so tabs must be cleared before the records that hold those views are
// deleted.
t_jpatcher* patcher_of_view(object* view)
{
    return view ? static_cast<t_jpatcher*>(object_attr_getobj(view, gensym("patcher"))) : nullptr;
}

}  // namespace

TabData::TabData(object* frameView_, object* tabObject_) : frameView(frameView_), tabObject(tabObject_)
{
    t_jpatcher* p = patcher_of_view(frameView);
    auto* q = static_cast<t_jpatcher*>(object_attr_getobj(tabObject, gensym("tabpatcher")));
    // The entry for the frame's own patcher reuses the frame's view. Another patcher gets a new
    // view that is given the frame's holder, so it lives in the same window. An entry without a
    // patcher leaves tabView null when the frame has one.
    if (p == q) {
        tabView = frameView;
    } else if (q) {
        object* holder = patcherview_get_holder(frameView);
        atom av[3];
        atom_setobj(av, q);
        atom_setsym(av + 1, gensym("jwind"));
        atom_setobj(av + 2, holder);
        tabView = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("patcherview"), 3, av));
        // A tab added to a window already on screen must be told so here; while the frame is
        // hidden the message is not sent.
        if (tabView && patcherview_get_visible(frameView))
            object_method(tabView, gensym("vis"));
    }
    // Kept as the key by which recordForContent gets from a tab's page back to its record.
    content = patcherview::patcher_component_of(tabView);
}

TabData::~TabData()
{
    if (tabView && tabView != frameView)
        object_free(tabView);
    tabView = nullptr;
    lastFocused = nullptr;
}

PatcherTabBarButton::PatcherTabBarButton(const juce::String& name, juce::TabbedButtonBar& bar,
                                         PatcherTabbedComponent& owner)
    : juce::TabBarButton(name, bar), owner_(owner)
{
}

void PatcherTabBarButton::clicked(const juce::ModifierKeys& mods)
{
    // The base class is not called for this button, so the current tab stays selected while the
    // menu is open.
    if (seeAlso)
        owner_.showSeeAlsoMenu(this, getButtonText());
    else
        juce::TabBarButton::clicked(mods);
}

TabbedButtonBarMouseListener::TabbedButtonBarMouseListener(PatcherTabbedComponent& owner, juce::TabbedButtonBar& bar)
    : owner_(owner), bar_(bar)
{
}

TabbedButtonBarMouseListener::~TabbedButtonBarMouseListener()
{
    // Needs the bar alive, which holds because the owner's destructor resets this listener before
    // its base class destroys the bar.
    bar_.removeMouseListener(this);
}

void TabbedButtonBarMouseListener::mouseDown(const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu())
        return;
    // After the click: the choice rebuilds the tab bar, buttons included.
    juce::Component::SafePointer<PatcherTabbedComponent> owner(&owner_);
    // Taken now because the event is valid only during this callback, while the lambda runs later.
    const auto screen = e.getScreenPosition();
    juce::MessageManager::callAsync([owner, screen] {
        if (owner)
            owner->showTabBarMenu(screen);
    });
}

PatcherTabbedComponent::PatcherTabbedComponent(object* patcherView)
    : juce::TabbedComponent(juce::TabbedButtonBar::TabsAtTop), patcherView_(patcherView)
{
    setOutline(0);
    holder_ = patcherview_get_holder(patcherView_);
    auto& bar = getTabbedButtonBar();
    mouseListener_ = std::make_unique<TabbedButtonBarMouseListener>(*this, bar);
    bar.setInterceptsMouseClicks(true, true);
    // The second argument includes the bar's children. Without it, presses on the tab buttons
    // would not reach the listener and the menu would open just from the empty part of the bar.
    bar.addMouseListener(mouseListener_.get(), true);
    // The desktop reports focus changes of the whole application; globalFocusChanged picks out
    // those inside the current page.
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

PatcherTabbedComponent::~PatcherTabbedComponent()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    mouseListener_.reset();
    // The pages are the views' own components: take them out before their views go. The frame's
    // view may be going already: clearing the tabs must not make it the window's command target.
    closing_ = true;
    clearTabs();
    records_.clear();
}

void PatcherTabbedComponent::paint(juce::Graphics& g)
{
    if (auto* lf = dynamic_cast<KivLookAndFeel*>(&getLookAndFeel())) {
        const auto bar = getTabbedButtonBar().getBounds();
        juce::Graphics::ScopedSaveState save(g);
        // Clip before moving the origin: the bounds are in this component's coordinates, and after
        // setOrigin the same rectangle would be offset twice.
        g.reduceClipRegion(bar);
        g.setOrigin(bar.getPosition());
        lf->paintBarBackground(g, bar.getWidth(), bar.getHeight(), false, false);
    }
}

TabData* PatcherTabbedComponent::recordForContent(juce::Component* content)
{
    // A record's content can be null, so a null argument would otherwise match such a record
    // instead of meaning "no page".
    if (!content)
        return nullptr;
    for (auto* r : records_)
        if (r->content == content)
            return r;
    return nullptr;
}

object* PatcherTabbedComponent::getCurrentTabView()
{
    TabData* r = recordForContent(getCurrentContentComponent());
    return r && r->tabView ? r->tabView : patcherView_;
}

long PatcherTabbedComponent::updateTabs()
{
    t_jpatcher* p = patcher_of_view(patcherView_);
    if (!p)
        return 0;
    // Must be read before clearTabs, after which there is no current page to look up.
    TabData* current = recordForContent(getCurrentContentComponent());
    object* remembered = current ? current->tabView : nullptr;
    // Mark and sweep: a record counts as gone until the walk over the list meets its entry again
    // and clears the flag.
    for (auto* r : records_)
        r->stale = true;
    clearTabs();
    if (p->tabs)
        linklist_funall(
            p->tabs,
            [](void* entry, void* tabs) -> t_atom_long {
                patchertab_addifneeded_fun(static_cast<object*>(entry), static_cast<PatcherTabbedComponent*>(tabs));
                return 0;
            },
            this);
    // Runs backwards so that a removal doesn't shift the indices still to visit. Removing a record
    // frees the view it made; remembered may then point to a freed view, so it is compared below
    // but not followed.
    for (int i = records_.size(); --i >= 0;)
        if (records_[i]->stale)
            records_.remove(i);
    int index = 0;
    for (int i = 0; i < getNumTabs(); ++i) {
        TabData* r = recordForContent(getTabContentComponent(i));
        // Finds the earlier view at its new place: with tabs A, B, C and C current, dropping A
        // leaves B, C and selects index 1. If C itself was dropped nothing matches and index 0 is
        // used. Without a remembered view, the first tab that has no record matches.
        if ((r && r->tabView == remembered && remembered) || (!r && !remembered)) {
            index = i;
            break;
        }
    }
    setCurrentTabIndex(index >= 1 ? index : 0, true);
    return 0;
}

void PatcherTabbedComponent::addPatchertabIfNeededElseUpdateName(object* tabObject)
{
    symbol* title = object_attr_getsym(tabObject, gensym("tabname"));
    TabData* record = nullptr;
    for (auto* r : records_)
        if (r->tabObject == tabObject)
            record = r;
    // The record is in records_ before addTab because the bar selects its first tab as it is
    // added, and the resulting currentTabChanged looks the record up.
    if (record)
        record->stale = false;
    else
        record = records_.add(new TabData(patcherView_, tabObject));
    // A tab is added for a known entry too, since updateTabs has cleared the bar; calling this
    // outside a rebuild would give the entry a second tab. The final false keeps the bar from
    // deleting the page, which its view owns.
    addTab(kiv::utf8_string(title ? title->name : ""), juce::Colours::white, record->content, false);
    resized();
}

void PatcherTabbedComponent::currentTabChanged(int, const juce::String&)
{
    activateCurrentTabPatcherview();
}

void PatcherTabbedComponent::activateCurrentTabPatcherview()
{
    if (closing_)
        return;
    TabData* r = recordForContent(getCurrentContentComponent());
    // A tab without a record or view falls back to the frame's view.
    object* view = r && r->tabView ? r->tabView : patcherView_;
    if (view) {
        object_method(view, gensym("activate"), reinterpret_cast<void*>(1));
        // The active window is the shared holder whichever tab is current, so switching tabs
        // changes the view but not the window.
        if (auto* app = reinterpret_cast<object*>(gensym("kiv")->binding))
            object_attr_setobj(app, gensym("activewindow"), holder_);
        object_method(view, gensym("refreshtoolbars"));
        object_notify(patcherView_, gensym("activetabviewchanged"), view);
    }
    // Focus goes back after the view is active. The weak reference yields null if the component
    // was deleted meanwhile, and a component that isn't showing can't take focus.
    if (r)
        if (auto* c = r->lastFocused.get(); c && c->isShowing())
            c->grabKeyboardFocus();
}

void PatcherTabbedComponent::globalFocusChanged(juce::Component* focused)
{
    // Null means that no component has focus any more; the remembered one is kept for the next
    // activation.
    if (!focused)
        return;
    auto* content = getCurrentContentComponent();
    TabData* r = recordForContent(content);
    // Focus moving to the tab bar or another window leaves the record alone, so returning to the
    // tab restores the last component used inside its page.
    if (r && (content == focused || content->isParentOf(focused)))
        r->lastFocused = focused;
}

juce::TabBarButton* PatcherTabbedComponent::createTabButton(const juce::String& name, int)
{
    auto* b = new PatcherTabBarButton(name, getTabbedButtonBar(), *this);
    // The tab titled "?" is the see-also button. It triggers on the press, so its menu opens at
    // once like other menus. The bar takes ownership of the returned button.
    if (name == "?") {
        b->setTriggeredOnMouseDown(true);
        b->seeAlso = true;
    }
    return b;
}

void PatcherTabbedComponent::showSeeAlsoMenu(juce::Component* button, const juce::String& tabName)
{
    // Events are still handled while the popup is open, so a second press on the button could get
    // here; it is ignored.
    if (menuShowing_)
        return;
    menuShowing_ = true;
    t_jpopupmenu* menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 24, 0);
    // The "tabmenu" handler may store an object here. It is kept through "tabmenu_result" and
    // freed last, on both ways out.
    object* toFree = nullptr;
    // tabName refers to the button's own text, and the button can be deleted while the menu is
    // open, so the text is copied for use afterwards.
    const std::string name = tabName.toStdString();
    object_method(patcherView_, gensym("tabmenu"), const_cast<char*>(name.c_str()), menu, &toFree);
    const auto r = button->getScreenBounds();
    juce::Component::SafePointer<PatcherTabbedComponent> self(this);
    const int result = jpopupmenu_popup_belowrect(menu, -1, t_rect{double(r.getX()), double(r.getY()),
                                                                   double(r.getWidth()), double(r.getHeight())});
    // Closing the window while the menu was open deleted these tabs and their view.
    if (!self) {
        jpopupmenu_destroy(menu);
        if (toFree)
            object_free(toFree);
        return;
    }
    // Zero means that nothing was chosen, and the view is then not told.
    if (result != 0)
        object_method(patcherView_, gensym("tabmenu_result"), const_cast<char*>(name.c_str()), menu,
                      reinterpret_cast<void*>(static_cast<t_atom_long>(result)));
    jpopupmenu_destroy(menu);
    menuShowing_ = false;
    if (toFree)
        object_free(toFree);
}

void PatcherTabbedComponent::showTabBarMenu(juce::Point<int> screen)
{
    t_jpatcher* p = patcher_of_view(patcherView_);
    if (!p)
        return;
    const bool on = object_attr_getlong(p, gensym("showrootpatcherontab")) != 0;
    int result = 0;
    juce::Component::SafePointer<PatcherTabbedComponent> self(this);
    // The hook gets the same checked state and returns an item id like the real menu: 1 for the
    // single item, anything else for no change.
    if (s_tabBarMenu) {
        result = s_tabBarMenu(on, screen);
    } else {
        t_jpopupmenu* menu = jpopupmenu_create();
        jpopupmenu_setstandardstyle(menu, 1, 0, 0);
        jpopupmenu_additem(menu, 1, str_tr("Show Root Patcher on Tab"), nullptr, on ? 1 : 0, 0, nullptr);
        result = jpopupmenu_popup_centered(menu, -1, t_pt{double(screen.x), double(screen.y)});
        jpopupmenu_destroy(menu);
    }
    if (result == 1 && self)
        toggleShowRootPatcher();
}

void PatcherTabbedComponent::toggleShowRootPatcher()
{
    t_jpatcher* p = patcher_of_view(patcherView_);
    if (!p || !p->controller)
        return;
    // Read again rather than passed on from the menu, so the toggle inverts the value as it is at
    // the time of the choice: 1 sends 0, and 0 sends 1.
    const bool on = object_attr_getlong(p, gensym("showrootpatcherontab")) != 0;
    atom av[3];
    atom_setsym(av, gensym("showrootpatcherontab"));
    atom_setlong(av + 1, 1);
    atom_setlong(av + 2, on ? 0 : 1);
    jpatchercontroller_setpatcherattr_imp(reinterpret_cast<t_jpatchercontroller*>(p->controller), nullptr, 3, av);
}

void patchertab_addifneeded_fun(object* tabObject, PatcherTabbedComponent* tabs)
{
    tabs->addPatchertabIfNeededElseUpdateName(tabObject);
}

}  // namespace kiv::app
