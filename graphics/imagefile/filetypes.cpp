// The image file types the program lists, and which file names it reads as images.
#include "imagefile/imagefile.h"
#include "kiv/juce_text.h"

namespace {

// Hands out a fixed table of four-character type codes and tells from a name's extension whether
// the toolkit has an image format for it. The two are independent: the test does not consult the
// table.
constexpr t_fourcc fourcc(const char (&t)[5])
{
    // The first character lands in the top byte, so "GIFf" is 0x47494666. The unsigned casts keep
    // a negative char from spreading into the higher bytes.
    return (static_cast<t_fourcc>(static_cast<unsigned char>(t[0])) << 24) |
           (static_cast<t_fourcc>(static_cast<unsigned char>(t[1])) << 16) |
           (static_cast<t_fourcc>(static_cast<unsigned char>(t[2])) << 8) | static_cast<unsigned char>(t[3]);
}

t_fourcc g_types[] = {
    fourcc("MooV"), fourcc("sooV"), fourcc("TVex"), fourcc("MPG "), fourcc("MPEG"), fourcc("VfW "), fourcc("dvc!"),
    fourcc("FLI "), fourcc("GIFf"), fourcc("BINA"), fourcc("qmed"), fourcc("Cach"), fourcc("SWFL"), fourcc("RTSP"),
    fourcc("SDP "), fourcc("SwaT"), fourcc(".SMI"), fourcc("JPEG"), fourcc("3DMF"), fourcc("MPGv"), fourcc("MPGx"),
    fourcc("BMP "), fourcc("8BPS"), fourcc("PNGf"), fourcc("PNG "), fourcc("qdgx"), fourcc("qtif"), fourcc("SGI "),
    fourcc("TPIC"), fourcc("TIFF"), fourcc("FLI "), fourcc("PICS"), fourcc("PICT"), fourcc("svg "),
};

}  // namespace

void jgraphics_getfiletypes(void*, short* count, t_fourcc** types, char* alloc)
{
    if (count != nullptr)
        *count = static_cast<short>(sizeof g_types / sizeof g_types[0]);
    if (types != nullptr)
        *types = g_types;
    // Callers receive the static table itself, so this flag tells them there is nothing to free.
    if (alloc != nullptr)
        *alloc = 0;
}

long jgraphics_image_file_supported(const char* filename)
{
    if (filename == nullptr)
        return 0;
    // Only the name matters here; the file need not exist.
    const juce::File file = juce::File::createFileWithoutCheckingPath(kiv::utf8_string(filename));
    return juce::ImageFileFormat::findImageFormatForFileExtension(file) != nullptr ? 1 : 0;
}
