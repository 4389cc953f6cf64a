// The hover bubble under a lesson's cell: its status, title and estimated time, hidden by its
// timer.
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>

#include "kiv/attr.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "lessons/lesson_bubble.h"
#include "lessons/lesson_look.h"
#include "lessons/lessonbrowser.h"

// The colour is set on the default look-and-feel, not on this bubble, so other bubbles drawn with
// it change too.
LessonBubble::LessonBubble(t_lesson* lesson) : lesson_(lesson)
{
    juce::Colour background;
    if (jcolor_getjucecolor(gensym("toolbar_background_inactive"), background))
        juce::LookAndFeel::getDefaultLookAndFeel().setColour(juce::BubbleComponent::backgroundColourId, background);
    setAllowedPlacement(juce::BubbleComponent::below);
}

void LessonBubble::getContentSize(int& w, int& h)
{
    const juce::Font title = lesson_font(14, true);
    // A title 200 pixels wide gives 215; short ones get 130, which leaves room for the status and
    // time lines. The height does not shrink when the time is left out.
    w = std::max(130, juce::roundToInt(title.getStringWidthFloat(juce::String::fromUTF8(lesson_->title->name))) + 15);
    h = 78;
}

void LessonBubble::paintContent(juce::Graphics& g, int w, int)
{
    long status = 0;
    // Read at each paint, so a repaint shows a status that has changed meanwhile.
    lesson_status(lesson_, nullptr, &status);
    const auto justification = juce::Justification::centredLeft;
    g.setColour(lesson_statuscolour(status));
    g.setFont(lesson_font(13, false));
    g.drawText(juce::String::fromUTF8(lesson_statusword(status)), 5, 3, w - 3, 15, justification, true);
    const juce::Colour text = lesson_themecolour("patcherbrowser_results_textcolor");
    g.setColour(text);
    g.setFont(lesson_font(14, true));
    g.drawText(juce::String::fromUTF8(lesson_->title->name), 5, 20, w - 3, 18, justification, true);
    if (lesson_->estimatedtime != 0) {
        char minutes[64];
        std::snprintf(minutes, sizeof minutes, "%ld minutes", lesson_->estimatedtime);
        g.setFont(lesson_font(13, false));
        g.drawText(minutes, 5, 45, w - 3, 15, justification, true);
    }
}

// Runs once and only hides the bubble; the object stays until lessonbrowser_deletebubble().
void LessonBubble::timerCallback()
{
    stopTimer();
    setVisible(false);
}

void lessonbrowser_deletebubble(t_lessonbrowser* x)
{
    delete x->bubble;
    // Cleared so that a second call deletes nothing.
    x->bubble = nullptr;
}

void lessonbrowser_bubble(t_lessonbrowser* x, t_lesson* lesson, object* cellbar, long index, object* view)
{
    // A browser has one bubble at a time, so the previous one goes first.
    lessonbrowser_deletebubble(x);
    auto* bubble = new LessonBubble(lesson);
    bubble->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    double r[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(cellbar, gensym("patching_rect"), 4, r);
    t_atom_long sx = 0, sy = 0;
    // Cells are 21 wide, and the point lies 8 into the cell, on the bar's lower edge: with the bar
    // at x 100, index 2 gives 150. Without a view the point stays at 0, 0.
    if (view)
        object_method(view, gensym("canvastoscreen"), r[0] + 21.0 * static_cast<double>(index) + 8, r[1] + r[3], &sx, &sy);
    bubble->setPosition(juce::Point<int>(static_cast<int>(sx), static_cast<int>(sy)), 10);
    bubble->setVisible(true);
    bubble->startTimer(2500);
    x->bubble = bubble;
}
