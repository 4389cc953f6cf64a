// Patterns: the sources of a drawing context, each turned into a JUCE fill per drawing operation.
#pragma once

#include <memory>

#include <juce_graphics/juce_graphics.h>

#include "kiv/jgraphics.h"

struct _jpattern {
    int refcount = 1;
    juce::AffineTransform matrix;  // user coordinates to pattern coordinates
    int extend = JGRAPHICS_EXTEND_NONE;
    std::unique_ptr<juce::FillType> kept_fill;  // built by the last fill_for, kept between operations

    _jpattern() = default;
    virtual ~_jpattern() = default;
    _jpattern(const _jpattern&) = delete;
    _jpattern& operator=(const _jpattern&) = delete;

    virtual int type() const = 0;
    // The fill for one drawing operation under transform (source transform followed by base
    // transform); alpha below 1 scales that operation's opacity only.
    juce::FillType fill_for(const juce::AffineTransform& transform, double alpha);

protected:
    // Makes kept_fill current for the transform.
    virtual void update_fill(const juce::AffineTransform& transform) = 0;
};

namespace kiv::graphics {

struct SolidPattern final : _jpattern {
    double red, green, blue, alpha;
    SolidPattern(double r, double g, double b, double a) : red(r), green(g), blue(b), alpha(a) {}
    int type() const override { return JGRAPHICS_PATTERN_TYPE_SOLID; }

protected:
    void update_fill(const juce::AffineTransform& transform) override;
};

struct SurfacePattern final : _jpattern {
    t_jsurface* surface;  // one reference held
    juce::Image image;
    double offset_x = 0;
    double offset_y = 0;
    explicit SurfacePattern(t_jsurface* s);
    ~SurfacePattern() override;
    int type() const override { return JGRAPHICS_PATTERN_TYPE_SURFACE; }

protected:
    void update_fill(const juce::AffineTransform& transform) override;
};

struct GradientPattern final : _jpattern {
    juce::ColourGradient gradient;
    double radius1 = 0;
    double radius2 = 0;
    GradientPattern(float x1, float y1, float x2, float y2, bool radial);
    int type() const override { return gradient.isRadial ? JGRAPHICS_PATTERN_TYPE_RADIAL : JGRAPHICS_PATTERN_TYPE_LINEAR; }

protected:
    void update_fill(const juce::AffineTransform& transform) override;
};

}  // namespace kiv::graphics
