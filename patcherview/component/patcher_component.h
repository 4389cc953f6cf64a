// The editor component of one view: the canvas with its box and cord views. This holds what
// the view object drives: the background-boxes layer, the viewport's scrolling, the zoom
// factor, the deferred bounds update and one handler per patcher notification.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/jpatcher.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"

struct t_patcherview;

namespace kiv::patcherview {

class PatcherComponent : public juce::Component {
public:
    PatcherComponent(t_jpatcher* patcher, t_patcherview* view);
    ~PatcherComponent() override;

    t_jpatcher* getPatcher() const { return patcher; }
    t_patcherview* getPatcherView() const { return patcherView; }

    void resized() override;
    // Re-applies the view's lock and presentation state to the content.
    void updateVisibilityOfContent(bool animate);
    // Recomputes the canvas bounds; while patcherAnimating only marks them pending.
    void doUpdateBounds(bool force);
    void queueBoundsUpdate();

    juce::Viewport& getViewport() { return viewport; }
    juce::Component& getBackgroundBoxesLayer() { return backgroundBoxesLayer; }
    // Scroll bars when needed only in the enabled directions, no scrolling without a bar,
    // drag scrolling when either direction is enabled.
    void setScrolling(bool horizontal, bool vertical);

    double getZoomFactor() const { return zoomFactor; }
    void ZoomTo(double factor, juce::Point<double> about, bool animate);

    // Patcher notifications.
    void patchernotify_bglocked();

    // Box notifications.
    void boxnotify_newobject(object* box);
    void boxnotify_free(object* box);
    void boxnotify_presentation_rect(object* box);
    void boxnotify_zorder(object* box);
    void boxnotify_hidden(object* box);
    void boxnotify_canhilite(object* box);
    void boxnotify_ignoreclick(object* box);
    void boxnotify_redraw(object* box);
    void boxnotify_redrawcontents(object* box);
    void boxnotify_color(object* box);
    void boxnotify_textmargins(object* box);
    void boxnotify_grabfocus(object* box);
    void boxnotify_inletoutlet(object* box);
    void boxnotify_presentation(object* box);
    void boxnotify_opaque(object* box);
    void boxnotify_useimagebuffer(object* box);
    void boxnotify_annotation(object* box);
    void boxnotify_textchanged(object* box);
    void boxnotify_textcolor(object* box);
    void boxnotify_readonly(object* box);
    void boxnotify_wordwrap(object* box);
    void boxnotify_useellipsis(object* box);
    void boxnotify_autoscroll(object* box);
    void boxnotify_wantsreturn(object* box);
    void boxnotify_wantstab(object* box);
    void boxnotify_editonclick(object* box);
    // The box view of a box in this view, null when there is none.
    juce::Component* getBoxComponent(object* box) const;
    // Remembers and restores the selected boxes around a rebuild of one box view.
    std::vector<object*> getSelectedBoxes() const;
    void setSelectedBoxes(const std::vector<object*>& boxes);

    // Cord notifications.
    void linenotify_linechanged(object* line);
    void linenotify_hidden(object* line);
    void linenotify_newobject(object* line);
    void linenotify_free(object* line);
    void linenotify_addwiretap(object* line);
    void linenotify_removewiretap(object* line);
    void linenotify_pulsate(object* line);
    void linenotify_watchpoint_gotmessage(object* line);
    // The cord view of a cord in this view, null when there is none.
    juce::Component* getLineComponent(object* line) const;

    bool patcherAnimating = false;
    bool boundsUpdatePending = false;
    t_sysqelem* updateBoundsQelem = nullptr;

private:
    t_jpatcher* patcher;
    t_patcherview* patcherView;
    juce::Viewport viewport;
    juce::Component canvas;
    juce::Component backgroundBoxesLayer;
    double zoomFactor = 1.0;
};

}  // namespace kiv::patcherview
