// Patcher names, descriptions and kinds, box scaling, list swaps and the font of older boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kiv/atombuf.h"
#include "kiv/jqueries.h"
#include "kiv/linklist.h"
#include "patcher/support/view_fixture.h"

namespace kiv::test {
namespace {

// shown_by() and forget() belong together: the first links a new patcher to a box, the second cuts
// the link and frees the patcher. holderbox remembers only the latest box, so a test works with
// one shown patcher at a time.
class QueriesTest : public ViewTest {
protected:
    // A patcher shown by a box of the class.
    t_jpatcher* shown_by(const char* cls)
    {
        // Registered classes outlast a single test, so one is made only if its name is not found
        // yet.
        if (!class_findbyname(sym("box"), sym(cls)))
            tbox_class(cls);
        holderbox = box(Spec{.cls = cls});
        t_jpatcher* inner = new_patcher();
        inner->box = reinterpret_cast<object*>(holderbox);
        return inner;
    }
    void forget(t_jpatcher* inner)
    {
        // The link is cut first, so the patcher is freed as one that no box shows.
        inner->box = nullptr;
        object_free(inner);
    }
    tbox* holderbox = nullptr;
};

// The file name wins over the title, and the title over the default word "patcher".
TEST_F(QueriesTest, NameStringFromFileTitleOrDefault)
{
    // Longer than the 512-byte buffer below, so 511 letters and the terminating zero are what
    // fits.
    const std::string longtitle(600, 't');
    struct Case {
        const char* filename;
        const char* title;
        std::string want;
    };
    const Case cases[] = {
        {"", "", "patcher"},
        {"synth.kivpat", "Mixer", "synth"},  // a known file type's suffix is cut
        {"notes.zzq", "", "notes.zzq"},       // an unknown one is kept
        {"", "Mixer", "Mixer"},
        {"", longtitle.c_str(), std::string(511, 't')},
    };
    for (const Case& c : cases) {
        p->filename = sym(c.filename);
        p->title = sym(c.title);
        char out[512];
        // Filling the buffer with a visible letter makes a missing terminator show up as extra
        // text.
        std::memset(out, 'x', sizeof out);
        jpatcher_namestring(p, out);
        EXPECT_EQ(std::string(out), c.want) << c.filename << "|" << c.title;
    }
}

TEST_F(QueriesTest, WindowTitleIsTheTitleElseTheName)
{
    // Starts at a value that neither answer uses, so the 0 below proves that the flag was written.
    char titled = -1;
    p->title = sym("");
    p->name = sym("mixer");
    EXPECT_EQ(jpatcher_get_windowtitle(p, &titled), sym("mixer"));
    EXPECT_EQ(titled, 0);
    p->title = sym("Mixer Window");
    EXPECT_EQ(jpatcher_get_windowtitle(p, &titled), sym("Mixer Window"));
    EXPECT_EQ(titled, 1);
}

TEST_F(QueriesTest, DescriptionNamesWhatShowsThePatcher)
{
    // A newobj box with a file counts as an abstraction and is named by the file; without one it
    // is a subpatcher, named by what follows "p" in its text. Other boxes give their class name,
    // followed by the file if there is one.
    struct Case {
        const char* what;
        const char* cls;   // null: the top patcher itself
        const char* text;  // the holding box's text
        const char* file;
        const char* want;
    };
    const Case cases[] = {
        {"top level", nullptr, nullptr, "", ""},
        {"subpatcher", "newobj", "p mixer", "", "subpatcher mixer"},
        {"unnamed subpatcher", "newobj", "p", "", "subpatcher"},
        {"abstraction", "newobj", "voice 1", "voice.kivpat", "abstraction voice.kivpat"},
        {"other box class", "bpatcher", nullptr, "strip.kivpat", "bpatcher strip.kivpat"},
        {"other box class, no file", "bpatcher", nullptr, "", "bpatcher"},
    };
    for (const Case& c : cases) {
        t_jpatcher* target = c.cls ? shown_by(c.cls) : p;
        target->filename = sym(c.file);
        if (c.text) {
            long count = 0;
            atom* av = nullptr;
            atom_setparse(&count, &av, c.text);
            holderbox->b.b_binbuf = atombuf_new(count, av);
            // The parsed atoms are freed while the box goes on using the buffer, so the buffer
            // must not depend on them.
            sysmem_freeptr(av);
        }
        char out[64];
        jpatcher_getdescription(target, out, sizeof out);
        EXPECT_STREQ(out, c.want) << c.what;
        if (c.text) {
            atombuf_free(static_cast<atombuf*>(holderbox->b.b_binbuf));
            // The buffer was made here and is freed here. Clearing the pointer keeps the box from
            // reaching freed memory later.
            holderbox->b.b_binbuf = nullptr;
        }
        // The top patcher belongs to the fixture, so only patchers made by shown_by() are given
        // up.
        if (target != p)
            forget(target);
    }
}

TEST_F(QueriesTest, DescriptionIsCutToTheCallersBuffer)
{
    t_jpatcher* inner = shown_by("bpatcher");
    inner->filename = sym(std::string(900, 'f').c_str());
    // Eight bytes hold seven letters and the terminating zero, so even the class name loses its
    // last letter.
    char small[8];
    jpatcher_getdescription(inner, small, sizeof small);
    EXPECT_STREQ(small, "bpatche");
    // The full description would be "bpatcher ", nine characters, and 900 letters. These 909 would
    // fit here, so the cut at 511 comes from the function's own limit and not from this buffer.
    char big[1024];
    jpatcher_getdescription(inner, big, sizeof big);
    EXPECT_EQ(std::string(big).size(), 511u);  // descriptions are built in 512 bytes
    forget(inner);
}

TEST_F(QueriesTest, ScalingDoublesBothRectanglesOfABoxInThePresentation)
{
    tbox* shown = box(Spec{.x = 10, .y = 20, .w = 100, .h = 30});
    tbox* plain = box(Spec{.x = 4, .y = 6, .w = 40, .h = 50});
    object_attr_setlong(shown, sym("presentation"), 1);
    auto rect = numbers({5, 7, 60, 40});
    object_attr_setvalueof(shown, sym("presentation_rect"), 4, rect.data());

    jpatcher_scalebox(&shown->b, 2);
    jpatcher_scalebox(&plain->b, 2);
    // Position and size are both multiplied: 10, 20, 100, 30 becomes 20, 40, 200, 60.
    EXPECT_EQ(attr_numbers(shown, "patching_rect"), (std::vector<double>{20, 40, 200, 60}));
    EXPECT_EQ(attr_numbers(shown, "presentation_rect"), (std::vector<double>{10, 14, 120, 80}));
    EXPECT_EQ(attr_numbers(plain, "patching_rect"), (std::vector<double>{8, 12, 80, 100}));
    // Not in the presentation: its presentation rectangle stays empty.
    const t_rect& r = plain->b.b_presentation_rect;
    EXPECT_EQ(r.x + r.y + r.width + r.height, 0);
}

TEST_F(QueriesTest, FactorsThatMakeNoDrawableBoxChangeNothing)
{
    tbox* b = box(Spec{.x = 10, .y = 20, .w = 100, .h = 30});
    // Zero, negative, not-a-number and infinite factors are tried on the same box, so damage done
    // by one of them would also show in the rounds after it.
    for (double factor : {0.0, -2.0, std::nan(""), HUGE_VAL}) {
        jpatcher_scalebox(&b->b, factor);
        EXPECT_EQ(attr_numbers(b, "patching_rect"), (std::vector<double>{10, 20, 100, 30})) << factor;
    }
}

TEST_F(QueriesTest, SwappingTheBoxListKeepsTheBoxes)
{
    tbox* a = box({});
    tbox* b = box({});
    // Holds the same two boxes in the opposite order. The swap makes this very list the patcher's
    // own, so the test does not free it, and dropping the old list must not free the boxes that
    // both lists name.
    t_linklist* reversed = linklist_new();
    linklist_append(reversed, b);
    linklist_append(reversed, a);
    jpatcher_swapboxlist(p, reversed);
    EXPECT_EQ(p->boxes, reversed);
    EXPECT_EQ(linklist_getindex(p->boxes, 0), b);
    jpatcher_swapboxlist(p, reversed);  // the same list again: kept, not freed
    EXPECT_EQ(linklist_getsize(p->boxes), 2);
}

// The first two kinds follow from the class of the object in assoc. The third depends on the
// patcher above: inner is shown by a box in p, so the namespace set on p decides the answer for
// inner.
TEST_F(QueriesTest, KindsOfPatcher)
{
    for (const char* name : {"wom.patcher", "wuskpatcher"})
        class_register(sym("nobox"), class_new(name, nullptr, nullptr, sizeof(object), nullptr, 0));
    auto wom = static_cast<object*>(object_alloc(class_findbyname(sym("nobox"), sym("wom.patcher"))));
    auto wusk = static_cast<object*>(object_alloc(class_findbyname(sym("nobox"), sym("wuskpatcher"))));
    t_jpatcher* inner = shown_by("subbox");
    struct Case {
        const char* what;
        object* assoc;
        symbol* topspace;
        t_atom_long wom, wusk, inside;
    };
    const Case cases[] = {
        {"plain", nullptr, sym("box"), 0, 0, 0},
        {"export patcher", wom, sym("box"), 1, 0, 0},
        {"code patcher", wusk, sym("box"), 0, 1, 0},
        {"below a code namespace", nullptr, sym("wusk"), 0, 0, 1},
    };
    for (const Case& c : cases) {
        inner->assoc = c.assoc;
        p->classnamespace = c.topspace;
        EXPECT_EQ(jpatcher_is_wom_patcher(inner), c.wom) << c.what;
        EXPECT_EQ(jpatcher_is_wusk_patcher(inner), c.wusk) << c.what;
        EXPECT_EQ(jpatcher_is_inside_wusk_patcher(inner), c.inside) << c.what;
    }
    // Cleared before the patcher goes, so it holds no pointer to the two objects that are freed
    // here.
    inner->assoc = nullptr;
    forget(inner);
    object_free(wom);
    object_free(wusk);
}

TEST_F(QueriesTest, FontOfOlderBoxes)
{
    // With no older settings the call returns 1, names the font of the given number and leaves
    // size alone, so -1 has to survive it.
    double size = -1;
    symbol* name = nullptr;
    // No older font settings: the given number and its font.
    EXPECT_EQ(jpatcher_getboxfont(p, 1, &size, &name), 1);
    EXPECT_EQ(name, sym("Arial"));
    EXPECT_EQ(size, -1);
    struct Case {
        short stored;
        const char* storedname;
        const char* want;
    };
    // With older settings the result is 0 and the size comes from them. The stored name counts for
    // the number 7, whereas 0 and -100 fall back to Arial.
    for (Case c : {Case{7, "Geneva", "Geneva"}, Case{0, "Geneva", "Arial"}, Case{-100, "Geneva", "Arial"}}) {
        p->legacyfont->number = c.stored;
        p->legacyfont->name = sym(c.storedname);
        p->legacyfont->size = 12;
        // Reset in each round, so a name left from the round before cannot pass the check.
        name = nullptr;
        EXPECT_EQ(jpatcher_getboxfont(p, 1, &size, &name), 0) << c.stored;
        EXPECT_EQ(name, sym(c.want)) << c.stored;
        EXPECT_DOUBLE_EQ(size, 12) << c.stored;
    }
}

TEST_F(QueriesTest, DisposingATopPatcherFreesIt)
{
    t_jpatcher* inner = shown_by("subbox");
    // Without its box the patcher counts as a top patcher. The dispose call then frees it, so
    // forget() must not follow and inner must not be used again.
    inner->box = nullptr;
    const t_atom_long before = linklist_getsize(p->boxes);
    jpatcher_dodispose(inner);  // no box: the patcher goes
    // The box that showed the patcher stays in p; only the patcher is gone.
    EXPECT_EQ(linklist_getsize(p->boxes), before);
    // Null is accepted, and the check is simply that the call returns.
    jpatcher_dodispose(nullptr);
}

}  // namespace
}  // namespace kiv::test
