// Glyph positions with per-glyph substitute fonts: a character that the font's own face lacks
// is placed in the face that fontconfig prefers for it, at the font's point size.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "font/font_extensions.h"
#include "font/slanted_typeface.h"
#include "font/system_faces.h"
#include "kiv/jfont.h"
#include "kiv/jgraphics_juce.h"

namespace kiv::graphics {

namespace {

std::atomic<bool> s_fallback_enabled{true};

// Toolkit fonts of substitute faces, one per face for the run.
class SubstituteFonts : private juce::DeletedAtShutdown {
public:
    SubstituteFonts() = default;
    ~SubstituteFonts() override { clearSingletonInstance(); }

    // The face by its names when the toolkit lists it, else made from its file.
    std::optional<juce::Font> font_for(const SystemFace& face)
    {
        const std::lock_guard lock(lock_);
        const auto key = std::make_pair(face.file, face.index);
        if (const auto known = fonts_.find(key); known != fonts_.end())
            return known->second;
        std::optional<juce::Font> font;
        init_system_fonts();
        if (juce::Font::findAllTypefaceStyles(face.family).contains(face.style)) {
            font = juce::Font(face.family, face.style, 14.0f);
        } else if (face.index == 0) {
            // The toolkit makes typefaces from memory of a file's first face only.
            juce::MemoryBlock data;
            if (juce::File(face.file).loadFileAsData(data))
                if (auto typeface = juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
                    typeface != nullptr && typeface->getName().isNotEmpty())
                    font = juce::Font(guarded_typeface(typeface));
        }
        fonts_.emplace(key, font);
        return font;
    }

    JUCE_DECLARE_SINGLETON(SubstituteFonts, false)

private:
    std::mutex lock_;
    std::map<std::pair<std::string, int>, std::optional<juce::Font>> fonts_;
};

JUCE_IMPLEMENT_SINGLETON(SubstituteFonts)

// The substitute face's font as the glyphs of the asked font carry it: its point size, scale
// and underline; an italic asked of an upright substitute slants it as the family's own would.
std::optional<juce::Font> substitute_font(const juce::Font& font, const SystemFace& face)
{
    std::optional<juce::Font> f = SubstituteFonts::getInstance()->font_for(face);
    if (!f)
        return f;
    if (font.isItalic() && !face.italic && f->getTypefaceName() == face.family &&
        juce::Font::findAllTypefaceStyles(face.family).contains(face.style))
        f = juce::Font(face.family, font.getTypefaceStyle(), 14.0f);
    juce::Font sized = f->withPointHeight(font.getHeightInPoints());
    sized.setHorizontalScale(font.getHorizontalScale());
    sized.setUnderline(font.isUnderlined());
    return sized;
}

// A stretch of text whose glyphs share one face (null: the font's own).
struct Run {
    int start;
    int end;
    SystemFacePtr face;
};

std::vector<Run> runs_of(const juce::Font& font, const juce::String& text)
{
    const juce::Typeface::Ptr own = font.getTypefacePtr();
    // No face behind the font: every character needs a substitute. A face fontconfig does not
    // know is trusted with every character.
    const bool faceless = own == nullptr || own->getName().isEmpty();
    const SystemFacePtr own_face = faceless ? nullptr : face_named(own->getName(), own->getStyle());
    if (!faceless && own_face == nullptr)
        return {{0, text.length(), nullptr}};
    const juce::String family = faceless ? concrete_family_name(font) : own->getName();
    std::vector<Run> runs;
    int i = 0;
    for (auto t = text.getCharPointer(); !t.isEmpty(); ++i) {
        const juce::juce_wchar c = t.getAndAdvance();
        SystemFacePtr face;
        if (faceless || !own_face->has_char(c))
            face = face_for_char(family, font.isBold(), font.isItalic(), c);
        if (face == own_face)
            face = nullptr;
        if (runs.empty() || runs.back().face != face)
            runs.push_back({i, i + 1, face});
        else
            runs.back().end = i + 1;
    }
    return runs;
}

}  // namespace

void glyph_positions_with_fallback(const juce::Font& font, const juce::String& text, juce::Array<int>& glyphs,
                                   juce::Array<float>& offsets, bool& used_fallback,
                                   std::vector<juce::Font>& glyph_fonts)
{
    used_fallback = false;
    glyph_fonts.clear();
    if (text.isEmpty())
        return;
    install_typeface_resolver();
    // With fallback off, or every character in the font's own face: the toolkit's positions.
    const std::vector<Run> runs = s_fallback_enabled ? runs_of(font, text) : std::vector<Run>{};
    if (runs.empty() || (runs.size() == 1 && runs.front().face == nullptr)) {
        font.getGlyphPositions(text, glyphs, offsets);
        return;
    }
    float x = 0;
    for (const Run& run : runs) {
        std::optional<juce::Font> substitute;
        if (run.face != nullptr)
            substitute = substitute_font(font, *run.face);
        const juce::Font& run_font = substitute ? *substitute : font;
        used_fallback = used_fallback || substitute.has_value();
        juce::Array<int> run_glyphs;
        juce::Array<float> run_offsets;
        run_font.getGlyphPositions(text.substring(run.start, run.end), run_glyphs, run_offsets);
        for (int k = 0; k < run_glyphs.size(); ++k) {
            glyphs.add(run_glyphs[k]);
            offsets.add(x + run_offsets[k]);
            glyph_fonts.push_back(run_font);
        }
        x += run_offsets.getLast();
    }
    offsets.add(x);
}

}  // namespace kiv::graphics

void jfont_setfallbackenabled(long on)
{
    kiv::graphics::s_fallback_enabled = on != 0;
}

long jfont_getfallbackenabled(void)
{
    return kiv::graphics::s_fallback_enabled ? 1 : 0;
}
