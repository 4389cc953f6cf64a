// A bundle's Info.plist read with expat into its string values.
#include <expat.h>

#include <memory>
#include <vector>

#include "platform/bundle.h"

namespace kiv::platform {

namespace {

// One open dictionary or array; `target` receives the dictionary's string values (null:
// they are not kept), `key` is the key waiting for its value.
struct Frame {
    bool dictionary = false;
    bool top = false;
    std::map<std::string, std::string>* target = nullptr;
    std::string key;
    bool has_key = false;
};

// The end of a key element leaves the key in the innermost frame, and the next value there uses it
// up, whether or not that value is kept.
struct Reader {
    BundleInfo* info = nullptr;
    std::vector<Frame> frames;
    std::string text;
    bool capturing = false;

    Frame* current() { return frames.empty() ? nullptr : &frames.back(); }

    void forget_key()
    {
        if (Frame* f = current())
            f->has_key = false;
    }

    void open_container(bool dictionary)
    {
        Frame f;
        f.dictionary = dictionary;
        Frame* parent = current();
        // Strings are kept at two depths: if key A holds a dictionary whose key B holds "c", the
        // result is dictionaries["A"]["B"] = "c". A dictionary nested deeper, or inside an array,
        // gets no target and its strings are dropped.
        if (dictionary && frames.empty()) {
            f.top = true;
            f.target = &info->strings;
        } else if (dictionary && parent && parent->top && parent->has_key) {
            f.target = &info->dictionaries[parent->key];
        }
        // Must come before the push: afterwards current() would be the new frame and the parent's
        // key would stay waiting. `parent` must not be used past the push either, since the vector
        // may move its frames.
        forget_key();
        frames.push_back(std::move(f));
    }

    void start(const std::string& name)
    {
        if (name == "dict" || name == "array") {
            open_container(name == "dict");
        } else if (name == "key" || name == "string") {
            // Expat may hand over one element's text in several pieces, so it is gathered from
            // empty here and used at the end tag.
            text.clear();
            capturing = true;
        }
    }

    void end(const std::string& name)
    {
        capturing = false;
        Frame* f = current();
        if (name == "dict" || name == "array") {
            if (f)
                frames.pop_back();
        } else if (name == "key") {
            if (f && f->dictionary) {
                f->key = text;
                f->has_key = true;
            }
        } else if (name == "string") {
            if (f && f->target && f->has_key)
                (*f->target)[f->key] = text;
            forget_key();
        } else if (name != "plist") {
            // Values of other kinds, such as integer or true, are not stored but still use up
            // their key; otherwise a stray string after them could land under it.
            forget_key();
        }
    }
};

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char**)
{
    static_cast<Reader*>(data)->start(name);
}

void XMLCALL on_end(void* data, const XML_Char* name)
{
    static_cast<Reader*>(data)->end(name);
}

void XMLCALL on_text(void* data, const XML_Char* s, int len)
{
    auto r = static_cast<Reader*>(data);
    if (r->capturing)
        r->text.append(s, static_cast<size_t>(len));
}

struct ParserFree {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

}  // namespace

bool bundle_info_read(const std::string& folder, BundleInfo& info)
{
    info = BundleInfo{};
    std::string text;
    if (!bundle_plist_read(folder + "/Contents/Info.plist", text))
        return false;
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree> parser(XML_ParserCreate("UTF-8"));
    if (!parser)
        return false;
    Reader reader;
    reader.info = &info;
    XML_SetUserData(parser.get(), &reader);
    XML_SetElementHandler(parser.get(), on_start, on_end);
    XML_SetCharacterDataHandler(parser.get(), on_text);
    // The last argument marks the text as complete, so a truncated document is an error. The
    // length fits an int because bundle_plist_read refuses files over 1 MiB.
    if (XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_OK) {
        info = BundleInfo{};
        return false;
    }
    return true;
}

}  // namespace kiv::platform
