// The event probe over message cords.
#include "probes/event_probe.h"

#include "component/patcher_component.h"
#include "cords/patchline_component.h"
#include "kiv/atom.h"
#include "kiv/jbox.h"
#include "kiv/jpatchline_gui.h"
#include "kiv/object.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kiv/translate.h"
#include "view/patcherview_internal.h"
#include "kiv/juce_text.h"

namespace kiv::patcherview {
namespace {

t_jpatchline* cord_of(PatchlineComponent* view)
{
    return view ? reinterpret_cast<t_jpatchline*>(view->getObject()) : nullptr;
}

// The selector with quotes and backslashes escaped, without surrounding quotes.
juce::String escaped(const char* s)
{
    juce::String out;
    for (; s && *s; ++s) {
        if (*s == '"' || *s == '\\')
            out << '\\';
        out << juce::String::charToString(static_cast<juce::juce_wchar>(static_cast<unsigned char>(*s)));
    }
    return out;
}

bool option_held()
{
    return juce::ModifierKeys::currentModifiers.isAltDown();
}

}  // namespace

EventProbePatcherComponentListener::~EventProbePatcherComponentListener()
{
    dropBubble();
}

// Hands the bubble to the fader and clears the pointer, so later messages on the cord no longer
// update it.
void EventProbePatcherComponentListener::dropBubble()
{
    fading.release(bubble.getComponent());
    bubble = nullptr;
}

// The count and the atom pointer go both ways: the cord is offered ten local atoms and may answer
// with a different array and count.
void EventProbePatcherComponentListener::getProbeValues(object* line, juce::String& text)
{
    symbol* selector = nullptr;
    t_atom_long count = room;
    atom atoms[room];
    atom* av = atoms;
    const auto r = reinterpret_cast<t_atom_long>(
        object_method(line, gensym("eventprobe_getdata"), &selector, &count, &av));
    // The selector stays null when the cord did not fill it in, and that is the sign of no data.
    if (!selector) {
        text << str_tr("no data");
        return;
    }
    // Plain numbers and lists show just their values, so a list of 1 and 2 reads "1 2", while a
    // message foo with the same arguments reads "foo 1 2".
    if (selector != gensym("int") && selector != gensym("float") && selector != gensym("list")) {
        text << escaped(selector->name);
        if (count > 0)
            text << " ";
    }
    if (count > 0 && av) {
        long size = 0;
        char* written = nullptr;
        if (atom_gettext(static_cast<long>(count), av, &size, &written, ATOM_GETTEXT_PRECISION_2) == 0 && written)
            text << kiv::utf8_string(written);
        sysmem_freeptr(written);
    }
    // An array other than the local one came from the cord and is released here; the local one
    // lives on the stack and must not be freed.
    if (av && av != atoms)
        sysmem_freeptr(av);
    // A nonzero result is shown as dots after the values.
    if (r != 0)
        text << " ...";
}

void EventProbePatcherComponentListener::mouseEnterLine(Component*)
{
    // Read on each entry, so a changed preference takes effect at the next cord.
    if (preference_long("eventprobing") == 0)
        return;
    auto* view = dynamic_cast<PatchlineComponent*>(owner->nearComponent.getComponent());
    t_jpatchline* line = cord_of(view);
    if (!line || classNamespace != gensym("box") || jpatchline_issignaltype(line) ||
        jpatchline_istype(line, gensym("zyt_matrix")))
        return;
    // Entering the cord already being probed refreshes the bubble at once instead of waiting out
    // the delay again.
    if (view == probedLine) {
        timerCallback();
        return;
    }
    probedLine = view;
    startTimer(delayMs);
}

// Runs after the delay, or directly from mouseEnterLine when the same cord is entered again.
void EventProbePatcherComponentListener::timerCallback()
{
    t_jpatchline* line = cord_of(probedLine);
    if (!line)
        return;
    // Makes the timer a one-shot; from here on lineWatchpointGotMessage keeps the text up to date.
    stopTimer();
    juce::String text;
    getProbeValues(&line->ob, text);
    object_method(line, gensym("eventprobe_start"));
    // A direct call can find a bubble still showing, which has to go before the new one takes its
    // place.
    dropBubble();
    auto* b = new MyBubbleMessageComponent;
    bubble = b;
    b->fadeInMs = b->fadeOutMs = 250;
    b->setRound(6);
    b->hMargin = b->vMargin = 7;
    b->minWidth = 20;
    b->addToDesktopOnce();
    const auto p = juce::Desktop::getMousePosition();
    // The target is an 8 by 8 square centred on the mouse: at 100, 50 it spans 96, 46 to 104, 54.
    b->showAt(juce::Rectangle<int>(p.x - 4, p.y - 4, 8, 8), text);
    if (option_held())
        post(&line->ob, text);
}

void EventProbePatcherComponentListener::lineWatchpointGotMessage(Component*, Component* cordView)
{
    auto* b = bubble.getComponent();
    // Messages count just for the probed cord, and just once its bubble exists.
    if (!b || cordView != probedLine || !probedLine)
        return;
    juce::String text;
    getProbeValues(probedLine->getObject(), text);
    if (text.isEmpty())
        return;
    b->updateTextLayout(text);
    b->toFront(false);
    b->repaint();
    if (option_held())
        post(probedLine->getObject(), text);
}

// The cord is told to stop before probedLine is cleared, since the pointer is needed to reach it.
// A pending timer is cancelled too, so a quick pass over a cord shows nothing.
void EventProbePatcherComponentListener::mouseExitLine(Component*)
{
    stopTimer();
    if (probedLine && probedLine->getObject())
        object_method(probedLine->getObject(), gensym("eventprobe_stop"));
    dropBubble();
    probedLine = nullptr;
}

void EventProbePatcherComponentListener::freeingLine(Component* component, Component* cordView)
{
    // probedLine is a raw pointer, so it must be cleared before the cord view goes away.
    if (cordView && cordView == probedLine) {
        mouseExitLine(component);
        probedLine = nullptr;
    }
}

// Posted literally, never read as a format.
void EventProbePatcherComponentListener::post(object* line, const juce::String& text)
{
    // Callers pass the cord's own object header, so it can be cast back to the cord.
    auto* cord = reinterpret_cast<t_jpatchline*>(line);
    if (!cord->box1)
        return;
    // The message is posted in the name of the object in the cord's first box, or of the box
    // itself if it holds none.
    object* origin = jbox_getobject(cord->box1);
    object_post(origin ? origin : &cord->box1->b_ob, "%s", text.toRawUTF8());
}

}  // namespace kiv::patcherview
