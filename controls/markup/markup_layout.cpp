// The "layout" class: parses markup text with expat and appends its runs of text and links to a
// MarkupComponent. The text is wrapped in one root element, so free text and several top-level
// tags are allowed; a document type cannot appear, and entities are never fetched.
#ifndef XML_DTD
#define XML_DTD
#endif
#include <expat.h>

#include <climits>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/jrgba_juce.h"
#include "kiv/juce_text.h"
#include "kiv/markup.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "markup/markup_buffer.h"

namespace kiv::controls::markup {
namespace {

using kiv::objects::as_method;

// Expat starts to check how far entities have blown up the input only after this many bytes, here
// 1048576.
constexpr unsigned long long kEntityThreshold = 1 << 20;
constexpr size_t kTagBytes = 511;

// One entry of the font stack: its own settings and those in force with it on top.
struct FontEntry {
    symbol* face;  // the empty symbol: inherit
    long size;     // -1: inherit
    t_jrgba colour;  // all zero: inherit
    symbol* shownFace;
    long shownSize;
    t_jrgba shownColour;
};

// One object serves many parses. initparsing resets what belongs to a single parse, while the
// component, initial font and link style stay in force until set again.
struct t_layout {
    object ob;
    MarkupComponent* component;
    long justification;
    XML_Parser parser;
    // The wrapped copy of the markup. It outlives the parse, because layout_geterror hands out a
    // pointer to it.
    char* text;
    std::vector<FontEntry>* fonts;
    // The initial face, size and colour. They take effect only when initparsing pushes them as the
    // bottom font entry.
    symbol* face;
    long size;
    t_jrgba colour;
    long linkbold;
    long linkunderline;
    t_jrgba linkcolour;
    // Nesting counts, not flags: in <b><b>x</b>y</b> the count is still 1 at y, so y is bold too.
    long bold, italic, underline, anchor, link;
    MarkupBuffer target;
    MarkupBuffer linktext;
    MarkupBuffer plain;
    MarkupBuffer title;
    // The definition of the element being read, or null outside one. It belongs to the elements
    // table, which this object never frees, so the table must live until the parse is over.
    t_markup_element* current;
    t_hashtab* elements;
    long errorline;
    const char* errortext;
};

kivclass* s_layout_class = nullptr;

// Opaque black counts as a colour because its alpha is 1; only all four zeros mean "inherit".
bool has_colour(const t_jrgba& c)
{
    return c.red != 0 || c.green != 0 || c.blue != 0 || c.alpha != 0;
}

// Works out the shown values once, when the entry is pushed, so closing a font tag needs only a
// pop. With a base of Arial 12, size="20" shows Arial 20, and a face="Times" nested in it shows
// Times 20.
void push_font(t_layout* x, symbol* face, long size, const t_jrgba& colour)
{
    FontEntry e{face, size, colour, face, size, colour};
    if (!x->fonts->empty()) {
        const FontEntry& below = x->fonts->back();
        if (!face->name[0])
            e.shownFace = below.shownFace;
        if (size == -1)
            e.shownSize = below.shownSize;
        if (!has_colour(colour))
            e.shownColour = below.shownColour;
    }
    x->fonts->push_back(e);
}

// The font stack must not be empty here: initparsing pushes the base entry and on_end never pops
// the last one. Links take bold and underline from the link style instead of the nesting counts,
// but italic from the count in both cases.
juce::Font font_of(t_layout* x, bool link)
{
    const FontEntry& top = x->fonts->back();
    int style = juce::Font::plain;
    if (x->italic)
        style |= juce::Font::italic;
    if (link ? x->linkbold : x->bold)
        style |= juce::Font::bold;
    if (link ? x->linkunderline : x->underline)
        style |= juce::Font::underlined;
    const juce::String face =
        top.shownFace->name[0] ? kiv::utf8_string(top.shownFace->name) : juce::Font::getDefaultSansSerifFontName();
    return juce::Font(face, 12.0f, style).withPointHeight(static_cast<float>(top.shownSize));
}

// Inside a defined element its own colour wins, and without one the link colour is used, even for
// plain text. Outside, links use the link colour and other text the top font entry's colour.
juce::Colour colour_of(t_layout* x, bool link)
{
    t_jrgba c = x->linkcolour;
    if (x->current)
        c = x->current->hascolor ? x->current->color : x->linkcolour;
    else if (!link)
        c = x->fonts->back().shownColour;
    return kiv::graphics::to_juce_colour(c);
}

kiv::toolkit::HypertextComponent* text_of(t_layout* x)
{
    return x->component ? x->component->getLayout() : nullptr;
}

void append_plain(t_layout* x, const char* text)
{
    if (auto* t = text_of(x))
        t->appendText(kiv::utf8_string(text), font_of(x, false), colour_of(x, false));
}

// linkFont chooses between the link style and the current nesting counts for the font. The colour
// is picked as for a link either way.
void append_link(t_layout* x, const char* text, const char* target, const char* tooltip, bool linkFont)
{
    if (auto* t = text_of(x))
        t->appendLink(kiv::utf8_string(text), kiv::utf8_string(target), kiv::utf8_string(tooltip), font_of(x, linkFont),
                      colour_of(x, true));
}

// Emits the plain text gathered so far. Both tag handlers call this before they change any style,
// so the text gets the style in force where it stood. The closing tag of the root element brings
// out whatever is left at the end.
void flush(t_layout* x)
{
    if (x->plain.empty())
        return;
    append_plain(x, x->plain.text);
    x->plain.clear();
}

// Lowers ASCII letters only and cuts the name at kTagBytes, leaving one byte for the terminator.
// Equal names give the same symbol, so tags can be compared by pointer. A defined element must
// therefore have a lower-case name, or on_end will not recognise its closing tag.
symbol* tag_of(const XML_Char* name)
{
    char lower[kTagBytes + 1];
    size_t n = 0;
    for (; name[n] && n < kTagBytes; ++n) {
        const char c = name[n];
        lower[n] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    lower[n] = 0;
    return gensym(lower);
}

struct Tags {
    symbol* b = gensym("b");
    symbol* i = gensym("i");
    symbol* u = gensym("u");
    symbol* a = gensym("a");
    symbol* font = gensym("font");
    symbol* link = gensym("link");
    symbol* br = gensym("br");
};

const Tags& tags()
{
    // Built on the first call, so no gensym runs during static initialisation.
    static const Tags t;
    return t;
}

// The value as one message atom: quoted when it holds a blank, special characters escaped.
std::string atom_text(const char* value)
{
    atom a;
    atom_setsym(&a, gensym(value));
    long size = 0;
    char* text = nullptr;
    std::string out;
    // With a null text and a size of zero, atom_gettext allocates the result itself, and it has to
    // be freed here.
    if (atom_gettext(1, &a, &size, &text, 0) == 0 && text) {
        out = text;
        sysmem_freeptr(text);
    }
    return out;
}

void start_font(t_layout* x, const XML_Char** atts)
{
    // These three start as "inherit", so an attribute that is absent leaves the enclosing font's
    // setting in force.
    symbol* face = gensym("");
    long size = -1;
    t_jrgba colour{0, 0, 0, 0};
    for (const XML_Char** a = atts; a && a[0] && a[1]; a += 2) {
        if (std::strcmp(a[0], "face") == 0) {
            face = gensym(a[1]);
        } else if (std::strcmp(a[0], "size") == 0) {
            const long long v = std::strtoll(a[1], nullptr, 10);
            // Clamped to the int range. Text that is not a number gives 0, and "-1" means the same
            // as no size at all.
            size = static_cast<long>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
        } else if (std::strcmp(a[0], "color") == 0) {
            // A malformed colour comes back as opaque black, which counts as set and so hides the
            // enclosing colour.
            colour = markup_parse_colour(a[1]);
        }
    }
    push_font(x, face, size, colour);
}

// A tag that is not in the table changes nothing, and the text inside it is still shown like the
// text around it.
void start_element(t_layout* x, symbol* tag)
{
    void* found = nullptr;
    if (!x->elements || hashtab_lookup(x->elements, tag, &found) != 0 || !found)
        return;
    auto* e = static_cast<t_markup_element*>(found);
    x->linktext.clear();
    x->title.clear();
    x->current = e;
    // Adds 0 or 1 whatever nonzero value the definition holds. end_element subtracts the same
    // amount, so a definition must not change during a parse.
    x->bold += e->bold != 0;
    x->italic += e->italic != 0;
    x->underline += e->underline != 0;
}

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** atts)
{
    auto* x = static_cast<t_layout*>(data);
    // Must come before the tag is handled: in "x<b>y" the x would otherwise turn bold.
    flush(x);
    const Tags& t = tags();
    symbol* tag = tag_of(name);
    if (tag == t.b) {
        ++x->bold;
    } else if (tag == t.i) {
        ++x->italic;
    } else if (tag == t.u) {
        ++x->underline;
    } else if (tag == t.a) {
        ++x->anchor;
        x->linktext.clear();
        x->title.clear();
        for (const XML_Char** a = atts; a && a[0] && a[1]; a += 2) {
            // href matches in any letter case, title only in lower case.
            if (strcasecmp(a[0], "href") == 0) {
                x->target.clear();
                x->target.append(a[1], std::strlen(a[1]));
            } else if (std::strcmp(a[0], "title") == 0) {
                x->title.clear();
                x->title.append(a[1], std::strlen(a[1]));
            }
        }
    } else if (tag == t.font) {
        start_font(x, atts);
    } else if (tag == t.link) {
        // The target becomes a message made of all attributes: <link to="a b"/> gives link to "a
        // b" followed by a blank. Attribute names keep their letter case.
        ++x->link;
        std::string target = "link ";
        for (const XML_Char** a = atts; a && a[0] && a[1]; a += 2)
            target += std::string(a[0]) + " " + atom_text(a[1]) + " ";
        x->target.clear();
        x->target.append(target.c_str(), target.size());
        x->linktext.clear();
        x->title.clear();
    } else {
        start_element(x, tag);
    }
}

// Expat may deliver one stretch of text in several calls, so this only appends to a buffer and
// leaves the output to the tag handlers. Within a call, a run of blanks, tabs and line ends
// becomes one space: "a \n b" turns into "a b".
void XMLCALL on_text(void* data, const XML_Char* s, int len)
{
    auto* x = static_cast<t_layout*>(data);
    std::string collapsed;
    collapsed.reserve(static_cast<size_t>(len));
    bool blank = false;
    for (int i = 0; i < len; ++i) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!blank)
                collapsed += ' ';
            blank = true;
        } else {
            collapsed += c;
            blank = false;
        }
    }
    // Text inside a link or defined element is held until its closing tag, since it has to be
    // appended as one piece together with its target.
    MarkupBuffer& buffer = x->anchor > 0 || x->link > 0 || x->current ? x->linktext : x->plain;
    buffer.append(collapsed.c_str(), collapsed.size());
}

// Needs a current element, which on_end checks. The text is appended before the counts drop and
// current is cleared, because font_of and colour_of read both.
void end_element(t_layout* x)
{
    t_markup_element* e = x->current;
    if (e->islink) {
        const std::string target = markup_substitute(e->linkformat ? e->linkformat->name : "", x->linktext.text);
        // Cuts the target to the size of a markup buffer. append measures the text already held,
        // so the buffer is made empty first.
        MarkupBuffer bounded;
        bounded.clear();
        bounded.append(target.c_str(), target.size());
        append_link(x, x->linktext.text, bounded.text, "", false);
    } else {
        char* text = x->linktext.text;
        size_t n = std::strlen(text);
        while (n > 0 && text[n - 1] == ' ')
            text[--n] = 0;
        append_plain(x, text);
    }
    x->bold -= e->bold != 0;
    x->italic -= e->italic != 0;
    x->underline -= e->underline != 0;
    x->current = nullptr;
}

void XMLCALL on_end(void* data, const XML_Char* name)
{
    auto* x = static_cast<t_layout*>(data);
    // Text before a closing tag still belongs to that tag's style, so it goes out before the
    // counts drop.
    flush(x);
    const Tags& t = tags();
    symbol* tag = tag_of(name);
    if (tag == t.b) {
        // Needs no check against going below zero: expat reports an end tag only for an element it
        // has seen opened.
        --x->bold;
    } else if (tag == t.i) {
        --x->italic;
    } else if (tag == t.u) {
        --x->underline;
    } else if (tag == t.a) {
        if (x->anchor > 0) {
            --x->anchor;
            append_link(x, x->linktext.text, x->target.text, x->title.text, true);
        }
    } else if (tag == t.br) {
        // The break is emitted at the end tag, which expat also reports for <br/>, so both forms
        // give exactly one.
        append_plain(x, "\r");
    } else if (tag == t.font) {
        // The bottom entry is the initial font and has to stay, as font_of and colour_of read the
        // top without checking.
        if (x->fonts->size() > 1)
            x->fonts->pop_back();
    } else if (tag == t.link) {
        if (x->link > 0) {
            --x->link;
            append_link(x, x->linktext.text, x->target.text, x->title.text, true);
        }
    } else if (x->current && tag == x->current->name) {
        end_element(x);
    }
}

// Returning the error status makes expat stop the parse with an error when an external entity is
// referenced.
int XMLCALL no_external_entities(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
{
    return XML_STATUS_ERROR;
}

// Clears both pointers after freeing, so it can be called again, as initparsing and layout_free
// may do in turn.
void release_parse(t_layout* x)
{
    if (x->parser)
        XML_ParserFree(x->parser);
    x->parser = nullptr;
    if (x->text)
        sysmem_freeptr(x->text);
    x->text = nullptr;
}

// Messages

void setcomponent(t_layout* x, MarkupComponent* component)
{
    x->component = component;
}

// 1 centres, 2 aligns right and any other value aligns left. It reaches the text only if a
// component is already set, so setcomponent comes first.
void setjustification(t_layout* x, long justification)
{
    x->justification = justification;
    if (auto* t = text_of(x)) {
        int j = juce::Justification::left;
        if (justification == 1)
            j = juce::Justification::centred;
        else if (justification == 2)
            j = juce::Justification::right;
        t->setJustification(j);
    }
}

void setinitialfont(t_layout* x, symbol* face, long size, const t_jrgba* colour)
{
    x->face = face ? face : gensym("");
    x->size = size;
    x->colour = colour ? *colour : t_jrgba{0, 0, 0, 0};
}

void setlinkstyle(t_layout* x, long bold, long underline, const t_jrgba* colour)
{
    x->linkbold = bold;
    x->linkunderline = underline;
    x->linkcolour = colour ? *colour : t_jrgba{0, 0, 0, 0};
}

void setbgcolor(t_layout* x, const t_jrgba* colour)
{
    if (x->component && colour)
        x->component->setBackgroundColor(kiv::graphics::to_juce_colour(*colour));
}

// Prepares a parse and empties the component. Calls that set the component, initial font and link
// style belong before it or, for the link style, at least before parse. A null text is treated as
// empty.
void initparsing(t_layout* x, const char* text, t_hashtab* elements)
{
    release_parse(x);
    x->parser = XML_ParserCreate("UTF-8");
    if (x->parser) {
        XML_SetUserData(x->parser, x);
        XML_SetElementHandler(x->parser, on_start, on_end);
        XML_SetCharacterDataHandler(x->parser, on_text);
        XML_SetExternalEntityRefHandler(x->parser, no_external_entities);
        XML_SetParamEntityParsing(x->parser, XML_PARAM_ENTITY_PARSING_NEVER);
        // expat.h declares this function under XML_DTD, which is why that macro is defined before
        // the include.
        XML_SetBillionLaughsAttackProtectionActivationThreshold(x->parser, kEntityThreshold);
    }
    // The opening tag adds no line end, so line numbers in errors match those of the caller's
    // text.
    const std::string wrapped = std::string("<foo>") + (text ? text : "") + "</foo>";
    x->text = reinterpret_cast<char*>(sysmem_newptr(wrapped.size() + 1));
    if (x->text)
        std::memcpy(x->text, wrapped.c_str(), wrapped.size() + 1);
    for (MarkupBuffer* b : {&x->target, &x->linktext, &x->plain, &x->title})
        b->clear();
    x->bold = x->italic = x->underline = x->anchor = x->link = 0;
    x->current = nullptr;
    x->errorline = 0;
    x->errortext = nullptr;
    x->fonts->clear();
    // The stack was just emptied, so this entry has nothing to inherit from. An empty face stays
    // empty and font_of then uses the default sans-serif font.
    push_font(x, x->face ? x->face : gensym(""), x->size, x->colour);
    x->elements = elements;
    if (x->component) {
        if (juce::Viewport* v = x->component->getViewport())
            v->setViewPosition(0, 0);
        x->component->getLayout()->clear();
    }
}

// Returns 1 on success and 0 on failure. The handlers fill the component while XML_Parse runs, so
// text read before an error stays visible. The input is marked as final, so each parse needs its
// own initparsing. If there is no parser or text, or the text is too long, the result is 0 with no
// error text.
long parse(t_layout* x)
{
    if (!x->parser || !x->text)
        return 0;
    const size_t length = std::strlen(x->text);
    // XML_Parse takes its length as an int.
    if (length > static_cast<size_t>(INT_MAX))
        return 0;
    if (XML_Parse(x->parser, x->text, static_cast<int>(length), XML_TRUE) == XML_STATUS_OK)
        return 1;
    x->errorline = static_cast<long>(XML_GetCurrentLineNumber(x->parser));
    // Expat's error strings are static, so the pointer stays valid after the parser is freed.
    x->errortext = XML_ErrorString(XML_GetErrorCode(x->parser));
    return 0;
}

void* layout_new()
{
    auto* x = static_cast<t_layout*>(object_alloc(s_layout_class));
    if (!x)
        return nullptr;
    x->fonts = new std::vector<FontEntry>;
    x->face = gensym("");
    x->size = 12;
    x->colour = t_jrgba{0, 0, 0, 1};
    x->linkcolour = t_jrgba{0, 0, 1, 1};
    return x;
}

void layout_free(t_layout* x)
{
    release_parse(x);
    delete x->fonts;
    x->fonts = nullptr;
}

t_layout* layout_of(object* o)
{
    return o && object_class(o) == s_layout_class ? reinterpret_cast<t_layout*>(o) : nullptr;
}

}  // namespace

// Returns the number of bytes copied. Once something has been cut the buffer is full and takes
// nothing more, so no later piece can follow a gap.
size_t MarkupBuffer::append(const char* bytes, size_t length) noexcept
{
    if (full)
        return 0;
    const size_t used = std::strlen(text);
    size_t n = length;
    if (used + n > kMarkupBufferBytes - 1) {
        full = true;
        // bytes[n] is now the first byte left out. If it continues a UTF-8 character, n moves back
        // to that character's first byte: with room for 1 byte of a 2-byte character, n goes from
        // 1 to 0.
        n = kMarkupBufferBytes - 1 - used;
        // A character cut in two is left out whole.
        while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(text + used, bytes, n);
    text[used + n] = 0;
    return n;
}

// Replaces only the first %s, and by plain text search, so other percent signs have no effect.
// "open %s" with "x" gives "open x"; a format without %s is returned unchanged.
std::string markup_substitute(const char* format, const char* text)
{
    std::string out = format;
    const size_t at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, text);
    return out;
}

}  // namespace kiv::controls::markup

using namespace kiv::controls::markup;

void layout_initclass()
{
    if (s_layout_class)
        return;
    kivclass* c = class_new("layout", as_method(&layout_new), as_method(&layout_free), sizeof(t_layout), nullptr, 0);
    if (!c)
        return;
    // The methods are reached through object_method by the layout_ functions below, where the
    // compiler cannot compare signatures. A change to a method's parameters has to be made in both
    // places.
    class_addmethod(c, as_method(&setcomponent), "setcomponent", atomtype_cant, 0);
    class_addmethod(c, as_method(&setjustification), "setjustification", atomtype_cant, 0);
    class_addmethod(c, as_method(&setinitialfont), "setinitialfont", atomtype_cant, 0);
    class_addmethod(c, as_method(&setlinkstyle), "setlinkstyle", atomtype_cant, 0);
    class_addmethod(c, as_method(&setbgcolor), "setbgcolor", atomtype_cant, 0);
    class_addmethod(c, as_method(&initparsing), "initparsing", atomtype_cant, 0);
    class_addmethod(c, as_method(&parse), "parse", atomtype_cant, 0);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    // Set only once registration has succeeded, so after a failure a later call tries again.
    s_layout_class = c;
}

void layout_setcomponent(object* layout, kiv::controls::MarkupComponent* component)
{
    object_method(layout, gensym("setcomponent"), component);
}

void layout_setjustification(object* layout, long justification)
{
    object_method(layout, gensym("setjustification"), justification);
}

void layout_setinitialfont(object* layout, symbol* face, long size, const t_jrgba* colour)
{
    object_method(layout, gensym("setinitialfont"), face, size, colour);
}

void layout_setlinkstyle(object* layout, long bold, long underline, const t_jrgba* colour)
{
    object_method(layout, gensym("setlinkstyle"), bold, underline, colour);
}

void layout_setbgcolor(object* layout, const t_jrgba* colour)
{
    object_method(layout, gensym("setbgcolor"), colour);
}

void layout_initparsing(object* layout, const char* text, t_hashtab* elements)
{
    object_method(layout, gensym("initparsing"), text, elements);
}

long layout_parse(object* layout)
{
    // object_method returns a pointer-sized value, which carries the integer result of parse.
    return static_cast<long>(reinterpret_cast<t_ptr_int>(object_method(layout, gensym("parse"))));
}

// Each output may be null. The parsed text belongs to the layout and is valid only until the next
// initparsing or until the layout is freed.
void layout_geterror(object* layout, long* line, const char** error, const char** parsed)
{
    t_layout* x = layout_of(layout);
    if (line)
        *line = x ? x->errorline : 0;
    if (error)
        *error = x && x->errortext ? x->errortext : "";
    if (parsed)
        *parsed = x && x->text ? x->text : "";
}
