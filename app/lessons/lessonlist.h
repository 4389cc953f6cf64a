// The "lessonlist" box: the lessons of a lesson browser as 100-pixel rows (cover, title,
// description with the estimated time, status and date, a "new" badge, a play button on the
// hovered row), fetched from the box by "getitemcount" and "getitem".
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "browser/box_views.h"
#include "kiv/jbox.h"
#include "kiv/jgraphics.h"

class LessonListComponent;

struct t_lessonlist {
    t_jbox b;
    kiv::app::browser::ViewComponents<LessonListComponent>* components;  // current(): the last view's
    object* browser;
};

extern "C" void lessonlist_initclass(void);

// The row's texts; they stay valid until the next "getitem".
struct t_lessonlist_item {
    t_jsurface* image = nullptr;
    const char* title = "";
    const char* description = "";
    const char* statusword = "";
    const char* date = "";
    long status = 0;
    char isnew = 0;
};

class LessonList : public juce::ListBoxModel {
public:
    explicit LessonList(t_lessonlist* box) : box_(box) {}
    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;

    int hovered = -1;
    bool pressed = false;
    bool overButton = false;
    int rowWidth = 0;

private:
    t_lessonlist* box_;
};

class LessonListComponent : public juce::Component {
public:
    explicit LessonListComponent(t_lessonlist* box);
    ~LessonListComponent() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void resized() override;
    // Hover tracking; true when the list was repainted.
    bool handleMouse(const juce::MouseEvent& e, bool down);

    juce::ListBox& list() { return *list_; }
    LessonList& model() { return model_; }

private:
    LessonList model_;
    std::unique_ptr<juce::ListBox> list_;
    t_lessonlist* box_;
};
