/* Image surfaces from files, encoded data, resources and caller memory; PNG and JPEG output;
   pixel locks and scrolling. */
#ifndef KIV_JGRAPHICS_IMAGE_H
#define KIV_JGRAPHICS_IMAGE_H

#include "kiv/bundle.h"
#include "kiv/fileformat.h"
#include "kiv/jgraphics.h"

KIV_BEGIN_C

/* Called with its argument when the last image over caller memory goes away. */
typedef void (*t_jsurface_release)(void* arg);

/* The shared surface of the file in the folder (one more reference for the caller); the same
   surface while any reference to it lives. Null when the file cannot be read. */
KIV_EXPORT t_jsurface* jgraphics_image_surface_create_referenced(const char* filename, short path);
/* A new surface from a PNG, JPEG or GIF file, or null; a folder id of 0 gives null. Images
   without alpha are made ARGB. */
KIV_EXPORT t_jsurface* jgraphics_image_surface_create_from_file(const char* filename, short path);
/* A new surface from the bytes of an image file (not copied while decoding), or null. */
KIV_EXPORT t_jsurface* jgraphics_image_surface_create_from_filedata(const void* data, unsigned long datalen);
/* A new surface from Base64 text (no line breaks) of an image file; text that gives no image
   gives the 512 by 512 "Missing Image" placeholder. Null for null text or length 0. */
KIV_EXPORT t_jsurface* jgraphics_image_surface_create_from_base64(const char* base64, unsigned long datalen);
/* The named PNG (then JPEG) resource of the bundle (null: the application's resources). */
KIV_EXPORT t_jsurface* jgraphics_image_surface_create_from_resource(const t_bundle* bundle, const char* resname);

/* A surface whose pixels are the caller's memory (never copied): rows of stride bytes, each
   pixel 3 bytes (RGB24) or 4 (ARGB32 premultiplied, alpha in the fourth byte; A8 also takes 4).
   release(arg) runs when the last image using the memory goes away. Null, with nothing
   released, for null data, a size below 1 or a stride shorter than a row. */
KIV_EXPORT t_jsurface* jgraphics_image_surface_create_for_data(unsigned char* data, t_jgraphics_format format, int width,
                                                               int height, int stride, t_jsurface_release release,
                                                               void* arg);
/* As create_for_data; ARGB32 data is first premultiplied in place. */
KIV_EXPORT t_jsurface* jgraphics_image_surface_create_for_data_premult(unsigned char* data, t_jgraphics_format format,
                                                                       int width, int height, int stride,
                                                                       t_jsurface_release release, void* arg);

/* Reads the named resource of the bundle (null: the application's resources folder), trying
   each extension in turn and then the bare name, into a new kernel block (*data, freed with
   sysmem_freeptr) of *size bytes. *data stays null when nothing matches. Always 0. */
KIV_EXPORT long jgraphics_get_resource_data(const t_bundle* bundle, const char* resname, long extcount, symbol** exts,
                                            void** data, unsigned long* datasize);
/* Non-zero when the file name's extension is of an image format that can be read. */
KIV_EXPORT long jgraphics_image_file_supported(const char* filename);
/* The image file types: *count 34, *types a static list the caller must not free, *alloc 0. */
KIV_EXPORT void jgraphics_getfiletypes(void* ignored, short* count, t_fourcc** types, char* alloc);

/* Writes the surface to the file: PNG with dpi × 39.3700787 pixels per metre recorded when dpi
   is positive, JPEG at the highest quality without alpha. A file of that name is replaced only
   once the new one is complete. 0, or -1 (missing surface or image, or the write failed). */
KIV_EXPORT long jgraphics_image_surface_writepng(t_jsurface* surface, const char* filename, short path, long dpi);
KIV_EXPORT long jgraphics_image_surface_writejpeg(t_jsurface* surface, const char* filename, short path);
/* The surface encoded as PNG (type 0) or JPEG (1) in a new kernel block (*data) of *size bytes,
   which the caller frees. Another type, or a missing surface, gives size 0 and no block. */
KIV_EXPORT void jgraphics_write_image_surface_to_filedata(t_jsurface* surface, long type, void** data, long* size);
/* As above, the bytes as Base64 without line breaks in a new kernel block (*base64) with *size
   counted as b64_encode_nonl counts it (the terminator included); null and 0 when there is
   nothing. Nothing at all when the surface or an output is null. */
KIV_EXPORT void jgraphics_write_image_surface_to_base64(t_jsurface* surface, long type, char** base64, long* size);

/* The pixels of the area (one lock per surface: an earlier one is released); the strides go to
   the outputs that are given. Null without an image. Unlock writes the pixels back; its data
   argument is not consulted. */
KIV_EXPORT unsigned char* jgraphics_image_surface_lockpixels(t_jsurface* s, int x, int y, int width, int height,
                                                             int* linestride, int* pixelstride);
KIV_EXPORT void jgraphics_image_surface_unlockpixels(t_jsurface* s, unsigned char* data);
KIV_EXPORT const unsigned char* jgraphics_image_surface_lockpixels_readonly(t_jsurface* s, int x, int y, int width,
                                                                            int height, int* linestride,
                                                                            int* pixelstride);
KIV_EXPORT void jgraphics_image_surface_unlockpixels_readonly(t_jsurface* s, const unsigned char* data);

/* Moves the area by (dx, dy). When invalid is given it receives a new path (the caller's) of
   the rectangles of the area that the move left uncovered. */
KIV_EXPORT void jgraphics_image_surface_scroll(t_jsurface* s, int x, int y, int width, int height, int dx, int dy,
                                               t_jpath** invalid);

KIV_END_C

#endif
