// Reading XML text into a tree and writing it back: layout, escaping, encodings, errors and
// hostile input.
#include <gtest/gtest.h>

#include <string>

#include "kernel/xml/xml_test_support.h"
#include "support/log_capture.h"

namespace {

using kiv::test::chars;
using kiv::test::child_names;
using kiv::test::Doc;
using kiv::test::LogCapture;

// Feeds XML text to a document, looks at the nodes it builds and compares the text written back.
// Much of it relies on the writer using one fixed layout: a tab for each level, one trimmed line
// of text per line, and an empty element closed in its own tag. The later tests turn to input that
// has to be refused, where the read must return -1 and log a reason while the partly built tree
// stays usable.
TEST(XmlTreeRead, SampleBuildsTheTreeAndWritesFourLines)
{
    Doc doc;
    ASSERT_EQ(doc.read("<a x=\"1\"><b/>word</a>"), 0);
    t_xmltree_node* a = doc.node()->firstchild;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, gensym("a"));
    EXPECT_EQ(child_names(a), (std::vector<std::string>{"b", "text"}));
    EXPECT_EQ(chars(a->lastchild), "word");
    auto* x = xmltree_element_getattributenode(reinterpret_cast<t_xmltree_element*>(a), gensym("x"));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->specified, 1);
    EXPECT_EQ(x->node.value_kind, XMLTREE_VALUE_TEXT);
    EXPECT_STREQ(x->node.value_text, "1");
    EXPECT_EQ(doc.write(), "<a x=\"1\">\n\t<b />\n\tword\n</a>\n");
}

TEST(XmlTreeWrite, LayoutOfEachKindOfNode)
{
    // Text is split at line ends, trimmed, and its blank lines dropped, while comments and CDATA
    // keep every space. An element holding just white space still gets a separate closing tag, as
    // it does have a child. A declaration is written for "utf-8" but not for "UTF-8" or when no
    // encoding was given, so the spelling matters.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<a/>", "<a />\n"},
        {"<a>\n  one\n\n\t two  \n\n three\n</a>", "<a>\n\tone\n\ttwo\n\tthree\n</a>\n"},
        {"<a>  \n\t </a>", "<a>\n</a>\n"},
        {"<a><!--  keep  <as> is --></a>", "<a>\n\t<!--  keep  <as> is -->\n</a>\n"},
        {"<a><![CDATA[ <raw> & ]]></a>", "<a>\n\t<![CDATA[ <raw> & ]]>\n</a>\n"},
        {"<a><b><c/></b></a>", "<a>\n\t<b>\n\t\t<c />\n\t</b>\n</a>\n"},
        {"<?xml version=\"1.0\"?><?app go?><a/>", "<?app go?>\n\n<a />\n"},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>",
         "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n\n<a />\n"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", "<a />\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        Doc doc;
        ASSERT_EQ(doc.read(c.in), 0);
        EXPECT_EQ(doc.write(), c.out);
    }
}

TEST(XmlTreeWrite, AttributesAndTextAreEscaped)
{
    Doc doc;
    ASSERT_EQ(doc.read("<a v=\"q&quot;&amp;&lt;&gt;'\">t&quot;&amp;&lt;&gt;'</a>"), 0);
    t_xmltree_node* a = doc.node()->firstchild;
    EXPECT_EQ(chars(a->firstchild), "t\"&<>'");
    // The apostrophe stays as it is: attribute values are written in double quotes, so it cannot
    // end one.
    EXPECT_EQ(doc.write(), "<a v=\"q&quot;&amp;&lt;&gt;'\">\n\tt&quot;&amp;&lt;&gt;'\n</a>\n");

    const struct {
        const char* in;
        const char* out;  // null: nothing to escape
    } cases[] = {{"plain 'text'", nullptr}, {"a<b", "a&lt;b"}, {"\"&\"", "&quot;&amp;&quot;"}, {"", nullptr}};
    for (const auto& c : cases) {
        // The count goes in as the length of the input and comes back as the length of the result.
        t_atom_long count = static_cast<t_atom_long>(std::string(c.in).size());
        char* out = xmltree_convert_entities(c.in, &count);
        // Null means the input can be used as it stands, so there is nothing to free. Otherwise
        // the caller owns the new buffer.
        if (!c.out) {
            EXPECT_EQ(out, nullptr) << c.in;
            continue;
        }
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, c.out);
        EXPECT_EQ(count, static_cast<t_atom_long>(std::string(c.out).size()));
        sysmem_freeptr(out);
    }
}

// Contents that would end a CDATA section or a comment early are written so that the
// output parses again to the same characters.
TEST(XmlTreeWrite, SectionEndsInsideCdataAndCommentsStayWellFormed)
{
    Doc doc;
    t_xmltree_node* root = doc.element("r");
    xmltree_node_appendchild(doc.node(), root);
    xmltree_node_appendchild(root, &xmltree_document_createcdatasection(doc.get(), "a]]>b")->node);
    xmltree_node_appendchild(root, &xmltree_document_createcomment(doc.get(), "x--y-")->node);
    const std::string text = doc.write();
    // The "]]>" is cut after its brackets: the first section ends with "a]]" and a second begins
    // with ">b". In the comment each hyphen is followed by a space, giving "x- -y- ", as "--" is
    // not allowed there and a final hyphen would run into the closing mark.
    EXPECT_EQ(text, "<r>\n\t<![CDATA[a]]]]><![CDATA[>b]]>\n\t<!--x- -y- -->\n</r>\n");
    Doc back;
    ASSERT_EQ(back.read(text), 0);
    // The characters are now spread over two sections in the text, so they are joined before
    // comparing.
    std::string cdata;
    for (t_xmltree_node* c = back.node()->firstchild->firstchild; c; c = c->nextsibling)
        if (c->nodetype == gensym("cdata"))
            cdata += chars(c);
    EXPECT_EQ(cdata, "a]]>b");
}

TEST(XmlTreeEncoding, LatinOneRoundTripsWithConversion)
{
    const std::string latin = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a t=\"\xE9\">caf\xE9</a>";
    Doc doc;
    ASSERT_EQ(doc.read(latin), 0);
    EXPECT_EQ(doc.get()->encoding, gensym("iso-8859-1"));
    t_xmltree_node* a = doc.node()->firstchild;
    // The single byte E9 becomes the two bytes C3 A9, since the tree holds UTF-8 whatever the
    // file's encoding. Writing turns it back.
    EXPECT_EQ(chars(a->firstchild), "caf\xC3\xA9");
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"yes\"?>\n\n<a t=\"\xE9\">\n\tcaf\xE9\n</a>\n";
    EXPECT_EQ(doc.write(), expected);
    // Reading again into the same document converts nothing twice.
    ASSERT_EQ(doc.read(expected), 0);
    // The line breaks and tab of the layout are now part of the text node. The writer trims them,
    // which is why a second write gives the same bytes.
    EXPECT_EQ(chars(doc.node()->firstchild->firstchild), "\n\tcaf\xC3\xA9\n");
    EXPECT_EQ(doc.write(), expected);
}

TEST(XmlTreeEncoding, HeaderChoosesDeclarationAndEncoding)
{
    const struct {
        const char* encoding;
        const char* first_line;  // null: no declaration
    } cases[] = {
        {"us-ascii", "<?xml version=\"1.0\" encoding=\"us-ascii\" standalone=\"yes\"?>"},
        {"utf-16", nullptr},
        {"latin-9", nullptr},
        {"UTF-8", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        Doc doc;
        xmltree_document_createheader(doc.get(), gensym(c.encoding));
        xmltree_node_appendchild(doc.node(), doc.element("a"));
        const std::string text = doc.write();
        if (std::string(c.encoding) == "utf-16") {
            // Two bytes a character, high byte first, and it reads back.
            EXPECT_EQ(text.substr(0, 4), std::string("\0<\0?", 4));
            Doc back;
            ASSERT_EQ(back.read(text), 0);
            EXPECT_EQ(back.node()->firstchild->name, gensym("a"));
            EXPECT_EQ(back.get()->encoding, gensym("utf-16"));
        } else if (c.first_line) {
            EXPECT_EQ(text.substr(0, text.find('\n')), c.first_line);
        } else {
            EXPECT_EQ(text, "<a />\n");
        }
    }
}

TEST(XmlTreeErrors, SyntaxErrorNamesOffsetAndLine)
{
    LogCapture log;
    Doc doc;
    EXPECT_EQ(doc.read("<a>\n<b>\n<c></b> tail\n</a>"), -1);
    // Offset 13 is the name in "</b>": 8 bytes for the first two lines, then "<c></". The log
    // shows the line from that point on.
    EXPECT_TRUE(log.contains("xmltree_document: error reading buffer at byte offset 13 / mismatched tag"));
    EXPECT_TRUE(log.contains("line (3): b> tail"));
    // The nodes built before the error stay.
    EXPECT_EQ(doc.node()->firstchild->name, gensym("a"));
}

TEST(XmlTreeRead, LongCharacterDataReachesTheTreeWhole)
{
    const std::string body(5000, 'x');
    Doc doc;
    ASSERT_EQ(doc.read("<a>" + body + "&amp;" + body + "</a>"), 0);
    t_xmltree_node* a = doc.node()->firstchild;
    // First and last child are the same node, so text that reaches the tree in pieces, here around
    // the entity, is gathered into one.
    ASSERT_EQ(a->firstchild, a->lastchild);
    EXPECT_EQ(chars(a->firstchild), body + "&" + body);
}

TEST(XmlTreeRead, HostileInputFailsCleanly)
{
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<d>";
    // Each entity names the one before it ten times, so l9 would grow to a thousand million copies
    // of l0. The read has to stop long before that.
    std::string laughs = "<!DOCTYPE a [<!ENTITY l0 \"hahahahahahahahahaha\">";
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY l" + std::to_string(i) + " \"" + [&] {
            std::string s;
            for (int k = 0; k < 10; ++k)
                s += "&l" + std::to_string(i - 1) + ";";
            return s;
        }() + "\">";
    laughs += "]><a>&l9;</a>";
    // The text is a std::string and not a C string so that the last case can hold a zero byte; its
    // length of 8 counts that byte.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"deep nesting", deep},
        {"entity expansion", laughs},
        {"external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/passwd\">]><a>&e;</a>"},
        {"invalid UTF-8", "<a>\xC3\x28</a>"},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"no-such\"?><a/>"},
        {"empty text", ""},
        {"truncated", "<a><b>"},
        {"zero byte", std::string("<a>\0</a>", 8)},
    };
    LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the check below sees this case's message and not an earlier
        // one's.
        log.clear();
        Doc doc;
        EXPECT_EQ(doc.read(c.text), -1);
        EXPECT_FALSE(log.lines().empty());
        // Whatever was built can still be written.
        EXPECT_EQ(doc.write().find("root:"), std::string::npos);
    }
}

// Nesting is bounded: 512 levels read and write, one more is refused.
TEST(XmlTreeRead, NestingLimit)
{
    LogCapture log;
    for (int levels : {512, 513}) {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "<d>";
        for (int i = 0; i < levels; ++i)
            text += "</d>";
        Doc doc;
        EXPECT_EQ(doc.read(text), levels <= 512 ? 0 : -1) << levels;
        // Also checked for the refused document, which keeps the levels built before the limit.
        EXPECT_FALSE(doc.write().empty());
    }
    EXPECT_TRUE(log.contains("/ elements nested too deeply"));
}

// A name that no symbol can hold whole is refused, never kept cut; one at the limit is kept.
TEST(XmlTreeRead, OverlongNamesAreRefused)
{
    const std::string limit(32767, 'n');
    const std::string over(32768, 'n');
    const std::string huge(1 << 20, 'n');
    const struct {
        const char* what;
        std::string text;
    } refused[] = {
        {"element", "<" + huge + "/>"},
        {"nested element", "<a><" + over + "/></a>"},
        {"attribute", "<a " + over + "=\"1\"/>"},
        {"instruction target", "<?" + over + " x?><a/>"},
    };
    LogCapture log;
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        log.clear();
        Doc doc;
        EXPECT_EQ(doc.read(c.text), -1);
        EXPECT_TRUE(log.contains("/ name longer than 32767 characters"));
        // Searches for the longest name that would fit, so a name cut to 32767 characters and kept
        // would be found.
        EXPECT_EQ(doc.write().find(over.substr(0, 32767)), std::string::npos);
    }
    Doc doc;
    ASSERT_EQ(doc.read("<" + limit + " " + limit + "=\"v\"/>"), 0);
    EXPECT_EQ(std::string(doc.node()->firstchild->name->name), limit);
    EXPECT_NE(doc.write().find(limit + "=\"v\""), std::string::npos);
}

// An external subset is never read: its entities stay unknown and are skipped.
TEST(XmlTreeRead, ExternalSubsetIsNotRead)
{
    Doc doc;
    // The read succeeds although the entity is unknown, because the declared external subset might
    // have defined it. The brackets on either side end up next to each other in one text node.
    ASSERT_EQ(doc.read("<!DOCTYPE a SYSTEM \"/etc/passwd\"><a>[&undefined;]</a>"), 0);
    EXPECT_EQ(chars(doc.node()->firstchild->firstchild), "[]");
}

TEST(XmlTreeRead, ManyAttributesAndSiblings)
{
    std::string text = "<a";
    for (int i = 0; i < 20000; ++i)
        text += " k" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    text += ">";
    for (int i = 0; i < 20000; ++i)
        text += "<c/>";
    text += "</a>";
    Doc doc;
    ASSERT_EQ(doc.read(text), 0);
    auto* a = reinterpret_cast<t_xmltree_element*>(doc.node()->firstchild);
    // Width has no limit like the one on depth. The last attribute, k19999, is read by name to
    // show that the list is complete and still in working order.
    EXPECT_EQ(linklist_getsize(a->node.attributes), 20000);
    EXPECT_EQ(xmltree_element_getattribute_long(a, gensym("k19999")), 19999);
    EXPECT_EQ(linklist_getsize(a->node.children), 20000);
}

TEST(XmlTreeRead, ReadingReplacesTheChildrenAndWriteBufferFillsAString)
{
    Doc doc;
    ASSERT_EQ(doc.read("<a/>"), 0);
    // The second read drops the <a/> of the first and does not append to it.
    ASSERT_EQ(doc.read("<b/>"), 0);
    EXPECT_EQ(child_names(doc.node()), std::vector<std::string>{"b"});
    t_string* s = string_new("old");
    ASSERT_EQ(xmltree_document_write_buffer(doc.get(), s), 0);
    // The earlier contents of the string are replaced, not added to.
    EXPECT_STREQ(string_getptr(s), "<b />\n");
    freeobject(s);
}

}  // namespace
