// Markup text: a small tag language over XML for styled text with links. MarkupComponent shows
// it; the "layout" class (in "nobox") parses it into a component; element definitions add tags
// of their own; the "markup" box shows it in a patcher and turns link clicks into messages.
#pragma once

#include "kiv/hashtab.h"
#include "kiv/jtypes.h"
#include "kiv/types.h"

#ifdef __cplusplus
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "kiv/hypertext.h"
#endif

KIV_BEGIN_C

// A tag of a caller's own: its flags and colour, and, for a link, the format its target is made
// from (the link text in place of "%s").
typedef struct _markup_element {
    symbol* name;
    symbol* linkformat;
    long islink;
    long bold;
    long italic;
    long underline;
    t_jrgba color;
    char hascolor;  // any colour component non-zero
} t_markup_element;

// A new definition (a kernel block, freed with sysmem_freeptr); colour may be null (none).
t_markup_element* element_new(symbol* name, symbol* linkformat, long islink, long bold, long italic, long underline,
                              const t_jrgba* colour);

// The text with every '&', '<' and '>' replaced by its character reference, in a new kernel
// block (a copy when there is nothing to escape) that the caller frees; 0, or -1 without text
// or result pointer.
t_kiv_err markup_escapedtext_util(const char* text, char** result);

// A colour attribute: an optional '#', then exactly six hexadecimal digits; anything else is
// opaque black.
t_jrgba markup_parse_colour(const char* text);

// Sets up the "layout" class and the "markup" box class.
void markup_initclass(void);
void layout_initclass(void);

KIV_END_C

#ifdef __cplusplus
namespace kiv::controls {

// Styled text with links, inside a viewport or not; a clicked link's target goes to the owner as
// the message "action" with the target as a C string.
class MarkupComponent : public juce::Component, public kiv::toolkit::HypertextComponent::Listener {
public:
    MarkupComponent(object* owner, bool withViewport);
    ~MarkupComponent() override;

    void setBorderSize(int n);
    int getBorderSize() const noexcept { return border_; }
    void setBackgroundColor(juce::Colour c) { background_ = c; }
    juce::Colour getBackgroundColor() const noexcept { return background_; }
    kiv::toolkit::HypertextComponent* getLayout() const noexcept { return text_.get(); }
    juce::Viewport* getViewport() const noexcept { return viewport_.get(); }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void linkClicked(kiv::toolkit::HypertextComponent* component, const juce::String& target) override;

private:
    object* owner_;
    std::unique_ptr<juce::Viewport> viewport_;
    std::unique_ptr<kiv::toolkit::HypertextComponent> text_;
    int border_ = 2;
    juce::Colour background_;
};

}  // namespace kiv::controls

// Typed forms of the layout's messages.
void layout_setcomponent(object* layout, kiv::controls::MarkupComponent* component);
void layout_setjustification(object* layout, long justification);
void layout_setinitialfont(object* layout, symbol* face, long size, const t_jrgba* colour);
void layout_setlinkstyle(object* layout, long bold, long underline, const t_jrgba* colour);
void layout_setbgcolor(object* layout, const t_jrgba* colour);
void layout_initparsing(object* layout, const char* text, t_hashtab* elements);
// Non-zero when the whole prepared text parsed.
long layout_parse(object* layout);
// After a failed parse: the parser's line, its error text and the wrapped text it parsed.
void layout_geterror(object* layout, long* line, const char** error, const char** parsed);
#endif
