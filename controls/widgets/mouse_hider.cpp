// The cursor hider: hidden while the user types into a box, shown again when the mouse moves.
#include "kiv/small_widgets.h"

namespace kiv::controls {

namespace {

constexpr int kCheckMs = 200;
constexpr float kMoveDistance = 3.0f;

MouseHider* s_instance = nullptr;

MouseHider::Hooks& hider_hooks()
{
    static MouseHider::Hooks hooks;
    return hooks;
}

juce::Point<float> main_mouse_position()
{
    if (hider_hooks().position)
        return hider_hooks().position();
    return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
}

void hide_cursor()
{
    if (hider_hooks().hide)
        hider_hooks().hide();
    else
        juce::Desktop::getInstance().getMainMouseSource().showMouseCursor(juce::MouseCursor::NoCursor);
}

void show_cursor()
{
    if (hider_hooks().show)
        hider_hooks().show();
    else
        juce::Desktop::getInstance().getMainMouseSource().revealCursor();
}

}  // namespace

MouseHider* MouseHider::getInstance()
{
    if (!s_instance)
        s_instance = new MouseHider();
    return s_instance;
}

void MouseHider::setHooks(Hooks hooks)
{
    hider_hooks() = std::move(hooks);
}

MouseHider::~MouseHider()
{
    if (hidden)
        showAgain();
    if (s_instance == this)
        s_instance = nullptr;
}

void MouseHider::hideUntilMouseMoves()
{
    if (hidden)
        return;
    juce::Desktop::getInstance().addGlobalMouseListener(this);
    const juce::Point<float> p = main_mouse_position();
    hiddenAtX = p.x;
    hiddenAtY = p.y;
    hide_cursor();
    startTimer(kCheckMs);
    hidden = true;
}

void MouseHider::mouseMove(const juce::MouseEvent&)
{
    checkMoved();
    // The toolkit shows the cursor again on any move, after its listeners: a move within the
    // distance hides it once more.
    if (hidden)
        juce::MessageManager::callAsync([] {
            if (s_instance && s_instance->hidden)
                hide_cursor();
        });
}

void MouseHider::checkMoved()
{
    if (hidden && main_mouse_position().getDistanceFrom({hiddenAtX, hiddenAtY}) > kMoveDistance)
        showAgain();
}

void MouseHider::showAgain()
{
    if (!hidden)
        return;
    show_cursor();
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
    stopTimer();
    hidden = false;
}

}  // namespace kiv::controls
