// The reference sidebar's list: sections and rows from the box, their painting in the theme's
// colours, selection, opening and drags.
#include "docs/refbar.h"
#include "docs/refpage.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/juce_text.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "window/kiv_look_and_feel.h"

namespace kiv::app::docs {
namespace {

using kiv::toolkit::Section;

// Sections are opaque handles to the list. The ones it passes back come from getSectionAtIndex,
// which hands out RefSection pointers, so the cast holds. Null passes through and callers must
// allow for it.
RefSection* refbar_section_of(Section s)
{
    return static_cast<RefSection*>(s);
}

// These are the kinds objectinfo_open opens as document files. Their rows are titled by digest
// instead of by name.
bool refbar_doc_role(symbol* role)
{
    return role == gensym("vignette") || role == gensym("tutorial") || role == gensym("topic");
}

// Order matters: the two patcher kinds win over the namespace, and the namespace wins over the
// record's own kind. A "poly_patcher" in "wom_dsp" therefore gets the "patcher" icon.
symbol* refbar_icon_kind(const t_objectinfo* info)
{
    if (info->kind == gensym("pfft_patcher") || info->kind == gensym("poly_patcher"))
        return gensym("patcher");
    if (info->classnamespace == gensym("wom_dsp"))
        return gensym("womobject");
    if (info->classnamespace == gensym("wusk"))
        return gensym("wuskobject");
    return info->kind;
}

}  // namespace

juce::String RefbarListModel::getSectionHeaderName(Section s)
{
    RefSection* r = refbar_section_of(s);
    return r && r->label ? kiv::utf8_string(r->label->name) : juce::String();
}

juce::Font RefbarListModel::getSectionHeaderFont(Section s)
{
    return HierarchicalListBoxModel::getSectionHeaderFont(s).withPointHeight(14.0f);
}

// The row counts marked records only. The outputs are cleared first, so a row that no longer
// exists after filtering comes out blank instead of keeping old content.
void RefbarListModel::getSectionItem(Section s, int row, juce::Image& icon, juce::Image* secondIcon,
                                     juce::String& text, juce::String& detail)
{
    icon = {};
    if (secondIcon)
        *secondIcon = {};
    text = detail = {};
    t_objectinfo* info = refsection_marked_item(refbar_section_of(s), row);
    if (!info)
        return;
    if (refbar_doc_role(info->kind)) {
        // The first one present is used: digest, then display name, then plain name.
        symbol* shown = info->digest ? info->digest : info->displayname ? info->displayname : info->name;
        text = kiv::utf8_string(shown->name);
    } else {
        // Runs while painting, so a digest found in the class information is stored in the record
        // and later paints skip the lookup. A record without a namespace is looked up under "box".
        if (!info->digest) {
            symbol* ns = info->classnamespace ? info->classnamespace : gensym("box");
            if (t_dictionary* classinfo = object_refpage_get_class_info_fromclassname_ex(ns, info->name)) {
                symbol* digest = nullptr;
                if (dictionary_getsym(classinfo, gensym("digest"), &digest) == 0 && digest)
                    info->digest = digest;
                info->description = classinfo;
            }
        }
        text = kiv::utf8_string((info->displayname ? info->displayname : info->name)->name);
        if (info->digest)
            detail = kiv::utf8_string(info->digest->name);
    }
    icon = refsection_kind_icon(refbar_icon_kind(info));
}

// Opens records with no namespace or with "box" or "wusk"; a double click on one from another
// namespace, such as "wom_dsp", is ignored.
void RefbarListModel::sectionItemDoubleClicked(Section s, int row, const juce::MouseEvent&)
{
    t_objectinfo* info = refsection_marked_item(refbar_section_of(s), row);
    if (!info)
        return;
    symbol* ns = info->classnamespace;
    if (!ns || ns == gensym("box") || ns == gensym("wusk"))
        objectinfo_open(info);
}

// Publishes the selection through the box's attributes, so "selecteditem" passes through its
// setter as section name and record name. A row that matches no marked record, such as a negative
// one, returns early and the previous selection stays.
void RefbarListModel::selectedRowsChangedInSection(Section s, int row)
{
    RefSection* r = refbar_section_of(s);
    t_objectinfo* info = refsection_marked_item(r, row);
    if (!info)
        return;
    object_attr_setsym(box_, gensym("selectedname"), info->name);
    atom item[2];
    atom_setsym(item, r->name);
    atom_setsym(item + 1, info->name);
    object_attr_setvalueof(box_, gensym("selecteditem"), 2, item);
}

// Sets the background colour for the row before paintItemRow draws it. Selection wins over
// striping; otherwise rows 0, 2, 4 take the stripe and odd rows the plain background. With no
// current component the null list makes paintItemRow return false and nothing is drawn.
bool RefbarListModel::paintSectionRowItem(Section s, int row, juce::Graphics& g, int width, int height, bool selected)
{
    g.setColour(kiv::app::theme_colour(selected ? "inspector_selectedrow"
                                       : row % 2 == 0 ? "refbar_stripe2"
                                                      : "inspector_background"));
    RefbarComponent* c = box_->components->current();
    return paintItemRow(c ? &c->list() : nullptr, s, row, g, width, height, selected);
}

// Paints back to front: background, a one-pixel line along the top, the triangle, then the label.
// The first 26 pixels are kept for the triangle, so a header 100 wide leaves 74 for text, and one
// of 26 or less gets no text.
bool RefbarListModel::paintSectionHeader(Section s, juce::Graphics& g, int width, int height, bool highlighted)
{
    g.fillAll(kiv::app::theme_colour("inspector_header_background"));
    g.setColour(kiv::app::theme_colour("inspector_headerline"));
    g.fillRect(0, 0, width, 1);
    drawDisclosureTriangle(s, g, width, height, isSectionOpen(s), highlighted, false);
    g.setFont(getSectionHeaderFont(s));
    g.setColour(kiv::app::theme_colour("kivwindow_posttext"));
    if (width > 26)
        g.drawText(getSectionHeaderName(s), 26, 0, width - 26, height - 1, juce::Justification::centredLeft, true);
    return true;
}

juce::Colour RefbarListModel::getSectionHeaderBackgroundColour(Section, bool)
{
    return kiv::app::theme_colour("refbar_headerline");
}

juce::Colour RefbarListModel::getSectionHeaderTextColour(Section, bool)
{
    return kiv::app::theme_colour("kivwindow_posttext");
}

juce::Colour RefbarListModel::getSectionItemTextColour(Section, int, bool)
{
    return kiv::app::theme_colour("kivwindow_posttext");
}

}  // namespace kiv::app::docs
