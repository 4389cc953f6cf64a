// The sequencer's dialogs and text window: the defaults do nothing without a window system;
// installed hooks choose files for "read", "write" and "dump" and receive the dumped text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kiv/seqhooks.h"
#include "objects/seq/seq_test_support.h"

namespace kiv::test {
namespace {

using Log = std::vector<std::string>;

// The tests and the hooks share this: a test sets file and type before sending a message, and the
// hooks fill in proposed and shown for it to check.
struct Chosen {
    std::string file;
    t_fourcc type = 0;
    std::string proposed;
    std::string shown;
};

// The hooks are plain functions without a context argument, so they reach their state through this
// one static instance.
Chosen& chosen()
{
    static Chosen c;
    return c;
}

short open_file(const t_fourcc*, short, const char* proposed, char* out, t_fourcc* type)
{
    // The proposal is stored before the result is decided, so a cancelled dialog still shows a
    // test what was proposed.
    chosen().proposed = proposed ? proposed : "";
    std::snprintf(out, MAX_PATH_CHARS, "%s", chosen().file.c_str());
    *type = chosen().type;
    // Zero means a file was chosen; an empty file name plays the part of the user cancelling.
    return chosen().file.empty() ? 1 : 0;
}

short save_file(const char* proposed, char* out, t_fourcc* type)
{
    return open_file(nullptr, 0, proposed, out, type);
}

void show(const char* text, long size)
{
    chosen().shown.assign(text, static_cast<size_t>(size));
}

class SeqDialogs : public SeqTest {
protected:
    void TearDown() override
    {
        // The hooks and the static state outlive a test, so both are reset here; otherwise
        // DefaultsCancel could find hooks left by an earlier test.
        seq_set_ui_hooks(nullptr);
        chosen() = Chosen{};
        SeqTest::TearDown();
    }
    void install()
    {
        const t_seq_ui_hooks hooks{open_file, save_file, show};
        seq_set_ui_hooks(&hooks);
    }
};

constexpr t_fourcc kText = 0x54455854;
constexpr t_fourcc kMidi = 0x4D696469;

TEST_F(SeqDialogs, DefaultsCancel)
{
    write_file("a.txt", "0 144 60 100;\n");
    void* x = make_box("seq", path("a.txt").c_str());
    ASSERT_NE(x, nullptr);
    console().take();
    for (const char* m : {"read", "write", "dump"})
        send(x, m);
    EXPECT_EQ(console().take(), Log{});
    // Two lines are the "midiseq:" heading and the one event, so the cancelled "read" left the
    // sequence as it was.
    EXPECT_EQ(printed(x).size(), 2u);
    object_free(x);
}

TEST_F(SeqDialogs, HooksChooseFilesAndShowDumps)
{
    install();
    write_file("a.txt", "0 144 60 100;\n20 144 61 100;\n");
    void* x = make_box("seq", "");
    ASSERT_NE(x, nullptr);
    chosen().file = path("a.txt");
    chosen().type = kText;
    send(x, "read");
    EXPECT_EQ(printed(x), (Log{"midiseq:", "(0) 144 60 100", "(20) 144 61 100"}));

    send(x, "write");
    // The box was made without a file argument, and the file read through the dialog does not
    // become the proposal.
    EXPECT_EQ(chosen().proposed, "Untitled.mid");
    // The name has no suffix, and with the MIDI type the box writes to "saved.mid".
    chosen().file = path("saved");
    chosen().type = kMidi;
    send(x, "write");
    EXPECT_EQ(read_file("saved.mid").substr(0, 4), "MThd");
    chosen().file = path("saved.txt");
    chosen().type = kText;
    send(x, "write");
    EXPECT_EQ(read_file("saved.txt"), "0 144 60 100;\n20 144 61 100;\n");

    // The dump shows every byte of the file, eight to a line.
    write_file("d.mid", std::string("MThd\x00\x00\x00\x06\x00", 9));
    chosen().file = path("d.mid");
    chosen().type = kMidi;
    send(x, "dump");
    // Nine bytes give one full line of eight and a second line holding the last zero.
    EXPECT_EQ(chosen().shown, "77 84 104 100 0 0 0 6 \n0 ");
    // The hook accepts this choice, so the error comes from opening the file and not from the
    // dialog.
    chosen().file = path("nothing.mid");
    console().take();
    send(x, "dump");
    EXPECT_EQ(console().take(), Log{"error: " + path("nothing.mid") + ": can't open"});
    object_free(x);
}

TEST_F(SeqDialogs, TheCreationFileIsProposed)
{
    install();
    write_file("a.txt", "0 144 60 100;\n");
    void* x = make_box("seq", path("a.txt").c_str());
    ASSERT_NE(x, nullptr);
    send(x, "write");  // cancelled: no file chosen
    EXPECT_EQ(chosen().proposed, path("a.txt"));
    object_free(x);
}

}  // namespace
}  // namespace kiv::test
