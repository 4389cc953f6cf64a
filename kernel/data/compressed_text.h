// Compressed patcher text, the parts its tests and fuzzers reach directly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kiv/types.h"

namespace kiv::compression {

inline constexpr std::string_view kBeginMarker = "----------begin_kiv5_patcher----------";
inline constexpr std::string_view kEndMarker = "-----------end_kiv5_patcher-----------";

// Decodes "count.characters" and inflates it into out, at most cap bytes. False when the
// inflated text would pass cap or memory runs out; a damaged stream gives what was inflated.
bool inflate_payload(std::string_view payload, std::size_t cap, std::string& out);

// compression_decompressjson and its headless form with the size limit given.
t_kiv_err decompress_marked(const char* text, t_atom_long length, t_handle handle, std::size_t cap);
t_kiv_err decompress_headless(const char* text, t_atom_long length, t_handle handle, std::size_t cap);

}  // namespace kiv::compression
