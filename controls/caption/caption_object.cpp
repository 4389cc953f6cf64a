// The "caption" object: one caption container, filled by "show" and emptied by "hide".
#include "kiv/caption.h"

#include <cstddef>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/jcolor.h"
#include "kiv/jconvert.h"
#include "kiv/jdrag.h"
#include "kiv/jtypes.h"
#include "kiv/juce_text.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"

using kiv::objects::as_method;

namespace kiv::controls {
namespace {

// Wraps a caption container in an object that other code drives by the messages "show" and "hide".
// The container lives exactly as long as its object, while the bubbles in it come from a maker
// function that has to be installed through set_caption_maker first. A show message turns its
// arguments into a request, has the maker build a bubble from it and gives that to the container.
struct t_caption {
    object ob;
    ToolbarCaptionContainer* container;
};

kivclass* s_caption_class = nullptr;
CaptionMaker s_caption_maker = nullptr;

// A colour passed by the caller wins; null selects the theme colour.
juce::Colour caption_colour(const t_jrgba* given, const char* themeName)
{
    if (given)
        return juce_color_from_jrgba(given);
    juce::Colour c;
    jcolor_getjucecolor(gensym(themeName), c);
    return c;
}

juce::Rectangle<int> whole(double x, double y, double w, double h)
{
    // Casts cut off fractions toward zero: 10.9 becomes 10 and -0.5 becomes 0.
    return {static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
}

void* caption_new()
{
    auto* x = static_cast<t_caption*>(object_alloc(s_caption_class));
    if (x)
        x->container = new ToolbarCaptionContainer();
    return x;
}

void caption_free(t_caption* x)
{
    delete x->container;
    x->container = nullptr;
}

void caption_show(t_caption* x, object* view, const t_rect* rect, const char* text, const t_jrgba* textColour,
                  const t_jrgba* background, long side, long edges)
{
    // Without a target rectangle or an installed maker nothing changes, and a caption already
    // showing stays.
    if (!x->container || !rect || !s_caption_maker)
        return;
    CaptionRequest r;
    r.text = kiv::utf8_string(text ? text : "");
    r.target = whole(rect->x, rect->y, rect->width, rect->height);
    r.side = static_cast<int>(side);
    // Stays empty when there is no view, so the request then carries a limit of zero size.
    t_rect window{0, 0, 0, 0};
    if (view)
        object_attr_get_rect(view, gensym("windowrect"), &window);
    r.limit = whole(window.x, window.y, window.width, window.height);
    r.textColour = caption_colour(textColour, "toolbar_enabled_off");
    r.background = caption_colour(background, "toolbar_background_active");
    r.edges = edges != 0;
    x->container->setCaption(s_caption_maker(x->container, r));
    // Asks the container for its bubble again, as it may hold none after setCaption.
    if (CaptionBubble* c = x->container->captionBubble())
        c->show(false);
}

void caption_hide(t_caption* x)
{
    if (x->container)
        x->container->hideCaption();
}

}  // namespace

// One maker serves all caption objects. Replacing it affects later shows, and null turns them off.
void set_caption_maker(CaptionMaker maker)
{
    s_caption_maker = maker;
}

ToolbarCaptionContainer* caption_container(object* caption)
{
    // The class name is checked before the cast, since any object may be passed in; others give
    // null. The container still belongs to the caption object.
    return caption && object_classname(caption) == gensym("caption") ? reinterpret_cast<t_caption*>(caption)->container
                                                                       : nullptr;
}

}  // namespace kiv::controls

extern "C" void caption_initclass(void)
{
    using namespace kiv::controls;
    // Returns early only if the registry still holds the very class made here; otherwise it is
    // created and registered anew.
    if (s_caption_class && class_getifloaded(gensym("nobox"), gensym("caption")) == s_caption_class)
        return;
    kivclass* c = class_new("caption", as_method(&caption_new), as_method(&caption_free), sizeof(t_caption), nullptr, 0);
    class_addmethod(c, as_method(&caption_show), "show", atomtype_cant, 0);
    class_addmethod(c, as_method(&caption_hide), "hide", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    s_caption_class = c;
}
