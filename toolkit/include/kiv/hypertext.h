#pragma once
// Flowing, word-wrapped text of runs in their own fonts and colours, some of them links.
// Pointing at a link shows a pointing hand and the link's tooltip; clicking one tells the
// listeners its target. In a viewport it takes the viewport's width (less the scroll bar when
// the text is taller than the viewport) and the height of its text. Appending does not lay the
// text out: relayout(), setBorder() or a resize does. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace kiv::toolkit {

class HypertextComponent : public juce::Component, public juce::SettableTooltipClient {
public:
    struct Link {
        juce::String text;
        juce::String target;
        juce::String tooltip;
        int first = 0;  // character indices in the whole text, inclusive
        int last = 0;
    };

    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void linkClicked(HypertextComponent* component, const juce::String& target) = 0;
    };

    explicit HypertextComponent(juce::Viewport* viewport = nullptr);
    ~HypertextComponent() override;

    void addLinkListener(Listener* listener);
    void removeLinkListener(Listener* listener);

    void appendText(const juce::String& text, const juce::Font& font, juce::Colour colour);
    void appendLink(const juce::String& text, const juce::String& target, const juce::String& tooltip,
                    const juce::Font& font, juce::Colour colour);
    void clear();

    void setBorder(int x, int y);
    void setJustification(int justification);
    int getJustification() const noexcept { return justification_; }
    void relayout();

    const juce::AttributedString& getText() const noexcept { return text_; }
    const juce::TextLayout& getLayout() const noexcept { return layout_; }
    const std::vector<std::unique_ptr<Link>>& getLinks() const noexcept { return links_; }
    // The link under a point of the component, or null.
    const Link* linkAt(juce::Point<float> position) const;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;

private:
    juce::Point<float> textOrigin() const;
    static juce::Range<float> linkExtent(const juce::TextLayout::Run& run, const Link& link,
                                         juce::CharPointer_UTF32 text);
    // The text to append after the separating blank it may append itself.
    juce::String join(const juce::String& text, const juce::Font& font, juce::Colour colour);

    std::vector<std::unique_ptr<Link>> links_;
    juce::AttributedString text_;
    juce::TextLayout layout_;
    std::vector<Listener*> listeners_;
    int justification_ = juce::Justification::left | juce::Justification::verticallyCentred;
    const Link* pressed_ = nullptr;
    juce::Viewport* viewport_;
    int border_x_ = 0;
    int border_y_ = 0;
    juce::juce_wchar last_char_ = 0;
};

}  // namespace kiv::toolkit
