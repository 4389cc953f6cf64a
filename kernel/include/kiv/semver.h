/* Semantic versions: major.minor.patch with an optional pre-release part (after "-") and
   build metadata (after "+"), parsed into a record and ordered. Plain C-library memory; the
   functions never post. */
#ifndef KIV_SEMVER_H
#define KIV_SEMVER_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Filled by semver_parse; the caller sets it to zeros first. Fields the text does not give
   keep their value. The strings are owned (malloc) and released by semver_free. */
typedef struct _semver {
    int major;
    int minor;
    int patch;
    char* metadata;   /* text after the first "+", or null */
    char* prerelease; /* text after the first "-" before any "+", or null */
} t_semver;

/* 1 when the text is shorter than 256 bytes and holds only letters, digits, "+", "-" and ".". */
KIV_EXPORT long semver_is_valid(const char* text);
/* 0 when the version part parses; -1 for an invalid text, no memory, or a bad version part.
   The two strings are set (or null) whatever the result. */
KIV_EXPORT long semver_parse(const char* text, t_semver* out);
/* Up to four dot-separated numbers of at most 50 digits each that fit an int (an empty one
   reads as 0); the first three are stored, the fourth only checked. 0 (also for null) or -1. */
KIV_EXPORT long semver_parse_version(const char* text, t_semver* out);
/* -1, 0 or 1: x before, equal to or after y. Metadata is never compared. */
KIV_EXPORT long semver_compare(t_semver x, t_semver y);
/* -1, 0 or 1 by the pre-release parts alone; a pre-release comes before none. */
KIV_EXPORT long semver_compare_prerelease(t_semver x, t_semver y);
/* 1 when x is not before y. */
KIV_EXPORT long semver_gte(t_semver x, t_semver y);
/* Releases the two strings and sets them to null. */
KIV_EXPORT void semver_free(t_semver* v);

KIV_END_C

#endif
