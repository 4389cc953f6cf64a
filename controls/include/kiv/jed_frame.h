// The content of a text window: the find bar on top (hidden until asked for), the annotated code
// editor view and a status line at the bottom with the line under the mouse, the caret's line
// and the owner's error status, which a click turns into a jump to the line it names.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "kiv/find_component.h"
#include "kiv/jed_text_editor.h"
#include "kiv/object.h"

namespace kiv::controls {

class JedLineComponent : public juce::Component, public juce::ChangeListener {
public:
    static constexpr int lineHeight = 20;

    // owner: asked "geterrorstatus" and told "selectline"; editor: whose code editor is watched.
    // Neither is owned.
    JedLineComponent(object* owner, JedTextEditor* editor);

    int getHoverLine() const { return hoverLine_; }
    int getInsertionLine() const { return insertionLine_; }
    void setInsertionLine(int line) { insertionLine_ = line; }
    bool isOverError() const { return overError_; }
    // The owner's error status; empty without an answer.
    juce::String errorStatus() const;
    // The width the error status takes at the right: the whole line when it needs more than half.
    int errorStatusWidth(const juce::String& text) const;
    // The text at the left: the line under the mouse and the caret's line, from 1.
    juce::String leftText() const;

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void changeListenerCallback(juce::ChangeBroadcaster*) override;

private:
    bool mouseOverErrorStatus(const juce::MouseEvent& e) const;
    void selectErrorStatusLine();
    void updateInsertionLine();
    juce::Font font() const;

    object* owner_;
    JedTextEditor* editor_;
    int hoverLine_ = -1;
    int insertionLine_ = -1;
    bool overError_ = false;
};

class JedFrameComponent : public juce::Component {
public:
    // Starts without children: the owner calls makeEditorComponents and lays the frame out.
    explicit JedFrameComponent(object* owner) : owner_(owner) {}
    ~JedFrameComponent() override;

    // Replaces the text editor, the find bar (without Select All, its master the owner) and the
    // status line; also used after a change of syntax.
    void makeEditorComponents();

    JedTextEditor* getTextEditor() const { return textEditor_.get(); }
    FindComponent* getFindBar() const { return findBar_.get(); }
    JedLineComponent* getLineComponent() const { return lineComponent_.get(); }

    void resized() override;

private:
    object* owner_;
    std::unique_ptr<JedTextEditor> textEditor_;
    std::unique_ptr<FindComponent> findBar_;
    std::unique_ptr<JedLineComponent> lineComponent_;
};

}  // namespace kiv::controls
