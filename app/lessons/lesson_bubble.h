// The hover bubble of a lesson cell.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "lessons/lesson.h"

// Keeps a plain pointer to the lesson without owning it, so the lesson has to outlive the bubble
// or at least its last paint.
class LessonBubble : public juce::BubbleComponent, public juce::Timer {
public:
    explicit LessonBubble(t_lesson* lesson);
    void getContentSize(int& w, int& h) override;
    void paintContent(juce::Graphics& g, int w, int h) override;
    void timerCallback() override;
    t_lesson* lesson() const { return lesson_; }

private:
    t_lesson* lesson_;
};
