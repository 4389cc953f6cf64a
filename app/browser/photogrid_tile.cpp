// A photo grid tile: its thumbnail, SVG or no-image drawing, hover title and play button, the
// hover fade, clicks, context menu and drag; and the process's cache of result tiles.
#include <string>
#include <unordered_map>

#include "browser/photogrid.h"
#include "kiv/jcolor.h"
#include "kiv/jdrag.h"
#include "kiv/jrgba.h"
#include "kiv/jsvg_juce.h"
#include "kiv/symbol.h"
#include "kiv/jpopupmenu.h"
#include "svg/remap.h"

namespace kiv::app::browser {
namespace {

// Time between two fade steps; the opacity changes by 0.2 at each.
constexpr int kFadeMs = 100;

// The drawing remapped (opaque black to the results' light row colour), fitted into the area.
void draw_remapped(juce::Graphics& g, const juce::Drawable& drawable, juce::Rectangle<float> area)
{
    graphics::DrawableRemapper remapper(&drawable);
    juce::Colour row;
    if (jcolor_getjucecolor(gensym("patcherbrowser_results_lightrowbg"), row))
        remapper.setMapColor(juce::Colours::black, row);
    if (std::unique_ptr<juce::Drawable> copy = remapper.createRemappedCopy())
        copy->drawWithin(g, area, juce::RectanglePlacement::centred, 1.0f);
}

// Owns the result tiles, keyed by their joined path, so a later refresh can show a tile again with
// the thumbnail it already has. JUCE deletes the cache at shutdown, and the tiles with it.
class Photo2ComponentCache : public juce::DeletedAtShutdown {
public:
    // Clears the singleton pointer, which would otherwise still point at the deleted cache.
    ~Photo2ComponentCache() override { clearSingletonInstance(); }
    std::unordered_map<std::string, std::unique_ptr<Photo2Component>> tiles;
    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL(Photo2ComponentCache)
};

}  // namespace

JUCE_IMPLEMENT_SINGLETON(Photo2ComponentCache)

void photogrid_make_tile_cache()
{
    Photo2ComponentCache::getInstance();
}

// The returned tile stays the property of the cache; null means the path has none yet.
Photo2Component* photogrid_cached_tile(const std::string& path)
{
    Photo2ComponentCache* cache = Photo2ComponentCache::getInstance();
    const auto found = cache->tiles.find(path);
    return found == cache->tiles.end() ? nullptr : found->second.get();
}

// Storing under a path already in use destroys the earlier tile. The load step avoids this by
// storing only after a lookup has found nothing.
void photogrid_cache_tile(const std::string& path, std::unique_ptr<Photo2Component> tile)
{
    Photo2ComponentCache::getInstance()->tiles[path] = std::move(tile);
}

Photo2Component::Photo2Component(PhotoGrid2ContentComponent* content, int index, const juce::String& name, short path)
    : content_(content), index_(index), result_(index), name_(name), path_(path), svg_(name.endsWith(".svg")),
      previewEnabled_(content && content->box()->playpreview != 0)
{
}

// The content may still refer to this tile, so it is told to forget it; a detached tile has no one
// to tell.
Photo2Component::~Photo2Component()
{
    stopTimer();
    if (content_)
        content_->forgetTile(this);
}

// The two indices can differ: index_ is the place in the grid, used for selection, while result_
// is the number the controller knows the item by, used in messages.
void Photo2Component::place(PhotoGrid2ContentComponent* content, int index, int resultIndex)
{
    content_ = content;
    index_ = index;
    result_ = resultIndex;
}

// Releases a tile from its grid without destroying it. The loaded picture is kept for the next
// use, while the hover state is reset. With content_ null, paint and the mouse handlers that need
// the grid return early.
void Photo2Component::detach()
{
    stopTimer();
    content_ = nullptr;
    hover_ = overButton_ = down_ = dragStarted_ = false;
    overlay_ = 0;
}

// The button is a 24 x 24 square around the circle that drawPlayPause draws. In a tile 100 px wide
// it covers x 38 to 61 and y 20 to 43.
bool Photo2Component::overButton(juce::Point<int> p) const
{
    const int left = getWidth() / 2 - 12;
    return p.x >= left && p.x < left + 24 && p.y >= 20 && p.y < 44;
}

// Draws from the bottom up: picture, dark overlay with title and button, then the selection frame.
// The picture is fetched on the first paint, so a tile that is never shown loads nothing.
void Photo2Component::paint(juce::Graphics& g)
{
    if (!content_)
        return;
    const int w = getWidth();
    const int h = getHeight();
    if (svg_ && !noimage_)
        drawSVG(g);
    else if (!thumbnail_.isValid() && !noimage_)
        content_->getImage(result_, name_, path_, w - 2, h - 2, thumbnail_);
    // Once set, this flag keeps later paints from asking for the image again.
    if (!thumbnail_.isValid() && !svg_)
        noimage_ = true;
    if (noimage_) {
        drawBogus(g);
        return;
    }
    if (!svg_) {
        juce::Image picture = thumbnail_;
        // A started preview replaces the thumbnail with its current frame. If no frame comes, the
        // thumbnail is drawn and playback counts as ended, unless the box's readpending is set.
        if (previewEnabled_ && started_) {
            juce::Image frame;
            if (content_->getImage(result_, name_, path_, w - 2, h - 2, frame))
                picture = frame;
            else if (!content_->box()->readpending)
                playing_ = false;
        }
        g.drawImage(picture, 1, 1, w - 2, h - 2, 0, 0, picture.getWidth(), picture.getHeight());
    }
    if (overlay_ > 0) {
        g.setColour(juce::Colour(40, 40, 40).withAlpha(overlay_));
        g.fillRect(0, 0, w - 2, h - 2);
        if (hover_) {
            drawTitle(g, juce::Colours::white);
            if (previewEnabled_)
                drawPlayPause(g);
        }
    }
    // Tests the grid index, not the result index. getDragImage sets that index to -1 to leave the
    // frame out.
    if (content_->selection().isSelected(index_)) {
        t_jrgba frame{};
        jcolor_getcolor(gensym("patcher_box_selection"), &frame, nullptr);
        g.setColour(juce_color_from_jrgba(&frame));
        g.drawRect(0, 0, static_cast<int>(w - 1.5), static_cast<int>(h - 1.5), 3);
    }
}

// Loads the drawing once and keeps it. A failure sets noimage_, which paint tests right after this
// call, so the same paint already shows the replacement.
void Photo2Component::drawSVG(juce::Graphics& g)
{
    if (!drawable_) {
        jsvg_load_drawable(gensym(name_.toRawUTF8()), &drawable_);
        if (!drawable_) {
            noimage_ = true;
            return;
        }
    }
    draw_remapped(g, *drawable_, getLocalBounds().toFloat());
}

void Photo2Component::drawBogus(juce::Graphics& g)
{
    std::shared_ptr<juce::Drawable> no;
    jsvg_load_drawable(gensym("no.svg"), &no);
    if (!no)
        return;
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    // Centred at 60 percent of each side: in a 100 x 80 tile the area is 60 x 48 at 20, 16.
    draw_remapped(g, *no, {0.2f * w, 0.2f * h, 0.6f * w, 0.6f * h});
    drawTitle(g, juce::Colours::white);
}

void Photo2Component::drawTitle(juce::Graphics& g, juce::Colour colour)
{
    juce::String title;
    juce::String second;
    content_->getInfoText(result_, title, second);
    const int w = getWidth() - 2;
    const int half = static_cast<int>((getHeight() - 2) * 0.5);
    g.setColour(colour);
    g.setFont(juce::Font("Arial", 12.0f, juce::Font::bold));
    // With a second text the title takes the upper half and the second the lower; a title alone
    // goes in the lower half.
    if (second.isNotEmpty()) {
        g.drawFittedText(title, 1, 1, w, half, juce::Justification::centred, 2);
        g.setFont(juce::Font("Arial", 12.0f, juce::Font::plain));
        g.drawFittedText(second, 1, half, w, half, juce::Justification::centred, 2);
    } else {
        g.drawFittedText(title, 1, half, w, half, juce::Justification::centred, 2);
    }
}

void Photo2Component::drawPlayPause(juce::Graphics& g)
{
    const int w = getWidth();
    g.setColour(juce::Colours::white.withAlpha(overButton_ ? 0.8f : 0.6f));
    g.drawEllipse(static_cast<float>(w / 2 - 12), 20.0f, 24.0f, 24.0f, 4.0f);
    const float x0 = static_cast<float>(w / 2 - 5);
    // Bars appear while a preview plays; before the start and after a stop the triangle shows.
    if (started_ && playing_) {
        g.fillRect(x0, 27.0f, 4.0f, 10.0f);
        g.fillRect(x0 + 6, 27.0f, 4.0f, 10.0f);
    } else {
        juce::Path triangle;
        triangle.addTriangle(x0 + 1, 27.0f, x0 + 10, 32.0f, x0 + 1, 37.0f);
        g.fillPath(triangle);
    }
}

// Moves the overlay one step and stops at either end. On entering it begins at 0.2, the first tick
// makes it 0.4 and the next stops the timer. On leaving it goes from 0.4 through 0.2 to 0.
void Photo2Component::timerCallback()
{
    if (step_ > 0 ? overlay_ >= 0.4f : overlay_ <= 0.0f) {
        stopTimer();
        return;
    }
    overlay_ += step_;
    repaint();
}

void Photo2Component::mouseEnter(const juce::MouseEvent&)
{
    if (!content_)
        return;
    if (content_->tileCount() > 0)
        content_->tellBox("mousetrack", photogrid_word(result_));
    hover_ = true;
    overlay_ = 0.2f;
    step_ = 0.2f;
    startTimer(kFadeMs);
    repaint();
}

void Photo2Component::mouseExit(const juce::MouseEvent&)
{
    hover_ = false;
    overButton_ = false;
    step_ = -0.2f;
    startTimer(kFadeMs);
    repaint();
}

void Photo2Component::mouseMove(const juce::MouseEvent& e)
{
    const bool over = overButton(e.getPosition());
    if (over != overButton_) {
        overButton_ = over;
        repaint();
    }
}

// Handles three cases in order: the popup menu, the play button, then selection. The first two
// return early, so neither changes the selection or sends "mouse".
void Photo2Component::mouseDown(const juce::MouseEvent& e)
{
    if (!content_)
        return;
    if (e.mods.isPopupMenu()) {
        std::unique_ptr<t_jpopupmenu, void (*)(t_jpopupmenu*)> menu(jpopupmenu_create(), &jpopupmenu_destroy);
        // Filling or showing the menu can lead to this tile being deleted. The safe pointer then
        // becomes null and is tested before a member is touched again.
        juce::Component::SafePointer<Photo2Component> self(this);
        jpopupmenu_setstandardstyle(menu.get(), 1, 0, 0);
        if (!content_->getContextMenu(result_, menu.get()) || !self)
            return;
        const juce::Point<int> at = e.getScreenPosition();
        const int chosen = jpopupmenu_popup(menu.get(), 0, t_pt{double(at.x), double(at.y)});
        // Menu results count from 1, with 0 for nothing chosen, while the message counts from 0:
        // the third item is sent as 2.
        if (self && content_ && chosen > 0)
            content_->tellBox("contextmenu", photogrid_word(result_), photogrid_word(chosen - 1));
        return;
    }
    down_ = true;
    if (previewEnabled_ && overButton(e.getPosition())) {
        if (playing_) {
            playing_ = false;
            content_->playPreview(index_, name_, path_, false);
        } else {
            started_ = true;
            playing_ = true;
            content_->playPreview(index_, name_, path_, true);
        }
        repaint();
        return;
    }
    if (content_->tileCount() > 0) {
        juce::Component::SafePointer<Photo2Component> self(this);
        // Comes before the "mouse" message, so a controller that reads the selection while
        // answering sees the new one.
        content_->selectItemsBasedOnModifierKeys(index_, e.mods, false);
        content_->tellBox("mouse", photogrid_word(result_), photogrid_word(e.getNumberOfClicks()), photogrid_word(1));
        // The controller may refresh the grid while it answers, deleting this tile.
        if (!self)
            return;
    }
    repaint();
}

// The "mouse" message here has no down flag, so photogrid_mouse ignores it. Clearing dragStarted_
// allows the next press to start a drag.
void Photo2Component::mouseUp(const juce::MouseEvent&)
{
    down_ = false;
    if (content_) {
        if (content_->tileCount() > 0)
            content_->tellBox("mouse", photogrid_word(result_));
        content_->tellBox("dragend");
    }
    dragStarted_ = false;
    repaint();
}

juce::String Photo2Component::getDragSourceDescription()
{
    // A tile without an image cannot be dragged: mouseDrag stops at an empty description.
    if (noimage_ || !content_)
        return {};
    return content_->getDragDescriptionForSelectedItems();
}

// Paints the tile into a transparent square image. Index and hover are changed for the painting,
// so no selection frame, title or button appears, and are then put back.
juce::Image Photo2Component::getDragImage()
{
    juce::Image image(juce::Image::ARGB, getHeight(), getHeight(), true);
    juce::Graphics g(image);
    const int index = index_;
    const bool hover = hover_;
    index_ = -1;
    hover_ = false;
    paintEntireComponent(g, false);
    index_ = index;
    hover_ = hover;
    return image;
}

void Photo2Component::mouseDrag(const juce::MouseEvent& e)
{
    if (dragStarted_ || !content_ || !e.mouseWasDraggedSinceMouseDown())
        return;
    const juce::String description = getDragSourceDescription();
    if (description.isEmpty())
        return;
    // Set before the container is looked for, so a press makes one attempt at most; mouseUp resets
    // it.
    dragStarted_ = true;
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    if (!container)
        return;
    juce::Point<int> offset;
    juce::Image image = content_->getDragImageForSelectedItems(index_, offset);
    image.multiplyAllAlphas(0.6f);
    content_->tellBox("dragstart");
    const juce::Point<int> at = e.getPosition();
    // Places the image so that the dragged tile stays under the pointer. With the tile at 80, 80
    // in the image and the mouse at 10, 5 in the tile, the offset is -90, -85.
    const juce::Point<int> imageOffset(-offset.x - at.x, -offset.y - at.y);
    container->startDragging(description, this, juce::ScaledImage(image, 1.0), true, &imageOffset);
}

}  // namespace kiv::app::browser
