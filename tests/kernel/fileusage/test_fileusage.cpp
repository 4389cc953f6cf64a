/*
 * Checks the messages that describe which files a patcher uses, and which objects are asked for
 * them. The report functions append atoms to a binbuf, the collector, and words() turns these into
 * one string to compare. For whole objects, fileutils_fileusage calls the object's own "fileusage"
 * method or, for a user-interface object, that of the painter stored in its box. The Reporter
 * class plays all of these roles and counts how often it was asked.
 */
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kernel/files/pathcache_test_support.h"
#include "kernel/objects/object_test_support.h"
#include "kiv/fileusage.h"

namespace kiv::test {
namespace {

using kiv::objects::as_method;

// The collector's atoms as words, ";" ending each message.
std::string words(binbuf* b)
{
    std::string out;
    long index = 0, word = 0;
    atom a;
    // The index and word variables hold the reading position between calls, and a result other
    // than 0 ends the loop. Atoms that are neither numbers of type long, symbols nor semicolons
    // show as "?", so an unexpected type fails the comparison.
    while (binbuf_getatom(b, &index, &word, &a) == 0) {
        if (!out.empty())
            out += ' ';
        switch (a.a_type) {
        case atomtype_long: out += std::to_string(a.a_w.w_long); break;
        case atomtype_symbol: out += a.a_w.w_sym->name; break;
        case atomtype_semicolon: out += ';'; break;
        default: out += '?';
        }
    }
    return out;
}

// Each case gets an empty collector that is freed at the end of its scope, so messages do not run
// on from one case to the next.
struct Collector {
    binbuf* b = binbuf_new();
    ~Collector() { object_free(b); }
};

class FileUsage : public CacheFixture {};

TEST_F(FileUsage, EachReportAppendsOneMessageToTheCollector)
{
    struct Case {
        const char* what;
        void (*report)(binbuf*);
        const char* expected;
        long atoms;  // with the ";": a name with a space stays one atom
    };
    // The atom count catches what the joined words hide: "#CX addfile 0 take 1.wav -7 ;" looks
    // like seven words but must be six atoms, with the file name as one symbol. The file rows pass
    // -7 as the folder, since 0 would start a search, as the next test shows.
    const std::vector<Case> cases = {
        {"a file with its folder keeps only the last name",
         [](binbuf* b) { fileusage_addfile(b, 0, "folder/x.txt", -7); }, "#CX addfile 0 x.txt -7 ;", 6},
        {"a name without separators", [](binbuf* b) { fileusage_addfile(b, 3, "x.txt", -7); },
         "#CX addfile 3 x.txt -7 ;", 6},
        {"a backslash separates as in every path name",
         [](binbuf* b) { fileusage_addfile(b, 0, "media\\take 1.wav", -7); }, "#CX addfile 0 take 1.wav -7 ;", 6},
        {"a final separator is not the last name",
         [](binbuf* b) { fileusage_addfile(b, 0, "Boot:/media/loops/", -7); }, "#CX addfile 0 loops -7 ;", 6},
        {"addfilename", [](binbuf* b) { fileusage_addfilename(b, 2, "a b.txt"); }, "#CX addfilename 2 a b.txt ;", 5},
        {"addpathname", [](binbuf* b) { fileusage_addpathname(b, 1, "Boot:/x/y.txt"); },
         "#CX addpathname 1 Boot:/x/y.txt ;", 5},
        {"copyfolder", [](binbuf* b) { fileusage_copyfolder(b, "media", 4); }, "#CX copyfolder media 4 ;", 5},
        {"makefolder", [](binbuf* b) { fileusage_makefolder(b, "media"); }, "#CX makefolder media ;", 4},
        {"addfolder", [](binbuf* b) { fileusage_addfolder(b, -12, 5); }, "#CX addfolder -12 5 ;", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Collector col;
        c.report(col.b);
        EXPECT_EQ(words(col.b), c.expected);
        EXPECT_EQ(binbuf_countatoms(col.b), c.atoms);
    }
}

TEST_F(FileUsage, AFileWithoutFolderIsReportedWhereTheSearchPathFindsIt)
{
    const short lib = file("lib/Found.txt");
    search({"lib"});
    Collector col;
    // A folder of 0 with a bare name triggers the search. The report then carries the name as
    // spelled on disk, "Found.txt", and the number of the folder it lies in; a name that is not
    // found keeps its spelling and the 0.
    fileusage_addfile(col.b, 1, "found.txt", 0);
    fileusage_addfile(col.b, 1, "missing.txt", 0);
    EXPECT_EQ(words(col.b), "#CX addfile 1 Found.txt " + std::to_string(lib) + " ; #CX addfile 1 missing.txt 0 ;");
}

// The object header must stay first, since the tests allocate this struct as an object and pass
// &x->ob where one is expected.
struct Reporter {
    object ob;
    void* obex;
    long asked;
};

void report(Reporter* x, binbuf* collector)
{
    ++x->asked;
    fileusage_addfilename(collector, 0, "used.txt");
}

kivclass* reporter_class(bool ui, bool answers)
{
    // Every call makes a separate class, so each needs a name not used before.
    kivclass* c = class_new(unique_name("fileusage_reporter").c_str(), nullptr, nullptr, sizeof(Reporter), nullptr, 0);
    class_obexoffset_set(c, offsetof(Reporter, obex));
    if (answers)
        class_addmethod(c, as_method(&report), "fileusage", atomtype_cant, 0);
    if (ui)
        class_set_ui(c);
    class_register(gensym("nobox"), c);
    return c;
}

TEST_F(FileUsage, ObjectsAndThePaintersOfUserInterfaceBoxesAreAsked)
{
    kivclass* plain = reporter_class(false, true);
    kivclass* silent = reporter_class(false, false);
    kivclass* ui = reporter_class(true, false);
    kivclass* boxclass = reporter_class(false, false);
    auto* painter = static_cast<Reporter*>(object_alloc(plain));
    auto* box = static_cast<Reporter*>(object_alloc(boxclass));
    // The link runs from the object to its box and from the box to the painter; this is the second
    // half, shared by all cases. The first half is stored in each object or passed to the call.
    object_obex_storeflags(box, gensym("jspainter"), painter, 0x1);

    struct Case {
        const char* what;
        kivclass* c;
        bool box_in_obex;
        bool box_given;
        long reported;
        long painter_asked;
    };
    // In the first row the object answers for itself, so one report is counted and the painter
    // stays unasked. The user-interface class has no method of its own, so its reports can only
    // come from the painter.
    const std::vector<Case> cases = {
        {"an object with the method", plain, false, false, 1, 0},
        {"an object without it", silent, false, false, 0, 0},
        {"a user-interface object asks its box's painter", ui, true, false, 1, 1},
        {"the box given wins over none stored", ui, false, true, 1, 1},
        {"a user-interface object without a box", ui, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        painter->asked = 0;
        auto* x = static_cast<Reporter*>(object_alloc(c.c));
        if (c.box_in_obex)
            object_obex_storeflags(x, gensym("#B"), box, 0x1);
        Collector col;
        // Starting from -1 shows that the call writes the count itself, even when it is 0.
        long reported = -1;
        fileutils_fileusage(col.b, &x->ob, c.box_given ? &box->ob : nullptr, &reported);
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(painter->asked, c.painter_asked);
        object_free(x);
    }
    long reported = -1;
    // Without a collector or an object there is nothing to ask, but the count is still set to 0.
    fileutils_fileusage(nullptr, nullptr, nullptr, &reported);
    EXPECT_EQ(reported, 0);
    object_free(box);
    object_free(painter);
}

}  // namespace
}  // namespace kiv::test
