// The in-place name editor of a snapshot row.
#include "kiv/attr.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "snapshotlist/snapshotlistview.h"

namespace kiv::controls::snapshotlist {
SnapshotLabel::SnapshotLabel(t_snapshotlistview* box) : juce::Label({}, {}), box_(box)
{
    setColour(juce::Label::backgroundColourId, theme_colour("inspector_texteditor_background"));
    setColour(juce::TextEditor::highlightColourId, theme_colour("inspector_selection"));
}

void SnapshotLabel::parentHierarchyChanged()
{
    juce::Label::parentHierarchyChanged();
    if (getParentComponent() && !isBeingEdited())
        showEditor();
}

// The row gives the label its whole area; the editor keeps clear of the marker columns.
void SnapshotLabel::resized()
{
    if (auto* editor = getCurrentTextEditor())
        editor->setBounds(inset, 2, juce::jmax(0, getWidth() - inset - 2), juce::jmax(0, getHeight() - 4));
}

void SnapshotLabel::paint(juce::Graphics& g)
{
    g.setColour(findColour(juce::Label::backgroundColourId));
    g.fillRect(inset, 2, juce::jmax(0, getWidth() - inset - 2), juce::jmax(0, getHeight() - 4));
}

// The label takes the editor's text after this call; the edit ends once it has.
void SnapshotLabel::editorAboutToBeHidden(juce::TextEditor* editor)
{
    juce::Label::editorAboutToBeHidden(editor);
    juce::Component::SafePointer<SnapshotLabel> self(this);
    juce::MessageManager::callAsync([self] {
        if (self && self->getParentComponent() && self->box_)
            object_attr_setlong(&self->box_->b.b_ob, gensym("rowtoedit"), -1);
    });
}

}  // namespace kiv::controls::snapshotlist
