// Calendar grid, autosave snapshot check box and patcher title.
#include <ctime>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/calendar.h"
#include "kiv/jaccess.h"
#include "kiv/jconvert.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/strutil.h"
#include "toolbar/toolbar_components.h"
#include "toolbar/toolbar_register.h"
#include "kiv/juce_text.h"

namespace kiv::controls::toolbar {

// Narrows the long results of the global function to int. The leading :: is needed, as the plain
// name would find this function instead. Either output pointer may be null.
void calendargrid_firstdayofmonth(int year, int month, int* firstColumn, int* days)
{
    long first = 0, length = 0;
    ::calendargrid_firstdayofmonth(year, month, &first, nullptr, &length);
    if (firstColumn)
        *firstColumn = static_cast<int>(first);
    if (days)
        *days = static_cast<int>(length);
}

namespace {

using kiv::objects::as_method;

object* active_view(t_toolbarcontrol* h)
{
    return h->host ? h->host->getActivePatcherview() : nullptr;
}

// ---- toolbarcalendar ----

void* calendar_new(ToolbarControlHost* host, void* control)
{
    auto* x = static_cast<t_toolbarcontrol*>(object_alloc(class_findbyname(sym("nobox"), sym("toolbarcalendar"))));
    if (x)
        control_init(x, host, control);
    return x;
}

void calendar_createcomponent(t_toolbarcontrol* x, juce::Component** out)
{
    x->component = new ToolbarCalendarComponent(x->host, &x->ob);
    if (out)
        *out = x->component;
}

void calendar_clicked(t_toolbarcontrol* x)
{
    if (x->host)
        x->host->toggleCalendar(active_view(x));
}

// ---- toolbarautosavesnapshot ----

void* autosave_new(ToolbarControlHost* host, void* control)
{
    auto* x = static_cast<t_toolbarautosavesnapshot*>(
        object_alloc(class_findbyname(sym("nobox"), sym("toolbarautosavesnapshot"))));
    if (x)
        control_init(&x->h, host, control);
    return x;
}

void autosave_free(t_toolbarautosavesnapshot* x)
{
    // Ends both attachments, so neither the view nor its owner keeps a link to the freed control.
    reattach(&x->h.ob, x->view, nullptr, false);
    reattach(&x->h.ob, x->owner, nullptr, false);
}

// Keeps the tracked owner in step with the view. A null view, or one without an owner, ends the
// old attachment and leaves owner null.
void take_owner(t_toolbarautosavesnapshot* x, object* view)
{
    object* owner = view ? static_cast<object*>(object_attr_getobj(view, sym("owner"))) : nullptr;
    reattach(&x->h.ob, x->owner, owner, true);
}

void autosave_createcomponent(t_toolbarautosavesnapshot* x, juce::Component** out)
{
    x->h.component = new ToolbarAutosavesnapshotComponent(x->h.host, &x->h.ob);
    object* view = active_view(&x->h);
    // The attachments are made here and not in autosave_new, so state messages start arriving once
    // there is a check box to update.
    reattach(&x->h.ob, x->view, view, true);
    take_owner(x, view);
    if (out)
        *out = x->h.component;
}

void autosave_notify(t_toolbarautosavesnapshot* x, symbol*, symbol* msg, object* sender, void* data)
{
    // A null sender must stop here, because it would compare equal to view or owner while those
    // are null.
    if (!sender)
        return;
    if (msg == sym("free")) {
        if (sender == x->view)
            reattach(&x->h.ob, x->view, nullptr, false);
        if (sender == x->owner)
            reattach(&x->h.ob, x->owner, nullptr, false);
        return;
    }
    if (sender == x->view && modified_attr(msg, data) == sym("owner")) {
        take_owner(x, sender);
    } else if (sender == x->owner && msg == sym("updateautosavesnapshotstate")) {
        // The state comes back in the returned pointer value itself, so it is converted to an
        // integer and not dereferenced.
        const auto on = reinterpret_cast<t_atom_long>(object_method(sender, sym("getautosavesnapshotstate")));
        if (auto* c = dynamic_cast<ToolbarAutosavesnapshotComponent*>(x->h.component))
            c->checkBox.setToggleState(on != 0, juce::dontSendNotification);
    }
}

void autosave_setstate(t_toolbarautosavesnapshot* x, long on)
{
    // Without an owner, as after it has been freed, a click changes just the check box.
    if (x->owner)
        object_method(x->owner, sym("setautosavesnapshotstate"), reinterpret_cast<void*>(on));
}

// ---- toolbartitle ----

void* title_new(ToolbarControlHost* host, void* control)
{
    auto* x = static_cast<t_toolbartitle*>(object_alloc(class_findbyname(sym("nobox"), sym("toolbartitle"))));
    if (x)
        control_init(&x->h, host, control);
    return x;
}

void title_free(t_toolbartitle* x)
{
    reattach(&x->h.ob, x->patcher, nullptr, false);
}

void title_createcomponent(t_toolbartitle* x, juce::Component** out)
{
    x->h.component = new ToolbarTitleComponent(x->h.host, &x->h.ob);
    object* view = active_view(&x->h);
    // The patcher is attached and not the view, since title_notify listens to that object alone.
    reattach(&x->h.ob, x->patcher, view ? patcherview_get_patcher(view) : nullptr, true);
    if (out)
        *out = x->h.component;
}

void title_notify(t_toolbartitle* x, symbol*, symbol* msg, object* sender, void* data)
{
    if (!sender || sender != x->patcher)
        return;
    // A new title needs no copying: paint reads it from the view each time, so a repaint is
    // enough.
    if (msg == sym("free"))
        reattach(&x->h.ob, x->patcher, nullptr, false);
    else if (modified_attr(msg, data) == sym("title") && x->h.component)
        x->h.component->repaint();
}

juce::String font_name(const char* from, const char* to)
{
    symbol* s = systemfontsym();
    // The style is swapped inside the font name: a name containing the first word gets the second
    // in its place, and other names stay as they are.
    juce::String name = s && s->name[0] ? kiv::utf8_string(s->name) : juce::Font::getDefaultSansSerifFontName();
    return name.replace(from, to);
}

}  // namespace

// Days the lessons mark (1: a lesson step, 2: a success); none here unless a layer installs it.
long (*calendar_todayisspecial)() = nullptr;

// The success colour is looked up once, at construction, while paint asks the theme for the other
// colours each time.
ToolbarCalendarComponent::ToolbarCalendarComponent(ToolbarControlHost* host, object* controlObject)
    : ToolbarControlComponent(host, controlObject), colour(theme("calendar_success"))
{
}

void ToolbarCalendarComponent::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || e.mods.isAltDown())
        return;
    object_method(object_, sym("clicked"));
    // The click may have opened or closed the calendar, and paint picks the grid colour by that
    // state.
    repaint();
}

void ToolbarCalendarComponent::paint(juce::Graphics& g)
{
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    int first = 0, days = 30;
    // A tm counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2.
    calendargrid_firstdayofmonth(today.tm_year + 1900, today.tm_mon + 1, &first, &days);
    // A first weekday of 2 moves the columns one to the left, and column 0 wraps to the end: 3
    // becomes 2, and 0 becomes 6.
    if (sysdateformat_getfirstweekday() == 2)
        first = first == 0 ? 6 : first - 1;
    lastFirstColumn = first;
    juce::Colour on, off;
    getEnabledColors(on, off);
    object* view = host_ ? host_->getActivePatcherview() : nullptr;
    // In an inactive window or a disabled control both colours are equal, so an open calendar does
    // not stand out there.
    const juce::Colour grid = host_ && host_->isCalendarShowing(view) ? on : off;
    juce::Colour todayColour = grid.withAlpha(0.8f);
    // The hook affects today's cell alone, and just while the window is active. Answers other than
    // 1 and 2 keep the grid colour at 80% opacity.
    if (windowActive() && calendar_todayisspecial) {
        const long special = calendar_todayisspecial();
        if (special == 2)
            todayColour = colour;
        else if (special == 1)
            todayColour = theme("lesson_step_circle");
    }
    const float w2 = getWidth() / 2.0f, h2 = getHeight() / 2.0f;
    // Left edges relative to the centre. Steps of 3 pixels leave a 1-pixel gap between cells that
    // are 2 wide.
    static const int columns[] = {-10, -7, -4, -1, 2, 5, 8};
    int cell = first;
    // Cells run row by row through six weeks of seven. With first at 3, day 7 falls in cell 9,
    // which is column 9 % 7 = 2 and row 9 / 7 = 1, drawn at w2 - 4 and h2 - 5.
    for (int day = 1; day <= days && cell < 42; ++day, ++cell) {
        g.setColour(day == today.tm_mday ? todayColour : grid);
        g.fillRect(w2 + float(columns[cell % 7]), h2 - 9 + 4.0f * float(cell / 7), 2.0f, 3.0f);
    }
}

ToolbarAutosavesnapshotComponent::ToolbarAutosavesnapshotComponent(ToolbarControlHost* host, object* controlObject)
    : ToolbarControlComponent(host, controlObject), checkBox("Autosave Snapshot")
{
    checkBox.setWantsKeyboardFocus(false);
    checkBox.setClickingTogglesState(true);
    // The button acts on the press and not on the release.
    checkBox.setTriggeredOnMouseDown(true);
    checkBox.textColourName = "kivwindow_posttext";
    checkBox.font = juce::Font(font_name("Regular", "Light"), 14.0f, juce::Font::plain);
    checkBox.setSize(checkBox.idealWidth(), 22);
    checkBox.addListener(this);
    addAndMakeVisible(checkBox);
}

ToolbarAutosavesnapshotComponent::~ToolbarAutosavesnapshotComponent()
{
    // The check box is a member and is destroyed after this body, so the listener is removed while
    // both still exist.
    checkBox.removeListener(this);
}

void ToolbarAutosavesnapshotComponent::resized()
{
    checkBox.setBounds(getLocalBounds().reduced(2));
}

void ToolbarAutosavesnapshotComponent::buttonClicked(juce::Button* b)
{
    // The button has already toggled itself by now, so this is the new state, sent as 0 or 1
    // inside the pointer argument.
    object_method(object_, sym("setstate"), reinterpret_cast<void*>(long(b->getToggleState())));
}

// Draws the title in two weights, split at the last blank: My Patch v2 shows My Patch in bold and
// v2 in light. A title without a blank is all bold.
void ToolbarTitleComponent::paint(juce::Graphics& g)
{
    object* view = host_ ? host_->getActivePatcherview() : nullptr;
    symbol* t = view ? object_attr_getsym(view, sym("title")) : nullptr;
    const juce::String title = t ? kiv::utf8_string(t->name) : juce::String();
    juce::Colour on, off;
    getEnabledColors(on, off);
    // The answer is used as a flag: a non-null pointer means the view has the focus.
    const bool focused = view && object_method(view, sym("hasfocus")) != nullptr;
    g.setColour(focused ? on : off);
    const juce::Font bold(font_name("Regular", "Bold"), 16.0f, juce::Font::bold);
    const juce::Font light(font_name("Regular", "Light"), 16.0f, juce::Font::plain);
    const int blank = title.lastIndexOfChar(' ');
    // The blank stays with the head, so its width separates the two parts when the tail is placed
    // after it.
    lastHead = blank < 0 ? title : title.substring(0, blank + 1);
    lastTail = blank < 0 ? juce::String() : title.substring(blank + 1);
    const int w = getWidth(), h = getHeight();
    g.setFont(bold);
    g.drawText(lastHead, 4, 0, w - 4, h, juce::Justification::centredLeft, true);
    const int headWidth = int(bold.getStringWidthFloat(lastHead));
    // The tail is left out when the head nearly fills the width: with w at 100, a head of 91
    // pixels or more stops here. Clearing lastTail keeps it equal to what was drawn.
    if (blank < 0 || headWidth + 4 >= w - 5) {
        lastTail = {};
        return;
    }
    g.setFont(light);
    g.drawText(lastTail, headWidth + 4, 0, w - headWidth - 4, h, juce::Justification::centredLeft, true);
}

void register_plain_controls()
{
    // This control has no free function of its own because it makes no attachments.
    if (kivclass* c = control_class("toolbarcalendar", as_method(&calendar_new), nullptr, sizeof(t_toolbarcontrol))) {
        class_addmethod(c, as_method(&calendar_createcomponent), "createcomponent", atomtype_cant, 0);
        class_addmethod(c, as_method(&calendar_clicked), "clicked", atomtype_cant, 0);
        class_register(sym("nobox"), c);
    }
    // The setstate name links buttonClicked to the owner, and notify receives the messages of the
    // attached view and owner.
    if (kivclass* c = control_class("toolbarautosavesnapshot", as_method(&autosave_new), as_method(&autosave_free),
                                    sizeof(t_toolbarautosavesnapshot))) {
        class_addmethod(c, as_method(&autosave_createcomponent), "createcomponent", atomtype_cant, 0);
        class_addmethod(c, as_method(&autosave_notify), "notify", atomtype_cant, 0);
        class_addmethod(c, as_method(&autosave_setstate), "setstate", atomtype_cant, 0);
        class_register(sym("nobox"), c);
    }
    if (kivclass* c = control_class("toolbartitle", as_method(&title_new), as_method(&title_free), sizeof(t_toolbartitle))) {
        class_addmethod(c, as_method(&title_createcomponent), "createcomponent", atomtype_cant, 0);
        class_addmethod(c, as_method(&title_notify), "notify", atomtype_cant, 0);
        class_register(sym("nobox"), c);
    }
}

}  // namespace kiv::controls::toolbar
