/* A box for the program's tests: "glyphprobe FAMILY OTHER SIZE TEXT [WRAP]" lays TEXT out in
   FAMILY at SIZE points on a bang, on one line or, with WRAP, wrapped at that width from the top
   left, and sends for each glyph "glyph I CHAR X Y WIDTH HEIGHT"
   (its character box), then "alone I FAMILY WIDTH ASCENT HEIGHT" for the character measured
   by itself in FAMILY and in OTHER, and last "fonts COUNT", the number of entries in the font
   list. */
#include <stdio.h>

#include "kiv/jfont.h"
#include "kiv/kernel.h"
#include "kiv/sysmem.h"

typedef struct _glyphprobe {
    object ob;
    void* out;
    symbol* family;
    symbol* other;
    double size;
    symbol* text;
    long wrap;
} t_glyphprobe;

static struct kivclass* s_class;

static void glyphprobe_alone(t_glyphprobe* x, long index, symbol* family, const char* character)
{
    t_jfont* font = jfont_create(family->name, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, x->size);
    t_jgraphics_font_extents extents;
    double width = 0;
    atom a[6];
    jfont_extents(font, &extents);
    jfont_text_measure(font, character, &width, 0);
    atom_setsym(a, gensym("alone"));
    atom_setlong(a + 1, index);
    atom_setsym(a + 2, family);
    atom_setfloat(a + 3, width);
    atom_setfloat(a + 4, extents.ascent);
    atom_setfloat(a + 5, extents.height);
    outlet_list(x->out, 0, 6, a);
    jfont_destroy(font);
}

static void glyphprobe_bang(t_glyphprobe* x)
{
    t_jfont* font = jfont_create(x->family->name, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, x->size);
    t_jtextlayout* layout = jtextlayout_create();
    long i, count;
    if (x->wrap > 0)
        jtextlayout_set(layout, x->text->name, font, 0, 0, (double)x->wrap, 1000, JGRAPHICS_TEXT_JUSTIFICATION_LEFT,
                        (t_jgraphics_textlayout_flags)0);
    else
        jtextlayout_settext(layout, x->text->name, font);
    count = jtextlayout_getnumchars(layout);
    for (i = 0; i < count; ++i) {
        long ch = 0;
        t_rect box;
        atom a[7];
        char character[8] = {0};
        jtextlayout_getchar(layout, i, &ch);
        jtextlayout_getcharbox(layout, i, &box);
        atom_setsym(a, gensym("glyph"));
        atom_setlong(a + 1, i);
        atom_setlong(a + 2, ch);
        atom_setfloat(a + 3, box.x);
        atom_setfloat(a + 4, box.y);
        atom_setfloat(a + 5, box.width);
        atom_setfloat(a + 6, box.height);
        outlet_list(x->out, 0, 7, a);
        /* The character as UTF-8. */
        if (ch < 0x80) {
            character[0] = (char)ch;
        } else if (ch < 0x800) {
            character[0] = (char)(0xc0 | (ch >> 6));
            character[1] = (char)(0x80 | (ch & 0x3f));
        } else {
            character[0] = (char)(0xe0 | (ch >> 12));
            character[1] = (char)(0x80 | ((ch >> 6) & 0x3f));
            character[2] = (char)(0x80 | (ch & 0x3f));
        }
        glyphprobe_alone(x, i, x->family, character);
        glyphprobe_alone(x, i, x->other, character);
    }
    jtextlayout_destroy(layout);
    jfont_destroy(font);
    {
        long fonts = 0;
        symbol** names = 0;
        atom a[2];
        if (jfont_getfontlist(&fonts, &names) == 0)
            sysmem_freeptr(names);
        atom_setsym(a, gensym("fonts"));
        atom_setlong(a + 1, fonts);
        outlet_list(x->out, 0, 2, a);
    }
}

static void* glyphprobe_new(symbol* family, symbol* other, t_atom_long size, symbol* text, t_atom_long wrap)
{
    t_glyphprobe* x = (t_glyphprobe*)object_alloc(s_class);
    if (!x)
        return 0;
    x->out = outlet_new(x, 0);
    x->family = family;
    x->other = other;
    x->size = (double)size;
    x->text = text;
    x->wrap = (long)wrap;
    return x;
}

KIV_EXPORT void ext_main(void* r)
{
    (void)r;
    s_class = class_new("glyphprobe", (method)glyphprobe_new, 0, (t_atom_long)sizeof(t_glyphprobe), 0,
                        atomtype_symbol, atomtype_symbol, atomtype_long, atomtype_symbol, atomtype_long_or_zero, 0);
    class_addmethod(s_class, (method)glyphprobe_bang, "bang", 0);
    class_register(gensym("box"), s_class);
}
