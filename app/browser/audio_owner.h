// The audio category owner: sound files of the file database filtered by a duration range, their
// format, length and channels as details, and a preview played through a small hidden patcher of
// the audio engine's objects.
#pragma once

#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "browser/categoryowner.h"
#include "browser/playcircle.h"
#include "kiv/jtypes.h"
#include "kiv/qelem.h"

namespace kiv::browser {

// The duration of a slider value's entry (0 to 127), in milliseconds: index 127 is the longest.
double audioowner_duration(long index);

// The state the owner keeps beyond its attributes; made with the owner.
struct AudioOwnerState {
    juce::Component::SafePointer<kiv::app::browser::PlayCircleComponent> circle;
    std::string details;
    std::string sql;
};

struct t_audioowner {
    t_categoryowner base;
    object* preview;  // the preview patcher
    object* sfplay;
    object* dac;
    object* number;  // the number box (a box)
    object* slider;  // the range slider box
    object* bbbang;
    symbol* current;
    double position;
    double length;
    t_hashtab* metadata;  // file name -> metadata dictionary
    t_qelem* update;
    char finalized;
    char restarted;
    object* browser;
    object* checkbox;
    object* checklabel;
    object* labels[5];
    AudioOwnerState* state;
};

// Builds the preview patcher once; 0, or -1 when it could not be made.
t_kiv_err audioowner_makepreview(t_audioowner* x);
// The length of the current file, kept as it was when the file cannot be found or read.
void audioowner_readlength(t_audioowner* x);
// "resume" and "pause".
void audioowner_resume(t_audioowner* x, symbol* file, kiv::app::browser::PlayCircleComponent* circle);
void audioowner_pause(t_audioowner* x);
// The queue element's work: the circle's progress, and its reset once nothing plays.
void audioowner_update(t_audioowner* x);
// "filtertab_layout" and "option_layout".
void audioowner_filtertab_layout(t_audioowner* x, object* browser, object* patcher, object* view, t_rect* r);
void audioowner_option_layout(t_audioowner* x, object* browser, object* patcher, object* view, t_rect* r);
// Frees the boxes made in the browser's patcher.
void audioowner_freelayout(t_audioowner* x);
// Registers "bbbang" in "box".
void bbbang_initclass(void);

// The built-in flag and the slider values every owner starts from (process-wide).
char* audioowner_builtin(void);
long* audioowner_sliderlow(void);
long* audioowner_sliderhigh(void);

}  // namespace kiv::browser

KIV_BEGIN_C
void audio_categoryowner_initclass(void);
KIV_END_C
