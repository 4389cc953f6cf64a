// Signed dictionary text. Blob: the signature's length n (8 bytes, little-endian), the n bytes
// of the key applied to the digest text, then the JSON text; written as compressed text.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <juce_core/juce_core.h>
#include <juce_cryptography/juce_cryptography.h>

#include "kiv/atom.h"
#include "kiv/compression.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/signedtext.h"
#include "kiv/sysmem.h"
#include "kiv/juce_text.h"

namespace {

// The digest is handled as text: MD5 gives 16 bytes, written as 32 hex digits.
constexpr std::size_t kDigestSize = 32;
constexpr std::size_t kLengthSize = 8;
// Far above any real key: larger stored signatures are refused before the key is applied.
constexpr std::uint64_t kMaxSignature = 8192;

// These deleters hand each resource back to the call it belongs to, so the many early returns
// below need no cleanup of their own.
struct block_free {
    void operator()(char* p) const { sysmem_freeptr(p); }
};
using block = std::unique_ptr<char, block_free>;

struct handle_free {
    void operator()(char** h) const { sysmem_freehandle(h); }
};
using handle = std::unique_ptr<char*, handle_free>;

struct writer_free {
    void operator()(t_jsonwriter* w) const { object_free(w); }
};

struct reader_free {
    void operator()(t_jsonreader* r) const { object_free(r); }
};

// Equal without an early exit, so the time taken tells nothing of where they differ.
bool same_bytes(const char* a, const char* b, std::size_t n)
{
    // Any differing bit stays set through the later rounds, so 0 at the end means all n bytes
    // matched.
    unsigned char diff = 0;
    for (std::size_t i = 0; i < n; ++i)
        diff = static_cast<unsigned char>(diff | (a[i] ^ b[i]));
    return diff == 0;
}

}  // namespace

extern "C" {

// On success the caller owns a zero-terminated block to release with sysmem_freeptr. On failure
// the digest pointer is null; empty input is a failure too.
t_kiv_err md5_hash(const void* bytes, t_atom_long length, char** digest)
{
    if (digest)
        *digest = nullptr;
    if (!bytes || !digest || length <= 0)
        return -1;
    const juce::String hex = juce::MD5(bytes, static_cast<std::size_t>(length)).toHexString();
    char* out = sysmem_newptr(kDigestSize + 1);
    if (!out)
        return -1;
    std::memcpy(out, hex.toRawUTF8(), kDigestSize);
    out[kDigestSize] = '\0';
    *digest = out;
    return 0;
}

// Serves both directions: signing applies one key of the pair, checking applies the other to undo
// it. On success the caller frees the result with sysmem_freeptr.
t_kiv_err rsakey_apply(const char* key, const void* bytes, t_atom_long length, char** result,
                       t_atom_long* resultlength)
{
    if (result)
        *result = nullptr;
    if (resultlength)
        *resultlength = 0;
    if (!key || !bytes || !result || !resultlength || length <= 0)
        return -1;
    // "exponent,modulus" in hex; a modulus of 1 or less would never reduce the value.
    const juce::String text = kiv::utf8_string(key);
    const int comma = text.indexOfChar(',');
    juce::BigInteger modulus;
    // A comma at position 0 would mean an empty exponent, and -1 no comma at all; both are refused
    // below.
    if (comma > 0)
        modulus.parseString(text.substring(comma + 1), 16);
    if (comma <= 0 || modulus <= 1)
        return -1;
    const juce::RSAKey rsa{text};
    juce::BigInteger value;
    // The bytes become a little-endian number, whose high zero bytes are lost on the way back. Hex
    // digits are never zero bytes, so a digest returns with its full 32 bytes.
    value.loadFromMemoryBlock(juce::MemoryBlock(bytes, static_cast<std::size_t>(length)));
    // The key refuses itself when invalid, but only after an assertion: test first.
    if (!rsa.isValid() || value.isZero() || !rsa.applyToValue(value))
        return -1;
    const juce::MemoryBlock out = value.toMemoryBlock();
    // The extra cleared byte ends the block with a zero and is not counted in resultlength.
    char* copy = sysmem_newptrclear(static_cast<t_ptr_uint>(out.getSize() + 1));
    if (!copy)
        return -1;
    std::memcpy(copy, out.getData(), out.getSize());
    *result = copy;
    *resultlength = static_cast<t_atom_long>(out.getSize());
    return 0;
}

t_kiv_err jcrypto_dictionarytosignedtext(const char* key, t_dictionary* d, t_handle h)
{
    if (!key || !d || !h)
        return -1;
    std::unique_ptr<t_jsonwriter, writer_free> writer(jsonwriter_new());
    if (!writer || jsonwriter_writedictionary(writer.get(), d) == -4)
        return -1;
    t_handle json = nullptr;
    jsonwriter_getoutput(writer.get(), &json);
    if (!json || !*json)
        return -1;
    // The digest covers exactly these bytes without the terminator, and the reading side must hash
    // the same range or the signatures will not match.
    const std::size_t json_length = std::strlen(*json);
    char* digest_raw = nullptr;
    if (md5_hash(*json, static_cast<t_atom_long>(json_length), &digest_raw) != 0)
        return -1;
    const block digest(digest_raw);
    char* signature_raw = nullptr;
    t_atom_long n = 0;
    if (rsakey_apply(key, digest.get(), kDigestSize, &signature_raw, &n) != 0)
        return -1;
    const block signature(signature_raw);
    // With a 128-byte signature and 500 bytes of JSON the blob has 8 + 128 + 500 = 636 bytes, and
    // the JSON starts at offset 136.
    std::string blob(kLengthSize + static_cast<std::size_t>(n) + json_length, '\0');
    const std::uint64_t stored = static_cast<std::uint64_t>(n);
    // Written byte by byte, so the machine's byte order does not matter: a length of 300 is stored
    // as 2C 01 followed by six zero bytes.
    for (std::size_t i = 0; i < kLengthSize; ++i)
        blob[i] = static_cast<char>((stored >> (8 * i)) & 0xFF);
    std::memcpy(blob.data() + kLengthSize, signature.get(), static_cast<std::size_t>(n));
    std::memcpy(blob.data() + kLengthSize + n, *json, json_length);
    return compression_compressjson(blob.data(), static_cast<t_atom_long>(blob.size()), h) == 0 ? 0 : -1;
}

// A return of 0 does not mean a dictionary was read: a signature that does not match also gives 0
// and leaves *d untouched. Callers should set *d to null beforehand and test it afterwards.
t_kiv_err jcrypto_signedtexttodictionary(const char* key, const char* text, t_atom_long length, t_dictionary** d)
{
    if (!key || !text || !d)
        return -1;
    const handle blob(sysmem_newhandle(0));
    if (!blob)
        return -1;
    if (const t_kiv_err err = compression_decompressjson(text, length, blob.get()); err != 0)
        return err;
    // The last byte of the handle is not counted as part of the blob.
    const std::size_t size = static_cast<std::size_t>(sysmem_handlesize(blob.get())) - 1;
    const char* bytes = *blob;
    if (size < kLengthSize)
        return -1;
    std::uint64_t n = 0;
    // The step through unsigned char keeps bytes of 0x80 and above from being sign-extended over
    // the higher bits.
    for (std::size_t i = 0; i < kLengthSize; ++i)
        n |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    // The subtraction cannot wrap, because size was checked above, and comparing this way avoids
    // overflow in adding to n. A signature that fills the whole rest passes here, but md5_hash
    // then refuses the empty JSON.
    if (n == 0 || n > kMaxSignature || n > size - kLengthSize)
        return -1;
    char* applied_raw = nullptr;
    t_atom_long m = 0;
    if (rsakey_apply(key, bytes + kLengthSize, static_cast<t_atom_long>(n), &applied_raw, &m) != 0)
        return -1;
    const block applied(applied_raw);
    const char* json = bytes + kLengthSize + n;
    const std::size_t json_length = size - kLengthSize - n;
    char* digest_raw = nullptr;
    if (md5_hash(json, static_cast<t_atom_long>(json_length), &digest_raw) != 0)
        return -1;
    const block digest(digest_raw);
    // The length is tested first, since same_bytes reads 32 bytes from both blocks. The JSON is
    // parsed only after this match.
    if (m != static_cast<t_atom_long>(kDigestSize) || !same_bytes(applied.get(), digest.get(), kDigestSize))
        return 0;
    std::unique_ptr<t_jsonreader, reader_free> reader(jsonreader_new());
    if (!reader)
        return -1;
    atom value;
    const t_kiv_err parsed = jsonreader_parse_len(reader.get(), json, static_cast<t_atom_long>(json_length), &value);
    if (parsed != 0)
        return parsed;
    // A parsed value that is no object leaves *d untouched; an object of another class is freed
    // here because nobody else receives it.
    void* parsed_object = atom_getobj(&value);
    if (parsed_object && object_classname(parsed_object) == gensym("dictionary"))
        *d = static_cast<t_dictionary*>(parsed_object);
    else if (parsed_object)
        object_free(parsed_object);
    return 0;
}

}  // extern "C"
