/*
 * Runs the naming strip through two phases. activate(true) fills the field from the client and
 * takes the focus; Return, Escape or a lost focus ends the input through activate(false), which
 * shows the outcome and starts a timer. The timer, or a click on the link, leads to disappear(),
 * which fades the strip, sends the client "cleanup" and lets it go. The flags finished_,
 * cancelled_ and returnPressed_ decide the text, the display time and whether the link appears.
 * setOwner() has to come before activate(true), because the proposed text, the strip's place and
 * the count come from the client.
 */
#include "kiv/fades.h"
#include "frame/save_by_name.h"

#include "frame/patcher_frame_component.h"
#include "kiv/clearable_text_editor.h"
#include "kiv/find_component.h"
#include "kiv/jcolor.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "kiv/juce_text.h"

namespace kiv::app {
namespace {

juce::Colour theme_colour(const char* name)
{
    // Stays transparent black unless the lookup fills it in.
    juce::Colour c = juce::Colours::transparentBlack;
    jcolor_getjucecolor(gensym(name), c);
    return c;
}

juce::String tr(const char* text)
{
    // Without a translation symbol the text is used as given.
    symbol* s = gensym_tr(text);
    return kiv::utf8_string(s ? s->name : text);
}

}  // namespace

SaveByNameComponent::SaveByNameComponent(PatcherFrameComponent& frame)
    : frame_(frame)
    , editor_(std::make_unique<controls::ClearableTextEditor>(false))
{
    editor_->setHasMagnifyingGlass(true);
    editor_->setHasClearButton(true);
    addAndMakeVisible(*editor_);
    editor_->getEditor()->addListener(this);
    link_ = std::make_unique<controls::UnderlinedButton>(tr("View in Browser"));
    link_->setFont(juce::Font(14.0f, juce::Font::bold), false, juce::Justification::centredLeft);
    link_->changeWidthToFitText();
    link_->setColour(juce::HyperlinkButton::textColourId, theme_colour("favicolor"));
    link_->addListener(this);
    // Added hidden: activate(false) shows it, and only after a save with a count above 1.
    addChildComponent(*link_);
    // With true the children's mouse events arrive as well, so mouseExit() also hears the pointer
    // leave from the field or the link.
    addMouseListener(this, true);
    setVisible(false);
}

SaveByNameComponent::~SaveByNameComponent()
{
    listenToFrame(false);
    removeMouseListener(this);
    editor_->getEditor()->removeListener(this);
    // After disappear() the owner is already empty, so the client does not get a second "cleanup"
    // here.
    if (object* client = owner_.get())
        object_method(client, gensym("cleanup"));
}

juce::TextEditor& SaveByNameComponent::getEditor()
{
    return *editor_->getEditor();
}

void SaveByNameComponent::setOwner(object* client)
{
    owner_.reset(client);
    // Back to 1 first, so that no client, or one that leaves the number alone, means no link.
    count_ = 1;
    if (client)
        object_method(client, gensym("getcount"), &count_);
}

void SaveByNameComponent::listenToFrame(bool listen)
{
    // The flag keeps the registration single, so activate() and the destructor may both switch it
    // off.
    if (listen == listening_)
        return;
    listening_ = listen;
    if (listen)
        frame_.addComponentListener(this);
    else
        frame_.removeComponentListener(this);
}

// Gives an empty string, never null, when there is no client or the client answers null.
const char* SaveByNameComponent::clientString(const char* message) const
{
    object* client = owner_.get();
    const char* s = client ? static_cast<const char*>(object_method(client, gensym(message))) : nullptr;
    return s ? s : "";
}

void SaveByNameComponent::activate(bool start)
{
    if (start) {
        // A countdown left from an earlier outcome would otherwise hide the strip in the middle of
        // the new input.
        stopTimer();
        setAlpha(1.0f);
        frame_.addAndMakeVisible(this);
        toFront(false);
        auto& field = getEditor();
        editor_->setBackgroundColour(theme_colour("toolbar_searchbar_background"));
        editor_->setTextColour(theme_colour("toolbar_searchbar_text"));
        editor_->setMagnifyingGlassColour(theme_colour("toolbar_searchbar_text"));
        editor_->setHighlightBackgroundColour(theme_colour("toolbar_searchbar_hilite"));
        editor_->setEmptyTextColour(juce::Colours::grey);
        const char* text = nullptr;
        if (object* client = owner_.get())
            object_method(client, gensym("gettext"), &text);
        field.setText(kiv::utf8_string(text ? text : ""), false);
        layout();
        editor_->setVisible(true);
        link_->setVisible(false);
        field.setHighlightedRegion({0, field.getTotalNumChars()});
        field.grabKeyboardFocus();
        // If returnPressed_ or cancelled_ stayed set from the last time, textEditorFocusLost()
        // would not end the new input.
        finished_ = returnPressed_ = cancelled_ = expiredWhileHovered_ = false;
        listenToFrame(true);
        return;
    }
    listenToFrame(false);
    editor_->setVisible(false);
    // A cancellation is shown for one second, a save for three.
    startTimer(cancelled_ ? 1000 : 3000);
    finished_ = true;
    if (count_ > 1 && !cancelled_) {
        link_->setVisible(true);
        // resized() places only visible children, so it has to run again once the link is visible.
        resized();
    }
    repaint();
    // The client is told when the input ended, not when the strip will be gone.
    if (object* client = owner_.get())
        object_method(client, gensym("disappeartime"),
                      reinterpret_cast<void*>(static_cast<t_atom_long>(juce::Time::currentTimeMillis())));
}

void SaveByNameComponent::textEditorReturnKeyPressed(juce::TextEditor& e)
{
    if (object* client = owner_.get())
        object_method(client, gensym("savebynamereturnkey"), e.getText().toRawUTF8());
    // Set before activate(false): hiding the focused field there can bring a focus loss, which
    // would otherwise turn the save into a cancellation.
    returnPressed_ = true;
    activate(false);
}

void SaveByNameComponent::textEditorFocusLost(juce::TextEditor& e)
{
    if (object* client = owner_.get())
        object_method(client, gensym("savebynamefocuslost"), e.getText().toRawUTF8());
    // The client hears of every focus loss, even one after Return; the flags only keep the input
    // from being ended twice.
    if (returnPressed_ || cancelled_)
        return;
    cancelled_ = true;
    activate(false);
}

void SaveByNameComponent::textEditorEscapeKeyPressed(juce::TextEditor& e)
{
    textEditorFocusLost(e);
}

juce::String SaveByNameComponent::textForPhase() const
{
    if (!finished_)
        return kiv::utf8_string(clientString("savebynamedescriptionstring"));
    if (cancelled_)
        return tr("Save cancelled");
    return kiv::utf8_string(clientString("savebynamesuccessstring"));
}

// Works in screen coordinates, then converts to the frame's. In a frame 1000 wide, a button ending
// at 600 puts the strip at 600; one ending at 800 would need 1110, so the strip moves back to 690.
// Without a client, a command or a toolbar item for it, the strip stays where it was.
void SaveByNameComponent::layout()
{
    object* client = owner_.get();
    if (!client)
        return;
    symbol* cmd = nullptr;
    object_method(client, gensym("getcmd"), &cmd);
    juce::Rectangle<int> item;
    int bar = 0;
    if (!cmd || !frame_.getToolbarItemScreenBounds(cmd, item, bar))
        return;
    const auto frameScreen = frame_.getScreenBounds();
    const auto at = frame_.getLocalPoint(nullptr, juce::Point<int>(item.getRight(), frameScreen.getBottom() - item.getHeight()));
    const int x = at.x + stripWidth > frame_.getWidth() ? frame_.getWidth() - stripWidth : at.x;
    setBounds(x, at.y, stripWidth, item.getHeight());
}

void SaveByNameComponent::resized()
{
    // The left third is kept for the text: at a width of 310 the field starts at 103 and is 189
    // wide, leaving 18 at the right.
    const int w3 = getWidth() / 3;
    if (editor_->isVisible())
        editor_->setBounds(w3, 6, getWidth() - w3 - 18, getHeight() - 12);
    if (link_->isVisible())
        link_->setBounds(w3 + 50, 6, getWidth() - w3 - 18, getHeight() - 12);
}

void SaveByNameComponent::paint(juce::Graphics& g)
{
    g.fillAll(theme_colour("toolbar_overlay_background"));
    g.setColour(theme_colour("kivwindow_posttext"));
    g.setFont(juce::Font(14.0f));
    g.drawText(textForPhase(), textX, 0, 100, getHeight(), juce::Justification::centredLeft, true);
}

bool SaveByNameComponent::hitTest(int x, int y)
{
    return !finished_ || (link_->isVisible() && link_->getBounds().contains(x, y));
}

// Read from the pointer's place: a finished strip is passed over by the pointer's events.
bool SaveByNameComponent::pointerInside() const
{
    return isShowing() && getScreenBounds().contains(juce::Desktop::getMousePosition());
}

void SaveByNameComponent::disappear()
{
    stopTimer();
    expiredWhileHovered_ = false;
    if (PatcherFrameComponent::s_noAnimation)
        setVisible(false);
    else
        kiv::toolkit::fade_out(*this, fadeTime);
    if (object* client = owner_.get())
        object_method(client, gensym("cleanup"));
    // Letting go after "cleanup" makes later calls to the client impossible, while the fade needs
    // only the strip itself.
    owner_.reset(nullptr);
}

void SaveByNameComponent::timerCallback()
{
    stopTimer();
    // While the pointer stays, its place is looked at again until it leaves.
    if (pointerInside()) {
        // From here getDisplayTime() gives 0, and whichever notices the departure first, the next
        // check or mouseExit(), ends the strip.
        expiredWhileHovered_ = true;
        startTimer(hoverCheckTime);
        return;
    }
    disappear();
}

void SaveByNameComponent::mouseExit(const juce::MouseEvent& e)
{
    // Children's exits arrive too: only leaving the strip counts.
    if (getLocalBounds().contains(e.getEventRelativeTo(this).getPosition()))
        return;
    // Leaving before the display time is over changes nothing; the timer goes on.
    if (expiredWhileHovered_) {
        expiredWhileHovered_ = false;
        disappear();
    }
}

void SaveByNameComponent::buttonClicked(juce::Button*)
{
    // Sent before disappear(), which releases the client; owner_ is read afresh there in case this
    // call freed it.
    if (object* client = owner_.get())
        object_method(client, gensym("editclicked"));
    disappear();
}

void SaveByNameComponent::componentMovedOrResized(juce::Component&, bool, bool)
{
    layout();
}

}  // namespace kiv::app
