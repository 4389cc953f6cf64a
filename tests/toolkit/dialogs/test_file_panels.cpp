// The open and save panels: patterns from file-type lists, the save formats and the entry a name
// resolves to, the open panel's filter on a real folder, and the save panel run modally.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "filepanels/filepanel_dialog.h"
#include "filepanels/filepanel_formats.h"
#include "kiv/fileformat.h"
#include "kiv/filepanels.h"
#include "kiv/fileref.h"
#include "kiv/jdialog.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "support/toolkit_kernel.h"

namespace {

namespace fp = kiv::toolkit::filepanels;
namespace fs = std::filesystem;
using kiv::toolkit::test::when_modal;

// Brings two suffixes in these tests, kivpat and then kivhelp, so one such entry takes two rows in
// a save panel.
constexpr t_fourcc kJson = 0x4a534f4e;  // 'JSON'
// Brings the suffix txt. As the only entry of a save list it makes the save generic instead of
// giving a row for txt.
constexpr t_fourcc kText = 0x54455854;  // 'TEXT'
constexpr t_fourcc kNone = 0x7a7a7a7a;  // 'zzzz', no suffixes

// With type 0 this is also the value the tests expect when no entry of a list matches.
t_filetypelist_entry type_entry(t_fourcc type)
{
    t_filetypelist_entry e{};
    e.kind = FILETYPELIST_ENTRY_TYPE;
    e.value.type = type;
    return e;
}

// gensym gives one symbol per name, so two entries made from the same suffix hold the same
// pointer.
t_filetypelist_entry suffix_entry(const char* suffix)
{
    t_filetypelist_entry e{};
    e.kind = FILETYPELIST_ENTRY_SUFFIX;
    e.value.suffix = gensym(suffix);
    return e;
}

// Lets a test write a file-type list in braces, with {} giving a list of no entries. There is no
// bounds check, so a test keeps to FILETYPELIST_MAX entries.
struct List {
    List(std::initializer_list<t_filetypelist_entry> entries)
    {
        for (const auto& e : entries)
            list.entries[list.count++] = e;
    }
    t_filetypelist list{};
};

// Looks only at the member that kind selects, since the other one has no meaning for that entry.
// Suffixes are compared as symbol pointers.
bool same_entry(const t_filetypelist_entry& a, const t_filetypelist_entry& b)
{
    return a.kind == b.kind && (a.kind == FILETYPELIST_ENTRY_TYPE ? a.value.type == b.value.type
                                                                   : a.value.suffix == b.value.suffix);
}

class FilePanels : public kiv::toolkit::test::KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        // Two types whose suffixes share one description.
        fileformat_add(gensym(".tsta"), gensym("TstA"), 0, gensym("Test document"), gensym("test"));
        fileformat_add(gensym(".tstb"), gensym("TstB"), 0, gensym("Test document"), gensym("test"));
    }
    void TearDown() override
    {
        // A test's runner may capture its local variables by reference. Clearing it here keeps a
        // later test from calling into a finished one.
        fp::set_panel_runners(nullptr, nullptr);
        jdialog_settestmode(0);
        KernelTest::TearDown();
    }
};

TEST_F(FilePanels, PatternsListEverySuffixOfTheListInOrder)
{
    struct Case {
        const char* what;
        List list;
        const char* patterns;
    };
    const Case cases[] = {
        {"a patcher type and a suffix", {type_entry(kJson), suffix_entry(".txt")}, "*.kivpat,*.kivhelp,*.txt"},
        {"a type without suffixes adds nothing", {type_entry(kNone), suffix_entry(".txt")}, "*.txt"},
        {"an empty list", {}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fp::typelist_patterns(&c.list.list), c.patterns) << c.what;
        // The same patterns as a C string that the caller owns and must release with
        // sysmem_freeptr. An empty list gives an empty string, not null.
        char* text = cocoa_utils_typelist_topatterns(&c.list.list);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.patterns) << c.what;
        sysmem_freeptr(text);
    }
    // Comma, semicolon and colon all separate patterns, blanks around a pattern are dropped, and
    // the empty pieces between ";;" and after the last comma give no entry.
    EXPECT_EQ(fp::split_patterns(" *.a, *.b;;*.c:*.d ,"), (std::vector<std::string>{"*.a", "*.b", "*.c", "*.d"}));
}

TEST_F(FilePanels, PatternsOfAFullListAreNotCutAtOneThousandTwentyFourBytes)
{
    t_filetypelist list{};
    std::string expected;
    for (int i = 0; i < FILETYPELIST_MAX; ++i) {
        const std::string suffix = ".longsuffix" + std::to_string(i);
        list.entries[list.count++] = suffix_entry(suffix.c_str());
        expected += (i ? ",*" : "*") + suffix;
    }
    // Guards the test itself: with a shorter text the comparison below would prove nothing about a
    // cut at 1024 bytes.
    ASSERT_GT(expected.size(), 1024u);
    char* text = cocoa_utils_typelist_topatterns(&list);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), expected);
    sysmem_freeptr(text);
    // Splitting the joined text gives back one pattern per entry, so no suffix was lost or merged
    // on the way.
    EXPECT_EQ(fp::split_patterns(expected).size(), size_t(FILETYPELIST_MAX));
}

TEST_F(FilePanels, SaveFormatsFollowTheListAndTheDefaultName)
{
    {
        // 'TEXT' alone: any name, the suffix kept, and the chosen entry the list's.
        List text{type_entry(kText)};
        const fp::SaveFormats f = fp::save_formats(&text.list, "notes.txt");
        EXPECT_TRUE(f.generic);
        ASSERT_EQ(f.table.size(), 1u);
        EXPECT_EQ(f.table[0].description, "File (*.*)");
        EXPECT_EQ(fp::panel_name(f, "notes.txt"), "notes.txt");
        EXPECT_TRUE(same_entry(fp::chosen_entry(f, &text.list, "anything"), type_entry(kText)));
        // A null list is accepted and treated as a generic save.
        EXPECT_TRUE(fp::save_formats(nullptr, "x").generic);
    }
    {
        // Two types sharing a description: one pair with both extensions.
        List shared{type_entry(0x54737441), type_entry(0x54737442)};
        const fp::SaveFormats f = fp::save_formats(&shared.list, nullptr);
        EXPECT_FALSE(f.generic);
        ASSERT_EQ(f.table.size(), 1u);
        EXPECT_EQ(f.table[0].extensions, (std::vector<std::string>{"tsta", "tstb"}));
        EXPECT_EQ(f.table[0].description, "Test document (*.tsta, *.tstb)");
        // The shared row doesn't lose track of where its extensions came from: tstb leads to the
        // second entry, not to the first one of the row.
        EXPECT_TRUE(same_entry(fp::chosen_entry(f, &shared.list, "tstb"), type_entry(0x54737442)));
    }
    {
        // The default name's pair changes places with the first, and the field shows the name
        // without its suffix.
        List both{type_entry(kJson), type_entry(kText)};
        const fp::SaveFormats f = fp::save_formats(&both.list, "notes.txt");
        // Two entries make three rows: kivpat, kivhelp, txt. The name ends in txt, so the third
        // row is swapped with the first, giving txt, kivhelp, kivpat. It is a swap and not a
        // shift, which is why kivpat ends up last.
        ASSERT_EQ(f.table.size(), 3u);
        EXPECT_EQ(f.table[0].extensions, std::vector<std::string>{"txt"});
        EXPECT_EQ(f.table[0].description, "Text file (*.txt)");
        EXPECT_EQ(f.table[1].description, "Kiv 5 help file (*.kivhelp)");
        EXPECT_EQ(f.table[2].description, "Kiv 5 patcher (*.kivpat)");
        EXPECT_EQ(fp::panel_name(f, "notes.txt"), "notes");
        // Only the last suffix is taken off, and the earlier dot stays in the name.
        EXPECT_EQ(fp::panel_name(f, "a.b.kivpat"), "a.b");
        // Without a dot, or with a suffix no pair holds, nothing moves.
        EXPECT_EQ(fp::save_formats(&both.list, "notes").table[0].extensions, std::vector<std::string>{"kivpat"});
        EXPECT_EQ(fp::save_formats(&both.list, "n.wav").table[0].extensions, std::vector<std::string>{"kivpat"});
    }
}

TEST_F(FilePanels, DescriptionsAreCompletedWithTheirExtensionsWhateverTheirLength)
{
    fp::FormatTable table{{{"kivpat", "kivhelp"}, "Patcher"}};
    // Changes the table in place, appending the extensions in brackets to each description.
    fp::complete_descriptions(table);
    EXPECT_EQ(table[0].description, "Patcher (*.kivpat, *.kivhelp)");

    // Longer than 256 bytes in all: nothing is lost but each extension's cut at 64 characters.
    fp::FormatTable many{{{}, "Many"}};
    // The thirty names alone come to 320 characters (ten of 10 and twenty of 11), so the text
    // passes 256 whatever separates them.
    for (int i = 0; i < 30; ++i)
        many[0].extensions.push_back("extension" + std::to_string(i));
    many[0].extensions.push_back(std::string(70, 'x'));
    fp::complete_descriptions(many);
    EXPECT_GT(many[0].description.size(), 256u);
    // The bracket right after 64 letters shows two things at once: the 70-letter extension was cut
    // there, and it is still the last one listed.
    EXPECT_NE(many[0].description.find("*.extension29, *." + std::string(64, 'x') + ")"), std::string::npos);
    EXPECT_EQ(many[0].description.find(std::string(65, 'x')), std::string::npos);
}

TEST_F(FilePanels, TheChosenEntryIsTheOneThatBroughtTheExtension)
{
    List both{type_entry(kJson), suffix_entry(".txt")};
    const fp::SaveFormats f = fp::save_formats(&both.list, nullptr);
    struct Case {
        const char* extension;
        t_filetypelist_entry entry;
    };
    // Both suffixes of a type lead back to that type's entry. The comparison minds case, so TXT
    // finds nothing although txt does; the open panel's filter further down ignores case.
    const Case cases[] = {
        {"kivhelp", type_entry(kJson)},
        {"kivpat", type_entry(kJson)},
        {"txt", suffix_entry(".txt")},
        {"TXT", type_entry(0)},
        {"wav", type_entry(0)},
        {"", type_entry(0)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(same_entry(fp::chosen_entry(f, &both.list, c.extension), c.entry)) << c.extension;
    // The generic save of a non-empty list falls back to its first entry, of an empty list to none.
    List empty{};
    const fp::SaveFormats generic = fp::save_formats(&empty.list, nullptr);
    EXPECT_TRUE(same_entry(fp::chosen_entry(generic, &empty.list, "txt"), type_entry(0)));
}

// A folder of files, folders and symlinks standing in for aliases.
class PanelFolder {
public:
    PanelFolder()
    {
        // The process id keeps test programs running at the same time out of each other's folders.
        // remove_all then clears what an interrupted run with the same id may have left.
        root = fs::temp_directory_path() / ("filepanels-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "sub.folder");
        // The last name holds its first accented letter as a plain e with a combining accent and
        // its second as a single composed character, so it needs normalising before it can match a
        // composed pattern.
        for (const char* name : {"a.TXT", "b.kivpat", "c.wav", "e\xcc\x81t\xc3\xa9.wav"})
            std::ofstream(root / name) << "x";
        fs::create_directory_symlink(root / "sub.folder", root / "folderlink");
        // The links end in .dat, which no pattern of the filter test names. They can be shown only
        // by way of the file they point to: a.TXT matches and c.wav doesn't.
        fs::create_symlink(root / "a.TXT", root / "filelink.dat");
        fs::create_symlink(root / "c.wav", root / "wavlink.dat");
        fs::create_symlink(root / "missing.txt", root / "broken.txt.lnk");
    }
    // Removes the links themselves and doesn't follow them.
    ~PanelFolder() { fs::remove_all(root); }
    std::string at(const std::string& name) const { return (root / name).string(); }
    // The folder's path id.
    short id() const
    {
        char name[MAX_FILENAME_CHARS] = "";
        short path = 0;
        // 0 stands for a folder that couldn't be resolved, so the tests assert on it before they
        // open a panel there.
        return path_frompathname(root.c_str(), &path, name) == 0 ? path : 0;
    }
    fs::path root;
};

TEST_F(FilePanels, TheFilterMatchesNamesWithoutCaseInComposedFormAndKeepsFoldersVisible)
{
    PanelFolder folder;
    // The third pattern starts with a composed accented letter, while the file on disk starts with
    // the decomposed form.
    const std::vector<std::string> patterns = fp::split_patterns("*.txt,*.kivpat,\xc3\xa9*");
    struct Case {
        const char* name;
        bool shown;
    };
    // A folder is shown whatever its name, and so is a link to one. A link whose target is missing
    // is hidden, even though .txt appears in its own name.
    const Case cases[] = {
        {"a.TXT", true},
        {"b.kivpat", true},
        {"c.wav", false},
        // Decomposed on disk, matched in the composed form.
        {"e\xcc\x81t\xc3\xa9.wav", true},
        {"sub.folder", true},
        {"folderlink", true},
        {"filelink.dat", true},
        {"wavlink.dat", false},
        {"broken.txt.lnk", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fp::should_show(patterns, folder.at(c.name)), c.shown) << c.name;
    // Without patterns nothing is filtered out.
    EXPECT_TRUE(fp::should_show({}, folder.at("c.wav")));
}

// Null for a modal component that isn't a file panel; callers then leave it alone.
fp::FilePanel* panel_in(juce::Component& modal)
{
    auto* window = dynamic_cast<juce::DialogWindow*>(&modal);
    return window ? dynamic_cast<fp::FilePanel*>(window->getContentComponent()) : nullptr;
}

// Selecting everything first makes the first character replace the proposed name. Each byte is
// sent as one character, so the text has to be ASCII.
void type_into(juce::TextEditor& field, const std::string& text)
{
    field.selectAll();
    for (const char ch : text)
        field.keyPressed(juce::KeyPress(ch, {}, static_cast<juce::juce_wchar>(ch)));
}

TEST_F(FilePanels, TheSavePanelsPopupAndTypedExtensionChooseTheFormat)
{
    PanelFolder folder;
    const short start = folder.id();
    ASSERT_NE(start, 0);
    char name[MAX_FILENAME_CHARS] = "";
    List both{type_entry(kJson), suffix_entry(".txt")};
    std::vector<std::string> allowed_after_popup;
    std::vector<std::string> allowed_after_typing;
    int popup_after_typing = -1;
    juce::String shown_name;
    when_modal([&](juce::Component& modal) {
        fp::FilePanel* panel = panel_in(modal);
        if (panel == nullptr)
            return;
        shown_name = panel->name_field()->getText();
        // The rows are kivpat, kivhelp and txt. The proposed draft.txt swaps txt to the front, so
        // index 1 is kivhelp and index 2 is kivpat.
        EXPECT_EQ(panel->types_popup.getNumItems(), 3);
        EXPECT_EQ(panel->types_label.getText(), "Filetypes:");
        EXPECT_EQ(panel->allowed(), std::vector<std::string>{"txt"});
        // The synchronous notification updates the panel before this call returns, so the next
        // line can read the new format.
        panel->types_popup.setSelectedItemIndex(1, juce::sendNotificationSync);
        allowed_after_popup = panel->allowed();
        // The typed suffix differs from the format just chosen in the popup, so the panel has to
        // follow the typed one.
        type_into(*panel->name_field(), "song.kivpat");
        // The field reports its change from the message loop.
        juce::Component::SafePointer<fp::FilePanel> shown(panel);
        // Waits until typing has moved the panel away from kivhelp. A panel that has gone also
        // ends the wait, since the safe pointer turns null when the panel is deleted.
        kiv::toolkit::test::when([shown] { return shown == nullptr || shown->allowed().front() != "kivhelp"; },
                                 [&, shown] {
                                     if (shown == nullptr)
                                         return;
                                     allowed_after_typing = shown->allowed();
                                     popup_after_typing = shown->types_popup.getSelectedItemIndex();
                                     // Confirmed only now, because an earlier click could end the
                                     // panel before the typed extension had been taken up.
                                     shown->confirm_button.triggerClick();
                                 });
    });
    kiv::toolkit::test::ModalWatchdog watchdog;
    std::snprintf(name, sizeof name, "%s", "draft.txt");
    short path = 0;
    t_filetypelist_entry chosen = type_entry(0);
    // The same buffer is passed as the proposed name and as the place for the result. The call
    // blocks until the panel ends, so the callback's references to these locals stay valid.
    ASSERT_EQ(jdialog_savefile_filetypelist(name, &path, &chosen, &both.list, start, name, nullptr, nullptr, 0), 0);
    EXPECT_EQ(shown_name, "draft");
    EXPECT_EQ(allowed_after_popup, std::vector<std::string>{"kivhelp"});
    EXPECT_EQ(allowed_after_typing, std::vector<std::string>{"kivpat"});
    // The popup has moved with the typed extension to the row that holds kivpat.
    EXPECT_EQ(popup_after_typing, 2);
    EXPECT_STREQ(name, "song.kivpat");
    EXPECT_EQ(path, start);
    EXPECT_TRUE(same_entry(chosen, type_entry(kJson)));
}

TEST_F(FilePanels, TheSavePanelAddsTheFormatsExtensionAndCancelAnswersMinusOne)
{
    PanelFolder folder;
    const short start = folder.id();
    ASSERT_NE(start, 0);
    char name[MAX_FILENAME_CHARS] = "";
    // With no proposed name nothing is swapped, so .txt stays the first and chosen format and
    // "plain" becomes "plain.txt".
    List text{suffix_entry(".txt"), suffix_entry(".kivpat")};
    when_modal([](juce::Component& modal) {
        if (fp::FilePanel* panel = panel_in(modal)) {
            type_into(*panel->name_field(), "plain");
            panel->confirm_button.triggerClick();
        }
    });
    kiv::toolkit::test::ModalWatchdog watchdog;
    short path = 0;
    t_filetypelist_entry chosen{};
    ASSERT_EQ(jdialog_savefile_filetypelist(name, &path, &chosen, &text.list, start, "", nullptr, nullptr, 0), 0);
    EXPECT_STREQ(name, "plain.txt");
    EXPECT_TRUE(same_entry(chosen, suffix_entry(".txt")));

    when_modal([](juce::Component& modal) {
        if (fp::FilePanel* panel = panel_in(modal))
            panel->cancel_button.triggerClick();
    });
    std::snprintf(name, sizeof name, "%s", "kept");
    // A cancelled panel leaves the name as the caller passed it.
    EXPECT_EQ(jdialog_savefile_filetypelist(name, &path, &chosen, &text.list, start, name, nullptr, nullptr, 0), -1);
    EXPECT_STREQ(name, "kept");
    // In test mode both calls answer as if cancelled. No callback is registered for them, so a
    // panel that did come up would find nobody to close it.
    jdialog_settestmode(1);
    EXPECT_EQ(jdialog_savefile_filetypelist(name, &path, &chosen, &text.list, start, name, nullptr, nullptr, 0), -1);
    EXPECT_EQ(jdialog_getfile_filetypelist(name, &path, &chosen, &text.list, start, nullptr, nullptr), -1);
}

TEST_F(FilePanels, TheOpenPanelGivesTheFileItsFolderAndTheMatchingEntry)
{
    PanelFolder folder;
    const short start = folder.id();
    ASSERT_NE(start, 0);
    char name[MAX_FILENAME_CHARS] = "";
    // The patcher type comes second, so the check on the entry can't be met by simply returning
    // the first one.
    List both{suffix_entry(".wav"), type_entry(kJson)};
    juce::String title;
    when_modal([&title, &folder](juce::Component& modal) {
        title = modal.getName();
        if (fp::FilePanel* panel = panel_in(modal)) {
            // The panel opens in the folder that the start id stands for.
            EXPECT_EQ(panel->browser().getRoot().getFullPathName().toStdString(), folder.root.string());
            panel->browser().setFileName("b.kivpat");
            panel->confirm_button.triggerClick();
        }
    });
    kiv::toolkit::test::ModalWatchdog watchdog;
    short path = 0;
    t_filetypelist_entry chosen{};
    ASSERT_EQ(jdialog_getfile_filetypelist(name, &path, &chosen, &both.list, start, "unused", "Pick one"), 0);
    EXPECT_EQ(title, "Pick one");
    EXPECT_STREQ(name, "b.kivpat");
    EXPECT_EQ(path, start);
    EXPECT_TRUE(same_entry(chosen, type_entry(kJson)));
}

TEST_F(FilePanels, ThePanelForSeveralItemsGivesARecordPerItemAndFoldForAFolder)
{
    PanelFolder folder;
    const short start = folder.id();
    ASSERT_NE(start, 0);
    std::vector<int> options;
    std::vector<std::vector<std::string>> patterns;
    juce::Array<juce::File> answer;
    // This runner takes the place of the open panel. It notes what was asked for, hands back the
    // prepared files and answers false, meaning cancelled, when there are none.
    fp::set_panel_runners(
        [&](const fp::OpenRequest& r, juce::Array<juce::File>& chosen) {
            options.push_back(r.options);
            patterns.push_back(r.patterns);
            chosen = answer;
            return !answer.isEmpty();
        },
        nullptr);
    struct Case {
        std::vector<t_fourcc> types;
        int options;
    };
    // The file type alone asks for 1, the folder type alone for 2 and both together for 3, so the
    // options combine as bits. No types at all ask for 5.
    const Case cases[] = {{{}, 5}, {{kText}, 1}, {{0x666f6c64}, 2}, {{kText, 0x666f6c64}, 3}};
    for (const Case& c : cases) {
        // The same three items are returned whatever types were asked for, so the type in each
        // record must come from the item itself and not from the request.
        answer = {juce::File(folder.at("b.kivpat")), juce::File(folder.at("sub.folder")), juce::File(folder.at("c.wav"))};
        t_linklist* list = nullptr;
        ASSERT_EQ(jdialog_open_dialog_multi(&list, start, c.types.data(), short(c.types.size())), 0);
        EXPECT_EQ(options.back(), c.options);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(linklist_getsize(list), 3);
        // The records stand in the order in which the panel returned the files.
        const auto* patcher = static_cast<t_filepanel_item*>(linklist_getindex(list, 0));
        const auto* sub = static_cast<t_filepanel_item*>(linklist_getindex(list, 1));
        const auto* wav = static_cast<t_filepanel_item*>(linklist_getindex(list, 2));
        EXPECT_STREQ(patcher->name, "b.kivpat");
        EXPECT_EQ(patcher->path, start);
        EXPECT_EQ(patcher->type, kJson);
        // A folder's record has an empty name, so its type is what tells it from a file.
        EXPECT_STREQ(sub->name, "");
        EXPECT_EQ(sub->type, 0x666f6c64u);
        EXPECT_STREQ(wav->name, "c.wav");
        // The caller owns the list, and each pass gets a new one.
        object_free(list);
    }
    // The second case asked for the text type only, so its request carries that type's pattern.
    EXPECT_EQ(patterns[1].front(), "*.txt");
    // Cancelled: no list, in test mode too it is shown.
    answer.clear();
    jdialog_settestmode(1);
    // Any non-null pointer does here and it is never followed. It shows that the call itself sets
    // the list to null on cancel.
    t_linklist* list = reinterpret_cast<t_linklist*>(&answer);
    // Cancel answers 1 here, where the single-file calls answer -1.
    EXPECT_EQ(jdialog_open_dialog_multi(&list, start, nullptr, 0), 1);
    EXPECT_EQ(list, nullptr);
    // Four cases and the cancelled run: the runner was called in test mode as well.
    EXPECT_EQ(options.size(), 5u);
}

}  // namespace

// The name a caller proposes is in the field when the panel shows, whatever its formats.
TEST_F(FilePanels, TheSavePanelShowsTheProposedName)
{
    PanelFolder folder;
    const short start = folder.id();
    ASSERT_NE(start, 0);
    struct Case {
        const char* proposed;
        List list;
        const char* shown;
    };
    // The suffix is taken off only when a row of the panel holds it. A type without suffixes and
    // the text type alone give no such row, so Solo.aqvd stays whole, while draft.txt loses the
    // suffix its list names.
    const Case cases[] = {
        {"Solo.aqvd", List{type_entry(kNone)}, "Solo.aqvd"},
        {"Solo.aqvd", List{type_entry(kText)}, "Solo.aqvd"},
        {"New File", List{type_entry(kJson)}, "New File"},
        {"draft.txt", List{suffix_entry(".txt")}, "draft"},
        // A folder of the start folder has the name without its extension.
        {"Piece.txt", List{suffix_entry(".txt")}, "Piece"},
        {"Piece", List{type_entry(kNone)}, "Piece"},
    };
    // Made before the panels open, so that two of the cases propose a name that already belongs to
    // a folder. The name must stay in the field there too. The folder goes away with the rest of
    // the test folder.
    std::filesystem::create_directory(folder.root / "Piece");
    for (const Case& c : cases) {
        // Stays in place if the callback never finds a panel, so the comparison below fails
        // instead of passing on an empty text.
        juce::String shown_name = "(not shown)";
        when_modal([&shown_name](juce::Component& modal) {
            if (fp::FilePanel* panel = panel_in(modal)) {
                shown_name = panel->name_field()->getText();
                panel->cancel_button.triggerClick();
            }
        });
        kiv::toolkit::test::ModalWatchdog watchdog;
        char name[MAX_FILENAME_CHARS] = "";
        std::snprintf(name, sizeof name, "%s", c.proposed);
        short path = 0;
        t_filetypelist_entry chosen{};
        // The callback cancels the panel once it has read the field, hence -1 in every case.
        EXPECT_EQ(jdialog_savefile_filetypelist(name, &path, &chosen, &c.list.list, start, name, nullptr, nullptr, 1),
                  -1);
        EXPECT_EQ(shown_name, c.shown) << c.proposed;
    }
}
