// The GIF gate. The toolkit's GIF reader trusts the file: an image of width 0, a code size past
// its tables, codes that loop or name colours past the palette, and data that ends before the
// image all make it write or read outside its buffers, or fill the image with made-up pixels.
// Here the reader's own steps are followed on the bytes, with every index checked; the bytes
// pass when they give the whole first image with nothing out of bounds.
#include <cstring>
#include <memory>

#include "imagefile/image_gate.h"

namespace kiv::graphics {

namespace {

class GifCheck {
public:
    GifCheck(const unsigned char* data, size_t size) : data_(data), size_(size) {}

    bool readable()
    {
        unsigned char b[16];
        if (!read(b, 6) || (std::memcmp(b, "GIF87a", 6) != 0 && std::memcmp(b, "GIF89a", 6) != 0))
            return false;
        if (!read(b, 4) || little(b) == 0 || little(b + 2) == 0 || !read(b, 3))
            return false;
        if ((b[0] & 0x80) != 0 && !skip(3 * (2u << (b[0] & 7))))
            return false;
        bool transparent = false;
        for (;;) {
            if (!read(b, 1) || b[0] == ';')
                return false;  // no image
            if (b[0] == '!') {
                if (!extension(transparent))
                    return false;
                continue;
            }
            if (b[0] != ',')
                continue;
            if (!read(b, 9))
                return false;
            width_ = little(b + 4);
            height_ = little(b + 6);
            if ((b[8] & 0x80) != 0 && !skip(3 * (2u << (b[8] & 7))))
                return false;
            return surface_size_fits(width_, height_) && image((b[8] & 0x40) != 0);
        }
    }

private:
    static constexpr int kMaxCode = 1 << 12;
    static constexpr int kStack = 2 * kMaxCode;

    static unsigned little(const unsigned char* p) { return p[0] | (p[1] << 8); }

    bool read(unsigned char* out, size_t count)
    {
        if (count > size_ - at_)
            return false;
        std::memcpy(out, data_ + at_, count);
        at_ += count;
        return true;
    }

    bool skip(size_t count)
    {
        if (count > size_ - at_)
            return false;
        at_ += count;
        return true;
    }

    // One sub-block: its length (0 ends a run of them), or -1 when the bytes end.
    int block(unsigned char* out)
    {
        unsigned char n = 0;
        if (!read(&n, 1))
            return -1;
        zero_block_ = n == 0;
        return read(out, n) ? n : -1;
    }

    // An extension; the reader stops at one whose bytes end. Its graphic control block must
    // hold the 4 bytes the reader takes the transparent colour from.
    bool extension(bool& transparent)
    {
        unsigned char type = 0;
        unsigned char b[260];
        if (!read(&type, 1))
            return false;
        if (type == 0xf9) {
            const int n = block(b);
            if (n < 4)
                return false;
            if ((b[0] & 1) != 0)
                transparent = true;
        }
        int n = 0;
        do
            n = block(b);
        while (n > 0);
        return n == 0;
    }

    void clear_table()
    {
        for (int i = 0; i < kMaxCode; ++i) {
            t_->prefix[i] = 0;
            t_->suffix[i] = i < clear_ ? i : 0;
        }
    }

    // The next code of the current width; -1 once the data has ended, -2 when the bytes end
    // inside it.
    int code(int width)
    {
        if (bit_ + width >= last_bit_) {
            if (finished_)
                return -1;
            if (last_byte_ >= 2) {
                buffer_[0] = buffer_[last_byte_ - 2];
                buffer_[1] = buffer_[last_byte_ - 1];
            }
            const int n = block(buffer_ + 2);
            if (n < 0)
                return -2;
            if (n == 0)
                finished_ = true;
            last_byte_ = 2 + n;
            bit_ = (bit_ - last_bit_) + 16;
            last_bit_ = (2 + n) * 8;
        }
        int result = 0;
        for (int j = 0; j < width; ++j, ++bit_)
            result |= ((buffer_[bit_ >> 3] >> (bit_ & 7)) & 1) << j;
        return result;
    }

    // The reader's next colour index; below 0 at the end of the data, kBad for a fault.
    static constexpr int kBad = -100;
    int next_index()
    {
        if (fresh_) {
            fresh_ = false;
            for (;;) {
                first_ = old_ = code(width_bits_);
                if (first_ == -2)
                    return kBad;
                if (first_ != clear_)
                    return first_;
            }
        }
        if (sp_ > 0)
            return t_->stack[--sp_];
        int c = 0;
        while ((c = code(width_bits_)) >= 0) {
            if (c == clear_) {
                clear_table();
                width_bits_ = set_bits_ + 1;
                max_size_ = 2 * clear_;
                max_code_ = clear_ + 2;
                sp_ = 0;
                first_ = old_ = code(width_bits_);
                return first_ == -2 ? kBad : first_;
            }
            if (c == clear_ + 1) {
                if (zero_block_)
                    return -2;
                unsigned char b[260];
                int n = 0;
                while ((n = block(b)) > 0) {
                }
                if (n != 0)
                    return -2;
            }
            const int in = c;
            if (c >= max_code_) {
                if (!push(first_))
                    return kBad;
                c = old_;
            }
            while (c >= clear_) {
                if (c >= kMaxCode || !push(t_->suffix[c]))
                    return kBad;
                if (c == t_->prefix[c])
                    return -2;
                c = t_->prefix[c];
            }
            if (c < 0 || !push(first_ = t_->suffix[c]))
                return kBad;
            if (max_code_ < kMaxCode) {
                t_->prefix[max_code_] = old_;
                t_->suffix[max_code_] = first_;
                if (++max_code_ >= max_size_ && max_size_ < kMaxCode) {
                    max_size_ <<= 1;
                    ++width_bits_;
                }
            }
            old_ = in;
            if (sp_ > 0)
                return t_->stack[--sp_];
        }
        return c == -2 ? kBad : c;
    }

    bool push(int value)
    {
        if (sp_ >= kStack)
            return false;
        t_->stack[sp_++] = value;
        return true;
    }

    // The first image's pixels: all of them, each a colour of the palette.
    bool image(bool interlaced)
    {
        unsigned char c = 0;
        if (!read(&c, 1) || c > 11)
            return false;
        t_ = std::make_unique<Tables>();
        set_bits_ = c;
        width_bits_ = c + 1;
        clear_ = 1 << c;
        max_size_ = 2 * clear_;
        max_code_ = clear_ + 2;
        fresh_ = true;
        clear_table();
        unsigned x = 0;
        unsigned y = 0;
        unsigned step = 8;
        int pass = 0;
        for (;;) {
            const int index = next_index();
            if (index < 0 || index > 255)
                return false;  // made up, or past the palette
            if (++x < width_)
                continue;
            x = 0;
            if (!interlaced) {
                if (++y >= height_)
                    return true;
                continue;
            }
            y += step;
            while (y >= height_) {
                switch (++pass) {
                case 1: y = 4; step = 8; break;
                case 2: y = 2; step = 4; break;
                case 3: y = 1; step = 2; break;
                default: return true;
                }
            }
        }
    }

    struct Tables {
        int prefix[kMaxCode];
        int suffix[kMaxCode];
        int stack[kStack];
    };

    const unsigned char* data_;
    size_t size_;
    size_t at_ = 0;
    unsigned width_ = 0;
    unsigned height_ = 0;
    std::unique_ptr<Tables> t_;
    unsigned char buffer_[260] = {};
    bool zero_block_ = false;
    bool fresh_ = false;
    bool finished_ = false;
    int bit_ = 0;
    int last_bit_ = 0;
    int last_byte_ = 0;
    int set_bits_ = 0;
    int width_bits_ = 0;
    int clear_ = 0;
    int max_code_ = 0;
    int max_size_ = 0;
    int first_ = 0;
    int old_ = 0;
    int sp_ = 0;
};

}  // namespace

bool gif_readable(const unsigned char* data, size_t size)
{
    return data != nullptr && GifCheck(data, size).readable();
}

}  // namespace kiv::graphics
