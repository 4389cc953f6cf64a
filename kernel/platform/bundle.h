// Bundle folders: the identifier a bundle's Info.plist gives, and the application's own.
#pragma once

#include <string>

namespace kiv::platform {

// The identifier under the key CFBundleIdentifier of the XML Info.plist in the bundle
// folder's "Contents"; "" when the file, the key or its string is missing.
std::string bundle_plist_identifier(const std::string& folder);
// The application's own bundle identifier, a build setting.
const char* app_bundle_identifier();

}  // namespace kiv::platform
