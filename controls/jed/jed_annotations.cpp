/*
 * Lays error and warning notes over a code editor: a round marker at the left edge and a message
 * bar across the noted line. An annotation owns both, listens to the editor and places them again
 * through update_components(), which hides them while their line is off screen. A click on the
 * marker flips a flag there, and the bar reads that flag when it paints. Notes can also be built
 * from a dictionary, whose missing entries fall back to defaults.
 */
#include "kiv/jed_annotations.h"

#include "kiv/atom.h"
#include "kiv/jed_text_rules.h"

#include "codetokenisers/theme_colour_scheme.h"
#include "kiv/juce_text.h"
#include "kiv/symbol.h"

namespace kiv::controls {

using Position = juce::CodeDocument::Position;

JedCodeAnnotation::JedCodeAnnotation(JedCodeAnnotationComponent* view, AnnotationType type,
                                     const juce::String& message, int line, int column)
    : view_(view),
      marker_(std::make_unique<JedCodeAnnotationButtonComponent>(*this)),
      message_bar_(std::make_unique<JedCodeAnnotationLineComponent>(*this)),
      type_(type),
      message_(message),
      line_(line),
      column_(column)
{
    // The view holds the editor, marker and bar as siblings, so these two have to stay above the
    // editor to be seen.
    marker_->setAlwaysOnTop(true);
    message_bar_->setAlwaysOnTop(true);
    if (!view_->editor().has_listener(this))
        view_->editor().add_listener(this);
}

JedCodeAnnotation::~JedCodeAnnotation()
{
    // Reaches the editor through the view, so an annotation must be destroyed while the view's
    // editor is still alive.
    view_->editor().remove_listener(this);
}

void JedCodeAnnotation::set_description(const juce::String& description)
{
    // An empty text changes nothing: without an earlier description the bar goes on showing the
    // message.
    if (description.isEmpty())
        return;
    description_ = description;
    has_description_ = true;
    update_components();
}

void JedCodeAnnotation::update_components()
{
    JedCodeEditorComponent& editor = view_->editor();
    const int first = editor.getFirstLineOnScreen();
    const int shown = editor.getNumLinesOnScreen();
    const int lines = editor.getDocument().getNumLines();
    // Where the two showed before: repainted after the editor's paint, which runs this.
    for (juce::Component* c : std::initializer_list<juce::Component*>{marker_.get(), message_bar_.get()})
        if (c->isVisible())
            view_->repaint_after_paint(c->getBounds());
    if (!(first < line_ && line_ <= std::min(first + shown + 1, lines))) {
        marker_->setVisible(false);
        message_bar_->setVisible(false);
        return;
    }
    marker_->setVisible(true);
    message_bar_->setVisible(true);
    // The cell is relative to the editor, while marker and bar are children of the view, so the
    // editor's own offset is added.
    const auto cell = editor.getCharacterBounds(Position(editor.getDocument(), line_ - 1, 0));
    const int left = editor.getX() + cell.getX();
    message_bar_->setBounds(left, editor.getY() + cell.getY(), editor.getWidth() - left, cell.getHeight());
    marker_->setBounds(4, editor.getY() + cell.getY(), editor.getLineHeight(), cell.getHeight());
    marker_->repaint();
    message_bar_->repaint();
}

JedCodeAnnotationButtonComponent::JedCodeAnnotationButtonComponent(JedCodeAnnotation& annotation)
    : annotation_(annotation)
{
}

void JedCodeAnnotationButtonComponent::paint(juce::Graphics& g)
{
    const juce::Font font = annotation_.view().editor().getFont();
    g.setFont(font);
    g.setColour(theme_colour("kivwindow_errorbackground"));
    g.fillEllipse(1.0f, 1.0f, (float)getWidth() - 2.0f, (float)getHeight() - 2.0f);
    g.setColour(theme_colour("kivwindow_errortext"));
    const int x = juce::roundToInt((float)getWidth() / 2.0f - font.getStringWidthFloat("!") / 2.0f);
    g.drawSingleLineText("!", x, (int)font.getAscent() + 1);
}

void JedCodeAnnotationButtonComponent::mouseUp(const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;
    // The flag lives in the marker, but it is the bar that looks different afterwards, so the bar
    // is the one repainted.
    message_shown_ = !message_shown_;
    annotation_.message_bar().repaint();
}

JedCodeAnnotationLineComponent::JedCodeAnnotationLineComponent(JedCodeAnnotation& annotation)
    : annotation_(annotation)
{
}

int JedCodeAnnotationLineComponent::text_left() const
{
    const JedCodeEditorComponent& editor = annotation_.view().editor();
    const juce::String code =
        editor.getDocument().getLine(annotation_.line() - 1).trimCharactersAtEnd("\r\n");
    // Tabs are converted first so that the length counts columns, not characters. Two more cells
    // and 4 pixels keep the note clear of the code: 10 columns at 8 pixels each give 12 * 8 + 4 =
    // 100.
    const int cells = convert_tabs(code, editor.getTabSize()).length() + 2;
    return juce::roundToInt(editor.getCharWidth() * (float)cells) + 4;
}

void JedCodeAnnotationLineComponent::paint(juce::Graphics& g)
{
    // The bar stays a visible component while its message is off and just draws nothing, so the
    // code beneath shows through.
    if (!annotation_.marker().message_shown())
        return;
    const int w = getWidth(), h = getHeight();
    const int x = text_left();
    const JedCodeEditorComponent& editor = annotation_.view().editor();
    // The editor's own text colour: the bar lies on the editor's background.
    g.setColour(editor.findColour(juce::CodeEditorComponent::defaultTextColourId));
    g.setFont(editor.getFont());
    if (annotation_.has_description())
        g.drawFittedText(annotation_.description(), x, 0, w - x, h, juce::Justification::right, 1, 0.85f);
    else if (w - x > 0)
        g.drawFittedText(annotation_.message(), x, 0, w - x, h, juce::Justification::right, 1, 0.85f);
    // Drawn after the text, so the shade has to stay translucent for text and code to be readable
    // through it.
    juce::ColourGradient shade(juce::Colour(255, 255, 255).withAlpha((juce::uint8)204), 0.0f, 0.0f,
                               juce::Colour(46, 46, 46).withAlpha((juce::uint8)25), 0.0f, (float)h, false);
    // Two stops close together make the shade change quickly around the middle: on a bar 25 pixels
    // high, between 12 and 13.
    shade.addColour(0.48, juce::Colour(193, 193, 193).withAlpha((juce::uint8)38));
    shade.addColour(0.52, juce::Colour(46, 46, 46).withAlpha((juce::uint8)25));
    g.setGradientFill(shade);
    g.fillRect(getLocalBounds());
    g.setColour(juce::Colour(229, 229, 229));
    g.drawLine(0.0f, 0.0f, (float)w, 0.0f);
    g.setColour(juce::Colour(209, 209, 209));
    g.drawLine(0.0f, (float)h, (float)w, (float)h);
}

JedCodeAnnotationComponent::JedCodeAnnotationComponent(juce::CodeDocument& doc, juce::CodeTokeniser* tokeniser)
    : editor_(std::make_unique<JedCodeEditorComponent>(doc, tokeniser))
{
    // The editor is added before any annotation. The explicit resized() gives it the view's
    // present bounds without waiting for a size change.
    addAndMakeVisible(*editor_);
    editor_->use_menu_commands();
    resized();
    editor_->add_listener(this);
}

JedCodeAnnotationComponent::~JedCodeAnnotationComponent()
{
    // The order matters: no update may arrive during teardown, and the annotations go while the
    // editor exists, because their destructors remove themselves from it.
    cancelPendingUpdate();
    annotations_.clear();
    editor_->remove_listener(this);
}

void JedCodeAnnotationComponent::repaint_after_paint(juce::Rectangle<int> area)
{
    // Areas are gathered and repainted from a later message, outside the paint call in progress.
    // Several requests before that message share one update.
    after_paint_.add(area);
    triggerAsyncUpdate();
}

void JedCodeAnnotationComponent::handleAsyncUpdate()
{
    for (const auto& area : after_paint_)
        repaint(area);
    after_paint_.clear();
}

JedCodeAnnotation* JedCodeAnnotationComponent::add_annotation(JedCodeAnnotation::AnnotationType type,
                                                              const juce::String& message, int line, int column)
{
    auto* annotation = annotations_.add(new JedCodeAnnotation(this, type, message, line, column));
    // Added without being shown: update_components() below decides whether the line is on screen
    // and makes both visible only then.
    addChildComponent(annotation->marker());
    addChildComponent(annotation->message_bar());
    annotation->update_components();
    return annotation;
}

void JedCodeAnnotationComponent::resized()
{
    // The editor is sized first, since the annotations take their places from its bounds and
    // visible lines.
    editor_->setBounds(getLocalBounds());
    for (auto* annotation : annotations_)
        annotation->update_components();
}

void JedCodeAnnotationComponent::codeEditorFontChanged()
{
    // A new font changes line height and character width, so everything is placed again even
    // though the view's size is the same.
    resized();
    repaint();
}

t_dictionary* error_dictionary_copy(t_atom_long ac, atom* av)
{
    // Only the first atom counts, and it must hold an object of class "dictionary"; otherwise the
    // result is null.
    if (ac < 1 || !av || atom_gettype(av) != atomtype_object)
        return nullptr;
    auto* given = static_cast<object*>(atom_getobj(av));
    if (!given || object_classname(given) != gensym("dictionary"))
        return nullptr;
    // The caller gets a clone, separate from the dictionary that was passed in.
    return dictionary_clone(reinterpret_cast<t_dictionary*>(given));
}

JedCodeAnnotation* annotation_component_add_annotation_to_editor(JedCodeAnnotationComponent* view, t_dictionary* d)
{
    const auto has = [d](const char* key) { return dictionary_hasentry(d, gensym(key)) != 0; };
    symbol* type = nullptr;
    t_atom_long line = 1, column = -1;
    const char* message = nullptr;
    const char* description = nullptr;
    if (has("type"))
        dictionary_getsym(d, gensym("type"), &type);
    if (has("line"))
        dictionary_getlong(d, gensym("line"), &line);
    if (has("col"))
        dictionary_getlong(d, gensym("col"), &column);
    if (has("msg"))
        dictionary_getstring(d, gensym("msg"), &message);
    if (has("description"))
        dictionary_getstring(d, gensym("description"), &description);
    // Numbers from outside: kept within an int.
    const auto clamp = [](t_atom_long v) { return (int)juce::jlimit<t_atom_long>(INT_MIN, INT_MAX, v); };
    // Anything other than "warning", a missing type included, counts as an error.
    const auto kind = type == gensym("warning") ? JedCodeAnnotation::warning : JedCodeAnnotation::error;
    // A line of 3000000000 arrives as 2147483647 and stays hidden, being past the end of the
    // document.
    auto* annotation = view->add_annotation(kind, kiv::utf8_string(message), clamp(line), clamp(column));
    annotation->set_description(kiv::utf8_string(description));
    return annotation;
}

}  // namespace kiv::controls
