// How deep the tree walks go below the patcher they start at.
#pragma once

namespace kiv::patcher {

// Deeper nesting than this is taken for a loop in the tree: walks (loadbang among them) stop there.
constexpr int kMaxTreeDepth = 256;

}  // namespace kiv::patcher
