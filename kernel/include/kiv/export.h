/* Linkage of the plug-in interface: plain C functions, exported from the program. */
#ifndef KIV_EXPORT_H
#define KIV_EXPORT_H

#ifdef __cplusplus
#define KIV_BEGIN_C extern "C" {
#define KIV_END_C }
#else
#define KIV_BEGIN_C
#define KIV_END_C
#endif

/* Marks a function or variable of the plug-in interface: visible to externals loaded at run time. */
#define KIV_EXPORT __attribute__((visibility("default")))

#endif
