/* The filtered image resizer: 8-bit images of four channels, each channel filtered on its own,
   with seven reconstruction kernels. */
#ifndef KIV_BITWRAP_H
#define KIV_BITWRAP_H

#include <stdint.h>

#include "kiv/export.h"

KIV_BEGIN_C

/* One image as the resizer sees it. */
typedef struct _bitwrap_image {
    unsigned char* data; /* first byte of the top row */
    int32_t width;
    int32_t height;
    int32_t rowbytes;   /* bytes from one row to the next */
    int32_t pixelbytes; /* must be 4 */
    int32_t depth;      /* bits per component; source and destination must agree */
    int32_t reserved1;  /* not read; 0 */
    int64_t reserved2;  /* not read; 0 */
} t_bitwrap_image;

/* A reconstruction kernel: its value at x. */
typedef double (*t_bitwrap_filter)(double x);

/* Resizes the source into the destination's width and height: 0, or -1 when the descriptors
   disagree or are unusable, no kernel is given, a built-in kernel's table is missing (before
   bitwrap_init) or a caller's own kernel has no positive support. The built-in kernels use
   their own support and ignore the argument. Weights are not normalised. */
KIV_EXPORT long bitwrap_interp(const t_bitwrap_image* src, t_bitwrap_image* dst, t_bitwrap_filter filter,
                               double support);
/* The Mitchell kernel, whatever the images. */
KIV_EXPORT t_bitwrap_filter bitwrap_filter_default(const t_bitwrap_image* src, const t_bitwrap_image* dst);

/* The kernels; support in brackets. */
KIV_EXPORT double bitwrap_filter_filter(double x);    /* Hermite (1) */
KIV_EXPORT double bitwrap_box_filter(double x);       /* box (0.5): 1 on (-0.5, 0.5] */
KIV_EXPORT double bitwrap_triangle_filter(double x);  /* triangle (1) */
KIV_EXPORT double bitwrap_bell_filter(double x);      /* bell (1.5) */
KIV_EXPORT double bitwrap_bspline_filter(double x);   /* cubic B-spline (2) */
KIV_EXPORT double bitwrap_mitchell_filter(double x);  /* Mitchell-Netravali, B = C = 1/3 (2) */
KIV_EXPORT double bitwrap_lanczos3_filter(double x);  /* Lanczos, three lobes (3) */

/* Each built-in kernel sampled from 0 to its support, 16,384 samples per unit plus the last;
   null before bitwrap_init and after bitwrap_quit. */
KIV_EXPORT extern double* bitwrap_filter_kernel;
KIV_EXPORT extern double* bitwrap_box_kernel;
KIV_EXPORT extern double* bitwrap_triangle_kernel;
KIV_EXPORT extern double* bitwrap_bell_kernel;
KIV_EXPORT extern double* bitwrap_bspline_kernel;
KIV_EXPORT extern double* bitwrap_mitchell_kernel;
KIV_EXPORT extern double* bitwrap_lanczos3_kernel;

/* Retired: posts a bug line and returns 1. */
KIV_EXPORT long bitwrap_wrap_gworld(void);

/* Start-up and shutdown: make and free the kernel tables (a second init keeps them). */
KIV_EXPORT void bitwrap_init(void);
KIV_EXPORT void bitwrap_quit(void);

KIV_END_C

#endif
