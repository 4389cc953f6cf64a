// The lesson list's component: rows painted from the box's "getitem", the hovered row's play
// button, and a release on a row that opens its lesson.
#include <algorithm>
#include <memory>

#include "kiv/jgraphics_juce.h"
#include "kiv/jsvg_juce.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "lessons/lesson.h"
#include "lessons/lesson_look.h"
#include "lessons/lessonlist.h"
#include "svg/remap.h"

namespace {

// Draws a list of lessons and turns mouse events over it into messages to the box. LessonList
// answers the list's questions by sending messages to box_, while LessonListComponent owns the
// juce::ListBox and hears the mouse over it and its rows. handleMouse writes hovered, pressed and
// overButton into the model, and the repaint it asks for lets paintListBoxItem show them. In
// return painting stores rowWidth, which the hit test of the play button needs, so a row must have
// been painted before that test means anything.
void lessonlist_text(juce::Graphics& g, const juce::AttributedString& text, int x, int y, int w, int h)
{
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(text, static_cast<float>(std::max(w, 1)));
    layout.draw(g, juce::Rectangle<float>(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                                          static_cast<float>(h)));
}

juce::AttributedString lessonlist_attributed(const char* text, const juce::Font& font, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification(juce::Justification(0x21));
    s.append(juce::String::fromUTF8(text), font, colour);
    return s;
}

}  // namespace

int LessonList::getNumRows()
{
    // Stays 0 unless the box writes a count, which gives an empty list.
    t_atom_long count = 0;
    object_method(box_, gensym("getitemcount"), &count);
    return static_cast<int>(count);
}

void LessonList::paintListBoxItem(int row, juce::Graphics& g, int W, int H, bool)
{
    rowWidth = W;
    g.setColour(lesson_themecolour(row % 2 == 0 ? "lessonbrowser_row2_background" : "lessonbrowser_row1_background"));
    g.fillRect(0, 0, W, H);
    const juce::Font plain = lesson_font(13, false);
    const juce::Font bold = lesson_font(13, true);
    t_lessonlist_item item;
    object_method(box_, gensym("getitem"), static_cast<t_atom_long>(row), &item);
    const juce::Colour text = lesson_themecolour("patcherbrowser_results_textcolor");
    if (item.isnew) {
        std::shared_ptr<juce::Drawable> badge;
        jsvg_load_drawable(gensym("novel.svg"), &badge);
        if (badge) {
            kiv::graphics::DrawableRemapper remapper(badge.get());
            // The colour is swapped in a copy, so the loaded drawable keeps its own.
            remapper.setMapColor(juce::Colour(0xFF00008Bu), juce::Colour(0xFFFF0000u));
            if (std::unique_ptr<juce::Drawable> red = remapper.createRemappedCopy())
                red->drawWithin(g, {9, 8, 25, 25}, juce::RectanglePlacement::centred, 1.0f);
        }
    }
    // Text ends 10 pixels before the picture: at W 500 it runs from 17 to 360 and the picture
    // starts at 370. A new lesson's title starts at 37 and is 323 wide, so it ends at 360 too.
    const int width = W - 157;
    lessonlist_text(g, lessonlist_attributed(item.title, bold, text), item.isnew ? 37 : 17, 10,
                    item.isnew ? W - 177 : width, 20);
    lessonlist_text(g, lessonlist_attributed(item.description, plain, text), 17, 30, width, 40);
    const juce::Colour statuscolour = lesson_statuscolour(item.status);
    juce::AttributedString status = lessonlist_attributed(item.statusword, item.status == 0 ? plain : bold, statuscolour);
    // Without a date the two blanks are left out as well.
    if (item.date && *item.date) {
        status.append("  ", plain, text);
        status.append(juce::String::fromUTF8(item.date), plain, text);
    }
    lessonlist_text(g, status, 17, 70, width, 20);
    if (item.image) {
        juce::Image& image = jgraphics_image_from_surface(item.image);
        g.drawImage(image, W - 130, 0, 130, H, 0, 0, image.getWidth(), image.getHeight());
    }
    // Drawn last, so that the button lies over the picture. Its circle, W - 87 to W - 42 across
    // and 25 to 70 down, must match the test in handleMouse.
    if (row == hovered) {
        const juce::Rectangle<float> circle(static_cast<float>(W - 87), 25.0f, 45.0f, 45.0f);
        g.setColour(juce::Colours::white.withAlpha(overButton ? 0.9f : 0.64f));
        g.fillEllipse(circle);
        g.setColour(juce::Colour(0xFF555555u));
        g.drawEllipse(circle, 5.0f);
        juce::Path triangle;
        triangle.addTriangle(static_cast<float>(W - 70), 38.0f, static_cast<float>(W - 53), 48.0f,
                             static_cast<float>(W - 70), 58.0f);
        g.fillPath(triangle);
    }
}

LessonListComponent::LessonListComponent(t_lessonlist* box) : model_(box), box_(box)
{
    list_ = std::make_unique<juce::ListBox>(juce::String(), &model_);
    list_->setRowHeight(100);
    addAndMakeVisible(*list_);
    list_->setColour(juce::ListBox::backgroundColourId, juce::Colour(0x00000000u));
    // With true the events of nested children arrive too; the list covers this component, so its
    // rows get the mouse first.
    addMouseListener(this, true);
}

LessonListComponent::~LessonListComponent()
{
    removeMouseListener(this);
    list_.reset();
}

void LessonListComponent::resized()
{
    list_->setBounds(getLocalBounds());
}

bool LessonListComponent::handleMouse(const juce::MouseEvent& e, bool down)
{
    const juce::Point<int> p = e.getEventRelativeTo(list_.get()).getPosition();
    LessonList& m = model_;
    auto clear = [&] {
        m.hovered = -1;
        m.pressed = false;
        m.overButton = false;
        list_->repaint();
        return true;
    };
    if (!list_->getLocalBounds().contains(p))
        return clear();
    const int r = list_->getRowContainingPosition(p.x, p.y);
    if (r >= 0 && r < m.getNumRows()) {
        // Both p and this rectangle are relative to the list, so the difference holds in a
        // scrolled list too.
        const juce::Rectangle<int> rowarea = list_->getRowPosition(r, true);
        const int x = p.x - rowarea.getX();
        const int y = p.y - rowarea.getY();
        const int w = m.rowWidth;
        // At a row width of 500 this accepts x 413 to 457 and y 25 to 69.
        const bool over = y > 24 && y < 70 && x >= w - 87 && x < w - 42;
        const int before = m.hovered;
        m.hovered = r;
        // A repaint follows a change of press, button or row; a move that changes none of them
        // ends in the return below.
        if (down != m.pressed) {
            m.pressed = down;
            m.overButton = over;
        } else if (over != m.overButton) {
            m.overButton = over;
        } else if (r == before) {
            return false;
        }
        list_->repaint();
        return true;
    }
    if (m.hovered != -1)
        return clear();
    return false;
}

void LessonListComponent::mouseMove(const juce::MouseEvent& e)
{
    handleMouse(e, false);
}

void LessonListComponent::mouseEnter(const juce::MouseEvent& e)
{
    mouseMove(e);
}

void LessonListComponent::mouseExit(const juce::MouseEvent& e)
{
    // An exit counts as a move: a position now outside the list clears the hover.
    mouseMove(e);
}

void LessonListComponent::mouseDown(const juce::MouseEvent& e)
{
    handleMouse(e, true);
}

void LessonListComponent::mouseUp(const juce::MouseEvent& e)
{
    // Brings hovered to the row under the release, even when the press began on another row.
    // Outside the list it becomes -1 and no message is sent.
    handleMouse(e, false);
    if (model_.hovered != -1) {
        const juce::Point<int> p = e.getEventRelativeTo(list_.get()).getPosition();
        object_method(box_, gensym("itemclicked"), static_cast<t_atom_long>(model_.hovered), static_cast<double>(p.x),
                      static_cast<double>(p.y));
    }
}
