// A fixed set of fonts for tests: a fontconfig configuration whose one font folder holds links
// to DejaVu faces that the set-up script installs (Sans, Sans Mono and Serif in Book and Bold
// from fonts-dejavu-core, the Serif italics from fonts-dejavu-extra), and nothing else.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kiv::test {

class PinnedFonts {
public:
    static constexpr int kFamilies = 3;

    PinnedFonts()
    {
        char name[] = "/tmp/kiv_fonts_XXXXXX";
        if (mkdtemp(name) == nullptr)
            return;
        root_ = name;
        const std::string folder = root_ + "/fonts";
        std::filesystem::create_directory(folder);
        for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf",
                                 "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf",
                                 "DejaVuSerif-BoldItalic.ttf"})
            std::filesystem::create_symlink(std::string("/usr/share/fonts/truetype/dejavu/") + file,
                                            folder + "/" + file);
        std::ofstream(config_file()) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                     << "<fontconfig>\n  <dir>" << folder << "</dir>\n  <cachedir>" << root_
                                     << "/cache</cachedir>\n</fontconfig>\n";
    }
    ~PinnedFonts()
    {
        if (!root_.empty())
            std::filesystem::remove_all(root_);
    }
    PinnedFonts(const PinnedFonts&) = delete;
    PinnedFonts& operator=(const PinnedFonts&) = delete;

    std::string config_file() const { return root_ + "/fonts.conf"; }

    // The environment that makes a process see only these fonts.
    void set_environment() const
    {
        setenv("FONTCONFIG_FILE", config_file().c_str(), 1);
        unsetenv("JUCE_FONT_PATH");
    }

private:
    std::string root_;
};

}  // namespace kiv::test
