// The toolbar control objects and the components they show.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "kiv/clearable_text_editor.h"
#include "kiv/linklist.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "toolbar/toolbar_control.h"
#include "toolbar/toolbar_widgets.h"

#include "kiv/itm.h"

namespace kiv::controls::toolbar {

// ---- objects ----

struct t_toolbaraudiopower {
    // The object structs here all begin with h. It must stay first, because the audio components
    // get the address of the header and cast it back to the whole struct.
    t_toolbarcontrol h;
    // Attached to but not owned. Null until the component's owner() finds one, and null again
    // after the owner is freed.
    object* mixerowner;
};

struct t_toolbarmeterslider {
    t_toolbarcontrol h;
    // Found through the active patcher view and not owned; meterslider_free does not free it.
    object* mixerowner;
    // mixer, gaincontrol and meter are created by toolbarmeterslider_setupmixerobjects and owned
    // here: meterslider_free frees them. Any of them may be null, so test before use.
    object* mixer;
    object* gaincontrol;
    object* meter;
};

struct t_toolbarautosavesnapshot {
    t_toolbarcontrol h;
    object* view;
    object* owner;
};

struct t_toolbarwuskstatus {
    t_toolbarcontrol h;
    object* exportpatcher;
    object* view;
    t_qelem* qelem;
    t_clock* clock;
    int phase;
};

struct t_toolbarsearchbar {
    t_toolbarcontrol h;
    double dummycolor[4];
};

struct t_toolbartitle {
    t_toolbarcontrol h;
    object* patcher;
};

struct t_toolbartransport {
    t_toolbarcontrol h;
    t_itm* timebase;
    t_clock* clock;
    t_qelem* qelem;
};

struct t_viewzoommenu {
    t_toolbarcontrol h;
    object* view;
    double zoom;
};

struct t_wusktargetmenu {
    t_toolbarcontrol h;
    object* view;
    object* exportpatcher;
    t_linklist* remotes;
};

// The mixer owner of the view's top patcher, or null.
object* mixer_owner_of(object* view);
// Creates the mixer objects the meter slider still lacks.
void toolbarmeterslider_setupmixerobjects(t_toolbarmeterslider* x);

// The weekday column (0 Sunday) of the first day of the month (1 to 12) and its number of days.
void calendargrid_firstdayofmonth(int year, int month, int* firstColumn, int* days);
// Whether today is a marked day (1: a lesson step, 2: a success; null or 0: none).
extern long (*calendar_todayisspecial)();

// ---- components ----

class ToolbarAudioPowerComponent : public ToolbarControlComponent {
public:
    ToolbarAudioPowerComponent(ToolbarControlHost* host, object* controlObject);
    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool isLocal();
    // Finds the mixer owner on first need, caches it in the control object and attaches to it.
    // Null while the view has none, so callers must test the answer.
    object* owner();
    // The colour chosen in the last paint, set even when no icon was drawn.
    juce::Colour lastFill;

private:
    // Stays null when the component is built without a host; paint then draws nothing.
    std::unique_ptr<juce::Drawable> icon_;
};

class ToolbarCalendarComponent : public ToolbarControlComponent {
public:
    ToolbarCalendarComponent(ToolbarControlHost* host, object* controlObject);
    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    juce::Colour colour;
    // The column of day 1 in the last paint (0 to 6).
    int lastFirstColumn = -1;
};

class ToolbarAutosavesnapshotComponent : public ToolbarControlComponent, public juce::Button::Listener {
public:
    ToolbarAutosavesnapshotComponent(ToolbarControlHost* host, object* controlObject);
    ~ToolbarAutosavesnapshotComponent() override;
    void resized() override;
    void buttonClicked(juce::Button* b) override;
    CheckBoxToggleButton checkBox;
};

// Shows two level bars and a gain knob on one scale of 0 to 127, where 100 is 0 dB. The mouse
// handlers write the gain to the gain control, whose notification moves the knob in turn; the
// timer reads the meter and repaints when a level changes.
class ToolbarMeterSliderComponent : public ToolbarControlComponent, public juce::Timer {
public:
    // The exponent between slider value and gain: gain = (value / 100) ^ kGainMidiPower, so 127
    // gives about 3.162, or +10 dB. The knob, the meter levels and the notification handler all
    // use it, so a change shifts them together.
    static inline double kGainMidiPower = 4.816783015053441;
    ToolbarMeterSliderComponent(ToolbarControlHost* host, object* controlObject);
    ~ToolbarMeterSliderComponent() override;
    // Also called once by hand right after construction, to do the first setup and start the
    // timer.
    void enablementChanged() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void timerCallback() override;
    void paint(juce::Graphics& g) override;
    bool isLocal();
    void drawMeter(juce::Graphics& g, int channel, juce::Colour& low, juce::Colour& middle, juce::Colour& high,
                   juce::Rectangle<int>& area);
    // Uses no component state: decibels in, a whole step from 0 to 127 out.
    static int levelOf(double db);
    // Left and right levels as levelOf gives them. The timer writes them and drawMeter reads them,
    // with the channel as index.
    int levels[2] = {0, 0};
    // Whether the last paint had a mixer owner and so drew the knob.
    bool lastKnobDrawn = false;

private:
    // Shared by mouse down, drag and up, so the gain follows the pointer through the whole gesture
    // and is set once more on release.
    void press(const juce::MouseEvent& e);
    // Valid because object_ points to the header at the start of the struct. The struct's own
    // pointers may still be null.
    t_toolbarmeterslider* slider() const { return reinterpret_cast<t_toolbarmeterslider*>(object_); }
};

class ToolbarWUSKStatusComponent : public ToolbarControlComponent {
public:
    ToolbarWUSKStatusComponent(ToolbarControlHost* host, object* controlObject);
    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    float rotation = 0;
    // The icon file of the last paint ("" for none).
    juce::String lastIcon;

private:
    std::unique_ptr<juce::Drawable> working_, warning_, error_;
};

class ToolbarSearchBarComponent : public ToolbarControlComponent,
                                  public juce::TextEditor::Listener,
                                  public ClearableTextEditorListener {
public:
    ToolbarSearchBarComponent(ToolbarControlHost* host, object* controlObject);
    ~ToolbarSearchBarComponent() override;
    void updateColors();
    void enablementChanged() override;
    void resized() override;
    void performSearch(bool whileTyping);
    void textEditorTextChanged(juce::TextEditor&) override;
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    // Escape in the field does nothing through this listener.
    void textEditorEscapeKeyPressed(juce::TextEditor&) override {}
    ClearableTextEditor field{true};
};

class ToolbarTitleComponent : public ToolbarControlComponent {
public:
    using ToolbarControlComponent::ToolbarControlComponent;
    void paint(juce::Graphics& g) override;
    juce::String lastHead, lastTail;
};

class ToolbarTransportComponent : public ToolbarControlComponent {
public:
    ToolbarTransportComponent(ToolbarControlHost* host, object* controlObject);
    void mouseDown(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    juce::Colour colour;
    int paints = 0;
};

class ToolbarViewZoomMenuComponent : public ToolbarMenuComponent {
public:
    ToolbarViewZoomMenuComponent(ToolbarControlHost* host, object* controlObject);
    void setZoomFactor(double z);
    void itemSelected() override;
};

class ToolbarWUSKTargetMenuComponent : public ToolbarMenuComponent {
public:
    using ToolbarMenuComponent::ToolbarMenuComponent;
    void paint(juce::Graphics& g) override;
    // The inherited constructors cannot reach this method, so it has to be called once the object
    // is complete.
    void initialize();
    void itemSelected() override;
    int leadingEntries = 0;
};

}  // namespace kiv::controls::toolbar
