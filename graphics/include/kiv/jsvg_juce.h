// SVG drawables for the program's own layers that link JUCE.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/jsvg.h"

// The cached drawable of the name into *drawable (unchanged when there is none). The holder
// keeps it alive after the cache lets go of it.
void jsvg_load_drawable(symbol* name, std::shared_ptr<juce::Drawable>* drawable);

// The drawable of an SVG object (null for none).
std::shared_ptr<juce::Drawable> jsvg_get_drawable(t_jsvg* svg);

// A drawable of the image or SVG file at the native path, read as the image and SVG readers read
// outside bytes; null when the file is neither, or does not decode.
std::unique_ptr<juce::Drawable> jsvg_drawable_from_file(const char* native_path);
