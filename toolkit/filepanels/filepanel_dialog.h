// The program's own modal open and save panels: a file browser filtered by wildcard patterns
// and, for saving with several formats, a "Filetypes:" popup.
#ifndef KIV_TOOLKIT_FILEPANEL_DIALOG_H
#define KIV_TOOLKIT_FILEPANEL_DIALOG_H

#include <functional>
#include <memory>
#include <mutex>

#include <juce_gui_basics/juce_gui_basics.h>

#include "filepanels/filepanel_formats.h"

namespace kiv::toolkit::filepanels {

// Panel options of the open panel.
enum { panel_files = 1, panel_folders = 2, panel_several = 4 };

struct OpenRequest {
    juce::String title;
    juce::File start;
    std::vector<std::string> patterns;
    int options = panel_files;
};

struct SaveRequest {
    juce::File start;
    std::string name;
    SaveFormats formats;
};

// Shows what should_show shows; asked from the browser's scanning thread.
class PatternFilter final : public juce::FileFilter {
public:
    PatternFilter() : juce::FileFilter({}) {}
    void set(std::vector<std::string> patterns);
    bool isFileSuitable(const juce::File& file) const override;
    bool isDirectorySuitable(const juce::File& file) const override;

private:
    mutable std::mutex lock;
    std::vector<std::string> patterns;
};

class FilePanel final : public juce::Component, private juce::FileBrowserListener {
public:
    explicit FilePanel(const OpenRequest& request);
    explicit FilePanel(const SaveRequest& request);
    ~FilePanel() override;

    juce::FileBrowserComponent& browser() { return *files; }
    // The save panel's name field (null for an open panel).
    juce::TextEditor* name_field() const;
    // The extensions the save panel allows now (empty: any name).
    const std::vector<std::string>& allowed() const { return allowed_types; }
    // The popup's choice: that pair's extensions become the allowed types.
    void choose_pair(int index);
    // The confirm button: ends the panel when what is chosen can be taken.
    void confirm();

    juce::Label types_label;
    juce::ComboBox types_popup;
    juce::TextButton confirm_button;
    juce::TextButton cancel_button;
    juce::Array<juce::File> results;

    void resized() override;

private:
    void build(int flags, const juce::File& start);
    void follow_name();
    void selectionChanged() override;
    void fileClicked(const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked(const juce::File&) override { confirm(); }
    void browserRootChanged(const juce::File&) override {}

    bool saving = false;
    SaveFormats formats;
    int pair = 0;
    std::vector<std::string> allowed_types;
    PatternFilter filter;
    std::unique_ptr<juce::FileBrowserComponent> files;
};

// Run the panel modally; true when the user confirmed. Tests replace them.
using OpenPanelRunner = std::function<bool(const OpenRequest&, juce::Array<juce::File>&)>;
using SavePanelRunner = std::function<bool(const SaveRequest&, juce::File&)>;
void set_panel_runners(OpenPanelRunner open, SavePanelRunner save);
bool run_open_panel(const OpenRequest& request, juce::Array<juce::File>& chosen);
bool run_save_panel(const SaveRequest& request, juce::File& chosen);

}  // namespace kiv::toolkit::filepanels

#endif
