// Audio power switch and output gain slider with level meters, both on the patcher's mixer.
#include <cmath>
#include <cstdio>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher.h"
#include "kiv/obex.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"
#include "svg/remap.h"
#include "toolbar/toolbar_components.h"
#include "toolbar/toolbar_register.h"

namespace kiv::controls::toolbar {

// Goes from the view to its patcher, then to the top patcher, and looks the owner up there, so
// views of nested patchers share one. A missing step, or a lookup that finds nothing, gives null.
object* mixer_owner_of(object* view)
{
    object* patcher = view ? patcherview_get_patcher(view) : nullptr;
    t_jpatcher* top = patcher ? jpatcher_get_toppatcher(reinterpret_cast<t_jpatcher*>(patcher)) : nullptr;
    void* owner = nullptr;
    if (top)
        object_obex_lookup(top, sym("##mixerpatcherowner##"), &owner);
    return static_cast<object*>(owner);
}

namespace {

bool isolated(object* view)
{
    object* patcher = view ? patcherview_get_patcher(view) : nullptr;
    t_jpatcher* top = patcher ? jpatcher_get_toppatcher(reinterpret_cast<t_jpatcher*>(patcher)) : nullptr;
    // The attribute is read from the top patcher, so a nested patcher follows its outermost one.
    // No view or patcher counts as not isolated.
    return top && object_attr_getlong(top, sym("isolateaudio")) != 0;
}

// ---- toolbaraudiopower ----

void* audiopower_new(ToolbarControlHost* host, void* control)
{
    // The class is found by name, so register_audio_controls must have run before a control is
    // made.
    auto* x = static_cast<t_toolbaraudiopower*>(object_alloc(class_findbyname(sym("nobox"), sym("toolbaraudiopower"))));
    if (x)
        control_init(&x->h, host, control);
    return x;
}

void audiopower_free(t_toolbaraudiopower* x)
{
    // The mixer owner was only attached to, not created here, so it is detached and not freed.
    if (x->mixerowner)
        object_detach_byptr(x, x->mixerowner);
    x->mixerowner = nullptr;
}

void audiopower_notify(t_toolbaraudiopower* x, symbol* s, symbol* msg, object* sender, void* data)
{
    // The null test matters while mixerowner is null too: a null sender would otherwise match it.
    if (!sender || sender != x->mixerowner)
        return;
    if (msg == sym("free")) {
        // Forgetting the owner keeps audiopower_free from detaching a dead object, and lets the
        // component's owner() look for a new one at its next call.
        object_detach_byptr(x, sender);
        x->mixerowner = nullptr;
    } else if (modified_attr(msg, data) == sym("started") && x->h.component) {
        // The paint reads the started attribute afresh, so a repaint is all that is needed to show
        // the new state.
        x->h.component->repaint();
    }
    (void)s;
}

void audiopower_createcomponent(t_toolbaraudiopower* x, juce::Component** out)
{
    // The component gets the address of the object header and casts it back to the whole struct,
    // which works because h is the struct's first member.
    x->h.component = new ToolbarAudioPowerComponent(x->h.host, &x->h.ob);
    if (out)
        *out = x->h.component;
}

// ---- toolbarmeterslider ----

void* meterslider_new(ToolbarControlHost* host, void* control)
{
    auto* x = static_cast<t_toolbarmeterslider*>(object_alloc(class_findbyname(sym("nobox"), sym("toolbarmeterslider"))));
    if (x)
        control_init(&x->h, host, control);
    return x;
}

void meterslider_free(t_toolbarmeterslider* x)
{
    // Detached before it is freed, so that its free notification does not come back to this
    // half-destroyed object.
    if (x->gaincontrol) {
        object_detach_byptr(x, x->gaincontrol);
        object_free(x->gaincontrol);
    }
    if (x->meter)
        object_free(x->meter);
    if (x->mixer)
        object_free(x->mixer);
    x->gaincontrol = x->meter = x->mixer = nullptr;
}

void meterslider_notify(t_toolbarmeterslider* x, symbol*, symbol* msg, object* sender, void* data)
{
    if (!sender || sender != x->gaincontrol)
        return;
    if (msg == sym("free")) {
        // Gone under us: forget it (freeing ourselves must not free it again).
        object_detach_byptr(x, sender);
        x->gaincontrol = nullptr;
        return;
    }
    // Other attribute changes of the gain control do not move the slider.
    if (modified_attr(msg, data) != sym("gain"))
        return;
    toolbarmeterslider_setupmixerobjects(x);
    const double g = x->gaincontrol ? object_attr_getfloat(x->gaincontrol, sym("gain")) : 0.0;
    // The inverse of the curve in press(): a gain of 1.0 gives 100, a gain of 0 gives 0, and about
    // 3.162 (+10 dB) lies near 127. The cast drops the fraction.
    if (auto* c = dynamic_cast<ToolbarControlComponent*>(x->h.component))
        c->setValue(int(100.0 * std::pow(g, 1.0 / ToolbarMeterSliderComponent::kGainMidiPower)));
}

void meterslider_createcomponent(t_toolbarmeterslider* x, juce::Component** out)
{
    auto* c = new ToolbarMeterSliderComponent(x->h.host, &x->h.ob);
    x->h.component = c;
    // JUCE calls enablementChanged only when the state changes, so the first call is made by hand.
    // For an enabled component it creates the mixer objects, sets the knob and starts the meter
    // timer.
    c->enablementChanged();
    if (out)
        *out = c;
}

void send_patcher(object* mixer, std::initializer_list<symbol*> words)
{
    std::vector<atom> av(words.size());
    size_t i = 0;
    for (symbol* s : words)
        atom_setsym(&av[i++], s);
    // The words go out as symbol atoms in the order given; the answer is not wanted, hence the
    // null result.
    object_method_typed(mixer, sym("patcher"), long(av.size()), av.data(), nullptr);
}

}  // namespace

// Can be called repeatedly: each object is made only while its pointer is null, so a later call
// fills in what an earlier one could not create. enablementChanged and meterslider_notify both
// rely on this.
void toolbarmeterslider_setupmixerobjects(t_toolbarmeterslider* x)
{
    if (!x->mixerowner)
        x->mixerowner = mixer_owner_of(x->h.host ? x->h.host->getActivePatcherview() : nullptr);
    symbol* unique = nullptr;
    if (x->mixerowner) {
        unique = object_attr_getsym(x->mixerowner, sym("uniquename"));
        if (!x->mixer)
            x->mixer = static_cast<object*>(object_new_typed(sym("nobox"), sym("mixer_global"), 0, nullptr));
    }
    // Without a mixer there is nothing to send the patcher messages to, so the gain control and
    // meter wait for a later call.
    if (!x->mixer)
        return;
    // Stands in when the owner answers no name, because unique->name is read below.
    if (!unique)
        unique = sym("");
    if (!x->gaincontrol) {
        char name[512];
        // A uniquename of "u1" gives "u1.OutputGain". snprintf cuts a name that would not fit the
        // buffer.
        std::snprintf(name, sizeof name, "%s.OutputGain", unique->name);
        atom a;
        atom_setsym(&a, sym(name));
        x->gaincontrol = static_cast<object*>(object_new_typed(sym("nobox"), sym("mixer_gaincontrol"), 1, &a));
        if (x->gaincontrol) {
            // The gain control must exist before the mixer is told its name. Attaching afterwards
            // is what brings its gain changes to meterslider_notify.
            send_patcher(x->mixer, {unique, sym("audiooutput"), sym("Output"), sym("gaincontrol"), sym(name)});
            object_attach_byptr_register(x, x->gaincontrol, sym("nobox"));
        }
    }
    if (!x->meter) {
        x->meter = static_cast<object*>(object_new_typed(sym("nobox"), sym("mixer_audiometer"), 0, nullptr));
        // Sent only once the meter exists. Unlike the message above, it names the output without a
        // gain control.
        if (x->meter)
            send_patcher(x->mixer, {unique, sym("audiooutput"), sym("Output")});
    }
}

// ---- components ----

ToolbarAudioPowerComponent::ToolbarAudioPowerComponent(ToolbarControlHost* host, object* controlObject)
    : ToolbarControlComponent(host, controlObject)
{
    if (host)
        icon_ = host->createIcon("audiopower.svg");
}

object* ToolbarAudioPowerComponent::owner()
{
    auto* x = reinterpret_cast<t_toolbaraudiopower*>(object_);
    // Looked up on first need and then cached, since the view may have no mixer owner yet when the
    // component is built. Attaching brings the started and free notifications to
    // audiopower_notify.
    if (!x->mixerowner) {
        if (object* o = mixer_owner_of(host_ ? host_->getActivePatcherview() : nullptr)) {
            x->mixerowner = o;
            object_attach_byptr_register(x, o, sym("nobox"));
        }
    }
    return x->mixerowner;
}

void ToolbarAudioPowerComponent::mouseDown(const juce::MouseEvent& e)
{
    // Popup and Alt clicks do not switch the audio.
    if (e.mods.isPopupMenu() || e.mods.isAltDown())
        return;
    if (object* o = owner()) {
        const t_atom_long started = object_attr_getlong(o, sym("started"));
        // The command's argument is the wanted state, packed into a pointer: 0 becomes 1, and any
        // nonzero state becomes 0.
        object_handlecommand(o, sym("audiopower"), reinterpret_cast<void*>(t_atom_long(started == 0)), nullptr, nullptr);
    }
    repaint();
}

bool ToolbarAudioPowerComponent::isLocal()
{
    object* o = owner();
    // Either condition is enough: the top patcher isolates its audio, or the mixer owner has an
    // exclusive patcher. paint then picks the local colour.
    return isolated(host_ ? host_->getActivePatcherview() : nullptr) ||
           (o && object_attr_getlong(o, sym("exclusivepatcher")) != 0);
}

void ToolbarAudioPowerComponent::paint(juce::Graphics& g)
{
    juce::Colour on, off;
    getEnabledColors(on, off);
    object* o = owner();
    const bool started = o && object_attr_getlong(o, sym("started")) != 0;
    juce::Colour f;
    if (!isEnabled())
        f = track();
    else if (started)
        f = theme(isLocal() ? "local_audiocolor" : "audiocolor");
    else
        f = off;
    // Recorded before the icon test, so the chosen colour is known even when there is no icon to
    // draw.
    lastFill = f;
    if (!icon_)
        return;
    // The remapped copy leaves icon_ with its black and white, so the next paint can map them to
    // other colours.
    graphics::DrawableRemapper remapper(icon_.get());
    remapper.setMapColor(juce::Colours::black, f);
    remapper.setMapColor(juce::Colours::white, background());
    // host_ needs no test here: icon_ is created only when the constructor was given a host.
    if (auto copy = remapper.createRemappedCopy())
        copy->drawWithin(g, host_->getContentCenterArea(float(getWidth()), float(getHeight())),
                         juce::RectanglePlacement::centred, 1.0f);
}

ToolbarMeterSliderComponent::ToolbarMeterSliderComponent(ToolbarControlHost* host, object* controlObject)
    : ToolbarControlComponent(host, controlObject)
{
}

ToolbarMeterSliderComponent::~ToolbarMeterSliderComponent()
{
    // Stops the callbacks while the component's own members still exist.
    stopTimer();
}

void ToolbarMeterSliderComponent::enablementChanged()
{
    if (isEnabled()) {
        t_toolbarmeterslider* x = slider();
        toolbarmeterslider_setupmixerobjects(x);
        const double gain = x->gaincontrol ? object_attr_getfloat(x->gaincontrol, sym("gain")) : 0.0;
        setValue(int(100.0 * std::pow(gain, 1.0 / kGainMidiPower)));
        // Polls the meter about 30 times a second.
        startTimer(33);
    }
    repaint();
}

void ToolbarMeterSliderComponent::press(const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() || !isEnabled())
        return;
    // A double click or an Alt click resets the slider to 100, which is a gain of 1.0.
    int v = 100;
    if (!(e.getNumberOfClicks() >= 2 || e.mods.isAltDown())) {
        const double h = getHeight();
        // The knob's centre travels between 8 pixels from the top and 8 from the bottom. At height
        // 80 that is 64 pixels: y = 40 gives 32 / 64 * 127 = 63.5, cut to 63. The top end gives
        // 127 and the bottom end 0.
        const double y = juce::jlimit(8.0, h - 8.0, double(e.position.y));
        v = int((h - 16 - (y - 8)) / (h - 16) * 127);
    }
    setValue(v);
    // A power curve gives finer control at low levels: 100 is a gain of 1.0, 50 about 0.035 (-29
    // dB) and 127 about 3.162 (+10 dB).
    if (t_toolbarmeterslider* x = slider(); x->gaincontrol)
        object_attr_setfloat(x->gaincontrol, sym("gain"), std::pow(value_ / 100.0, kGainMidiPower));
}

void ToolbarMeterSliderComponent::mouseDown(const juce::MouseEvent& e)
{
    press(e);
}

void ToolbarMeterSliderComponent::mouseDrag(const juce::MouseEvent& e)
{
    press(e);
}

void ToolbarMeterSliderComponent::mouseUp(const juce::MouseEvent& e)
{
    press(e);
}

int ToolbarMeterSliderComponent::levelOf(double db)
{
    // Turns decibels into gain and then into the slider's scale, so meter and knob line up: 0 dB
    // gives 100 and -40 dB gives 38. Levels above 0 dB get 4 more, so that going over stands out:
    // +6 dB gives 115 + 4 = 119. The result is held to 0 to 127.
    const double v = 100.0 * std::pow(std::pow(10.0, db / 20.0), 1.0 / kGainMidiPower) + (db > 0 ? 4 : 0);
    return juce::jlimit(0, 127, int(v));
}

void ToolbarMeterSliderComponent::timerCallback()
{
    t_toolbarmeterslider* x = slider();
    if (!x->meter)
        return;
    t_atom_long ac = 0;
    atom* av = nullptr;
    // A failed read leaves the last levels on display.
    if (object_attr_getvalueof(x->meter, sym("peakvalue"), &ac, &av) != 0)
        return;
    bool changed = false;
    for (int ch = 0; ch < 2; ++ch) {
        // A channel the meter does not report is treated as -200 dB, which levelOf turns into 0.
        // With a single value the right bar stays empty.
        const double db = ch < ac ? atom_getfloat(av + ch) : -200.0;
        const int level = levelOf(db);
        changed = changed || level != levels[ch];
        levels[ch] = level;
    }
    // av went in as null, so the atoms were allocated by the getter and are released here.
    if (av)
        sysmem_freeptr(av);
    // Levels are compared after rounding to whole steps, so a steady or silent signal causes no
    // painting despite the constant polling.
    if (changed)
        repaint();
}

bool ToolbarMeterSliderComponent::isLocal()
{
    t_toolbarmeterslider* x = slider();
    return isolated(host_ ? host_->getActivePatcherview() : nullptr) ||
           (x->mixerowner && object_attr_getlong(x->mixerowner, sym("exclusivepatcher")) != 0);
}

void ToolbarMeterSliderComponent::paint(juce::Graphics& g)
{
    // The height is cut to a multiple of 4, because drawMeter builds the bars from segments 4
    // pixels high. A height of 30 gives bars of 28.
    const int w = getWidth(), h = getHeight() / 4 * 4;
    // Two bars 7 pixels wide with a 4 pixel gap about the centre: at width 40 they cover 11 to 18
    // and 22 to 29.
    juce::Rectangle<int> left(int(w / 2.0 - 9), 0, 7, h), right(int(w / 2.0 + 2), 0, 7, h);
    g.setColour(track());
    g.fillRect(left);
    g.fillRect(right);
    juce::Colour low = theme(isLocal() ? "local_audiocolor" : "audiocolor");
    // middle starts equal to low, so only the zone above level 100 looks different.
    juce::Colour middle = low, high = low.brighter(0.65f);
    if (!isEnabled()) {
        for (juce::Colour* c : {&low, &middle, &high})
            *c = c->withSaturation(0).darker(0.4f);
    }
    drawMeter(g, 0, low, middle, high, left);
    drawMeter(g, 1, low, middle, high, right);
    // Without a mixer owner there is no gain to set, so the bars are drawn without a knob.
    lastKnobDrawn = slider()->mixerowner != nullptr;
    if (!lastKnobDrawn)
        return;
    juce::Colour on, off;
    getEnabledColors(on, off);
    // The inverse of the mapping in press(): value 127 puts the centre 8 pixels from the top and 0
    // puts it 8 from the bottom. At height 80, value 63 gives 64 / 127 * 64 + 8, cut to 40.
    const int ky = int((getHeight() - 16) / 127.0 * (127 - value_) + 8), kx = int(w / 2.0);
    g.setColour(juce::Colours::black.withAlpha(0.2f));
    // The shadow lies two pixels right and down of the knob, and is drawn first so that the knob
    // covers it.
    g.fillEllipse(float(kx - 3), float(ky - 3), 10, 10);
    g.setColour(off);
    g.fillEllipse(float(kx - 5), float(ky - 5), 10, 10);
}

void ToolbarMeterSliderComponent::drawMeter(juce::Graphics& g, int channel, juce::Colour& low, juce::Colour& middle,
                                            juce::Colour& high, juce::Rectangle<int>& area)
{
    const int h = area.getHeight();
    if (h < 4)
        return;
    const double bottom = area.getBottom();
    // Zone borders on the 0 to 127 scale: above 100 (0 dB) is high, 88 to 100 middle, below that
    // low. For a bar 80 high starting at 0 they fall at about y = 17.0 and 24.6.
    const double upper = bottom - 100.0 / 127 * h, lower = bottom - 88.0 / 127 * h;
    const int levelLine = area.getY() + h - int(levels[channel] * h / 127);
    for (int k = 0; k < h / 4; ++k) {
        const int y = area.getY() + 4 * k;
        int top = y, height = 4;
        // Segments below the 0 dB border give their top pixel row to a gap. Those above it stay 4
        // pixels high and join into a solid block. The gap is drawn before the level test, so
        // unlit segments show it too.
        if (y > upper) {
            g.setColour(background());
            g.fillRect(area.getX(), y, area.getWidth(), 1);
            top = y + 1;
            height = 3;
        }
        // Segments run from the top down, so an unlit one is skipped rather than ending the loop.
        // Level 100 in a bar 80 high puts the line at 80 - 62 = 18, and the first lit segment
        // starts at y = 20.
        if (y < levelLine)
            continue;
        g.setColour(y <= upper ? high : y < lower ? middle : low);
        g.fillRect(area.getX(), top, area.getWidth(), height);
    }
}

// ---- registration ----

void register_audio_controls()
{
    using kiv::objects::as_method;
    if (kivclass* c = control_class("toolbaraudiopower", as_method(&audiopower_new), as_method(&audiopower_free),
                                    sizeof(t_toolbaraudiopower))) {
        // Methods are added before the class is registered, so a class that can be found by name
        // is already complete.
        class_addmethod(c, as_method(&audiopower_notify), "notify", atomtype_cant, 0);
        class_addmethod(c, as_method(&audiopower_createcomponent), "createcomponent", atomtype_cant, 0);
        // The same name space that audiopower_new searches; the two must agree.
        class_register(sym("nobox"), c);
    }
    if (kivclass* c = control_class("toolbarmeterslider", as_method(&meterslider_new), as_method(&meterslider_free),
                                    sizeof(t_toolbarmeterslider))) {
        class_addmethod(c, as_method(&meterslider_notify), "notify", atomtype_cant, 0);
        class_addmethod(c, as_method(&meterslider_createcomponent), "createcomponent", atomtype_cant, 0);
        class_register(sym("nobox"), c);
    }
}

}  // namespace kiv::controls::toolbar
