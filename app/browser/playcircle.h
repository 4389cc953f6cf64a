// The play circle: a round play/pause control whose ring shows the progress of a preview, and
// the "playcircle" box that animates its ring over 15 seconds.
#pragma once

#include "browser/box_views.h"
#include "browser/preview_component.h"
#include "kiv/jbox.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"

namespace kiv::app::browser {

class PlayCircleComponent : public PreviewComponent {
public:
    // The owner hears "resume" (file name symbol, this control) and "pause".
    explicit PlayCircleComponent(object* owner);

    void setProgress(double progress);
    double getProgress() const { return progress_; }
    void reset();
    void setPlaying(bool playing);
    bool isPlaying() const { return playing_; }
    bool isPressed() const { return pressed_; }
    void initializePreview() override;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    object* owner_;
    bool pressed_ = false;
    bool playing_ = false;
    double progress_ = 0;
};

struct t_playcircle {
    t_jbox b;
    ViewComponents<PlayCircleComponent>* controls;  // current(): the last view's, or null
    object* visibleview;
    t_clock* tick;
    t_qelem* update;
    double progress;
};

// One tick of the animation, in progress per 100 ms.
inline constexpr double kPlayCircleStep = 1.0 / 150;

}  // namespace kiv::app::browser
