/*
 * Looks up font faces through fontconfig, by family and style or by a character to be drawn, and
 * reads their names and flags with FreeType. Both lookups take the lock of the one Faces block,
 * check ready(), try a cache and end in face_of_pattern(), which shares one SystemFace for each
 * file and index. Misses are cached too, so a font added during the run may go unseen. Apart from
 * these, init_system_fonts() hands fontconfig's folders to the toolkit once, through the
 * environment, under its own lock.
 */
#include "font/system_faces.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include "kiv/juce_text.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace kiv::graphics {

namespace {

// The faces fontconfig sorted for one family, weight and slant, made as they are asked for.
struct SortedFaces {
    FcFontSet* set = nullptr;
    // Runs parallel to set->fonts: slot i stays null until a character is first found in font i.
    std::vector<SystemFacePtr> faces;
    std::unordered_map<juce::juce_wchar, int> face_of_char;  // -1: no face has it
};

// Everything here is kept for the run, reachable from this one block.
struct Faces {
    std::mutex lock;
    bool ready = false;
    FT_Library freetype = nullptr;
    // Holds null for a file FreeType could not open, so it is not tried again.
    std::map<std::pair<std::string, int>, SystemFacePtr> by_file;
    std::map<std::string, SystemFacePtr> by_name;
    std::map<std::string, SortedFaces> sorted;
};

Faces& faces()
{
    static auto* const all = new Faces;
    return *all;
}

// Called with the lock held.
bool ready(Faces& f)
{
    if (!f.ready) {
#if defined(__SANITIZE_ADDRESS__)
        // fontconfig drops a few blocks of its parsed configuration for good; not ours to report.
        __lsan::ScopedDisabler unreported;
#endif
        // On failure the flag stays false and the next lookup tries again. FreeType is not started
        // when fontconfig fails.
        if (FcInit() == FcFalse || FT_Init_FreeType(&f.freetype) != 0)
            return false;
        f.ready = true;
    }
    return true;
}

std::string messages_language()
{
    const char* locale = std::setlocale(LC_MESSAGES, nullptr);
    std::string language = locale != nullptr ? locale : "";
    // Keeps the language alone: "de_AT.UTF-8" gives "de", and "C.UTF-8" gives "C", which then
    // counts as English.
    language = language.substr(0, language.find_first_of("_.@"));
    return language.empty() || language == "C" || language == "POSIX" ? "en" : language;
}

bool in_language(const std::string& tag, const std::string& language)
{
    // The hyphen keeps the match to whole subtags: "pt-br" is in "pt", but a longer code that
    // merely starts with the same letters is not.
    return tag == language || tag.rfind(language + "-", 0) == 0;
}

// The value of object (FC_FAMILY, FC_STYLE) whose language tag matches, else English, else
// the first; fallback when there is none.
juce::String localized(FcPattern* p, const char* object, const char* language_object, const std::string& language,
                       const juce::String& fallback)
{
    juce::String english, first;
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(p, object, i, &value) == FcResultMatch; ++i) {
        const juce::String name = kiv::utf8_string(reinterpret_cast<const char*>(value));
        FcChar8* tag = nullptr;
        // Value i of the name goes with value i of the language object. A name without a tag gets
        // an empty one, which matches no language, and can only be chosen as the first.
        const std::string lang =
            FcPatternGetString(p, language_object, i, &tag) == FcResultMatch ? reinterpret_cast<const char*>(tag) : "";
        if (in_language(lang, language))
            return name;
        if (english.isEmpty() && in_language(lang, "en"))
            english = name;
        if (first.isEmpty())
            first = name;
    }
    return english.isNotEmpty() ? english : (first.isNotEmpty() ? first : fallback);
}

// The face of a fontconfig pattern, opened once per file and index. Called with the lock held.
SystemFacePtr face_of_pattern(Faces& f, FcPattern* p)
{
    FcChar8* file = nullptr;
    if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch)
        return nullptr;
    int index = 0;
    // The index stays 0 when the pattern has none; in a collection file it tells the faces apart.
    FcPatternGetInteger(p, FC_INDEX, 0, &index);
    const auto key = std::make_pair(std::string(reinterpret_cast<const char*>(file)), index);
    if (const auto known = f.by_file.find(key); known != f.by_file.end())
        return known->second;
    FT_Face ft = nullptr;
    if (FT_New_Face(f.freetype, key.first.c_str(), index, &ft) != 0)
        return f.by_file[key] = nullptr;
    auto face = std::make_shared<SystemFace>();
    face->file = key.first;
    face->index = index;
    face->family = kiv::utf8_string(ft->family_name != nullptr ? ft->family_name : "");
    face->style = kiv::utf8_string(ft->style_name != nullptr ? ft->style_name : "");
    face->italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(p, FC_SPACING, 0, &spacing);
    // Either library's word is enough. Dual-width spacing in fontconfig does not count by itself.
    face->fixed_width = FT_IS_FIXED_WIDTH(ft) || spacing == FC_MONO || spacing == FC_CHARCELL;
    // The names and flags have to be read before this, as they belong to the FreeType face; only
    // the copies in SystemFace remain.
    FT_Done_Face(ft);
    FcCharSet* charset = nullptr;
    // The pattern owns its charset and may be destroyed before the face, so the face takes a
    // reference of its own, given up in ~SystemFace().
    if (FcPatternGetCharSet(p, FC_CHARSET, 0, &charset) == FcResultMatch)
        face->charset = FcCharSetCopy(charset);
    const std::string language = messages_language();
    face->localized_family = localized(p, FC_FAMILY, FC_FAMILYLANG, language, face->family);
    face->localized_style = localized(p, FC_STYLE, FC_STYLELANG, language, face->style);
    return f.by_file[key] = face;
}

// Styles in the toolkit's order of preference when a family lacks the one asked for.
int style_rank(const juce::String& style)
{
    if (style.equalsIgnoreCase("Regular"))
        return 0;
    if (style.equalsIgnoreCase("Roman"))
        return 1;
    if (style.equalsIgnoreCase("Book"))
        return 2;
    // Tested before "Italic", so "Bold Italic" ranks 3, ahead of a plain "Italic" at 4. "Oblique"
    // falls through to 5.
    if (style.containsIgnoreCase("Bold"))
        return 3;
    return style.containsIgnoreCase("Italic") ? 4 : 5;
}

SortedFaces& sorted_faces(Faces& f, const juce::String& family, bool bold, bool italic)
{
    // The line break parts the family from its traits: "Sans" in bold italic gives "Sans\nbi", in
    // regular upright "Sans\n".
    const std::string key = family.toStdString() + (bold ? "\nb" : "\n") + (italic ? "i" : "");
    SortedFaces& sorted = f.sorted[key];
    // A set that is not null marks the entry as sorted. That is why a failed sort stores an empty
    // set below rather than leaving null.
    if (sorted.set != nullptr)
        return sorted;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.toRawUTF8()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions must come before the sort: the first applies the configuration's rules
    // and aliases, the second fills in what the pattern still lacks.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultMatch;
    // FcTrue trims the list, dropping faces that add no characters to those before them.
    sorted.set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy(pattern);
    if (sorted.set == nullptr)
        sorted.set = FcFontSetCreate();
    sorted.faces.resize(static_cast<size_t>(sorted.set->nfont));
    return sorted;
}

}  // namespace

SystemFace::~SystemFace()
{
    if (charset != nullptr)
        FcCharSetDestroy(charset);
}

bool SystemFace::has_char(juce::juce_wchar c) const
{
    return charset != nullptr && FcCharSetHasChar(charset, static_cast<FcChar32>(c)) == FcTrue;
}

namespace {

void point_toolkit_at_font_folders()
{
    Faces& f = faces();
    const std::lock_guard lock(f.lock);
    if (!ready(f))
        return;
    // A path already set by the user wins; an empty one counts as unset.
    if (const char* set = std::getenv("JUCE_FONT_PATH"); set != nullptr && set[0] != '\0')
        return;
    // fontconfig lists each folder it scanned; the toolkit scans the outermost ones with their
    // subfolders.
    std::vector<std::string> scanned;
    FcStrList* list = FcConfigGetFontDirs(nullptr);
    while (FcChar8* folder = FcStrListNext(list))
        scanned.emplace_back(reinterpret_cast<const char*>(folder));
    FcStrListDone(list);
    // A folder sorts ahead of its own subfolders, so outer can hold it when they come up. After
    // "/usr/share/fonts", "/usr/share/fonts/truetype" is skipped, but "/usr/share/fonts2" is not,
    // as the slash is missing.
    std::sort(scanned.begin(), scanned.end());
    std::string folders, outer;
    for (const std::string& name : scanned) {
        // The toolkit splits the list at ';' and ','.
        if ((!outer.empty() && name.rfind(outer + "/", 0) == 0) || name.find_first_of(";,") != std::string::npos)
            continue;
        outer = name;
        folders += (folders.empty() ? "" : ";") + name;
    }
    if (!folders.empty())
        setenv("JUCE_FONT_PATH", folders.c_str(), 1);
}

// Whether the folders were set, read without the lock by every typeface the toolkit makes.
std::atomic<bool> s_toolkit_fonts_set{false};
std::mutex s_toolkit_fonts_lock;

}  // namespace

void init_system_fonts()
{
    if (s_toolkit_fonts_set.load(std::memory_order_acquire))
        return;
    const std::lock_guard lock(s_toolkit_fonts_lock);
    // Checked again, as another thread may have finished the set-up while this one waited for the
    // lock.
    if (s_toolkit_fonts_set.load(std::memory_order_relaxed))
        return;
    point_toolkit_at_font_folders();
    // Release pairs with the acquire above: a thread that sees true also sees the environment
    // already set. The flag goes up even when no folders were set, so the set-up runs once.
    s_toolkit_fonts_set.store(true, std::memory_order_release);
}

SystemFacePtr face_named(const juce::String& family, const juce::String& style)
{
    Faces& f = faces();
    const std::lock_guard lock(f.lock);
    if (!ready(f) || family.isEmpty())
        return nullptr;
    const std::string key = family.toStdString() + "\n" + style.toStdString();
    if (const auto known = f.by_name.find(key); known != f.by_name.end())
        return known->second;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.toRawUTF8()));
    // The listed patterns carry these properties and no others. They are the ones
    // face_of_pattern() reads, so a property it comes to need must be added here.
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_CHARSET, FC_SPACING, FC_FAMILY, FC_FAMILYLANG,
                                            FC_STYLE, FC_STYLELANG, nullptr);
    FcFontSet* list = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    SystemFacePtr best;
    int best_rank = 0;
    for (int i = 0; list != nullptr && i < list->nfont; ++i) {
        SystemFacePtr face = face_of_pattern(f, list->fonts[i]);
        // fontconfig ignores case and also matches a face's other family names; this keeps faces
        // whose FreeType family name is exactly the one asked for.
        if (face == nullptr || face->family != family)
            continue;
        // The style asked for ranks -1, ahead of all others. Asking for "Medium" among "Bold" (3),
        // "Book" (2) and "Italic" (4) gives "Book"; of equal ranks the first listed stays.
        const int rank = face->style.equalsIgnoreCase(style) ? -1 : style_rank(face->style);
        if (best == nullptr || rank < best_rank) {
            best = face;
            best_rank = rank;
        }
    }
    if (list != nullptr)
        FcFontSetDestroy(list);
    return f.by_name[key] = best;
}

SystemFacePtr face_for_char(const juce::String& family, bool bold, bool italic, juce::juce_wchar c)
{
    Faces& f = faces();
    const std::lock_guard lock(f.lock);
    if (!ready(f))
        return nullptr;
    SortedFaces& sorted = sorted_faces(f, family, bold, italic);
    auto found = sorted.face_of_char.find(c);
    if (found == sorted.face_of_char.end()) {
        // Searches the charsets in the sorted patterns, so no font file is opened to find the
        // character. The result, -1 included, is kept for this family, weight and slant.
        int index = -1;
        for (int i = 0; i < sorted.set->nfont && index < 0; ++i) {
            FcCharSet* charset = nullptr;
            if (FcPatternGetCharSet(sorted.set->fonts[i], FC_CHARSET, 0, &charset) == FcResultMatch &&
                FcCharSetHasChar(charset, static_cast<FcChar32>(c)) == FcTrue)
                index = i;
        }
        found = sorted.face_of_char.emplace(c, index).first;
    }
    if (found->second < 0)
        return nullptr;
    // A reference, so that the face made below fills the slot for other characters found in the
    // same font.
    SystemFacePtr& face = sorted.faces[static_cast<size_t>(found->second)];
    if (face == nullptr)
        face = face_of_pattern(f, sorted.set->fonts[found->second]);
    return face;
}

}  // namespace kiv::graphics
