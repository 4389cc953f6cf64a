/*
 * Lets JUCE draw into and read pixels that lie in a plain block of memory. The two strides given
 * at construction turn a position into an address, and the destructor hands the block back through
 * the release function. Blocks made here, by clone and by RawImageType::create, are given
 * free_block for this, so they need no case of their own. Drawing contexts and writable access
 * send a change message first, so that listeners do not keep old pixels.
 */
#include "surface/raw_image.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace kiv::graphics {

namespace {

void free_block(void* block)
{
    std::free(block);
}

// A block of the C allocator, cleared when asked; the toolkit's images never come back empty.
unsigned char* allocate(size_t bytes, bool clear)
{
    // At least one byte is asked for, because the C allocator may answer a size of 0 with null,
    // which would look like a failure.
    void* p = clear ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    return static_cast<unsigned char*>(p);
}

}  // namespace

RawImage::RawImage(juce::Image::PixelFormat format, int width, int height, int line_stride, unsigned char* data,
                   t_jsurface_release release, void* release_arg)
    : juce::ImagePixelData(format, width, height),
      pixel_stride_(pixel_stride_of(format)),
      line_stride_(line_stride),
      data_(data),
      release_(release),
      release_arg_(release_arg)
{
}

RawImage::~RawImage()
{
    // The function gets its own argument and not the pixel pointer. Without a release function the
    // memory is left alone.
    if (release_ != nullptr)
        release_(release_arg_);
}

std::unique_ptr<juce::LowLevelGraphicsContext> RawImage::createLowLevelContext()
{
    sendDataChangeMessage();
    // The Image made here holds a reference to this object, so the pixels last as long as the
    // renderer.
    return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer>(juce::Image(*this));
}

juce::ImagePixelData::Ptr RawImage::clone()
{
    // Whole rows are copied with their padding, so the copy can keep the same line stride.
    const size_t bytes = static_cast<size_t>(line_stride_) * static_cast<size_t>(height);
    unsigned char* copy = allocate(bytes, false);
    for (int row = 0; row < height; ++row)
        std::memcpy(copy + static_cast<size_t>(row) * line_stride_, data_ + static_cast<size_t>(row) * line_stride_,
                    static_cast<size_t>(line_stride_));
    return *new RawImage(pixelFormat, width, height, line_stride_, copy, free_block, copy);
}

std::unique_ptr<juce::ImageType> RawImage::createType() const
{
    return std::make_unique<RawImageType>();
}

void RawImage::initialiseBitmapData(juce::Image::BitmapData& bitmap, int x, int y,
                                    juce::Image::BitmapData::ReadWriteMode mode)
{
    // For RGB with rows of 32 bytes, x = 2 and y = 3 give 6 + 96 = 102. The size below is what
    // remains of the block from there.
    const size_t offset = static_cast<size_t>(x) * pixel_stride_ + static_cast<size_t>(y) * line_stride_;
    bitmap.data = data_ + offset;
    bitmap.size = static_cast<size_t>(line_stride_) * static_cast<size_t>(height) - offset;
    bitmap.pixelFormat = pixelFormat;
    bitmap.lineStride = line_stride_;
    bitmap.pixelStride = pixel_stride_;
    if (mode != juce::Image::BitmapData::readOnly)
        sendDataChangeMessage();
}

juce::ImagePixelData::Ptr RawImageType::create(juce::Image::PixelFormat format, int width, int height,
                                               bool clear) const
{
    const int pixel = RawImage::pixel_stride_of(format);
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    // The cast comes first so that the whole product is worked out as size_t.
    unsigned char* block = allocate(static_cast<size_t>(pixel) * width * height, clear);
    return *new RawImage(format, width, height, pixel * width, block, free_block, block);
}

}  // namespace kiv::graphics
