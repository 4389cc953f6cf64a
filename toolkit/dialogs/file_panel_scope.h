// Tells the application's file-panel hook that a file panel is up for the life of the scope.
#pragma once

namespace kiv::toolkit {

class FilePanelScope {
public:
    FilePanelScope();
    ~FilePanelScope();
    FilePanelScope(const FilePanelScope&) = delete;
    FilePanelScope& operator=(const FilePanelScope&) = delete;
};

}  // namespace kiv::toolkit
