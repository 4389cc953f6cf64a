/* Fonts, text on a drawing context and text layouts.

   A font (t_jfont) is a reference-counted holder of one toolkit font. Sizes are point sizes:
   each one entering a font is multiplied by the font scale (jgraphics_getfontscale) and each
   one read back is divided by it. Heights and widths answered by the measuring calls are the
   font's own units (pixels at scale 1). Texts and the names handed out are UTF-8. */
#ifndef KIV_JFONT_H
#define KIV_JFONT_H

#include "kiv/jgraphics.h"

KIV_BEGIN_C

typedef struct _jfont t_jfont;
typedef struct _jtextlayout t_jtextlayout;

typedef enum _jgraphics_font_slant {
    JGRAPHICS_FONT_SLANT_NORMAL = 0,
    JGRAPHICS_FONT_SLANT_ITALIC = 1
} t_jgraphics_font_slant;

typedef enum _jgraphics_font_weight {
    JGRAPHICS_FONT_WEIGHT_NORMAL = 0,
    JGRAPHICS_FONT_WEIGHT_BOLD = 1
} t_jgraphics_font_weight;

/* Ascent, descent, height (ascent plus descent) and two advances that are always 0. */
typedef struct _jgraphics_font_extents {
    double ascent;
    double descent;
    double height;
    double max_x_advance;
    double max_y_advance;
} t_jgraphics_font_extents;

/* Justification of a text layout, combined by addition; only the low seven bits are used. */
typedef enum _jgraphics_text_justification {
    JGRAPHICS_TEXT_JUSTIFICATION_LEFT = 1,
    JGRAPHICS_TEXT_JUSTIFICATION_RIGHT = 2,
    JGRAPHICS_TEXT_JUSTIFICATION_HCENTERED = 4,
    JGRAPHICS_TEXT_JUSTIFICATION_TOP = 8,
    JGRAPHICS_TEXT_JUSTIFICATION_BOTTOM = 16,
    JGRAPHICS_TEXT_JUSTIFICATION_VCENTERED = 32,
    JGRAPHICS_TEXT_JUSTIFICATION_HJUSTIFIED = 64,
    JGRAPHICS_TEXT_JUSTIFICATION_CENTERED = 36
} t_jgraphics_text_justification;

/* Layout flags: one line cut at the width; with it, a cut line ends with an ellipsis. */
typedef enum _jgraphics_textlayout_flags {
    JGRAPHICS_TEXTLAYOUT_NOWRAP = 1,
    JGRAPHICS_TEXTLAYOUT_USEELLIPSIS = 3
} t_jgraphics_textlayout_flags;

/* ---- Fonts ------------------------------------------------------------------------------- */

/* A new font (one reference): the default family unless name is non-empty; any non-zero slant
   is italic and any non-zero weight bold. */
KIV_EXPORT t_jfont* jfont_create(const char* name, t_jgraphics_font_slant slant, t_jgraphics_font_weight weight,
                                 double size);
/* A font of the legacy font number's name ("Courier" when the table has none), normal. */
KIV_EXPORT t_jfont* jfont_create_from_kivfont(long number, long size);
/* Adds a reference (null ignored) and returns the font. */
KIV_EXPORT t_jfont* jfont_reference(t_jfont* font);
/* Drops one reference (null ignored); the last one deletes the font. */
KIV_EXPORT void jfont_destroy(t_jfont* font);

/* Setters ignore a null font; getters answer the empty symbol or 0 for it. The setters take
   only 1 as italic or bold. */
KIV_EXPORT void jfont_set_family(t_jfont* font, symbol* family);
KIV_EXPORT symbol* jfont_get_family(t_jfont* font);
KIV_EXPORT void jfont_set_slant(t_jfont* font, t_jgraphics_font_slant slant);
KIV_EXPORT t_jgraphics_font_slant jfont_get_slant(t_jfont* font);
KIV_EXPORT void jfont_set_weight(t_jfont* font, t_jgraphics_font_weight weight);
KIV_EXPORT t_jgraphics_font_weight jfont_get_weight(t_jfont* font);
KIV_EXPORT void jfont_set_font_size(t_jfont* font, double size);
KIV_EXPORT double jfont_get_font_size(t_jfont* font);
KIV_EXPORT void jfont_set_underline(t_jfont* font, long flag);
KIV_EXPORT long jfont_get_underline(t_jfont* font);
/* 1 when both are fonts with the same family, style, height, scale, kerning and underline. */
KIV_EXPORT long jfont_isequalto(t_jfont* a, t_jfont* b);

/* Measuring; a null font or output writes nothing. */
KIV_EXPORT void jfont_extents(t_jfont* font, t_jgraphics_font_extents* extents);
/* The height always (when asked); the width of the text on one line when text and width are
   given. */
KIV_EXPORT void jfont_text_measure(t_jfont* font, const char* text, double* width, double* height);
/* Width of "M" and the font height. */
KIV_EXPORT void jfont_get_em_dimensions(t_jfont* font, double* width, double* height);
/* 1 over the typeface's height-to-points factor; 1.0 for a null font. */
KIV_EXPORT double jfont_get_heighttocharheightratio(t_jfont* font);
/* The bounds of the text wrapped at wrapwidth; each output may be null. Wrap width 0 gives
   0, 0 and 0 lines. */
KIV_EXPORT void jfont_text_measuretext_wrapped(t_jfont* font, const char* text, double wrapwidth,
                                               long includewhitespace, double* width, double* height,
                                               long* numlines);
/* Shortens the text in its buffer of size bytes to fit width, ending it with "…"; a text that
   fits, or one for which nothing fits, is left as it is. */
KIV_EXPORT void jfont_ellipsifytext(t_jfont* font, char* text, long size, double width);

KIV_EXPORT double jgraphics_getfontscale(void);
/* Every installed family and style as one name ("Family" for a regular style, else "Family
   Style"), in a kernel block the caller frees. 0, or -1 when an output is missing or the
   block cannot be made. */
KIV_EXPORT long jfont_getfontlist(long* count, symbol*** names);

/* Program-internal utilities. */
/* Sets up the system's fonts: the toolkit scans the font folders fontconfig is configured with,
   and an italic that a family lacks is drawn slanted. Runs at start-up, before any text is
   measured or drawn. */
void jfont_init(void);
/* The installed family and style a name stands for; either output may be null. */
void jfont_normalizefontname(symbol* name, symbol** family, symbol** style);
/* 1 when the typeface chosen for the family name has glyphs of one width. */
long jfont_isfixedwidth(const char* name);
/* Whether a character the font lacks is placed in a face that has it (1, the default) or left
   to the font (0). */
void jfont_setfallbackenabled(long on);
long jfont_getfallbackenabled(void);
/* The family of the toolkit's default fixed-width typeface, kept for the run. */
const char* jfont_get_default_fixedwidth_name(void);
/* Null buffer: (re)computes the default sans-serif family name. Otherwise copies it into the
   buffer, at most size bytes with the terminating zero. */
void jfont_copy_juce_platform_fontname(char* buffer, long size);

/* ---- Text on a context ------------------------------------------------------------------- */

/* The size stays; family, slant and weight are replaced. */
KIV_EXPORT void jgraphics_select_font_face(t_jgraphics* g, const char* name, t_jgraphics_font_slant slant,
                                           t_jgraphics_font_weight weight);
/* Copies the font (no reference taken). */
KIV_EXPORT void jgraphics_select_jfont(t_jgraphics* g, t_jfont* font);
KIV_EXPORT void jgraphics_set_font_size(t_jgraphics* g, double size);
KIV_EXPORT void jgraphics_set_underline(t_jgraphics* g, unsigned char flag);
/* As the jfont_ forms, with the current font. */
KIV_EXPORT void jgraphics_font_extents(t_jgraphics* g, t_jgraphics_font_extents* extents);
KIV_EXPORT void jgraphics_text_measure(t_jgraphics* g, const char* text, double* width, double* height);
KIV_EXPORT void jgraphics_text_measuretext_wrapped(t_jgraphics* g, const char* text, double wrapwidth,
                                                   long includewhitespace, double* width, double* height,
                                                   long* numlines);
/* Draws the text with its first baseline at the current point, then moves the current point to
   the text's end. */
KIV_EXPORT void jgraphics_show_text(t_jgraphics* g, const char* text);
/* Adds the text's outlines to the current path and moves the current point as show_text. */
KIV_EXPORT void jgraphics_text_path(t_jgraphics* g, const char* text);

/* ---- Text layouts ------------------------------------------------------------------------ */

/* An empty layout with opaque black text. */
KIV_EXPORT t_jtextlayout* jtextlayout_create(void);
/* The same as jtextlayout_create; both arguments are unused (no background is painted). */
KIV_EXPORT t_jtextlayout* jtextlayout_withbgcolor(t_jgraphics* g, t_jrgba* bgcolor);
/* Null ignored. */
KIV_EXPORT void jtextlayout_destroy(t_jtextlayout* layout);
/* Lays the text out in the rectangle. Zero width or height leaves the layout empty. */
KIV_EXPORT void jtextlayout_set(t_jtextlayout* layout, const char* text, t_jfont* font, double x, double y,
                                double width, double height, t_jgraphics_text_justification justification,
                                t_jgraphics_textlayout_flags flags);
/* The text on one line from (0, 0), uncut. */
KIV_EXPORT void jtextlayout_settext(t_jtextlayout* layout, const char* text, t_jfont* font);
KIV_EXPORT void jtextlayout_settextcolor(t_jtextlayout* layout, t_jrgba* textcolor);
KIV_EXPORT void jtextlayout_draw(t_jtextlayout* layout, t_jgraphics* g);
/* Bounds of count glyphs from start (negative count: to the end); numlines counts the lines of
   the whole layout. Each output may be null. */
KIV_EXPORT void jtextlayout_measuretext(t_jtextlayout* layout, long startindex, long numchars,
                                        long includewhitespace, double* width, double* height, long* numlines);
/* The number of positioned glyphs (an ellipsis counts its dots). */
KIV_EXPORT long jtextlayout_getnumchars(t_jtextlayout* layout);
/* The glyph's box (x, y, width, height) from its own font's ascent and height. 0, or -1 for a
   null argument or an index outside the glyphs. */
KIV_EXPORT long jtextlayout_getcharbox(t_jtextlayout* layout, long index, t_rect* rect);
/* The glyph's character. 0, or -1 for a null argument or an index outside the glyphs. */
KIV_EXPORT long jtextlayout_getchar(t_jtextlayout* layout, long index, long* ch);
/* A new path of all glyph outlines (empty for a null layout); the caller frees it. */
KIV_EXPORT t_jpath* jtextlayout_createpath(t_jtextlayout* layout);

KIV_END_C

#endif
