// The text field component of a box view: beginning and ending edits, configuring the editor
// from the text field's attributes, reporting changes to the box's object, painting the text.
#include "textedit/textfield_component.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include <unicode/utf8.h>

#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/small_widgets.h"
#include "kiv/jcolor.h"
#include "kiv/jfont.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/jpatcherview.h"
#include "kiv/juce_bridges.h"
#include "kiv/patcherview_neighbours.h"
#include "kiv/symbol.h"
#include "view/patcherview_internal.h"
#include "kiv/juce_text.h"

namespace kiv::patcherview {
namespace {

// Swaps a box's idle drawing for a live editor and back, and hands the edited text on. An edit
// starts in beginEdit, which builds the editor, loads the text and replays the opening key; each
// text change then comes back from the editor to textEditorTextChangedSync, which passes it to the
// box. endEdit takes the editor down first and commits afterwards, and only when textWasChanged is
// set. The presence of the editor is the editing state: painting, mouse interception and
// completion all depend on it. ignoreTextChanges keeps the initial load from counting as the
// user's change.
constexpr long kOptionBit = 8;

// Null when the box has no view, so callers that need a view must test the result.
object* view_object(BoxComponent* box)
{
    return reinterpret_cast<object*>(box->getView());
}

bool view_locked(BoxComponent* box)
{
    t_patcherview* v = box->getView();
    return v && v->locked;
}

// Narrowed to char, which suits flags and small bit sets; a value of 256 would read as 0. A null
// text field reads as 0 too.
char tf_char(object* tf, symbol* name)
{
    return tf ? static_cast<char>(object_attr_getlong(tf, name)) : 0;
}

// Looks the symbol up on each call; a caller that runs often can keep a static symbol and use the
// other overload.
char tf_char(object* tf, const char* name)
{
    return tf ? tf_char(tf, gensym(name)) : 0;
}

juce::Colour byte_colour(const t_jrgba& c)
{
    // Clamps first, then truncates: 1.7 gives 255, 0.5 gives 127 and -0.2 gives 0.
    auto byte = [](double v) { return static_cast<juce::uint8>(std::clamp(v, 0.0, 1.0) * 255); };
    return juce::Colour(byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha));
}

// The colour the object's method of that name fills, when it has one.
bool colour_from_method(object* o, const char* name, t_jrgba& out)
{
    // On false, out is untouched, so a caller can preload it with a fallback colour.
    if (!o || !zgetfn(o, gensym(name)))
        return false;
    object_method(o, gensym(name), &out);
    return true;
}

// A moniker-safe atom holding the object.
atom object_atom(object* o)
{
    atom a;
    atom_setobj(&a, o);
    return a;
}

}  // namespace

juce::String text_from_utf8(const char* utf8)
{
    if (!utf8)
        return {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8);
    // The ICU macro indexes with int32_t, so the length is capped to fit; bytes past the cap are
    // dropped.
    const int32_t length = static_cast<int32_t>(std::min<size_t>(std::strlen(utf8), INT32_MAX));
    std::vector<juce::juce_wchar> units;
    units.reserve(static_cast<size_t>(length) + 1);
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // The macro moves i past the bytes it has read, which is why the loop has no increment of
        // its own.
        U8_NEXT_OR_FFFD(bytes, i, length, c);
        units.push_back(static_cast<juce::juce_wchar>(c));
    }
    // CharPointer_UTF32 carries no length, so the string must end in a zero.
    units.push_back(0);
    return juce::String(juce::CharPointer_UTF32(units.data()));
}

// Works on each axis by itself, with the first matching bit winning. For example, 36 (4 + 32)
// centres both ways, 6 (2 + 4) is right and top, and 0 is left and top.
juce::Justification textfield_justification(long bits)
{
    const int h = (bits & 2) ? juce::Justification::right
                  : (bits & 4) ? juce::Justification::horizontallyCentred
                               : juce::Justification::left;
    const int v = (bits & 16) ? juce::Justification::bottom
                  : (bits & 32) ? juce::Justification::verticallyCentred
                                : juce::Justification::top;
    return juce::Justification(h | v);
}

// Margins come in the order left, top, right, bottom. With a box at (10, 20) sized 100 by 50, m =
// 2 and margins {3, 1, 5, 1}, the right margin counts as 2, and the result is at (15, 23), sized
// 91 by 44. The size is not clamped, so large margins can make it negative.
juce::Rectangle<double> textfield_area(juce::Rectangle<double> b, double m, const double tm[4])
{
    const double l = tm[0], t = tm[1], bottom = tm[3];
    const double r = tm[2] >= 3 ? tm[2] - 3 : tm[2];
    return {b.getX() + m + l, b.getY() + m + t, b.getWidth() - (l + r + 2 * m), b.getHeight() - (t + bottom + 2 * m)};
}

TextfieldComponent::TextfieldComponent(BoxComponent* b)
    : ZoomableComponent(b->getZoomController()), box(b), textfield(jbox_get_textfield(b->getObject()))
{
    // Tooltip questions go to the box, which therefore has to outlive this component.
    delegate = b;
    updateMouseInterception();
    setMouseCursor(juce::MouseCursor::IBeamCursor);
}

TextfieldComponent::~TextfieldComponent()
{
    // The popup was made with a raw pointer to the editor, so it goes first. The listener is
    // removed before the editor dies so that its teardown cannot call back into this object.
    autoCompletion.reset();
    if (editor)
        editor->removeListener(this);
    editor.reset();
}

// The answer depends on whether an editor exists, so this has to run again after one is made or
// removed, as beginEdit and endEdit do. While it is false, clicks pass through to what lies
// behind.
void TextfieldComponent::updateMouseInterception()
{
    // The view's lock is asked first: an unlocked view needs no attribute look-up.
    static symbol* const s_editonclick = gensym("editonclick");
    const bool intercept = editor || (view_locked(box) && tf_char(textfield, s_editonclick));
    setInterceptsMouseClicks(intercept, intercept);
}

bool TextfieldComponent::canCutOrCopy() const
{
    if (!editor)
        return false;
    const auto r = editor->getHighlightedRegion();
    return r.getStart() < r.getEnd();
}

void TextfieldComponent::beginEdit(const juce::KeyPress* key)
{
    // A second call during an edit only takes the focus back; its key is not replayed.
    if (editor) {
        editor->grabKeyboardFocus();
        return;
    }
    const bool selectAll = tf_char(textfield, "selectallonedit") != 0;
    createTextEditor();
    // Selecting before the key is replayed lets a typed character replace the whole text.
    if (selectAll)
        editor->setHighlightedRegion({0, editor->getTotalNumChars()});
    updateMouseInterception();
    if (editor->isShowing())
        editor->grabKeyboardFocus();
    // Cleared ahead of the replayed key, so that a change made by that key still counts.
    textWasChanged = false;
    // The replayed key can end the edit and delete the editor. Return is left out because it
    // opened the edit and would act at once as a key of the edit.
    juce::WeakReference<TextfieldTextEditor> alive(editor.get());
    if (key && key->getKeyCode() != juce::KeyPress::returnKey)
        editor->keyPressed(*key);
    // The edit is already over here, so it must not be registered as the current one.
    if (!alive)
        return;
    object_method(textfield, gensym("seteditview"), view_object(box));
    PatcherComponent* pc = box->getPatcherComponent();
    // Only another box's edit ends here: this one has just begun.
    if (BoxComponent* previous = pc->getCurrentEditBox(); previous && previous != box)
        previous->endEdit();
    // Recorded after the previous box has ended its edit, because endEdit sets the current edit
    // box to null.
    pc->setCurrentEditBox(box);
}

void TextfieldComponent::createTextEditor()
{
    textWasChanged = false;
    if (editor)
        editor->removeListener(this);
    editor = std::make_unique<TextfieldTextEditor>(box, this);
    editor->setIndents(0, 0);
    editor->setBorder(juce::BorderSize<int>(0));
    addAndMakeVisible(editor.get());
    editor->addListener(this);
    // Loading the text reports a change synchronously through setTextSynchronous. The flag drops
    // that report, and restoring the former value instead of false keeps an outer suppression in
    // force.
    const bool previous = ignoreTextChanges;
    ignoreTextChanges = true;
    initTextEditorParams();
    editor->setBounds(getLocalBounds());
    // The font and colours come before the text, as a JUCE editor gives newly inserted text its
    // current font.
    initTextEditorFont();
    updateTextEditorText(true);
    ignoreTextChanges = previous;
    // The loaded text was already noted as reported while changes were ignored, so this normally
    // reports just the caret or selection.
    editor->reportChanges();
}

void TextfieldComponent::initTextEditorParams()
{
    if (!editor)
        return;
    editor->setPopupMenuEnabled(false);
    editor->setReadOnly(tf_char(textfield, "readonly") != 0);
    editor->setMultiLine(true, tf_char(textfield, "wordwrap") != 0);
    // While the completion list is open, Return must not put a line break into the text.
    editor->setReturnKeyStartsNewLine(!(autoCompletion && autoCompletion->isListVisible()));
    editor->setTabKeyUsedAsCharacter(true);
    editor->setScrollbarsShown(false);
    editor->setScrollToShowCursor(tf_char(textfield, "autoscroll") != 0);
    editor->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::white.withAlpha(0.0f));
    editor->setJustification(textfield_justification(tf_char(textfield, "justification")));
}

void TextfieldComponent::initTextEditorFont()
{
    if (!editor)
        return;
    // Both are saved because applying the font and moving the caret can disturb them.
    const int caret = editor->getCaretPosition();
    const auto selection = editor->getHighlightedRegion();
    object* b = box->getObject();
    symbol* name = jbox_get_fontname(b);
    const t_atom_long face = object_attr_getlong(b, gensym("fontface"));
    int style = juce::Font::plain;
    // The face is a number from 0 to 3: 1 is bold, 2 italic and 3 both. Other values stay plain.
    if (face == 1 || face == 3)
        style |= juce::Font::bold;
    if (face == 2 || face == 3)
        style |= juce::Font::italic;
    const juce::String typeface = name && *name->name ? kiv::utf8_string(name->name) : juce::String("Courier");
    // A box without a font size is drawn at 12, as its text field measures it.
    const double size = jbox_get_fontsize(b) > 0 ? jbox_get_fontsize(b) : 12.0;
    // The font grows with the zoom: size 12 at zoom 2 and font scale 1 gives 24 points. The 12.0f
    // passed to the font below is replaced by this height.
    const auto height =
        static_cast<float>(box->getPatcherComponent()->getZoomFactor() * size * jgraphics_getfontscale());
    const juce::Font font = juce::Font(typeface, 12.0f, style).withPointHeight(height);
    editor->setFont(font);
    initTextEditorColors();
    editor->applyFontToAllText(font, true);
    editor->setCaretPosition(caret);
    // Restored after the caret, since setting the caret position clears the selection.
    if (!selection.isEmpty())
        editor->setHighlightedRegion(selection);
    object_method(view_object(box), gensym("commandupdate"));
}

void TextfieldComponent::initTextEditorColors()
{
    if (!editor)
        return;
    object* b = box->getObject();
    t_jrgba text{0, 0, 0, 1};
    // The object's own display colour wins over its attribute. The attribute call writes four
    // doubles starting at red, so the colour's fields must lie in the order red, green, blue,
    // alpha.
    if (!colour_from_method(b, "gettextdisplaycolor", text))
        object_attr_getdouble_array(b, gensym("textcolor"), 4, &text.red);
    // The caret follows the text colour unless the object supplies its own.
    t_jrgba caret = text;
    colour_from_method(b, "getcaretcolor", caret);
    const juce::Colour textColour = byte_colour(text);
    juce::Colour highlight = juce::Colours::transparentBlack;
    // The highlight is chosen against the text: white text (brightness 1.0) takes the first
    // colour, black text (0.0) the second.
    jcolor_getjucecolor(gensym(textColour.getBrightness() > 0.6f ? "patcher_box_selection" : "text_editingcolor"),
                        highlight);
    editor->setColour(juce::TextEditor::textColourId, textColour);
    editor->setColour(juce::TextEditor::backgroundColourId, juce::Colours::white.withAlpha(0.0f));
    editor->setColour(juce::TextEditor::highlightColourId, highlight);
    editor->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor->setColour(juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    editor->setColour(juce::TextEditor::highlightedTextColourId, textColour);
    editor->setColour(juce::CaretComponent::caretColourId, byte_colour(caret));
}

// With forView the text field is asked for the text of this view; otherwise it is passed a null
// view. A null answer leaves the editor's text as it is.
void TextfieldComponent::updateTextEditorText(bool forView)
{
    if (!editor)
        return;
    auto* text = static_cast<const char*>(object_method(textfield, gensym("getptr_forview"),
                                                        forView ? view_object(box) : nullptr));
    if (!text)
        return;
    const juce::String s = text_from_utf8(text);
    // Equal text is not set again, which would disturb the caret and selection for nothing.
    if (s != editor->getText())
        editor->setTextSynchronous(s);
}

void TextfieldComponent::textEditorTextChangedSync(juce::TextEditor& changed)
{
    if (ignoreTextChanges)
        return;
    kiv::controls::MouseHider::getInstance()->hideUntilMouseMoves();
    // The controller hears of the start of text entry once per edit, at the first change, and not
    // when the editor opens.
    if (!textWasChanged) {
        object* patcher = jbox_get_patcher(box->getObject());
        object* controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
        if (editThroughController && controller) {
            atom a = object_atom(box->getObject());
            object_method(controller, gensym("beginentertext"), &a);
        }
        textWasChanged = true;
    }
    // The pointer belongs to a temporary string and is good only until this call returns.
    box->textfieldComponentNotifyTextChanged(changed.getText().toRawUTF8());
    if (autoCompletion)
        autoCompletion->notifyTextChanged();
}

void TextfieldComponent::endEdit()
{
    autoCompletion.reset();
    if (editor) {
        // Moving the editor out makes isEditing() false before anything else runs. With the
        // listener gone as well, the focus lost on removal cannot call endEdit again through
        // textEditorFocusLost.
        auto gone = std::move(editor);
        gone->removeListener(this);
        // Has to be asked before removal, as a removed component no longer holds the focus. Only
        // an edit that had the focus hands it to the box.
        const bool hadFocus = gone->hasKeyboardFocus(true);
        removeChildComponent(gone.get());
        gone.reset();
        if (hadFocus && box->isShowing())
            box->grabKeyboardFocus();
    }
    object* view = view_object(box);
    box->getPatcherComponent()->setCurrentEditBox(nullptr);
    object_method(textfield, gensym("seteditview"), nullptr);
    updateMouseInterception();

    object* b = box->getObject();
    // An unchanged text is not committed: the object gets a plain "entertext" if it has that
    // method, and the controller is not called.
    if (!textWasChanged) {
        if (zgetfn(b, gensym("entertext")))
            object_method(b, gensym("entertext"));
        return;
    }
    // Cleared before the commit calls, so an endEdit reached from inside them finds nothing left
    // to commit.
    textWasChanged = false;
    bool autofit = false;
    if (!view_locked(box)) {
        autofit = preference_long("autofixwidth") != 0 && tf_char(textfield, "autofixwidth") != 0;
        // The modifier key inverts the setting for this edit: on becomes off, off becomes on. In a
        // locked view autofit stays false whatever is held.
        if (kiv_modifiers_from_juce_modifier_keys(kiv::toolkit::current_modifier_flags(), 0) & kOptionBit)
            autofit = !autofit;
    }
    object* patcher = jbox_get_patcher(b);
    object* controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    if (editThroughController && controller) {
        // The controller knows the view only for the length of this commit; it is set back to null
        // right after.
        object_method(controller, gensym("setpatcherview"), view);
        atom av[2];
        atom_setobj(av, b);
        atom_setlong(av + 1, autofit ? 1 : 0);
        object_method_typed(controller, gensym("entertext"), 2, av, nullptr);
        object_method(controller, gensym("setpatcherview"), nullptr);
    } else if (!editThroughController && zgetfn(b, gensym("enter"))) {
        // The two notifications bracket the object's "enter" and must stay paired.
        object_notify(view, gensym("keymessage_begin"), b);
        object_method(b, gensym("enter"));
        object_notify(view, gensym("keymessage_end"), b);
    }
    if (view)
        object_method(view, gensym("updatefind"));
}

void TextfieldComponent::somethingChanged()
{
    if (!editor)
        return;
    initTextEditorParams();
    editor->setBounds(getLocalBounds());
    initTextEditorFont();
    updateTextEditorText(false);
}

// The font height contains the zoom factor, so the font is worked out again along with the bounds.
void TextfieldComponent::resized()
{
    if (!editor)
        return;
    editor->setBounds(getLocalBounds());
    initTextEditorFont();
}

void TextfieldComponent::getBoundsCanvasRelative(double& x, double& y, double& w, double& h)
{
    // All four stay zero when the box has no parent or there is no canvas yet.
    x = y = w = h = 0;
    juce::Component* parent = box->getParentComponent();
    juce::Component* canvas = zoomController->canvas;
    if (!parent || !canvas)
        return;
    // Both corners are converted, so the size is a difference of canvas points and follows the
    // zoom.
    const auto tl = canvas->getLocalPoint(parent, box->getPosition());
    const auto br = canvas->getLocalPoint(parent, box->getBounds().getBottomRight());
    const auto a = zoomController->pixelToCanvas(tl.x, tl.y);
    const auto b = zoomController->pixelToCanvas(br.x, br.y);
    static symbol* const s_textmargins = gensym("textmargins");
    double margins[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(textfield, s_textmargins, 4, margins);
    const auto r = textfield_area({a.x, a.y, b.x - a.x, b.y - a.y}, BoxComponent::getMargin(), margins);
    x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
}

void TextfieldComponent::paint(juce::Graphics& g, const juce::AffineTransform& transform)
{
    // During an edit the editor draws the text; painting here too would show it twice.
    if (editor || !tf_char(textfield, "visible"))
        return;
    // The drawing size is in untransformed units: at a pure scale of 2, a component of 200 by 100
    // pixels gives 100 by 50.
    const auto size = juce::Point<float>(static_cast<float>(getWidth()), static_cast<float>(getHeight()))
                          .transformedBy(transform.inverted());
    t_jgraphics* ctx = jgraphics_create_internal(g, transform, size.x, size.y);
    if (!ctx)
        return;
    object* view = view_object(box);
    patcherview_set_jgraphics(view, ctx);
    object_method(textfield, gensym("paint"), view);
    // Cleared before the context is destroyed, so the view is not left with a dangling pointer.
    patcherview_set_jgraphics(view, nullptr);
    jgraphics_destroy(ctx);
}

void TextfieldComponent::mouseDown(const juce::MouseEvent& e)
{
    if (!editor && tf_char(textfield, "editonclick")) {
        // The click that opens the edit is also forwarded below, so it places the caret in the new
        // editor.
        beginEdit(nullptr);
        editBeganWithClick = true;
    }
    if (!editor)
        return;
    editor->mouseDown(e.getEventRelativeTo(editor.get()));
    if (autoCompletion)
        autoCompletion->notifyMouseDown();
}

void TextfieldComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (editor)
        editor->mouseDrag(e.getEventRelativeTo(editor.get()));
}

void TextfieldComponent::mouseUp(const juce::MouseEvent& e)
{
    if (editor) {
        editor->mouseUp(e.getEventRelativeTo(editor.get()));
        // The opening click has undone the selection made by beginEdit, so it is made again on
        // release. A drag keeps the range the user chose. The editor is tested again because its
        // own mouseUp came in between.
        if (editor && tf_char(textfield, "selectallonedit") && editBeganWithClick && !e.mouseWasDraggedSinceMouseDown()) {
            editor->moveCaretToEnd();
            editor->setHighlightedRegion({0, editor->getTotalNumChars()});
        }
    }
    editBeganWithClick = false;
}

void TextfieldComponent::editorKeyPressed(const juce::KeyPress& key)
{
    if (!autoCompletion)
        createAutoCompletion();
    if (autoCompletion)
        autoCompletion->notifyKeyPressed(key);
}

void TextfieldComponent::createAutoCompletion()
{
    // Does nothing when a popup exists, so callers may ask repeatedly. The popup receives a raw
    // editor pointer, and must not outlive the edit.
    if (autoCompletion || !editor || !TextfieldAutoCompletion::maker)
        return;
    object* provider = jbox_get_autocompletion(box->getObject());
    if (!provider)
        return;
    double margins[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(textfield, gensym("textmargins"), 4, margins);
    autoCompletion = TextfieldAutoCompletion::maker(box, editor.get(), provider, static_cast<int>(margins[3]));
}

void TextfieldComponent::showAutocompletion()
{
    // A box opened with a text before any key was typed has no popup yet.
    if (!autoCompletion)
        createAutoCompletion();
    if (autoCompletion)
        autoCompletion->tryToComplete(false);
}

void TextfieldComponent::editorMouseDown()
{
    if (autoCompletion)
        autoCompletion->notifyMouseDown();
}

// JUCE calls this when Return does not start a new line, a setting made in initTextEditorParams.
void TextfieldComponent::textEditorReturnKeyPressed(juce::TextEditor&)
{
    box->endEdit();
}

// Losing the focus ends the edit and commits a changed text; it does not cancel.
void TextfieldComponent::textEditorFocusLost(juce::TextEditor&)
{
    box->endEdit();
}

// Called by the editor's reportChanges, not by JUCE, whose listener has no such callback.
void TextfieldComponent::textEditorSelectionChanged(juce::TextEditor&)
{
    object_method(view_object(box), gensym("commandupdate"));
}

}  // namespace kiv::patcherview
