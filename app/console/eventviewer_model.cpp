// The console's event viewer model: filtering, measuring and line counts, colours from the view
// box, time stamps and the events the list sends.
#include "console/eventviewer_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "console/kivwindow.h"
#include "console/referents.h"
#include "console/reveal.h"
#include "kiv/atomarray.h"
#include "kiv/fileref.h"
#include "kiv/jrgba.h"
#include "kiv/juce_bridges.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "shell/dropload.h"

namespace kiv::app {
namespace {

// Holds the console rows that pass the filter and the number of lines each one needs at the
// present width. updateData rebuilds this from the whole console, addNewRows goes on from the last
// row considered, and both pass rows through performFilter to add. Unwrapped widths are kept per
// row, so a new width just counts lines again, while a new font measures afresh. rows_ and lines_
// run in parallel and must change together. The row pointers belong to the console, so forgetData
// must be called before it goes; colours and mouse events pass through messages to the box.
const juce::String kTitleSeparator = juce::String::fromUTF8(" \xe2\x80\xa2 ");
// Wide enough that text laid out at it breaks only at its own newlines.
constexpr int kUnlimitedWidth = 32767;

juce::Colour colour_of(const t_jrgba& c)
{
    return juce::Colour::fromFloatRGBA(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

juce::String utf8(const char* s)
{
    return s ? juce::String::fromUTF8(s) : juce::String();
}

juce::String name_of(const symbol* s)
{
    return s && s->name ? utf8(s->name) : juce::String();
}

// Counts the breaks, not the lines: "a\nb" gives 1.
int newlines(const char* text)
{
    return text ? int(std::count(text, text + std::strlen(text), '\n')) : 0;
}

// Lays the text out wrapped to width, which is held to at least 1, and can also report the widest
// line.
float layout_height(const juce::String& text, const juce::Font& font, float width, float* widest = nullptr)
{
    juce::AttributedString s;
    s.append(text, font);
    s.setJustification(juce::Justification::topLeft);
    juce::TextLayout layout;
    layout.createLayout(s, std::max(1.0f, width));
    if (widest)
        *widest = layout.getWidth();
    return layout.getHeight();
}

template <typename T>
bool contains(const std::vector<T>& list, T item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

juce::String eventviewer_age_text(double age_ms)
{
    // The limits are tested upwards, so each test relies on those before it. 90000 ms is 1.5
    // minutes and gives "1 min", 150000 ms gives "2 mins", and exactly 5 minutes still gives "5
    // mins".
    const double minutes = age_ms / 60000.0;
    if (minutes < 0.5)
        return "< 30 s";
    if (minutes < 1)
        return "< 1 min";
    if (minutes < 2)
        return "1 min";
    if (minutes <= 5)
        return juce::String(int(minutes)) + " mins";
    return ">5 mins";
}

KivWindowEventViewerModel::KivWindowEventViewerModel(t_kivwindow* data, object* box) : data_(data), box_(box)
{
    measurements_.reserve(101);
    titlewidths_.reserve(101);
    symbol* name = box ? object_attr_getsym(box, gensym("fontname")) : nullptr;
    const double size = box ? object_attr_getfloat(box, gensym("fontsize")) : 0;
    font_ = juce::Font(name_of(name), float(size > 0 ? size : 12), juce::Font::plain);
    // Rows start at a height of 12, until setFont brings another font.
    font_.setHeight(12);
    // One width is reserved for every stamp, so a row's text doesn't shift as its age text
    // changes.
    timestampwidth_ = font_.getStringWidthFloat(">5 mins");
}

KivWindowEventViewerModel::~KivWindowEventViewerModel()
{
    // The pattern object belongs to the model, which made it in checkForRegularExpression.
    if (filter_.pattern)
        object_free(filter_.pattern);
}

// Gives null for -1 and for rows past the end, so callers can pass on the list's row numbers
// unchecked.
Postrow* KivWindowEventViewerModel::rowAt(int row) const
{
    return row >= 0 && size_t(row) < rows_.size() ? rows_[size_t(row)] : nullptr;
}

const PRCache* KivWindowEventViewerModel::measurementOf(const Postrow* row) const
{
    const auto found = measurements_.find(row);
    return found == measurements_.end() ? nullptr : &found->second;
}

void KivWindowEventViewerModel::getNumRows(int& rows)
{
    rows = int(rows_.size());
    cachednumrows_ = rows;
}

void KivWindowEventViewerModel::getDataForRow(int row, juce::String& device, juce::String& name, juce::String& text)
{
    const Postrow* r = rowAt(row);
    device = r ? name_of(r->devicename) : juce::String();
    name = r ? name_of(r->name) : juce::String();
    text = r ? utf8(r->text) : juce::String();
}

void KivWindowEventViewerModel::getBadgeForRow(int row, long& badge)
{
    const Postrow* r = rowAt(row);
    badge = r ? long(r->badge) : 0;
}

int KivWindowEventViewerModel::getLinesForRow(int row)
{
    // Gives 0 for a row that has no count.
    return row >= 0 && size_t(row) < lines_.size() ? lines_[size_t(row)] : 0;
}

void KivWindowEventViewerModel::getBackgroundRowColor(int row, juce::Colour& colour)
{
    t_jrgba c{1, 1, 1, 1};
    // The number is a position among the filtered rows. It may also lie past the last one, because
    // the component asks for the stripes below the rows in the same way.
    object_method(box_, gensym("background"), reinterpret_cast<void*>(t_atom_long(row)), &c);
    colour = colour_of(c);
}

void KivWindowEventViewerModel::getSelectedBackgroundRowColor(int row, juce::Colour& colour)
{
    double v[4]{0.7, 0.8, 1, 1};
    object_attr_getdouble_array(box_, gensym("selectionbg"), 4, v);
    t_jrgba c{v[0], v[1], v[2], v[3]};
    // Odd rows are made a little brighter, so the stripes still show within a selection. The copy
    // keeps source and result apart.
    if (row % 2) {
        const t_jrgba base = c;
        jgraphics_jrgba_brighter(&c, &base, 0.05);
    }
    colour = colour_of(c);
    // The selection fades to half strength while the box lacks the focus.
    if (!object_attr_getchar(box_, gensym("focused")))
        colour = colour.withAlpha(0.5f);
}

void KivWindowEventViewerModel::getBackgroundColor(juce::Colour& colour)
{
    double v[4]{1, 1, 1, 1};
    object_attr_getdouble_array(box_, gensym("bgcolor"), 4, v);
    colour = colour_of(t_jrgba{v[0], v[1], v[2], v[3]});
}

void KivWindowEventViewerModel::getTextRowColor(int row, juce::Colour& colour)
{
    t_jrgba c{0, 0, 0, 1};
    object_method(box_, gensym("textcolor"), reinterpret_cast<void*>(t_atom_long(row)), &c);
    colour = colour_of(c);
}

void KivWindowEventViewerModel::getObjectTextColor(int row, bool highlight, juce::Colour& colour)
{
    t_jrgba normal{0, 0, 0, 1}, hilite{0, 0, 0, 1};
    object_method(box_, gensym("name_textcolor"), reinterpret_cast<void*>(t_atom_long(row)), &normal, &hilite);
    const Postrow* r = rowAt(row);
    // The highlight colour is used only when the row still leads to an object.
    colour = colour_of(highlight && r && referent_of(r) ? hilite : normal);
}

// With a pattern, any match counts and the result array must be freed here; without one, this is a
// search for the text in either case of letters. Null text never matches.
bool KivWindowEventViewerModel::matches(const char* text) const
{
    if (!text)
        return false;
    if (filter_.pattern) {
        t_atomarray* result = nullptr;
        object_method(filter_.pattern, gensym("execute"), const_cast<char*>(text), &result, nullptr);
        if (!result)
            return false;
        object_free(result);
        return true;
    }
    return utf8(text).containsIgnoreCase(utf8(filter_.text.c_str()));
}

bool KivWindowEventViewerModel::performFilter(const Postrow* row)
{
    if (!row)
        return false;
    if (!filter_.text.empty()) {
        // The text filter passes a row if either its name or its text matches.
        const bool named = row->name && row->name->name && *row->name->name;
        if (!(named && matches(row->name->name)) && !matches(row->text))
            return false;
    }
    // A kind of -1 lets every type through.
    if (filter_.kind != -1 && row->type != filter_.kind)
        return false;
    const ConsoleFilter& f = filter_;
    // Returns before the referent is looked up. Rows that lead to no object therefore stay visible
    // under a text or kind filter, but drop out as soon as an object filter is set.
    if (f.patchers.empty() && f.classes.empty() && f.objects.empty() && f.devices.empty() && !f.sidebarpatcher)
        return true;
    object* referent = referent_of(row);
    if (!referent)
        return false;
    object* patcher = object_patcher(referent);
    // The sidebar patcher adds to the list of patchers: a row passes if it comes from either. With
    // an empty list, just the sidebar patcher's rows pass.
    if (f.sidebarpatcher) {
        if (patcher != f.sidebarpatcher && !contains(f.patchers, patcher))
            return false;
    } else if (!f.patchers.empty() && !contains(f.patchers, patcher)) {
        return false;
    }
    if (!f.classes.empty() && !contains(f.classes, object_classname(kivwindow_getpostreference(referent))))
        return false;
    if (!f.objects.empty() && !contains(f.objects, referent))
        return false;
    if (!f.devices.empty() && !contains(f.devices, row->device))
        return false;
    return true;
}

void KivWindowEventViewerModel::checkForRegularExpression()
{
    // The old pattern is freed before a new one is made, and plain text leaves none.
    if (filter_.pattern)
        object_free(filter_.pattern);
    filter_.pattern = nullptr;
    const std::string& t = filter_.text;
    // Text between slashes is a regular expression: "/ab/" becomes the pattern "ab". "//" is too
    // short and is searched for as it stands.
    if (t.size() > 2 && t.front() == '/' && t.back() == '/') {
        const std::string inner = t.substr(1, t.size() - 2);
        filter_.pattern =
            static_cast<object*>(object_new(gensym("nobox"), gensym("kivpcre"), const_cast<char*>(inner.c_str()), nullptr));
    }
}

void KivWindowEventViewerModel::setTextFilter(const std::string& text)
{
    if (text == filter_.text)
        return;
    filter_.text = text;
    // Must come before updateData, because performFilter prefers the pattern to the text.
    checkForRegularExpression();
    updateData();
}

// Drops every row pointer along with the console. The title widths can stay, since they are keyed
// by name and not by row.
void KivWindowEventViewerModel::forgetData()
{
    data_ = nullptr;
    rows_.clear();
    lines_.clear();
    measurements_.clear();
    considered_ = 0;
}

void KivWindowEventViewerModel::updateData()
{
    if (!data_) {
        forgetData();
        return;
    }
    const std::vector<Postrow*>& all = kivwindow_rows(data_);
    // A row gone from the console takes its measurement with it: its address may come again.
    const std::unordered_set<const Postrow*> live(all.begin(), all.end());
    for (auto it = measurements_.begin(); it != measurements_.end();)
        it = live.count(it->first) ? std::next(it) : measurements_.erase(it);
    // Measurements of rows that the filter hides are kept, as the loop above removed only rows
    // gone from the console. Loosening the filter then needs no new measuring for them.
    rows_.clear();
    lines_.clear();
    for (Postrow* row : all)
        if (performFilter(row))
            add(row);
    // Counts all console rows, hidden ones too, so that addNewRows starts at the right index.
    considered_ = int(all.size());
}

void KivWindowEventViewerModel::addNewRows()
{
    if (!data_)
        return;
    const std::vector<Postrow*>& all = kivwindow_rows(data_);
    // Works only for rows appended at the end: with 100 considered and 103 in the console, it
    // looks at indexes 100 to 102. After rows are removed or the filter changes, updateData is
    // needed.
    for (size_t i = size_t(std::max(0, considered_)); i < all.size(); ++i)
        if (performFilter(all[i]))
            add(all[i]);
    considered_ = int(all.size());
}

// Every row enters through here, which keeps rows_ and lines_ the same length.
void KivWindowEventViewerModel::add(Postrow* row)
{
    rows_.push_back(row);
    auto found = measurements_.find(row);
    if (found == measurements_.end())
        found = measurements_.emplace(row, measure(row)).first;
    lines_.push_back(calculateRowLines(row, found->second));
}

void KivWindowEventViewerModel::recalculateLastRow()
{
    if (rows_.empty())
        return;
    Postrow* last = rows_.back();
    // Measures again even when a measurement is kept, because the last row's text or badge may
    // have changed in place.
    const PRCache m = measure(last);
    measurements_[last] = m;
    const int lines = calculateRowLines(last, m);
    // Appends the count if it is missing, and otherwise replaces the last one.
    if (lines_.size() + 1 == rows_.size())
        lines_.push_back(lines);
    else if (!lines_.empty())
        lines_.back() = lines;
}

// Gives the widths of title and text as if never wrapped. They don't depend on the destination
// width, so they stay valid when the window is resized.
PRCache KivWindowEventViewerModel::measure(const Postrow* row)
{
    PRCache m;
    const juce::String name = name_of(row->name);
    const juce::String device = name_of(row->devicename);
    const juce::String text = utf8(row->text);
    const float height = font_.getHeight();
    // With a fixed-width font, widths are character counts times mwidth_, which avoids measuring
    // strings. The 3 is the separator's length: a 5-letter name at 7 per character takes 8 × 7 =
    // 56.
    if (fixedwidth_) {
        if (name.isNotEmpty())
            m.titlewidth += float(name.length() + 3) * mwidth_;
        if (device.isNotEmpty())
            m.titlewidth += float(device.length() + 3) * mwidth_;
        if (row->badge)
            m.titlewidth +=
                std::max(0.7f * 1.5f * height, float(juce::String(int(row->badge)).length()) * mwidth_ + 4) + 5;
        int longest = 0;
        juce::StringArray lines;
        lines.addLines(text);
        for (int i = 0; i < lines.size(); ++i)
            longest = std::max(longest, lines[i].length() + (i > 0 ? 1 : 0));
        m.textwidth = int(std::ceil(float(longest) * mwidth_));
        return m;
    }
    const juce::Font bold = font_.boldened();
    // The cache holds the width of the name alone, shared by all rows with that name. Device and
    // badge differ from row to row and are added after the cache is written; adding them earlier
    // would spoil it for the other rows.
    symbol* key = row->name ? row->name : gensym("");
    if (const auto found = titlewidths_.find(key); found != titlewidths_.end()) {
        m.titlewidth = found->second;
    } else {
        m.titlewidth = name.isNotEmpty() ? bold.getStringWidthFloat(name) + bold.getStringWidthFloat(kTitleSeparator) : 0;
        titlewidths_[key] = m.titlewidth;
    }
    if (device.isNotEmpty())
        m.titlewidth += bold.getStringWidthFloat(device) + bold.getStringWidthFloat(kTitleSeparator);
    if (row->badge)
        m.titlewidth += std::max(bold.getStringWidthFloat(juce::String(int(row->badge))) + 4, 0.7f * 1.5f * height) + 5;
    // Text with newlines is laid out to find its widest line, since a plain string width doesn't
    // break it into lines.
    if (text.containsChar('\n')) {
        float widest = 0;
        layout_height(text, font_, float(kUnlimitedWidth), &widest);
        m.textwidth = int(std::ceil(widest));
    } else {
        m.textwidth = int(std::ceil(font_.getStringWidthFloat(text)));
    }
    return m;
}

int KivWindowEventViewerModel::calculateRowLines(const Postrow* row, const PRCache& m)
{
    // Must agree with paintListBoxItem: 10 on the left and 5 on the right make 15, and a time
    // stamp takes its width plus 12.
    const float reserve = showtimes_ ? timestampwidth_ + 12 + 15 : 15;
    // The quick way, for rows that need no wrapping. At width 500 without times, 485 is free:
    // title 100 and text 300 fit, so the newlines alone decide the count.
    if (float(destinationwidth_) - reserve > m.titlewidth + float(m.textwidth))
        return 1 + newlines(row->text);
    ++layouts_;
    // The text wraps in the column right of the title, so the title's width is lost on every line.
    // With title 100 and text 420 at width 500, the text is laid out in 385.
    const float height = layout_height(utf8(row->text), font_, float(destinationwidth_) - (reserve + m.titlewidth));
    // The added 1 absorbs small shortfalls before rounding down: 23.9 at a font height of 12 still
    // gives 2 lines. Even empty text takes one line.
    return std::max(1, int((height + 1) / font_.getHeight()));
}

// Counts every line again from the kept measurements, for the same rows in the same order.
void KivWindowEventViewerModel::rebuildLines()
{
    lines_.clear();
    for (const Postrow* row : rows_) {
        auto found = measurements_.find(row);
        if (found == measurements_.end())
            found = measurements_.emplace(row, measure(row)).first;
        lines_.push_back(calculateRowLines(row, found->second));
    }
}

void KivWindowEventViewerModel::setDestinationWidth(int width)
{
    if (width == destinationwidth_)
        return;
    destinationwidth_ = width;
    rebuildLines();
}

void KivWindowEventViewerModel::setFont(juce::Font font)
{
    font_ = font;
    const float m = font_.getStringWidthFloat("m");
    // Takes the font as fixed-width when "i", "m" and "W" are equally wide; measure then uses its
    // shorter way.
    fixedwidth_ = m > 0 && font_.getStringWidthFloat("i") == m && font_.getStringWidthFloat("W") == m;
    mwidth_ = fixedwidth_ ? m : 0;
    // The measurements must be renewed before the lines are counted from them.
    fontChanged();
    rebuildLines();
}

void KivWindowEventViewerModel::fontChanged()
{
    // Both caches hold widths in the old font, and so does the reserved stamp width.
    measurements_.clear();
    titlewidths_.clear();
    timestampwidth_ = font_.getStringWidthFloat(">5 mins");
    for (const Postrow* row : rows_)
        measurements_[row] = measure(row);
}

juce::String KivWindowEventViewerModel::getTimeStampForRow(int row)
{
    const Postrow* r = rowAt(row);
    if (!r)
        return {};
    double now = 0;
    clock_getftime(&now);
    // The age is worked out at each call, so a repaint is enough to bring the stamps up to date.
    return eventviewer_age_text(now - r->time);
}

void KivWindowEventViewerModel::selectionChanged()
{
    object_method(box_, gensym("selectionchanged"));
}

void KivWindowEventViewerModel::rowClicked(int row, const juce::MouseEvent& e)
{
    const juce::ModifierKeys mods = kiv::toolkit::with_x11_keys(e.mods);
    const bool control = (mods.getRawFlags() & kiv::toolkit::kSuperFlag) != 0;
    // Only clicks that ask for a menu go on from here; changes of selection arrive through
    // selectionChanged.
    if (!(mods.isPopupMenu() || mods.isRightButtonDown() || (control && mods.isLeftButtonDown())))
        return;
    const juce::Point<int> screen = e.getScreenPosition();
    // Sends the row's pointer, null when there is no such row, whereas rowDoubleClicked sends the
    // row's number.
    object_method(box_, gensym("contextmenu"), rowAt(row), reinterpret_cast<void*>(t_atom_long(screen.x)),
                  reinterpret_cast<void*>(t_atom_long(screen.y)));
}

void KivWindowEventViewerModel::rowDoubleClicked(int row)
{
    object_method(box_, gensym("rowdoubleclicked"), reinterpret_cast<void*>(t_atom_long(row)));
}

void KivWindowEventViewerModel::mouseIsOverRow(int row)
{
    const Postrow* r = rowAt(row);
    // Sends null when the pointer is over no row or the row leads to no object, so the box hears
    // of that as well.
    object_method(box_, gensym("tinge"), r ? referent_of(r) : nullptr);
}

void KivWindowEventViewerModel::openFiles(const juce::StringArray& paths)
{
    for (const juce::String& p : paths) {
        short path = 0;
        char name[4096] = {};
        // A path that can't be resolved is skipped, and the remaining files are still opened.
        if (path_frompathname(p.toRawUTF8(), &path, name) != 0)
            continue;
        // Opened by its kind: a patcher already shown is fronted, a project loaded.
        dropload(name, path);
    }
}

}  // namespace kiv::app
