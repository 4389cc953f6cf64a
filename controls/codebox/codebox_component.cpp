/*
 * Draws the frame around one view's code editor and divides the mouse between the compile icon and
 * the box behind it. resized places the editor inside the margins and bands, and paint fills what
 * surrounds it using the box's attributes. A press on the icon stays here and sends "compile" on
 * release; any other press moves the keyboard focus to the patcher and goes on to the enclosing
 * box component, followed by its drags and release. forwarding_ and icon_pressed_ carry that
 * choice from mouseDown to mouseUp. Inside a sidebar the editor gets the full height, and painting
 * and mouse handling stop.
 */
#include "codebox/codebox_component.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kiv/attr.h"
#include "kiv/fileref.h"
#include "kiv/jcolor.h"
#include "kiv/locatefile.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"

namespace kiv::controls::codebox {
namespace {

constexpr float kIconLeft = 10.0f;
constexpr float kIconRight = 23.0f;  // inclusive
// Measured up from the bottom edge: in a box 200 high the icon is drawn from y = 186.4 to 196.6,
// while in_icon accepts points down to 200.
constexpr float kIconRise = 13.6f;
constexpr float kIconSize = 10.2f;

juce::Colour theme_colour(const char* name)
{
    t_jrgba on{};
    if (jcolor_getcolor(gensym(name), &on, nullptr) != 0)
        return juce::Colours::transparentBlack;
    return juce::Colour::fromFloatRGBA(static_cast<float>(on.red), static_cast<float>(on.green),
                                       static_cast<float>(on.blue), static_cast<float>(on.alpha));
}

// Null when the file is not found or cannot be parsed; paint then leaves the icon out.
std::unique_ptr<juce::Drawable> load_compile_drawing()
{
    char name[MAX_FILENAME_CHARS] = "compile.svg";
    short path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0)
        return nullptr;
    char full[MAX_PATH_CHARS] = {};
    if (path_toabsolutesystempath(path, name, full) != 0)
        return nullptr;
    const std::unique_ptr<juce::XmlElement> svg = juce::parseXML(juce::File(juce::String::fromUTF8(full)));
    return svg ? juce::Drawable::createFromSVG(*svg) : nullptr;
}

}  // namespace

juce::Colour box_colour(object* box, const char* attribute)
{
    double c[4] = {0, 0, 0, 1};
    object_attr_getdouble_array(box, gensym(attribute), 4, c);
    // Clamping comes before the conversion, so 1.2 gives 255 instead of wrapping around; 0.5 gives
    // 127.5, rounded to 128.
    const auto byte = [](double v) { return static_cast<juce::uint8>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return juce::Colour(byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3]));
}

CodeBoxComponent::CodeBoxComponent(object* box, bool draw_icon)
    : box_(box), text_editor_(std::make_unique<JedTextEditor>(box)), draw_icon_(draw_icon)
{
    addAndMakeVisible(text_editor_->view());
    // Loads the drawing now, so the file search does not fall into the first paint.
    compile_drawing();
    resized();
    editor().add_listener(this);
}

CodeBoxComponent::~CodeBoxComponent()
{
    // The listener is removed while the editor still exists, so it has to come before the reset.
    editor().remove_listener(this);
    text_editor_.reset();
}

const juce::Drawable* CodeBoxComponent::compile_drawing()
{
    // Loaded once and shared by all components. A failed load is kept as well, and is not tried
    // again.
    static const std::unique_ptr<juce::Drawable> drawing = load_compile_drawing();
    return drawing.get();
}

void CodeBoxComponent::evaluate()
{
    object_method(box_, gensym("compile"));
}

void CodeBoxComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Computed in 64 bits so that doubling a large margin cannot overflow. A width of 200 with
    // margin 4 leaves 192; a width of 6 would give -2 and becomes 0.
    const auto width = static_cast<int>(std::clamp<juce::int64>(juce::int64{w} - 2 * juce::int64{margin_}, 0,
                                                                 std::numeric_limits<int>::max()));
    if (inside_sidebar_)
        text_editor_->view().setBounds(margin_, 0, width, h);
    else
        text_editor_->view().setBounds(margin_, kBand, width, h < 2 * kBand ? 0 : h - 2 * kBand);
}

void CodeBoxComponent::paint(juce::Graphics& g)
{
    if (inside_sidebar_)
        return;
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    const auto m = static_cast<float>(margin_);
    const juce::Colour textcolor = box_colour(box_, "textcolor");

    g.setColour(box_colour(box_, "bgcolor"));
    // Up the left side to the rounded top and down the right side to y = bottom.
    const auto frame = [w](float bottom) {
        juce::Path p;
        p.startNewSubPath(0, bottom);
        p.lineTo(0, 10);
        p.quadraticTo(0, 0, 10, 0);
        p.lineTo(w - 10, 0);
        p.quadraticTo(w, 0, w, 10);
        p.lineTo(w, bottom);
        p.closeSubPath();
        return p;
    };
    const juce::Path header = frame(17);
    g.fillPath(header);
    // The strips overlap by a pixel to leave no gaps: at height 200 the header ends at 17, the
    // sides run from 16 to 184 and the bottom starts at 183.
    g.fillRect(0.0f, 16.0f, m + 1, h - 32);
    g.fillRect(w - (m + 1), 16.0f, m + 1, h - 32);
    g.fillRect(0.0f, h - 17, w, h);

    const juce::Path outline = frame(h);
    g.setColour(juce::Colour(85, 85, 85).withAlpha(0.7f));
    g.strokePath(outline, juce::PathStrokeType(1.0f));

    const char* caption = static_cast<const char*>(object_method(box_, gensym("getcaption")));
    const juce::String text = juce::String::fromUTF8(str_tr(caption ? caption : ""));
    const juce::Font font(juce::Font::getDefaultMonospacedFontName(), 12.5f, juce::Font::bold);
    const float cw = font.getStringWidthFloat(text);
    g.setFont(font);
    g.setColour(textcolor);
    // The text is centred in a rectangle as high as the box but shifted up, which puts its middle
    // at y = 8: at height 200 it starts at -92, and half the height brings it back to 8.
    g.drawText(text, static_cast<int>(std::lround(w - cw - 5)), static_cast<int>(std::lround((16 - h) / 2)),
               static_cast<int>(std::ceil(cw)), static_cast<int>(h), juce::Justification::centredLeft, false);

    if (draw_icon_ && compile_drawing()) {
        // The loaded drawing is shared, so the recolouring is done on a copy.
        std::unique_ptr<juce::Drawable> icon = compile_drawing()->createCopy();
        icon->replaceColour(juce::Colours::black, theme_colour(icon_hover_ ? "toolbar_enabled_on" : "toolbar_enabled_off"));
        icon->drawWithin(g, {kIconLeft, h - kIconRise, kIconSize, kIconSize}, juce::RectanglePlacement::centred, 1.0f);
    }
}

bool CodeBoxComponent::in_icon(juce::Point<float> p) const
{
    return p.x >= kIconLeft && p.x <= kIconRight && p.y >= static_cast<float>(getHeight()) - kIconRise &&
           p.y <= static_cast<float>(getHeight());
}

void CodeBoxComponent::mouseMove(const juce::MouseEvent& e)
{
    if (inside_sidebar_)
        return;
    const bool hover = in_icon(e.position);
    if (hover != icon_hover_) {
        icon_hover_ = hover;
        repaint();
    }
}

void CodeBoxComponent::mouseExit(const juce::MouseEvent&)
{
    if (inside_sidebar_ || !icon_hover_)
        return;
    icon_hover_ = false;
    repaint();
}

// The patcher component, or its canvas when the canvas is what takes the focus.
void CodeBoxComponent::give_focus_to_patcher()
{
    if (!view_)
        return;
    juce::Component* patcher = nullptr;
    object_method(view_, gensym("patchercomponent"), &patcher);
    if (patcher && !patcher->getWantsKeyboardFocus())
        object_method(view_, gensym("patchercontentcomponent"), &patcher);
    if (patcher)
        patcher->grabKeyboardFocus();
}

juce::Component* CodeBoxComponent::enclosing_box_component() const
{
    static const juce::Identifier kBoxView("BoxComponent");
    // Looks for the nearest parent carrying the marker property; null when there is none, which
    // callers must test.
    for (juce::Component* c = getParentComponent(); c; c = c->getParentComponent())
        if (c->getProperties().contains(kBoxView))
            return c;
    return nullptr;
}

void CodeBoxComponent::mouseDown(const juce::MouseEvent& e)
{
    if (inside_sidebar_)
        return;
    if (draw_icon_ && in_icon(e.position)) {
        icon_pressed_ = true;
        repaint();
        return;
    }
    // Moving the focus can run code that deletes this component, so no member may be touched until
    // the pointer has been checked.
    SafePointer<CodeBoxComponent> self(this);
    give_focus_to_patcher();
    if (!self)
        return;
    // Set before the call, because the box's handler may delete this component; nothing here is
    // used afterwards.
    forwarding_ = true;
    if (juce::Component* b = enclosing_box_component())
        b->mouseDown(e.getEventRelativeTo(b));
}

void CodeBoxComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (inside_sidebar_ || !forwarding_)
        return;
    SafePointer<CodeBoxComponent> self(this);
    // Cleared during the call so that a drag coming back here is not forwarded again.
    forwarding_ = false;
    if (juce::Component* b = enclosing_box_component())
        b->mouseDrag(e.getEventRelativeTo(b));
    if (self)
        forwarding_ = true;
}

void CodeBoxComponent::mouseUp(const juce::MouseEvent& e)
{
    if (inside_sidebar_)
        return;
    if (forwarding_) {
        forwarding_ = false;
        if (juce::Component* b = enclosing_box_component())
            b->mouseUp(e.getEventRelativeTo(b));
        return;
    }
    // Compiling may close the view and delete this component, hence the check before the fields
    // below are written.
    SafePointer<CodeBoxComponent> self(this);
    if (e.position.x >= kIconLeft && e.position.x <= kIconRight) {
        // Both press and release must fall on the icon, so sliding off before letting go cancels
        // the compile.
        if (draw_icon_ && in_icon(e.position) && icon_pressed_)
            object_method(box_, gensym("compile"));
        else if (draw_icon_ && !in_icon(e.position))
            icon_hover_ = false;
    } else {
        icon_hover_ = false;
    }
    if (!self)
        return;
    icon_pressed_ = false;
    repaint();
}

}  // namespace kiv::controls::codebox
