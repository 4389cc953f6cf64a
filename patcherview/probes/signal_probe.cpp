// The signal probe and its bubble.
#include "probes/signal_probe.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "component/patcher_component.h"
#include "cords/patchline_component.h"
#include "kiv/dictionary.h"
#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/jgraphics.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/jpatchline_gui.h"
#include "kiv/linklist.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "view/patcherview_internal.h"
#include "kiv/juce_text.h"

namespace kiv::patcherview {
namespace {

// The provider's functions, bound to these symbols by whoever offers visualizers.
using ActivateFn = void (*)(void*, t_atom_long visualizer, t_atom_long first, t_atom_long count);
using PaintFn = void (*)(t_jgraphics*, t_atom_long first, t_atom_long count, t_jrgba* signal, t_jrgba* text,
                         double width, double height, double lineHeight, t_atom_long visualizer);
using NameFn = void (*)(void*, t_atom_long visualizer, char* text, t_atom_long size);

// Looks the symbol up on each call and yields null while nothing is bound to it, so callers test
// the result first. The cast is unchecked: Fn must match what the provider bound.
template <typename Fn>
Fn bound(const char* name)
{
    return reinterpret_cast<Fn>(gensym(name)->binding);
}

t_jpatchline* cord_of(PatchlineComponent* view)
{
    return view ? reinterpret_cast<t_jpatchline*>(view->getObject()) : nullptr;
}

bool probing_enabled()
{
    return preference_long("probeenable") != 0;
}

// True just for a locked view and a cord that both has the multichannel type and reports itself as
// multichannel.
bool is_locked_multichannel(PatcherComponent* owner, t_jpatchline* line)
{
    return owner->getLocked() && jpatchline_istype(line, gensym("multichannelsignal")) &&
           jpatchline_ismultichannelsignal(line);
}

}  // namespace

SignalBubbleComponent::SignalBubbleComponent()
{
    symbol* system = systemfontsym();
    font = juce::Font(system && system->name[0] ? system->name : juce::Font::getDefaultSansSerifFontName(), 10.0f,
                      juce::Font::plain);
    // Rounded up to whole pixels, because row positions and the bubble's height are multiples of
    // it.
    lineHeight = static_cast<int>(std::ceil(font.getHeight() + 2));
    auto* list = static_cast<t_linklist*>(gensym("__visualizers_list__")->binding);
    visualizerCount = list ? static_cast<int>(linklist_getsize(list)) : 0;
    // The index is static, so the first bubble reads the preference and later ones carry on with
    // the visualizer last chosen. Without preferences it starts at 0.
    if (m_visualizer == -1) {
        t_atom_long stored = 0;
        if (auto prefs = neighbours().simpleprefs)
            if (t_dictionary* d = prefs())
                dictionary_getdeflong(d, gensym("visualizer_index"), &stored, 0);
        m_visualizer = static_cast<int>(stored);
    }
    // A stored or shared number outside the visualizers on offer never reaches the provider.
    m_visualizer = visualizerCount > 0 ? std::clamp(m_visualizer, 0, visualizerCount - 1) : 0;
}

SignalBubbleComponent::~SignalBubbleComponent() = default;

// Goes back to the first page, so it belongs before activate(), which reports the page to the
// provider. Forty channels give pages of 16, four give one page of 4.
void SignalBubbleComponent::setChannels(int count)
{
    channelCount = count;
    channelsPerPage = std::min(count, maxChannelsPerPage);
    firstChannel = 0;
}

// The last page may be short: with 40 channels and firstChannel at 32, this is min(16, 8) = 8.
int SignalBubbleComponent::shownChannels() const
{
    return std::min(channelsPerPage, channelCount - firstChannel);
}

void SignalBubbleComponent::activate() const
{
    if (auto fn = bound<ActivateFn>("visualizers_activate"))
        fn(nullptr, m_visualizer, firstChannel, shownChannels());
}

// Counts a full page of rows even when the last page is shorter, so paging does not resize the
// bubble. At a line height of 14, 40 channels need 224 + 28 + 14 = 266 and 4 channels need 56 + 14
// = 70.
void SignalBubbleComponent::getBubbleContentSize(int& width, int& height)
{
    width = contentWidth;
    height = lineHeight * channelsPerPage + (channelsPerPage < channelCount ? 2 * lineHeight : 0) + lineHeight;
}

juce::String SignalBubbleComponent::visualizerName(int index) const
{
    // Starts out empty, so without a provider the name is an empty string.
    char name[512] = "";
    if (auto fn = bound<NameFn>("visualizers_getname"))
        fn(nullptr, index, name, sizeof name);
    // Ends the text inside the buffer even if the provider filled all of it.
    name[sizeof name - 1] = 0;
    return kiv::utf8_string(name);
}

// The number of lines has to match the room getBubbleContentSize leaves: three when the channels
// are paged, one otherwise.
juce::StringArray SignalBubbleComponent::textLines()
{
    juce::StringArray lines;
    if (channelsPerPage < channelCount) {
        // Channels are numbered from 1 for the reader: the second page of 40 reads "17 - 32 of
        // 40".
        lines.add(juce::String::formatted(str_tr("%d - %d of %d"), firstChannel + 1, firstChannel + shownChannels(),
                                          channelCount));
        lines.add(str_tr("Press Space for More"));
    }
    juce::String name = visualizerName(m_visualizer);
    // Names the visualizer that the down key would select, wrapping at the end: at index 2 of 3 it
    // shows the name of index 0.
    if (visualizerCount > 1)
        name << kiv::utf8_string(" (\xe2\x86\x93 ") << visualizerName((m_visualizer + 1) % visualizerCount)
             << ")";
    lines.add(name);
    return lines;
}

void SignalBubbleComponent::paintBubbleContent(juce::Graphics& g, int, int)
{
    auto paint = bound<PaintFn>("visualizers_paintchannels");
    // Without a provider nothing is drawn, not even the text lines.
    if (!paint)
        return;
    t_jrgba signal{}, unused{};
    jcolor_getcolor(gensym("audiocolor"), &signal, &unused);
    juce::Colour textColour = juce::Colours::black;
    jcolor_getjucecolor(gensym("kivwindow_posttext"), textColour);
    t_jrgba text = jrgba_from_juce_color(textColour);
    g.setOrigin(hMargin / 2, vMargin / 2);
    int w = 0, h = 0;
    getBubbleContentSize(w, h);
    // The provider draws through a jgraphics context made on g, which is destroyed before the text
    // is drawn with g directly.
    if (t_jgraphics* jg = jgraphics_create_internal(g, juce::AffineTransform(), w, h)) {
        paint(jg, firstChannel, shownChannels(), &signal, &text, w, h, lineHeight, m_visualizer);
        jgraphics_destroy(jg);
    }
    g.setFont(font);
    const juce::StringArray lines = textLines();
    for (int i = 0; i < lines.size(); ++i) {
        // Text starts below a full page of channel rows, matching the reserved height, so it stays
        // put on a short last page.
        const int row = channelsPerPage + i;
        // With paging, the first line has full colour and the rest are dimmed; a name line on its
        // own is dimmed too.
        const bool dim = i > 0 || lines.size() == 1;
        g.setColour(dim ? textColour.withMultipliedAlpha(0.8f) : textColour);
        const int baseline =
            static_cast<int>(std::lround(font.getAscent() + static_cast<float>(lineHeight * row) + font.getDescent()));
        g.drawSingleLineText(lines[i], 0, baseline);
    }
}

// Without a preference dictionary the choice lives just in the shared static.
void SignalBubbleComponent::storeVisualizer() const
{
    if (auto prefs = neighbours().simpleprefs)
        if (t_dictionary* d = prefs())
            dictionary_appendlong(d, gensym("visualizer_index"), m_visualizer);
}

// Unknown keys return false so that other listeners can have them. The handled ones are consumed
// even when there is nothing to page.
bool SignalBubbleComponent::keyPressed(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::spaceKey || code == juce::KeyPress::rightKey) {
        if (channelsPerPage < channelCount) {
            firstChannel += channelsPerPage;
            // Wraps past the end: 40 channels go 0, 16, 32, and then 48 becomes 0.
            if (firstChannel >= channelCount)
                firstChannel = 0;
        }
    } else if (code == juce::KeyPress::leftKey) {
        if (channelsPerPage < channelCount) {
            firstChannel -= channelsPerPage;
            // Stepping back from the first page shows the last sixteen channels: for 40,
            // firstChannel becomes 24.
            if (firstChannel < 0)
                firstChannel = channelCount - channelsPerPage;
        }
    } else if (code == juce::KeyPress::upKey) {
        const int before = m_visualizer;
        m_visualizer -= 1;
        // Tests the value from before the decrement, so going up from 0 wraps to the last
        // visualizer. With none on offer the index stays at 0.
        if (visualizerCount != 0 && before <= 0)
            m_visualizer = visualizerCount - 1;
        if (visualizerCount == 0)
            m_visualizer = 0;
        storeVisualizer();
    } else if (code == juce::KeyPress::downKey) {
        m_visualizer += 1;
        if (visualizerCount == 0 || m_visualizer >= visualizerCount)
            m_visualizer = 0;
        storeVisualizer();
    } else {
        return false;
    }
    repaint();
    // The provider must hear of each new page or visualizer, as it was told of the first when the
    // bubble was made.
    activate();
    return true;
}

SignalProbePatcherComponentListener::~SignalProbePatcherComponentListener()
{
    stopTimer();
    dropBubble();
}

// The bubble is a key listener on another component, so it is removed there before it is given up
// to the fader. keyTarget is a safe pointer and reads as null if that component has been deleted.
void SignalProbePatcherComponentListener::dropBubble()
{
    if (!bubble)
        return;
    if (auto* target = keyTarget.getComponent())
        target->removeKeyListener(bubble.get());
    fading.release(bubble.release());
}

// Looks at the cord now near the mouse, which need not be the probed one.
void SignalProbePatcherComponentListener::lockedChannelBadge()
{
    auto* view = dynamic_cast<PatchlineComponent*>(owner->nearComponent.getComponent());
    t_jpatchline* line = cord_of(view);
    if (!line || !is_locked_multichannel(owner, line))
        return;
    if (view->mouseIsOver) {
        if (!view->infoBadge)
            view->showTemporaryBadge();
    } else {
        view->hideTemporaryBadge();
    }
}

// Audio cords get a bubble if probing is enabled and the cord reports channels; other cords are
// probed without one. probedLine is set just when a probe is under way, which is what
// mouseExitLine relies on to end it.
void SignalProbePatcherComponentListener::mouseEnterLine(Component*)
{
    auto* view = dynamic_cast<PatchlineComponent*>(owner->nearComponent.getComponent());
    t_jpatchline* line = cord_of(view);
    if (!line)
        return;
    if (is_locked_multichannel(owner, line)) {
        if (!view->infoBadge)
            view->showTemporaryBadge();
        else if (!view->mouseIsOver)
            view->hideTemporaryBadge();
    }
    if (jpatchline_istype(line, gensym("signal")) || jpatchline_istype(line, gensym("multichannelsignal"))) {
        if (!probing_enabled())
            return;
        // The cord writes its channel count here; it stays 0 if the cord does not answer, and then
        // no bubble appears.
        t_atom_long n = 0;
        object_method(line, gensym("startprobe"), &n);
        if (n <= 0)
            return;
        probedLine = view;
        dropBubble();
        bubble = std::make_unique<SignalBubbleComponent>();
        // Limited before the cast, so a count too large for int cannot turn negative.
        bubble->setChannels(static_cast<int>(std::min<t_atom_long>(n, std::numeric_limits<int>::max())));
        bubble->activate();
        bubble->fadeInMs = bubble->fadeOutMs = 250;
        bubble->setRound(6);
        bubble->hMargin = bubble->vMargin = 7;
        bubble->minWidth = 90;
        bubble->addToDesktopOnce();
        const auto p = juce::Desktop::getMousePosition();
        bubble->placeAt(juce::Rectangle<int>(p.x - 4, p.y - 4, 8, 8));
        bubble->reveal();
        // Keys go to the focused component, so the bubble listens there, or on the owner if
        // nothing has focus. The target is remembered because focus may have moved by the time the
        // listener is removed.
        juce::Component* target = juce::Component::getCurrentlyFocusedComponent();
        if (!target)
            target = owner;
        target->addKeyListener(bubble.get());
        keyTarget = target;
        startTimer(repaintMs);
        return;
    }
    // For other cords -1 stands for no answer, since 0 is accepted as a result here.
    t_atom_long n = -1;
    object_method(line, gensym("startprobe"), &n);
    if (n == -1)
        return;
    double value = 0;
    void* context = nullptr;
    // The answer from startprobe is passed by value in a pointer-sized argument, while value and
    // context are filled in by the cord.
    object_method(line, gensym("getprobevalue"), reinterpret_cast<void*>(n), &value, &context);
    if (value == 0)
        return;
    sysmem_freeptr(context);
    probedLine = view;
}

// The cord is told that the probe has ended while probedLine still points to it; clearing the
// pointer comes last.
void SignalProbePatcherComponentListener::mouseExitLine(Component*)
{
    stopTimer();
    t_jpatchline* line = cord_of(probedLine);
    // Reached when a probe is running though the preference is off, as for a cord without a
    // bubble. The cord itself says whether it needs redrawing.
    if (!probing_enabled() && line) {
        t_atom_long repaint = 0;
        object_method(line, gensym("exitprobe"), &repaint);
        if (repaint)
            probedLine->repaint();
    }
    if (line)
        object_method(line, gensym("endprobe"));
    dropBubble();
    lockedChannelBadge();
    probedLine = nullptr;
}

void SignalProbePatcherComponentListener::freeingLine(Component* component, Component* cordView)
{
    // Ends the probe while the view still exists, so the raw pointer does not dangle.
    if (cordView && cordView == probedLine) {
        mouseExitLine(component);
        probedLine = nullptr;
    }
}

void SignalProbePatcherComponentListener::timerCallback()
{
    // Just redraws: the provider paints the current signal each time, ten times a second.
    if (probing_enabled() && bubble)
        bubble->repaint();
}

}  // namespace kiv::patcherview
