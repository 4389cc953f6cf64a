// Documents read from and written to files by name through their "read" and "write" methods.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "kernel/files/path_test_support.h"
#include "kernel/xml/xml_test_support.h"
#include "kiv/atom.h"
#include "support/log_capture.h"
#include "xml/xmltree_hooks.h"

namespace {

using kiv::test::Doc;
using kiv::test::LogCapture;
using kiv::test::read_file;
using kiv::test::write_file;

// Checks documents on disk: written by name, read back, refused with a logged reason, or saved
// through a dialog. A name travels as a single symbol atom in the kernel's form, while the test
// looks at the same file by its native path. The dialogs are replaced through hooks shared by the
// whole process, so the fixture resets them after each test.
atom name_atom(const std::string& name)
{
    atom a{};
    atom_setsym(&a, gensym(name.c_str()));
    return a;
}

class XmlTreeFile : public kiv::test::PathFixture {
protected:
    void TearDown() override
    {
        // Empty hooks bring back the default dialogs, which cancel.
        kiv::xml::set_file_hooks({});
        PathFixture::TearDown();
    }
};

TEST_F(XmlTreeFile, WriteReplacesTheFileAndReadNamesIt)
{
    // The old file is longer than the new text, so leftover bytes would show if it were not fully
    // replaced.
    write_file(native("doc.xml"), std::string(4096, ' '));
    Doc doc;
    ASSERT_EQ(doc.read("<a x=\"1\"><b/>word</a>"), 0);
    atom name = name_atom(kernel("doc.xml"));
    ASSERT_EQ(xmltree_document_write(doc.get(), gensym("write"), 1, &name), 0);
    EXPECT_EQ(read_file(native("doc.xml")), "<a x=\"1\">\n\t<b />\n\tword\n</a>\n");
    EXPECT_EQ(doc.get()->filename, gensym("doc.xml"));
    // No temporary file may remain beside the finished one.
    for (const auto& entry : std::filesystem::directory_iterator(native()))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();

    Doc back;
    ASSERT_EQ(xmltree_document_read(back.get(), gensym("read"), 1, &name), 0);
    EXPECT_EQ(back.write(), doc.write());
    EXPECT_EQ(back.get()->filename, gensym("doc.xml"));
    EXPECT_NE(back.get()->path, 0);
}

TEST_F(XmlTreeFile, FailuresAndCancelledDialogs)
{
    LogCapture log;
    write_file(native("bad.xml"), "<a>\n<b>\n<c></b>\n");
    Doc doc;
    atom bad = name_atom(kernel("bad.xml"));
    EXPECT_EQ(xmltree_document_read(doc.get(), gensym("read"), 1, &bad), -1);
    // The two opening lines take 8 bytes and "<c></" five more, so the wrong name starts at offset
    // 13, on the third line.
    EXPECT_TRUE(log.contains("xmltree_document: error reading file " + kernel("bad.xml") + " at byte offset 13"))
        << (log.lines().empty() ? "" : log.lines().front());
    EXPECT_TRUE(log.contains("line (3): b>"));

    atom missing = name_atom(kernel("missing.xml"));
    EXPECT_EQ(xmltree_document_read(doc.get(), gensym("read"), 1, &missing), -1);
    atom nowhere = name_atom(kernel("no/such/folder/x.xml"));
    EXPECT_EQ(xmltree_document_write(doc.get(), gensym("write"), 1, &nowhere), -1);
    EXPECT_TRUE(log.contains("xmltree_document_write: could not open file"));

    // Without a name the dialogs are asked; by default they are cancelled.
    EXPECT_EQ(xmltree_document_read(doc.get(), gensym("read"), 0, nullptr), -1);
    // Cancelling a write counts as success, cancelling a read as failure.
    EXPECT_EQ(xmltree_document_write(doc.get(), gensym("write"), 0, nullptr), 0);

    // Static, because a lambda used as a plain function pointer cannot capture a local.
    static std::string s_folder;
    s_folder = native();
    kiv::xml::FileHooks hooks{};
    hooks.save_dialog = [](const char* proposed, char* filename, short* path) -> short {
        EXPECT_STREQ(proposed, "untitled.xml");
        std::strcpy(filename, "chosen.xml");
        *path = kiv::test::folder_id(s_folder);
        return 0;
    };
    kiv::xml::set_file_hooks(hooks);
    ASSERT_EQ(xmltree_document_write(doc.get(), gensym("write"), 0, nullptr), 0);
    EXPECT_EQ(read_file(native("chosen.xml")), doc.write());
}

}  // namespace
