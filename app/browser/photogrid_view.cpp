// The photo grid's viewport and its content: tiles in square cells, their thumbnails from the
// image supplier or the files, their texts and menus from the box, selection and drag images.
#include <algorithm>

#include "browser/photogrid.h"
#include "browser/photogrid_layout.h"
#include "browser/photogrid_snippet.h"
#include "kiv/jdrag.h"
#include "kiv/jgraphics.h"
#include "kiv/jgraphics_image.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::app::browser {

// Lays the tiles out in a scrolling grid and passes their requests on to the box or its image
// supplier. The viewport turns its width into a column count for the content, which places the
// tiles row by row. tiles_ holds raw pointers in display order, while owned_ keeps alive just the
// tiles made by addItem. A tile goes by two numbers: its index in the grid, for layout and
// selection, and its result index, for questions to the box or supplier. Code that adds or removes
// tiles must keep the selection's tile count in step with tiles_.
PhotoGrid2Component::PhotoGrid2Component(t_photogrid2* box, object* patcherview)
    : box_(box), content_(new PhotoGrid2ContentComponent(box, patcherview))
{
    setViewedComponent(content_, true);
}

PhotoGrid2Component::~PhotoGrid2Component() = default;

void PhotoGrid2Component::resized()
{
    const int width = getWidth();
    const int columns = photogrid_columns(width, box_->itemsize);
    // The columns go in before the size, because setSize can run the content's resized(), which
    // places the tiles by columns_.
    content_->setColumns(columns);
    content_->setSize(width, photogrid_content_height(width, columns, content_->tileCount()));
    juce::Viewport::resized();
}

PhotoGrid2ContentComponent::PhotoGrid2ContentComponent(t_photogrid2* box, object* patcherview)
    : box_(box), patcherview_(patcherview)
{
}

PhotoGrid2ContentComponent::~PhotoGrid2ContentComponent()
{
    clearTiles();
}

Photo2Component* PhotoGrid2ContentComponent::tile(int index) const
{
    return index >= 0 && index < tileCount() ? tiles_[static_cast<size_t>(index)] : nullptr;
}

void PhotoGrid2ContentComponent::listTile(Photo2Component* tile, int resultIndex)
{
    // Placed before the push_back, so tileCount() is still this tile's own position. A negative
    // result index falls back to that position: the third tile listed with -1 gets index 2 and
    // result index 2.
    tile->place(this, tileCount(), resultIndex < 0 ? tileCount() : resultIndex);
    addAndMakeVisible(tile);
    tiles_.push_back(tile);
    selection_.setTileCount(tileCount());
    resized();
    repaint();
}

Photo2Component* PhotoGrid2ContentComponent::addItem(const juce::String& name, short path, int resultIndex)
{
    owned_.push_back(std::make_unique<Photo2Component>(this, tileCount(), name, path));
    Photo2Component* made = owned_.back().get();
    listTile(made, resultIndex);
    return made;
}

void PhotoGrid2ContentComponent::addCachedTile(Photo2Component* tile, int resultIndex)
{
    // A cached tile may come from an earlier listing, so it starts here as not playing. It is not
    // added to owned_, and clearTiles leaves it alive.
    tile->setPlaying(false);
    listTile(tile, resultIndex);
}

void PhotoGrid2ContentComponent::clearTiles()
{
    // Tiles are unhooked while they all still exist. Emptying tiles_ before owned_ then means the
    // list holds no pointer to a destroyed tile.
    for (Photo2Component* t : tiles_) {
        removeChildComponent(t);
        t->detach();
    }
    tiles_.clear();
    owned_.clear();
    selection_.clear();
    selection_.setTileCount(0);
    previewing_ = -1;
    repaint();
}

void PhotoGrid2ContentComponent::forgetTile(Photo2Component* tile)
{
    // A tile that is not listed leaves tiles_ as it was. The tile itself is not deleted here.
    tiles_.erase(std::remove(tiles_.begin(), tiles_.end(), tile), tiles_.end());
    selection_.setTileCount(tileCount());
}

// Sends a message with up to three arguments and fills the remaining slots with null. Callers pass
// addresses of their own variables to get answers back, so those start as null or zero in case the
// box sets nothing.
void PhotoGrid2ContentComponent::tellBox(const char* message, void* a, void* b, void* c)
{
    object_method_imp(box_, gensym(message), a, b, c, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void PhotoGrid2ContentComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce_color_from_jrgba(&box_->bgcolor));
}

void PhotoGrid2ContentComponent::resized()
{
    if (tiles_.empty())
        return;
    // Whole pixels only: a width of 500 with 3 columns gives cells of 166 and leaves 2 pixels free
    // at the right. Tile 4 is then in column 1, row 1, at (166, 166).
    const int cell = getWidth() / std::max(1, columns_);
    for (Photo2Component* t : tiles_) {
        const int i = t->index();
        t->setBounds((i % columns_) * cell, (i / columns_) * cell, cell, cell);
    }
    // The supplier learns the cell size after each layout that has tiles, so it can prepare images
    // of that size.
    if (box_->imagesupplier)
        object_method_imp(box_->imagesupplier, gensym("imagedimensions"), photogrid_word(cell), photogrid_word(cell), nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr);
}

bool PhotoGrid2ContentComponent::getImage(int resultIndex, const juce::String& name, short path, int width,
                                          int height, juce::Image& out)
{
    // A supplier takes precedence over the box's kind, and when it gives no surface the files are
    // not tried instead. Without one, the kind decides how the named file is read.
    t_jsurface* surface = nullptr;
    if (box_->imagesupplier)
        object_method_imp(box_->imagesupplier, gensym("supplyimage"), photogrid_word(resultIndex),
                          const_cast<char*>(name.toRawUTF8()), photogrid_word(path), &surface, nullptr, nullptr, nullptr,
                          nullptr);
    else if (box_->kind == gensym("imagefile"))
        surface = jgraphics_image_surface_create_from_file(name.toRawUTF8(), path);
    else if (box_->kind == gensym("snippetfile"))
        surface = photogrid_snippet_surface(name.toRawUTF8(), path);
    if (!surface)
        return false;
    // The rescaled image has pixels of its own, so the surface can be destroyed right after,
    // whichever source it came from. If there was no surface, out keeps its former value.
    out = rescaleImagePreservingSquareness(jgraphics_image_from_surface(surface), width, height);
    jgraphics_surface_destroy(surface);
    return out.isValid();
}

juce::Image PhotoGrid2ContentComponent::rescaleImagePreservingSquareness(const juce::Image& source, int width,
                                                                          int height) const
{
    // A null image here makes getImage return false.
    if (!source.isValid() || width <= 0 || height <= 0)
        return {};
    juce::Image image(source.getFormat(), width, height, true);
    juce::Graphics g(image);
    // The background shows wherever the plan's destination leaves the image uncovered, and fills
    // it all when either rectangle of the plan is empty.
    g.fillAll(juce_color_from_jrgba(&box_->imagebgcolor));
    g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
    const RescalePlan plan = photogrid_rescale_plan(source.getWidth(), source.getHeight(), width, height,
                                                    box_->scalingmode != 0, box_->centeringmode != 0);
    const auto& s = plan.source;
    const auto& d = plan.destination;
    if (!s.isEmpty() && !d.isEmpty())
        g.drawImage(source, d.getX(), d.getY(), d.getWidth(), d.getHeight(), s.getX(), s.getY(), s.getWidth(),
                    s.getHeight());
    return image;
}

void PhotoGrid2ContentComponent::getInfoText(int resultIndex, juce::String& title, juce::String& second)
{
    const char* t = nullptr;
    const char* s = nullptr;
    tellBox("gettext", photogrid_word(resultIndex), &t, &s);
    title = t ? juce::String::fromUTF8(t) : juce::String();
    second = s ? juce::String::fromUTF8(s) : juce::String();
}

bool PhotoGrid2ContentComponent::getContextMenu(int resultIndex, t_jpopupmenu* menu)
{
    t_atom_long count = 0;
    symbol** items = nullptr;
    tellBox("getcontextmenu", photogrid_word(resultIndex), &count, &items);
    if (!items)
        return false;
    // Item ids start at 1, as 0 is the usual result of a menu closed without a choice. A null
    // entry becomes an empty item, which keeps the later ids in line with the box's array.
    for (t_atom_long i = 0; i < count; ++i)
        jpopupmenu_additem(menu, static_cast<long>(i) + 1, items[i] ? items[i]->name : "", nullptr, 0, 0, nullptr);
    return count != 0;
}

void PhotoGrid2ContentComponent::playPreview(int index, const juce::String& name, short path, bool play)
{
    // One preview at a time: the tile that had it is stopped before previewing_ moves on. A
    // request for the same tile, such as its own stop, skips this.
    if (previewing_ != -1 && previewing_ != index)
        if (Photo2Component* before = tile(previewing_))
            before->stopPreview();
    previewing_ = index;
    if (!box_->imagesupplier)
        return;
    const Photo2Component* t = tile(index);
    object_method_imp(box_->imagesupplier, gensym("playpreview"), box_, photogrid_word(t ? t->resultIndex() : index),
                      const_cast<char*>(name.toRawUTF8()), photogrid_word(path), photogrid_word(play ? 1 : 0), nullptr, nullptr, nullptr);
}

void PhotoGrid2ContentComponent::selectItemsBasedOnModifierKeys(int index, juce::ModifierKeys mods, bool mouseUp)
{
    const TileModifiers m{mods.isCommandDown(), mods.isShiftDown(), mods.isPopupMenu()};
    // The repaint depends on the selection reporting a change.
    if (selection_.selectBasedOnModifiers(index, m, mouseUp))
        repaint();
}

void PhotoGrid2ContentComponent::setSelectedItems(const juce::SparseSet<int>& selection)
{
    selection_.set(selection);
    repaint();
}

juce::String PhotoGrid2ContentComponent::getDragDescriptionForSelectedItems()
{
    t_jdrag* drag = nullptr;
    const juce::SparseSet<int>& set = selection_.selected();
    for (int i = 0; i < set.size(); ++i) {
        const Photo2Component* t = tile(set[i]);
        object* item = nullptr;
        tellBox("getdrag", photogrid_word(t ? t->resultIndex() : set[i]), &item);
        if (!item)
            continue;
        // Made at the first item the box supplies, so a selection without any gives an empty
        // description instead of an empty drag.
        if (!drag)
            drag = jdrag_new();
        jdrag_addsource(drag, item, nullptr);
    }
    return drag ? juce::String::fromUTF8(jdrag_tostring(drag)) : juce::String();
}

juce::Image PhotoGrid2ContentComponent::getDragImageForSelectedItems(int index, juce::Point<int>& offset)
{
    const int cell = getWidth() / std::max(1, columns_);
    const DragImagePlan plan = photogrid_drag_plan(selection_.selected(), index, columns_, cell);
    offset = plan.offset;
    if (cell <= 0)
        return {};
    juce::Image image(juce::Image::ARGB, plan.columns * cell, plan.rows * cell, true);
    juce::Graphics g(image);
    const juce::SparseSet<int>& set = selection_.selected();
    for (int i = 0; i < set.size(); ++i) {
        Photo2Component* t = tile(set[i]);
        if (!t)
            continue;
        // Cells are placed relative to the plan's first column and row. With 4 columns and a plan
        // starting at column 1, row 1, tile 5 lands at (0, 0) and tile 10 one cell to the right
        // and one down.
        const int x = (set[i] % columns_ - plan.firstColumn) * cell;
        const int y = (set[i] / columns_ - plan.firstRow) * cell;
        g.drawImage(t->getDragImage(), x, y, cell, cell, 0, 0, cell, cell);
    }
    return image;
}

}  // namespace kiv::app::browser
