// The modal open and save panels.
#include "filepanels/filepanel_dialog.h"

#include "dialogs/dialog_windows.h"
#include "dialogs/file_panel_scope.h"
#include "kiv/juce_text.h"
#include "kiv/translate.h"

namespace kiv::toolkit::filepanels {
namespace {

// Runs each panel as a modal dialog around a file browser and hands back the files the user
// confirmed. A request sets up a FilePanel, whose constructor fills the filter before it builds
// the browser that uses it; show then blocks until a button calls end_dialog with 0 or 1. In a
// save panel the chosen pair, the allowed extensions and the filter change together in
// choose_pair, reached from the popup or from a typed name. The confirm step fills the results,
// which the run functions copy out once the dialog has ended.
constexpr int kWidth = 640;
constexpr int kOpenHeight = 440;
constexpr int kSaveHeight = 480;
constexpr int kPopupRow = 36;
constexpr int kButtonRow = 40;

juce::String translated(const char* text)
{
    return kiv::utf8_string(str_tr(text));
}

// Extensions come without a dot, so "wav" becomes "*.wav". An empty list gives no patterns, which
// the filter takes as showing everything.
std::vector<std::string> wildcards(const std::vector<std::string>& extensions)
{
    std::vector<std::string> patterns;
    for (const std::string& extension : extensions)
        patterns.push_back("*." + extension);
    return patterns;
}

struct Runners {
    OpenPanelRunner open;
    SavePanelRunner save;
};

// Both functions start empty, and an empty one means that the panel of this file is shown.
Runners& runners()
{
    static Runners r;
    return r;
}

// The panel is a local of the calling function, which reads its results after this returns. A
// result of 0 means cancelled.
int show(FilePanel& panel, const juce::String& title, int height)
{
    panel.setSize(kWidth, height);
    return NativeDialogWindow::showModalDialog(title, &panel, nullptr, juce::Colours::lightgrey, true, true, false);
}

}  // namespace

void PatternFilter::set(std::vector<std::string> list)
{
    // The browser's scan may be reading the patterns while the popup replaces them, so both sides
    // take the lock.
    std::lock_guard<std::mutex> hold(lock);
    patterns = std::move(list);
}

bool PatternFilter::isFileSuitable(const juce::File& file) const
{
    std::lock_guard<std::mutex> hold(lock);
    return should_show(patterns, file.getFullPathName().toStdString());
}

bool PatternFilter::isDirectorySuitable(const juce::File& file) const
{
    // The same rule serves folders, because should_show lets plain folders through even when their
    // names match no pattern.
    return isFileSuitable(file);
}

FilePanel::FilePanel(const OpenRequest& request)
{
    filter.set(request.patterns);
    int flags = juce::FileBrowserComponent::openMode;
    if (request.options & panel_files)
        flags |= juce::FileBrowserComponent::canSelectFiles;
    if (request.options & panel_folders)
        flags |= juce::FileBrowserComponent::canSelectDirectories;
    if (request.options & panel_several)
        flags |= juce::FileBrowserComponent::canSelectMultipleItems;
    confirm_button.setButtonText(translated("Open"));
    build(flags, request.start);
}

FilePanel::FilePanel(const SaveRequest& request) : saving(true), formats(request.formats)
{
    // A generic table holds one pair without extensions; the allowed types then stay empty and the
    // filter hides nothing.
    if (!formats.generic && !formats.table.empty())
        allowed_types = formats.table.front().extensions;
    filter.set(wildcards(allowed_types));
    confirm_button.setButtonText(translated("Save"));
    // A start that is no existing folder, such as the empty file made for start 0, falls back to
    // the working directory.
    const juce::File start = request.start.isDirectory() ? request.start : juce::File::getCurrentWorkingDirectory();
    const juce::String proposed = kiv::utf8_string(request.name.c_str());
    // A proposed name that a folder of the start folder bears would open that folder instead.
    const juce::File named = proposed.isEmpty() ? start : start.getChildFile(proposed);
    build(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
          named.isDirectory() ? start : named);
    // The name field is where the keys go first.
    if (juce::TextEditor* field = name_field()) {
        field->setExplicitFocusOrder(1);
        // The browser was given only the start folder in this case, so the proposed name has to be
        // written into the field here. With no proposal, named is the start folder itself and the
        // field is left alone.
        if (named.isDirectory() && proposed.isNotEmpty())
            field->setText(proposed, false);
    }
    // The popup only when there is a choice.
    if (formats.table.size() >= 2) {
        types_label.setText(translated("Filetypes:"), juce::dontSendNotification);
        types_label.setJustificationType(juce::Justification::centredRight);
        types_label.setColour(juce::Label::textColourId, juce::Colours::grey);
        types_label.setFont(juce::Font(11.0f));
        // Item ids start at 1 because a combo box keeps 0 for no selection; the item index still
        // equals the index of the pair in the table.
        for (size_t i = 0; i < formats.table.size(); ++i)
            types_popup.addItem(kiv::utf8_string(formats.table[i].description.c_str()), int(i) + 1);
        // No notification is needed, since the filter was already set from the first pair above.
        types_popup.setSelectedItemIndex(0, juce::dontSendNotification);
        types_popup.onChange = [this] { choose_pair(types_popup.getSelectedItemIndex()); };
        addAndMakeVisible(types_label);
        addAndMakeVisible(types_popup);
    }
}

FilePanel::~FilePanel()
{
    // The browser outlives this body as a member, so the panel stops listening before its own
    // parts go.
    if (files)
        files->removeListener(this);
}

void FilePanel::build(int flags, const juce::File& start)
{
    // The browser keeps a pointer to the filter. The filter is declared before the browser in the
    // class and is therefore destroyed after it.
    files = std::make_unique<juce::FileBrowserComponent>(flags, start, &filter, nullptr);
    files->addListener(this);
    addAndMakeVisible(*files);
    cancel_button.setButtonText(translated("Cancel"));
    confirm_button.onClick = [this] { confirm(); };
    cancel_button.onClick = [this] { end_dialog(*this, 0); };
    addAndMakeVisible(confirm_button);
    addAndMakeVisible(cancel_button);
}

juce::TextEditor* FilePanel::name_field() const
{
    if (!saving || !files)
        return nullptr;
    // The field is found by type among the browser's direct children; the first text editor is
    // taken.
    for (juce::Component* child : files->getChildren())
        if (auto* field = dynamic_cast<juce::TextEditor*>(child))
            return field;
    return nullptr;
}

void FilePanel::choose_pair(int index)
{
    // An index of -1, which the popup gives when nothing is selected, changes nothing.
    if (index < 0 || size_t(index) >= formats.table.size() || formats.generic)
        return;
    pair = index;
    allowed_types = formats.table[size_t(index)].extensions;
    filter.set(wildcards(allowed_types));
    // The refresh comes after the filter is set, so that the new listing is made with the new
    // patterns.
    files->refresh();
}

// A typed name with another listed extension switches the format to that extension's pair.
void FilePanel::follow_name()
{
    const juce::TextEditor* field = name_field();
    if (field == nullptr || formats.generic)
        return;
    const int holder = pair_of_extension(formats.table, extension_of(field->getText().toStdString()));
    // Returning when the pair is unchanged spares the browser a new scan at each selection change.
    if (holder < 0 || holder == pair)
        return;
    // The popup is updated silently, because its onChange would call choose_pair a second time.
    if (types_popup.getNumItems() > 0)
        types_popup.setSelectedItemIndex(holder, juce::dontSendNotification);
    choose_pair(holder);
}

void FilePanel::selectionChanged()
{
    follow_name();
}

void FilePanel::confirm()
{
    results.clear();
    if (saving) {
        const juce::TextEditor* field = name_field();
        const std::string typed = field ? field->getText().trim().toStdString() : std::string();
        // Returning without end_dialog leaves the panel open, here and at the other early returns.
        if (typed.empty())
            return;
        // This must come before the extension is applied. With pairs wav and aif and the first one
        // chosen, "mix.aif" switches to the second pair and stays as typed; otherwise it would
        // become "mix.aif.wav".
        follow_name();
        const std::string name = formats.generic ? typed : apply_extension(typed, formats.table[size_t(pair)]);
        const juce::File file = files->getRoot().getChildFile(kiv::utf8_string(name.c_str()));
        if (file.isDirectory())
            return;
        if (file.existsAsFile() &&
            !juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::WarningIcon, translated("Replace?"),
                                                "\"" + file.getFileName() + "\" " +
                                                    translated("already exists. Do you want to replace it?"),
                                                translated("Replace"), translated("Cancel"), this, nullptr))
            return;
        results.add(file);
    } else {
        for (int i = 0; i < files->getNumSelectedFiles(); ++i) {
            const juce::File file = files->getSelectedFile(i);
            // Empty entries and names that do not exist are dropped, but the browsed folder itself
            // is accepted.
            if (file != juce::File() && (file.exists() || file == files->getRoot()))
                results.add(file);
        }
        // A folder chosen where only files may be chosen is opened instead.
        if (results.size() == 1 && results[0].isDirectory() && !files->currentFileIsValid()) {
            files->setRoot(results[0]);
            // Emptied so that the check below keeps the panel open on the new folder.
            results.clear();
        }
        if (results.isEmpty())
            return;
    }
    end_dialog(*this, 1);
}

void FilePanel::resized()
{
    auto area = getLocalBounds().reduced(8);
    auto buttons = area.removeFromBottom(kButtonRow).reduced(0, 8);
    cancel_button.setBounds(buttons.removeFromRight(90));
    buttons.removeFromRight(8);
    confirm_button.setBounds(buttons.removeFromRight(90));
    // The popup is made visible only when there are two or more formats, so otherwise the browser
    // takes its row.
    if (types_popup.isVisible()) {
        auto row = area.removeFromBottom(kPopupRow).reduced(0, 6);
        // At the panel width of 640 the row is 624 wide, so the popup gets 312 and starts at 164,
        // centred; the label takes the 64 pixels from 92, leaving a gap of 8.
        const int popup_width = std::max(192, row.getWidth() / 2);
        const juce::Rectangle<int> popup((row.getWidth() - popup_width) / 2 + row.getX(), row.getY(), popup_width,
                                         row.getHeight());
        types_popup.setBounds(popup);
        types_label.setBounds(popup.getX() - 8 - 64, row.getY(), 64, row.getHeight());
    }
    files->setBounds(area);
}

void set_panel_runners(OpenPanelRunner open, SavePanelRunner save)
{
    // Both are replaced at once; passing empty functions brings the built-in panels back.
    runners() = {std::move(open), std::move(save)};
}

bool run_open_panel(const OpenRequest& request, juce::Array<juce::File>& chosen)
{
    if (runners().open)
        return runners().open(request, chosen);
    FilePanel panel(request);
    if (show(panel, request.title, kOpenHeight) == 0)
        return false;
    chosen = panel.results;
    return !chosen.isEmpty();
}

bool run_save_panel(const SaveRequest& request, juce::File& chosen)
{
    if (runners().save)
        return runners().save(request, chosen);
    // Only the edit commands answer while the panel is up.
    const kiv::toolkit::FilePanelScope scope;
    FilePanel panel(request);
    // The name field takes the keys once the panel shows.
    juce::MessageManager::callAsync([shown = juce::Component::SafePointer<FilePanel>(&panel)] {
        if (shown != nullptr && shown->name_field() != nullptr && shown->isShowing())
            shown->name_field()->grabKeyboardFocus();
    });
    if (show(panel, translated("Save"), kSaveHeight) == 0 || panel.results.isEmpty())
        return false;
    chosen = panel.results[0];
    return true;
}

}  // namespace kiv::toolkit::filepanels
