/*
 * Sets up in two layers what a text editor case needs. A global environment starts the kernel once
 * for the test program and registers the owner's class, which has to exist before an owner can be
 * allocated. Around each case the fixture then swaps in its own console recorder and clipboard,
 * empties a folder and gets its path number. Editors and owners made through the fixture are
 * listed there and freed at the end of the case, and what an owner is told lands in the fixture's
 * strings, where the case reads it.
 */
#pragma once
// Text editor objects over a started kernel with the window class (no window factory: no real
// window), an in-process clipboard, a temporary folder for files and a recording owner whose
// "edcansave" answer the case sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/clipboard_backend.h"
#include "kiv/core.h"
#include "kiv/fileref.h"
#include "kiv/jcolor.h"
#include "kiv/jed.h"
#include "kiv/jwind.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/systemclip.h"
#include "objects/app_interfaces.h"
#include "texteditor/jed_object.h"

namespace kiv::controls::texteditor::test {

// The object header comes first, so a pointer to this struct also serves as an object pointer. The
// memory comes from object_alloc, which runs no C++ constructors; the strings are therefore held
// by pointer and belong to the fixture.
struct RecordingOwner {
    object ob;
    t_atom_long cansave;  // edcansave's answer
    t_atom_long embed;
    std::vector<std::string>* told;
    std::string* closed_text;
    double windowrect[4];  // answered to "getwindowrect"; "setwindowrect" replaces it
};

inline t_atom_long owner_getwindowrect(RecordingOwner* x, object*, double* r)
{
    std::copy(x->windowrect, x->windowrect + 4, r);
    return 1;
}

inline t_atom_long owner_setwindowrect(RecordingOwner* x, object*, const double* r)
{
    std::copy(r, r + 4, x->windowrect);
    return 1;
}

inline t_atom_long owner_edcansave(RecordingOwner* x, t_handle, t_atom_long, const char* name, t_atom_long)
{
    // The name has to be non-null, since it is appended to a std::string.
    x->told->push_back(std::string("edcansave ") + name);
    return x->cansave;
}

inline void owner_eddidsave(RecordingOwner* x, const char* name, t_atom_long)
{
    x->told->push_back(std::string("eddidsave ") + name);
}

// A null text is recorded as empty. A case that puts a marker into the string beforehand can tell
// whether this message came at all.
inline void owner_edclose(RecordingOwner* x, char** text, t_atom_long, object*)
{
    *x->closed_text = text ? *text : "";
}

class JedKernel : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The kernel has to be up before any class is registered.
        ASSERT_EQ(kiv_core_init(0), 0);
        jcolor_initclass();
        clipboard_initclass();
        jwind_initclass();
        jed_initclass();
        kivclass* c = class_new("jedrecordingowner", nullptr, nullptr, sizeof(RecordingOwner), nullptr, 0);
        // These handlers take raw pointers instead of atoms, which is what atomtype_cant declares.
        class_addmethod(c, as_m(&owner_edcansave), "edcansave", atomtype_cant, 0);
        class_addmethod(c, as_m(&owner_eddidsave), "eddidsave", atomtype_cant, 0);
        class_addmethod(c, as_m(&owner_edclose), "edclose", atomtype_cant, 0);
        class_addmethod(c, as_m(&owner_getwindowrect), "getwindowrect", atomtype_cant, 0);
        class_addmethod(c, as_m(&owner_setwindowrect), "setwindowrect", atomtype_cant, 0);
        class_addattr(c, attr_offset_new("embed", gensym("long"), 0, nullptr, nullptr, offsetof(RecordingOwner, embed)));
        class_register(gensym("nobox"), c);
        owner_class = c;
    }
    void TearDown() override { kiv_core_deinit(); }

    template <class F>
    static method as_m(F f)
    {
        // The handlers differ in signature while method is a single type; going through void (*)()
        // is the usual way to convert without a mismatch warning.
        return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
    }
    static inline kivclass* owner_class = nullptr;
};

// Being inline, the variable exists once however many test files include this header, so the
// environment is added once, before main runs. GoogleTest owns and deletes it.
inline ::testing::Environment* const jed_kernel_environment = ::testing::AddGlobalTestEnvironment(new JedKernel);

// Console lines, kept in order.
class RecordingCore : public kiv::CoreInterface {
public:
    void object_poststring(object*, long, long, const char* text) override { lines.emplace_back(text ? text : ""); }
    std::vector<std::string> lines;
};

class JedObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_core = kiv::core_interface();
        // The recorder is a member of the fixture, so TearDown has to put the previous core back
        // before the fixture goes away.
        kiv::set_core_interface(&posts);
        kiv::toolkit::set_clipboard_backend(kiv::toolkit::make_local_clipboard_backend());
        // The case's name keeps the folders of different cases apart; the removal below clears
        // what an interrupted run left behind.
        dir = std::filesystem::temp_directory_path() /
              ("jed_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        char name[MAX_FILENAME_CHARS] = {};
        ASSERT_EQ(path_frompathname(dir.c_str(), &folder, name), 0);
    }
    void TearDown() override
    {
        // Editors go before owners because a closing editor may still send "edclose" to its owner.
        // Null entries are editors that forget() has struck out.
        for (object* e : editors)
            if (e)
                object_free(e);
        for (RecordingOwner* o : owners)
            object_free(o);
        std::filesystem::remove_all(dir);
        kiv::toolkit::set_clipboard_backend(nullptr);
        kiv::set_core_interface(previous_core);
    }
    // Whether a console line holds the text.
    bool posted(const std::string& text) const
    {
        for (const std::string& line : posts.lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Hidden editors: flag bit 0.
    t_jed* make(object* owner = nullptr)
    {
        object* e = jed_new(owner, 1);
        // Listed for TearDown to free. A case whose editor is freed by other code must call
        // forget(), or it would be freed twice.
        editors.push_back(e);
        return as_jed(e);
    }
    RecordingOwner* make_owner(t_atom_long cansave)
    {
        auto* o = static_cast<RecordingOwner*>(object_alloc(JedKernel::owner_class));
        o->cansave = cansave;
        o->told = &told;
        o->closed_text = &closed_text;
        owners.push_back(o);
        return o;
    }
    void write(const char* name, const std::string& bytes)
    {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // when the function returns.
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string read(const char* name)
    {
        std::ifstream in(dir / name, std::ios::binary);
        // A file that cannot be opened reads as an empty string, just like an empty one.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string text_of(t_jed* x) { return whole_text(x).toStdString(); }
    static juce::Range<int> selection(t_jed* x) { return code_editor(x).getHighlightedRegion(); }
    // Forgets an editor freed by the code under test.
    void forget(t_jed* x)
    {
        // Only addresses are compared, so the freed editor is not read.
        for (object*& e : editors)
            if (e == &x->ob)
                e = nullptr;
    }

    RecordingCore posts;
    kiv::CoreInterface* previous_core = nullptr;
    std::filesystem::path dir;
    short folder = 0;
    std::vector<object*> editors;
    std::vector<RecordingOwner*> owners;
    std::vector<std::string> told;
    std::string closed_text;
};

}  // namespace kiv::controls::texteditor::test
