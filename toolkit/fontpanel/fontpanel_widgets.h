// The font panel's parts: its colours and look, a list model over strings with type-to-select,
// the list box and the size slider.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kiv::toolkit::fontpanel {

// The panel's four colours, read from the interface colours, and the look of its slider and
// size field.
class FontPanelColorProvider : public juce::LookAndFeel_V4, private juce::DeletedAtShutdown {
public:
    static FontPanelColorProvider& getInstance();
    ~FontPanelColorProvider() override { instance = nullptr; }
    void initColors();

    juce::Colour background, stripe, text, selection;

private:
    FontPanelColorProvider() { initColors(); }
    static FontPanelColorProvider* instance;
};

class StringArrayListBoxModel : public juce::ListBoxModel {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void onIemSelected(StringArrayListBoxModel* model, const juce::String& item) = 0;
    };
    using Display = std::function<juce::String(const juce::String&)>;
    static juce::String NullTranslator(const juce::String& item) { return item; }

    StringArrayListBoxModel(juce::ListBox& list, juce::Font font) : list_(list), font_(font) {}

    void setItems(const juce::StringArray& items, Display display = NullTranslator);
    const juce::StringArray& getItems() const { return items_; }
    void addListener(Listener* l) { listeners_.add(l); }
    void setSuppressed(bool on) { suppress_ = on; }
    // With the listeners quiet: no row, then the row whose item is the text (case counts).
    void selectText(const juce::String& text);
    // The row to select for typed text: -1 without rows.
    int findNextRowClosestToString(const juce::String& text) const;

    int getNumRows() override { return items_.size(); }
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged(int lastRowSelected) override;

private:
    juce::ListBox& list_;
    juce::StringArray items_;
    Display display_ = NullTranslator;
    juce::ListenerList<Listener> listeners_;
    juce::Font font_;
    bool suppress_ = false;
};

// A list with type-to-select: keys typed within a second of each other add up.
class FontPanelListBox : public juce::ListBox {
public:
    FontPanelListBox();
    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType) override;
    void focusLost(FocusChangeType) override;

    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

private:
    juce::String typed_;
    juce::uint32 last_key_ = 0;
};

class FontPanelSlider : public juce::Slider {
public:
    FontPanelSlider();
    bool keyPressed(const juce::KeyPress& key) override;
    void paint(juce::Graphics& g) override;
    void focusGained(FocusChangeType) override { repaint(); }
    void focusLost(FocusChangeType) override { repaint(); }
};

}  // namespace kiv::toolkit::fontpanel
