/*
 * Turns description markup into text runs and draws them below the completion list, where a click
 * on a link reaches an object that opens a reference page. setDescriptionText parses the markup
 * and hands the runs to the view. Painting and hit testing each rebuild the layout from those runs
 * and the current width, so a click is judged against the same line breaks that were drawn. The
 * clicked link travels as plain text to the shared actant, which parses it again into atoms.
 */
#include "autocomplete/autocompletion_content.h"

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/jcolor.h"
#include "kiv/jrgba_juce.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::patcherview {

juce::Colour theme_colour(const char* name)
{
    // Opaque black is the starting value and stands if the lookup leaves c untouched.
    t_jrgba c{0, 0, 0, 1};
    jcolor_getcolor(gensym(name), &c, nullptr);
    return graphics::to_juce_colour(c);
}

namespace {

juce::String decode_entities(juce::String s)
{
    // "&amp;" goes last so that its result is not decoded again: "&amp;lt;" becomes "&lt;" and not
    // "<".
    return s.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&apos;", "'").replace("&amp;",
                                                                                                            "&");
}

struct t_actant {
    object ob;
};

// Expects text such as "object metro", which parses into two symbols; a different first word, or a
// second atom that is no symbol, opens nothing.
void actant_action(t_actant*, const char* text)
{
    long ac = 0;
    atom* av = nullptr;
    if (!text || atom_setparse(&ac, &av, text) != 0)
        return;
    // The count is tested first because the second atom may only be read when there are at least
    // two.
    if (ac >= 2 && atom_gettype(av) == atomtype_symbol && atom_getsym(av) == gensym("object") &&
        atom_gettype(av + 1) == atomtype_symbol && neighbours().open_reference_page)
        neighbours().open_reference_page(atom_getsym(av + 1));
    // atom_setparse allocates the atoms when it is given a zero count and a null pointer, so they
    // are freed here.
    sysmem_freeptr(av);
}

}  // namespace

// Creates the class and the object on first use. If the allocation gives null, the next call tries
// again and finds the class already registered.
object* autocompletion_actant()
{
    static object* instance = nullptr;
    if (instance)
        return instance;
    kivclass* c = class_findbyname(gensym("nobox"), gensym("autocompletion_actant"));
    if (!c) {
        using kiv::objects::as_method;
        c = class_new("autocompletion_actant", nullptr, nullptr, sizeof(t_actant), nullptr, 0);
        // atomtype_cant lets the raw C string pass through object_method untouched instead of
        // being checked as atom arguments.
        class_addmethod(c, as_method(&actant_action), "action", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
    }
    instance = static_cast<object*>(object_alloc(c));
    return instance;
}

// Walks from one "<" to the next, adding the text in between. In "See <o>metro</o>." the tag opens
// at 4 and its name ends at 12, so the runs are "See ", "metro" with the link "object metro", and
// ".", read from position 16.
std::vector<DescriptionRun> parse_description(const juce::String& markup)
{
    std::vector<DescriptionRun> runs;
    const auto add = [&runs](const juce::String& text, const juce::String& link) {
        if (text.isNotEmpty())
            runs.push_back({decode_entities(text), link});
    };
    int pos = 0;
    juce::String link;
    while (pos < markup.length()) {
        const int open = markup.indexOfChar(pos, '<');
        if (open < 0) {
            add(markup.substring(pos), link);
            break;
        }
        add(markup.substring(pos, open), link);
        const int close = markup.indexOfChar(open, '>');
        // A "<" that is never closed ends the parse; the text before it has already been added.
        if (close < 0)
            break;
        const juce::String tag = markup.substring(open + 1, close).trim();
        if (tag == "o") {
            const int end = markup.indexOf(close, "</o>");
            // Without a closing tag the rest of the markup becomes the link's name.
            const juce::String name = decode_entities(markup.substring(close + 1, end < 0 ? markup.length() : end));
            add(name, "object " + name.trim());
            pos = end < 0 ? markup.length() : end + 4;
            continue;
        }
        pos = close + 1;
    }
    return runs;
}

void DescriptionView::setRuns(std::vector<DescriptionRun> r)
{
    runs = std::move(r);
    repaint();
}

juce::TextLayout DescriptionView::layout() const
{
    juce::AttributedString s;
    s.setJustification(juce::Justification::topLeft);
    s.setWordWrap(juce::AttributedString::byWord);
    const juce::Font font(11.0f);
    for (const auto& run : runs)
        s.append(run.text, font, run.link.isEmpty() ? theme_colour("toolbar_enabled_off") : theme_colour("iceice"));
    juce::TextLayout tl;
    // The 10 pixels are the 5 pixel margins that paint and linkAt also use; the three must change
    // together. The lower bound of 1 keeps the width positive while the view has no size.
    tl.createLayout(s, static_cast<float>(std::max(1, getWidth() - 10)));
    return tl;
}

juce::String DescriptionView::linkAt(juce::Point<float> p) const
{
    const juce::TextLayout tl = layout();
    // Moves the point from view coordinates into those of the layout, which is drawn 5 pixels in.
    p -= juce::Point<float>(5, 5);
    for (int i = 0; i < tl.getNumLines(); ++i) {
        const auto& line = tl.getLine(i);
        for (const auto* run : line.runs)
            for (const auto& glyph : run->glyphs) {
                const auto origin = line.lineOrigin + glyph.anchor;
                // The line origin lies on the baseline, so the ascent is subtracted to reach the
                // top of the glyph.
                const juce::Rectangle<float> area(origin.x, origin.y - line.ascent, glyph.width, line.ascent + line.descent);
                if (!area.contains(p))
                    continue;
                int start = 0;
                // stringRange counts characters over the joined text of all runs, so summed
                // lengths lead back to the run. After "See ", a glyph run starting at 4 falls in
                // the second run, which covers 4 to 8 for "metro".
                for (const auto& r : runs) {
                    if (run->stringRange.getStart() >= start && run->stringRange.getStart() < start + r.text.length())
                        return r.link;
                    start += r.text.length();
                }
            }
    }
    return {};
}

void DescriptionView::paint(juce::Graphics& g)
{
    g.fillAll(theme_colour("toolbar_background_active"));
    layout().draw(g, getLocalBounds().reduced(5).toFloat());
}

void DescriptionView::mouseUp(const juce::MouseEvent& e)
{
    const juce::String link = linkAt(e.position);
    // link is a local that outlives the call, which keeps the raw UTF-8 pointer valid while the
    // actant reads it.
    if (link.isNotEmpty() && actant)
        object_method(actant, gensym("action"), link.toRawUTF8());
}

AutoCompletionContentComp::AutoCompletionContentComp(juce::Component* list, AutoCompletionComponent* o, bool show)
    : listBox(list), owner(o), showDescription(show)
{
    // A click in the popup must not take the keyboard focus away from where the user is typing.
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    setBroughtToFrontOnMouseClick(false);
    if (listBox)
        addAndMakeVisible(listBox);
    // Created even when it is not to be shown, because resized and setShowDescription use it
    // without a null check.
    description = std::make_unique<DescriptionView>(autocompletion_actant());
    addChildComponent(description.get());
    description->setVisible(showDescription);
}

void AutoCompletionContentComp::paint(juce::Graphics& g)
{
    if (!showDescription)
        return;
    const int h = getHeight();
    g.setColour(theme_colour("toolbar_background_active"));
    // The strip is 60 pixels high and the description 59, which leaves one row of background
    // between list and text. Below 60 pixels the strip would start above the top edge, so
    // everything is filled.
    g.fillRect(h <= 59 ? getLocalBounds() : juce::Rectangle<int>(0, h - 60, getWidth(), 60));
}

void AutoCompletionContentComp::resized()
{
    const int w = getWidth(), h = getHeight();
    if (showDescription) {
        // At a height of 200 the list takes 0 to 140 and the description starts at 141. The lower
        // bound of 0 stops a short popup from giving the list a negative height.
        if (listBox)
            listBox->setBounds(0, 0, w, std::max(0, h - 60));
        description->setBounds(0, h - 59, w, 59);
    } else {
        if (listBox)
            listBox->setBounds(0, 0, w, h);
        // A hidden description is parked below the bottom edge, clear of the list.
        description->setBounds(0, h + 10, 10, 10);
    }
}

// Text that arrives while the description is off is dropped, not kept for later.
void AutoCompletionContentComp::setDescriptionText(const juce::String& text)
{
    if (!showDescription)
        return;
    description->setRuns(parse_description(text));
}

void AutoCompletionContentComp::setShowDescription(bool show)
{
    showDescription = show;
    description->setVisible(show);
    // Cleared so that old text does not come back when the description is next shown.
    if (!show)
        description->setRuns({});
    // The size has not changed, so JUCE would not call this by itself; it must follow the change
    // of showDescription, which it reads.
    resized();
    repaint();
}

}  // namespace kiv::patcherview
