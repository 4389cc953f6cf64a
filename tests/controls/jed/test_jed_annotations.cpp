// Annotations on the lines of a code editor: where their markers and bars show, what the bar
// draws from, and the dictionaries they come from.
#include <memory>

#include "jed_fixture.h"
#include "kiv/code_tokenisers.h"
#include "kiv/dictionary.h"
#include "kiv/jed_annotations.h"
#include "kiv/jed_text_rules.h"

namespace kiv::controls::test {
namespace {

class JedAnnotations : public JedTest {
protected:
    void SetUp() override
    {
        JedTest::SetUp();
        juce::String text = "\tab\n";
        for (int i = 1; i < 40; ++i)
            text << "line " << i << "\n";
        doc.replaceAllContent(text);
        view = std::make_unique<JedCodeAnnotationComponent>(doc, &js);
        view->setSize(400, 100);
    }
    void TearDown() override
    {
        view.reset();
        JedTest::TearDown();
    }
    // Paints the editor as the screen would, so that its listeners hear of scrolling.
    void paint() { view->editor().createComponentSnapshot(view->editor().getLocalBounds()); }
    JedCodeAnnotation* add(const std::function<void(t_dictionary*)>& fill)
    {
        t_dictionary* d = dictionary_new();
        fill(d);
        JedCodeAnnotation* a = annotation_component_add_annotation_to_editor(view.get(), d);
        object_free(d);
        return a;
    }

    juce::CodeDocument doc;
    JSCodeTokeniser js;
    std::unique_ptr<JedCodeAnnotationComponent> view;
};

TEST_F(JedAnnotations, MarkersShowOnlyWhileTheirLineIsShown)
{
    auto* first = view->add_annotation(JedCodeAnnotation::error, "first", 1, 0);
    auto* fourth = view->add_annotation(JedCodeAnnotation::warning, "fourth", 4, 0);
    auto* past = view->add_annotation(JedCodeAnnotation::error, "past", 99, 0);
    auto* zero = view->add_annotation(JedCodeAnnotation::error, "zero", 0, 0);
    EXPECT_TRUE(first->marker().isVisible());
    EXPECT_TRUE(first->message_bar().isVisible());
    EXPECT_FALSE(past->marker().isVisible()) << "a line past the end never shows";
    EXPECT_FALSE(zero->marker().isVisible());
    // The line below the last one shown in full still shows; the one after it does not.
    const int shown = view->editor().getNumLinesOnScreen();
    EXPECT_TRUE(view->add_annotation(JedCodeAnnotation::error, "partly", shown + 1, 0)->marker().isVisible());
    EXPECT_FALSE(view->add_annotation(JedCodeAnnotation::error, "below", shown + 2, 0)->marker().isVisible());

    // On its line: the bar from the code's left edge to the editor's right, the marker in the gutter.
    auto& editor = view->editor();
    const auto cell = editor.getCharacterBounds(juce::CodeDocument::Position(doc, 3, 0));
    EXPECT_EQ(fourth->message_bar().getBounds(),
              juce::Rectangle<int>(cell.getX(), cell.getY(), editor.getWidth() - cell.getX(), cell.getHeight()));
    EXPECT_EQ(fourth->marker().getBounds(), juce::Rectangle<int>(4, cell.getY(), editor.getLineHeight(), cell.getHeight()));

    editor.scrollToLine(1);
    paint();
    EXPECT_FALSE(first->marker().isVisible()) << "line 1 scrolled out";
    EXPECT_FALSE(first->message_bar().isVisible());
    EXPECT_TRUE(fourth->marker().isVisible());
    EXPECT_EQ(fourth->marker().getY(), editor.getCharacterBounds(juce::CodeDocument::Position(doc, 3, 0)).getY());
    editor.scrollToLine(0);
    paint();
    EXPECT_TRUE(first->marker().isVisible());
    EXPECT_FALSE(past->marker().isVisible());

    // A larger font moves the marker down to its line's new place at the next paint.
    const int before = fourth->marker().getY();
    editor.setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), 18.0f, juce::Font::plain));
    paint();
    ASSERT_TRUE(fourth->marker().isVisible());
    const auto moved = editor.getCharacterBounds(juce::CodeDocument::Position(doc, 3, 0));
    EXPECT_GT(moved.getY(), before);
    EXPECT_EQ(fourth->marker().getBounds(), juce::Rectangle<int>(4, moved.getY(), editor.getLineHeight(), moved.getHeight()));
}

TEST_F(JedAnnotations, DictionariesGiveTypeLineMessageAndDescription)
{
    auto* plain = add([](t_dictionary* d) {
        dictionary_appendsym(d, gensym("type"), gensym("warning"));
        dictionary_appendlong(d, gensym("line"), 3);
        dictionary_appendlong(d, gensym("col"), 7);
        dictionary_appendstring(d, gensym("msg"), "unused x");
    });
    EXPECT_EQ(plain->type(), JedCodeAnnotation::warning);
    EXPECT_EQ(plain->line(), 3);
    EXPECT_EQ(plain->column(), 7);
    EXPECT_EQ(plain->message(), "unused x");
    EXPECT_FALSE(plain->has_description());

    auto* described = add([](t_dictionary* d) {
        dictionary_appendsym(d, gensym("type"), gensym("syntax"));
        dictionary_appendstring(d, gensym("msg"), "short");
        dictionary_appendstring(d, gensym("description"), "the long story");
    });
    EXPECT_EQ(described->type(), JedCodeAnnotation::error);
    EXPECT_EQ(described->line(), 1) << "line 1 when absent";
    EXPECT_EQ(described->column(), -1);
    EXPECT_TRUE(described->has_description());
    EXPECT_EQ(described->description(), "the long story");

    auto* empty = add([](t_dictionary* d) {
        dictionary_appendstring(d, gensym("description"), "");
        dictionary_appendlong(d, gensym("line"), (t_atom_long)1 << 40);
    });
    EXPECT_FALSE(empty->has_description()) << "an empty description is none";
    EXPECT_FALSE(empty->marker().isVisible());

    // A description is drawn in place of the message: the two bars paint alike with the same text.
    const auto bar_image = [](JedCodeAnnotation* a) {
        return a->message_bar().createComponentSnapshot(a->message_bar().getLocalBounds());
    };
    auto* by_message = view->add_annotation(JedCodeAnnotation::error, "the long story", 5, 0);
    auto* by_description = view->add_annotation(JedCodeAnnotation::error, "other words", 5, 0);
    by_description->set_description("the long story");
    view->editor().setColour(juce::CodeEditorComponent::defaultTextColourId, juce::Colours::black);
    const juce::Image a = bar_image(by_message), b = bar_image(by_description);
    bool same = true;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            same = same && a.getPixelAt(x, y) == b.getPixelAt(x, y);
    EXPECT_TRUE(same);
}

TEST_F(JedAnnotations, TheMessageStartsTwoCellsAfterTheCodeWithTabsExpanded)
{
    view->editor().setTabSize(4, false);
    auto* a = view->add_annotation(JedCodeAnnotation::error, "m", 1, 0);
    // The code "\tab" fills 6 cells: the text starts 2 cells after it, plus 4 pixels.
    EXPECT_EQ(a->message_bar().text_left(), juce::roundToInt(view->editor().getCharWidth() * 8) + 4);
    EXPECT_FALSE(a->message_bar().hitTest(1, 1));

    const struct {
        const char* text;
        int tab_size;
        const char* expanded;
    } cases[] = {
        {"\tab", 4, "    ab"}, {"a\tb", 4, "a   b"}, {"abcd\t", 4, "abcd    "}, {"\t\t", 2, "    "}, {"ab", 4, "ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(convert_tabs(c.text, c.tab_size), c.expanded) << c.text;
}

TEST_F(JedAnnotations, TheMessageIsDrawnInTheEditorsTextColourReadableOnItsBackground)
{
    // A dark editor, as the default theme has it, and the console's dark text.
    set_colour("jed_background", 0.13, 0.14, 0.15, 1.0);
    set_colour("jed_defaulttext", 0.85, 0.86, 0.87, 1.0);
    set_colour("kivwindow_posttext", 0.12, 0.12, 0.12, 1.0);
    auto& editor = view->editor();
    editor.update_colors();
    view->setSize(400, 800);  // every line shown: no scroll bar under the bar
    auto* a = view->add_annotation(JedCodeAnnotation::error, "WWWW", 3, 0);
    ASSERT_TRUE(a->message_bar().isVisible());
    // The brightest pixel of the lower half of the bar, where the text is, against the editor's
    // background: the shading over the top half is left out.
    const auto text_ink = [&] {
        const auto bar = a->message_bar().getBounds();
        const juce::Image image = view->createComponentSnapshot(bar);
        juce::Colour brightest = editor.findColour(juce::CodeEditorComponent::backgroundColourId);
        for (int y = image.getHeight() / 2; y < image.getHeight() - 1; ++y)
            for (int x = a->message_bar().text_left(); x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getPerceivedBrightness() > brightest.getPerceivedBrightness())
                    brightest = image.getPixelAt(x, y);
        return brightest;
    };
    const float background = editor.findColour(juce::CodeEditorComponent::backgroundColourId).getPerceivedBrightness();
    EXPECT_GT(text_ink().getPerceivedBrightness() - background, 0.4f) << "the message cannot be told from the background";

    // The colour the editor draws its text in, also when its owner sets it (a code box's text colour).
    editor.setColour(juce::CodeEditorComponent::defaultTextColourId, juce::Colour(0, 230, 0));
    const juce::Colour ink = text_ink();
    EXPECT_GT(ink.getGreen(), 150);
    EXPECT_LT(ink.getRed(), 80);
}

TEST_F(JedAnnotations, ClearingAndDeletingTheViewLeaveNoListenerBehind)
{
    view->add_annotation(JedCodeAnnotation::error, "a", 1, 0);
    view->add_annotation(JedCodeAnnotation::error, "b", 2, 0);
    view->clear_annotations();
    EXPECT_EQ(view->getNumChildComponents(), 1) << "only the editor";
    view->editor().scrollToLine(3);
    paint();  // tells the listeners left: freed annotations would be read here
    view->add_annotation(JedCodeAnnotation::error, "c", 5, 0);
    view.reset();
}

}  // namespace
}  // namespace kiv::controls::test
