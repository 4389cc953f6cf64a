// Signed dictionary text: MD5 digests, key application, signing and checking, and tampering.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "kiv/compression.h"
#include "kiv/dictformat.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/signedtext.h"
#include "test_dictionary_support.h"

namespace {

// A 512-bit key pair made by the RSA key generator of the toolkit the kernel uses.
constexpr const char* kPublic =
    "5,a5e690ae50977fc560b8c9867dfaffe15ec0072f5cb15240a0ba61e36561594262d543b98f194f2a5383c716ba12e42fe5fdf500c1646b"
    "66b99552b0ee08ee51";
// The text after the comma is the same as in kPublic; the keys differ only in the part before it,
// so one can undo what the other did.
constexpr const char* kPrivate =
    "638a56cefd27b31006d545b71863665405a66ab6046a648d2d3ca12209a0cf26db6533c0ed87ec134203974fc523e6adc8fa1b2ae0b147"
    "5cd7e80e2ff45974c9,a5e690ae50977fc560b8c9867dfaffe15ec0072f5cb15240a0ba61e36561594262d543b98f194f2a5383c716ba12"
    "e42fe5fdf500c1646b66b99552b0ee08ee51";

// Frees the handle at the end of the scope, also when a fatal assertion leaves a test early. Keep
// it a plain local: the implicit copy would free the same handle a second time.
struct SignedHandle {
    t_handle h = sysmem_newhandle(0);
    ~SignedHandle() { sysmem_freehandle(h); }
};

// The serializer hands out the handle through its second argument and the caller frees it, so the
// text is copied into a std::string first.
std::string json_of(t_dictionary* d)
{
    t_handle h = nullptr;
    EXPECT_EQ(dictionary_serializeblob(d, &h), 0);
    std::string out = h && *h ? *h : "";
    sysmem_freehandle(h);
    return out;
}

// EXPECT_EQ rather than ASSERT_EQ, because gtest's fatal assertions need a function that returns
// void. The returned string is built before out's destructor frees the handle.
std::string signed_text(t_dictionary* d, const char* key = kPrivate)
{
    SignedHandle out;
    EXPECT_EQ(jcrypto_dictionarytosignedtext(key, d, out.h), 0);
    return *out.h;
}

// Error and dictionary are kept apart because a reading can end without a dictionary in two ways:
// err 0 when the signature does not match, err -1 when the input cannot be used. The test that
// gets d frees it.
struct Read {
    t_kiv_err err;
    t_dictionary* d;
};

Read read(const std::string& text, const char* key = kPublic)
{
    t_dictionary* d = nullptr;
    const t_kiv_err err = jcrypto_signedtexttodictionary(key, text.c_str(), static_cast<t_atom_long>(text.size()), &d);
    return {err, d};
}

// The blob inside signed text, and signed text made from a blob.
std::string blob_of(const std::string& text)
{
    // The length comes from the handle size, not from a terminator, since the blob starts with a
    // binary length whose upper bytes are usually zero. The last byte of the handle is dropped so
    // that the JSON text ends the result.
    SignedHandle out;
    EXPECT_EQ(compression_decompressjson(text.c_str(), static_cast<t_atom_long>(text.size()), out.h), 0);
    return std::string(*out.h, static_cast<std::size_t>(sysmem_handlesize(out.h)) - 1);
}

std::string text_of(const std::string& blob)
{
    SignedHandle out;
    EXPECT_EQ(compression_compressjson(blob.data(), static_cast<t_atom_long>(blob.size()), out.h), 0);
    return *out.h;
}

// Builds the layout the reader expects: an 8-byte little-endian length, the signature, then the
// JSON. The length is a separate argument, so a test can state one that does not fit the
// signature.
std::string blob(std::uint64_t n, const std::string& signature, const std::string& json)
{
    std::string out(8, '\0');
    // Lowest byte first: 1000 is 0x3E8 and gives E8 03, then six zero bytes.
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return out + signature + json;
}

// The nested dictionary becomes part of d, so the tests free d alone. The value 42 occurs once,
// which the tampering test relies on to find its target.
t_dictionary* signed_sample()
{
    t_dictionary* d = dictionary_sprintf("@name signed @values 1 2.5 three @n 42");
    t_dictionary* inner = dictionary_sprintf("@x 1");
    dictionary_appenddictionary(d, gensym("inner"), reinterpret_cast<object*>(inner));
    return d;
}

TEST(Md5Hash, DigestsAndRefusals)
{
    const std::pair<std::string, const char*> cases[] = {
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    };
    for (const auto& [text, expected] : cases) {
        char* digest = nullptr;
        ASSERT_EQ(md5_hash(text.data(), static_cast<t_atom_long>(text.size()), &digest), 0);
        EXPECT_STREQ(digest, expected);
        sysmem_freeptr(digest);
    }
    // A non-null start value shows that the refusal itself resets the pointer.
    char* digest = reinterpret_cast<char*>(1);
    EXPECT_EQ(md5_hash("abc", 0, &digest), -1);
    EXPECT_EQ(digest, nullptr);
    EXPECT_EQ(md5_hash(nullptr, 3, &digest), -1);
    EXPECT_EQ(md5_hash("abc", 3, nullptr), -1);
}

TEST(RsakeyApply, PrivateThenPublicGivesTheValueBack)
{
    const char value[] = "900150983cd24fb0d6963f7d28e17f72";
    char* signature = nullptr;
    t_atom_long n = 0;
    // The result is binary and may contain zero bytes, so its length n has to travel with it into
    // the second call.
    ASSERT_EQ(rsakey_apply(kPrivate, value, 32, &signature, &n), 0);
    char* back = nullptr;
    t_atom_long m = 0;
    ASSERT_EQ(rsakey_apply(kPublic, signature, n, &back, &m), 0);
    // Fatal, because the next lines read 32 bytes and the terminator that follows them, which is
    // not counted in m.
    ASSERT_EQ(m, 32);
    EXPECT_EQ(std::string(back, 32), value);
    EXPECT_EQ(back[32], '\0');
    sysmem_freeptr(signature);
    sysmem_freeptr(back);

    const char zero[4] = {};
    const char* keys[] = {"", "not a key", "0,0", "5,1", ",5"};
    for (const char* key : keys) {
        // Start values of 1 and 7 prove that a refused key clears both outputs.
        char* out = reinterpret_cast<char*>(1);
        t_atom_long len = 7;
        EXPECT_EQ(rsakey_apply(key, value, 32, &out, &len), -1) << key;
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(len, 0);
    }
    char* out = nullptr;
    t_atom_long len = 0;
    EXPECT_EQ(rsakey_apply(kPublic, zero, 4, &out, &len), -1) << "a value of 0";
}

TEST(SignedText, SignAndReadGivesAByteIdenticalJsonText)
{
    t_dictionary* d = signed_sample();
    const std::string text = signed_text(d);
    EXPECT_EQ(compression_istextcompressedjson(text.c_str(), static_cast<t_atom_long>(text.size())), 1);
    const Read r = read(text);
    ASSERT_EQ(r.err, 0);
    ASSERT_NE(r.d, nullptr);
    EXPECT_EQ(json_of(r.d), json_of(d));
    EXPECT_EQ(dictionary_compare(r.d, d, 0), 0);
    // The signature comes before the JSON and its length is not assumed here, so the comparison
    // counts back from the end of the blob.
    const std::string b = blob_of(text);
    EXPECT_EQ(b.substr(b.size() - json_of(d).size()), json_of(d)) << "the JSON text ends the blob";
    object_free(r.d);
    object_free(d);
}

TEST(SignedText, TamperedWrongKeyOrShortResultGiveNoDictionary)
{
    t_dictionary* d = signed_sample();
    const std::string text = signed_text(d);
    std::string tampered = blob_of(text);
    // Searching from the end finds the JSON value even if the signature bytes happen to contain
    // the same two characters.
    const std::size_t at = tampered.rfind("42");
    ASSERT_NE(at, std::string::npos);
    // 42 becomes 52: the JSON stays well formed and keeps its length, so only the digest can
    // reveal the change.
    tampered[at] = '5';
    const Read changed = read(text_of(tampered));
    EXPECT_EQ(changed.err, 0);
    EXPECT_EQ(changed.d, nullptr);

    // Signed with the public key: the public key does not undo it.
    const Read wrong = read(signed_text(d, kPublic));
    // A signature that does not match is no error: err stays 0, and callers have to look at the
    // dictionary pointer.
    EXPECT_EQ(wrong.err, 0);
    EXPECT_EQ(wrong.d, nullptr);

    // A signature of the digest's first character alone: a result of one byte that matches the
    // digest's beginning is not a signature of the digest.
    const std::string json = json_of(d);
    char* digest = nullptr;
    ASSERT_EQ(md5_hash(json.data(), static_cast<t_atom_long>(json.size()), &digest), 0);
    char* signature = nullptr;
    t_atom_long n = 0;
    ASSERT_EQ(rsakey_apply(kPrivate, digest, 1, &signature, &n), 0);
    // The length field is the true size of this signature, so the blob's layout is valid and the
    // refusal must come from comparing the digest.
    const Read shortened = read(text_of(blob(static_cast<std::uint64_t>(n), std::string(signature, n), json)));
    EXPECT_EQ(shortened.err, 0);
    EXPECT_EQ(shortened.d, nullptr);
    sysmem_freeptr(digest);
    sysmem_freeptr(signature);
    object_free(d);
}

TEST(SignedText, RefusedInputs)
{
    t_dictionary* d = signed_sample();
    const std::string text = signed_text(d);
    const std::string b = blob_of(text);
    const std::string json = json_of(d);
    struct Case {
        const char* name;
        std::string text;
        const char* key;
    };
    // These blobs fail on their layout, before any signature could match. The huge length guards
    // against wrapping: 8 plus 2^64 - 1 is 7 in 64 bits, which a check of the sum would accept.
    const Case cases[] = {
        {"empty key", text, ""},
        {"no marker", "{\"a\": 1}", kPublic},
        {"blob shorter than its length field", text_of("1234"), kPublic},
        {"length past the blob", text_of(blob(1000, "xy", "")), kPublic},
        {"huge length", text_of(blob(~std::uint64_t(0), "xy", json)), kPublic},
        {"zero length", text_of(blob(0, "", json)), kPublic},
        {"empty JSON part", text_of(b.substr(0, b.size() - json.size())), kPublic},
    };
    for (const Case& c : cases) {
        const Read r = read(c.text, c.key);
        // Unlike a signature that does not match, unusable input is reported as -1.
        EXPECT_EQ(r.err, -1) << c.name;
        EXPECT_EQ(r.d, nullptr) << c.name;
    }
    SignedHandle out;
    EXPECT_EQ(jcrypto_dictionarytosignedtext("", d, out.h), -1);
    EXPECT_EQ(sysmem_handlesize(out.h), 0) << "a failed signing leaves the handle untouched";
    EXPECT_EQ(jcrypto_dictionarytosignedtext(kPrivate, nullptr, out.h), -1);
    object_free(d);
}

}  // namespace
