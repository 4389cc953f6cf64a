// A copy of the program in a temporary folder whose "packages" folder holds one package,
// "Greeter", for the program tests of packages.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "program_support.h"

namespace kiv::test {

// The program in the folder, so that the folder's "packages" is its own: a link to the built
// program (a copy where the two lie on different file systems).
inline std::filesystem::path program_beside_packages(const TempFolder& folder)
{
    const std::filesystem::path program = std::filesystem::path(folder.path()) / "kiv";
    std::error_code linked;
    std::filesystem::create_hard_link(KIV_PROGRAM_PATH, program, linked);
    if (linked)
        std::filesystem::copy_file(KIV_PROGRAM_PATH, program);
    return program;
}

// A patcher that prints "<word>: bang" when it loads.
inline std::string printing_patcher(const std::string& word)
{
    return program_patcher(program_box("obj-1", "newobj", "loadbang", 20) + ", " +
                               program_box("obj-2", "newobj", "print " + word, 50),
                           program_cord("obj-1", 0, "obj-2"));
}

// The package "Greeter" with its info, its folder returned.
inline std::filesystem::path greeter_package(const TempFolder& folder)
{
    const std::filesystem::path package = std::filesystem::path(folder.path()) / "packages" / "Greeter";
    std::filesystem::create_directories(package);
    std::ofstream(package / "package-info.json") << R"({"name": "Greeter"})";
    return package;
}

// The abstraction "greetabs" (printing the word) in the package's "patchers" folder, and
// "elsewhere/main.kivpat", a patcher outside the package that holds one "greetabs" box.
inline void greeter_abstraction(const TempFolder& folder, const std::string& word)
{
    const std::filesystem::path patchers = greeter_package(folder) / "patchers";
    std::filesystem::create_directories(patchers);
    std::ofstream(patchers / "greetabs.kivpat") << printing_patcher(word);
    const std::filesystem::path elsewhere = std::filesystem::path(folder.path()) / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::ofstream(elsewhere / "main.kivpat") << program_patcher(program_box("obj-1", "newobj", "greetabs", 20), "");
}

// "kivpackages.json" with the text (none for null) in the Settings folders of the runtime
// program and of the editing environment.
inline void package_preferences(const TempFolder& folder, const char* text)
{
    for (const char* product : {"kiv", "Kiv 8"}) {
        const std::filesystem::path settings = std::filesystem::path(folder.path()) / "Norwend" / product / "Settings";
        std::filesystem::create_directories(settings);
        std::filesystem::remove(settings / "kivpackages.json");
        if (text)
            std::ofstream(settings / "kivpackages.json") << text;
    }
}

}  // namespace kiv::test
