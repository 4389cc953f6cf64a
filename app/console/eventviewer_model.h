// The console's event viewer model: the console rows that pass a view's filters, each measured
// once (title and text widths) and laid out into lines for the width the view has, with the
// colours, time stamps and clicks that the view box answers.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "console/postrow.h"
#include "kiv/types.h"

namespace kiv::app {

struct t_kivwindow;

// What an event viewer asks of its model.
class EventViewerModel {
public:
    virtual ~EventViewerModel() = default;
    virtual void getNumRows(int& rows) = 0;
    virtual int getCachedNumRows() = 0;
    virtual void getDataForRow(int row, juce::String& device, juce::String& name, juce::String& text) = 0;
    virtual void getBadgeForRow(int row, long& badge) = 0;
    virtual int getLinesForRow(int row) = 0;
    virtual void getBackgroundRowColor(int row, juce::Colour& colour) = 0;
    virtual void getSelectedBackgroundRowColor(int row, juce::Colour& colour) = 0;
    virtual void getBackgroundColor(juce::Colour& colour) = 0;
    virtual void getTextRowColor(int row, juce::Colour& colour) = 0;
    virtual void getObjectTextColor(int row, bool highlight, juce::Colour& colour) = 0;
    virtual void updateData() = 0;
    virtual juce::Font getFont() = 0;
    virtual void setFont(juce::Font font) = 0;
    virtual void setDestinationWidth(int width) = 0;
    virtual void selectionChanged() = 0;
    virtual void rowClicked(int row, const juce::MouseEvent& e) = 0;
    virtual void rowDoubleClicked(int row) = 0;
    virtual void mouseIsOverRow(int row) = 0;
    virtual void openFiles(const juce::StringArray& paths) = 0;
    virtual bool getShowTimes() = 0;
    virtual float getTimeStampWidth() = 0;
    virtual juce::String getTimeStampForRow(int row) = 0;
    virtual void recalculateLastRow() = 0;
};

// The filters of one console view; lists compare by pointer.
struct ConsoleFilter {
    std::string text;
    object* pattern = nullptr;  // a "kivpcre" for a text between slashes; owned
    int kind = -1;              // -1 every kind, else the one row type shown
    std::vector<object*> patchers;
    std::vector<symbol*> classes;
    std::vector<object*> objects;
    std::vector<object*> devices;
    object* sidebarpatcher = nullptr;
};

// One row's measurement: its titles (source, device, badge) and its text (widest line).
struct PRCache {
    float titlewidth = 0;
    int textwidth = 0;
};

// The text of a row's age ("< 30 s" ... ">5 mins").
juce::String eventviewer_age_text(double age_ms);

class KivWindowEventViewerModel : public EventViewerModel {
public:
    // Shows the console data's rows; sends its questions and events to the box.
    KivWindowEventViewerModel(t_kivwindow* data, object* box);
    ~KivWindowEventViewerModel() override;
    KivWindowEventViewerModel(const KivWindowEventViewerModel&) = delete;
    KivWindowEventViewerModel& operator=(const KivWindowEventViewerModel&) = delete;

    void getNumRows(int& rows) override;
    int getCachedNumRows() override { return cachednumrows_; }
    void getDataForRow(int row, juce::String& device, juce::String& name, juce::String& text) override;
    void getBadgeForRow(int row, long& badge) override;
    int getLinesForRow(int row) override;
    void getBackgroundRowColor(int row, juce::Colour& colour) override;
    void getSelectedBackgroundRowColor(int row, juce::Colour& colour) override;
    void getBackgroundColor(juce::Colour& colour) override;
    void getTextRowColor(int row, juce::Colour& colour) override;
    void getObjectTextColor(int row, bool highlight, juce::Colour& colour) override;
    void updateData() override;
    juce::Font getFont() override { return font_; }
    void setFont(juce::Font font) override;
    void setDestinationWidth(int width) override;
    void selectionChanged() override;
    void rowClicked(int row, const juce::MouseEvent& e) override;
    void rowDoubleClicked(int row) override;
    void mouseIsOverRow(int row) override;
    void openFiles(const juce::StringArray& paths) override;
    bool getShowTimes() override { return showtimes_; }
    float getTimeStampWidth() override { return timestampwidth_; }
    juce::String getTimeStampForRow(int row) override;
    void recalculateLastRow() override;

    // Appends the row (measured when it has no measurement yet).
    void add(Postrow* row);
    // Takes in the console rows after the ones already considered.
    void addNewRows();
    // Whether the row passes the filters.
    bool performFilter(const Postrow* row);
    // Sets the filter text (a pattern between slashes) and rebuilds; nothing when unchanged.
    void setTextFilter(const std::string& text);
    // Rebuilds every visible row's lines from its measurement.
    void rebuildLines();
    void setShowTimes(bool on) { showtimes_ = on; }

    ConsoleFilter& filter() { return filter_; }
    const std::vector<Postrow*>& rows() const { return rows_; }
    Postrow* rowAt(int row) const;
    t_kivwindow* data() const { return data_; }
    // The console data went: no rows are kept (their addresses are no longer the data's).
    void forgetData();
    size_t measurementCount() const { return measurements_.size(); }
    // Rows laid out to count their lines (the others fitted by their widths alone).
    int layoutCount() const { return layouts_; }
    const PRCache* measurementOf(const Postrow* row) const;

private:
    void checkForRegularExpression();
    void fontChanged();
    PRCache measure(const Postrow* row);
    int calculateRowLines(const Postrow* row, const PRCache& m);
    bool matches(const char* text) const;

    t_kivwindow* data_;
    object* box_;
    std::vector<Postrow*> rows_;
    std::vector<int> lines_;
    std::unordered_map<const Postrow*, PRCache> measurements_;
    std::unordered_map<symbol*, float> titlewidths_;
    juce::Font font_;
    bool fixedwidth_ = false;
    float mwidth_ = 0;
    int considered_ = 0;
    ConsoleFilter filter_;
    int cachednumrows_ = 0;
    int destinationwidth_ = 0;
    bool showtimes_ = false;
    float timestampwidth_ = 0;
    int layouts_ = 0;
};

}  // namespace kiv::app
