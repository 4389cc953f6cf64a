/* Signed dictionary text: a dictionary's JSON text with an RSA signature of its MD5 digest,
   carried as compressed patcher text. Keys are text of the form "hex,hex" supplied by callers. */
#ifndef KIV_SIGNEDTEXT_H
#define KIV_SIGNEDTEXT_H

#include "kiv/types.h"
#include "kiv/dictionary.h"

KIV_BEGIN_C

/* The MD5 digest of the bytes as 32 lower-case hex digits and a NUL in a new block
   (sysmem_freeptr). -1 for null arguments or a length of 0 or less. */
t_kiv_err md5_hash(const void* bytes, t_atom_long length, char** digest);
/* Applies the key to the bytes read as a number (first byte least significant): 0 with the
   result's bytes in a new zero-terminated block and their count; -1 (null, 0) for null
   arguments, an empty or invalid key, a value of 0, or when memory runs out. */
t_kiv_err rsakey_apply(const char* key, const void* bytes, t_atom_long length, char** result,
                       t_atom_long* resultlength);
/* Signs the dictionary's JSON text with the key and leaves the signed text in the handle.
   0; -1 for null arguments or a failed step (the handle is then untouched). */
t_kiv_err jcrypto_dictionarytosignedtext(const char* key, t_dictionary* d, t_handle handle);
/* Checks signed text with the key: 0 with *d a new dictionary when the signature matches and
   the JSON text holds a dictionary; 0 with *d untouched when it does not match; -1 for null
   arguments, text that does not decompress, a signature length that does not fit, or a key
   that cannot be applied; a JSON parse failure gives the parse's result. */
t_kiv_err jcrypto_signedtexttodictionary(const char* key, const char* text, t_atom_long length, t_dictionary** d);

KIV_END_C

#endif
