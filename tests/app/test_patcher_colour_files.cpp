// A patcher's own style colours in its file: loaded and saved by the editing environment (the
// program is a runtime and never saves), then run by the kiv program.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "kiv/core.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/jfileformat.h"
#include "kiv/jloading.h"
#include "kiv/jnewobj.h"
#include "kiv/jpatcher.h"
#include "kiv/jstyle.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/objects.h"
#include "kiv/path.h"
#include "editing_environment.h"
#include "program_support.h"

namespace {

using kiv::test::ProgramRun;
using kiv::test::read_all;
using kiv::test::run_program;
using kiv::test::TempFolder;

// Writes one patcher file with colour entries at its top level and one without, passes each
// through load_and_save into a second folder, and reads the saved JSON back as a dictionary. The
// checks on these dictionaries show which keys a save keeps and which it leaves out. The program
// then runs both saved files in one call, so the saves must come first: they fill the folder that
// the program is given.
class PatcherColourFiles : public kiv::test::EditingEnvironment {
protected:
    // The saved file's patcher dictionary, as JSON text.
    static std::string saved_copy(const std::string& name, const std::string& from, const std::string& to)
    {
        load_and_save(name, from, to);
        return read_all(to + "/" + name);
    }
};

// A patcher file with the given top-level entries and a box that prints when it loads.
std::string patcher_file(const std::string& entries)
{
    // The entries are spliced in directly before "boxes", so they must be empty or end with a
    // comma; otherwise the text is no valid JSON.
    return R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 640.0, 480.0], )" + entries +
           R"("boxes": [{"box": {"id": "obj-1", "kivclass": "newobj", "text": "loadbang", "patching_rect": [20.0, 20.0, 60.0, 22.0]}},)"
           R"({"box": {"id": "obj-2", "kivclass": "newobj", "text": "print coloured", "patching_rect": [20.0, 60.0, 90.0, 22.0]}}],)"
           R"("lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}}]}})";
}

// Returns the inner "patcher" dictionary as a clone that the caller must free, or null when the
// text does not parse or has no such entry.
t_dictionary* patcher_of(const std::string& json)
{
    t_dictionary* whole = dictionary_fromjson(json.c_str());
    object* inner = nullptr;
    if (whole)
        dictionary_getdictionary(whole, gensym("patcher"), &inner);
    // The clone is taken before the whole is freed, because the inner dictionary is part of it and
    // would not outlive it.
    t_dictionary* copy = inner ? dictionary_clone(reinterpret_cast<t_dictionary*>(inner)) : nullptr;
    if (whole)
        object_free(whole);
    return copy;
}

TEST_F(PatcherColourFiles, SavedFileKeepsOwnColoursUnderTheirKeysAndRuns)
{
    TempFolder original, saved;
    // "textcolor" holds the value the patcher shows anyway, so it does not become its own.
    std::ofstream(original.path() + "/coloured.kivpat")
        << patcher_file(R"("bgcolor": [0.2, 0.3, 0.4, 1.0], "default_bgcolor": [0.5, 0.1, 0.1, 1.0],)"
                        R"( "textcolor": [0.0, 0.0, 0.0, 1.0], "bgfillcolor_angle": 45.0,)");
    std::ofstream(original.path() + "/plain.kivpat") << patcher_file("");

    t_dictionary* coloured = patcher_of(saved_copy("coloured.kivpat", original.path(), saved.path()));
    ASSERT_NE(coloured, nullptr);
    long n = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(coloured, gensym("bgcolor"), &n, &av), 0);
    ASSERT_EQ(n, 4);
    EXPECT_DOUBLE_EQ(atom_getfloat(av + 2), 0.4);
    ASSERT_EQ(dictionary_getatoms(coloured, gensym("default_bgcolor"), &n, &av), 0);
    EXPECT_DOUBLE_EQ(atom_getfloat(av), 0.5);
    double angle = 0;
    EXPECT_EQ(dictionary_getfloat(coloured, gensym("bgfillcolor_angle"), &angle), 0);
    EXPECT_EQ(angle, 45);
    // Apart from "textcolor", these keys were not in the written file, so finding one would mean
    // that the save had added a colour the patcher does not own.
    for (const char* key : {"textcolor", "locked_bgcolor", "editing_bgcolor", "darkcolor"})
        EXPECT_FALSE(dictionary_hasentry(coloured, gensym(key))) << key;
    object_free(coloured);

    t_dictionary* plain = patcher_of(saved_copy("plain.kivpat", original.path(), saved.path()));
    ASSERT_NE(plain, nullptr);
    for (const char* key : {"bgcolor", "default_bgcolor", "editing_bgcolor", "textcolor", "bgfillcolor_type"})
        EXPECT_FALSE(dictionary_hasentry(plain, gensym(key))) << key;
    object_free(plain);

    const ProgramRun run = run_program(saved, "--until-idle coloured.kivpat plain.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(kiv::test::own_errors(run.err), "");
    // Each file's loadbang fires once into its own print box, so two files give exactly two lines.
    EXPECT_EQ(run.out, "coloured: bang\ncoloured: bang\n");
}

}  // namespace
