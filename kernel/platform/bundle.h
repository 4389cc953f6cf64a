// Bundle folders: the identifier a bundle's Info.plist gives, and the application's own.
#pragma once

#include <map>
#include <string>

namespace kiv::platform {

// The identifier under the key CFBundleIdentifier of the XML Info.plist in the bundle
// folder's "Contents"; "" when the file, the key or its string is missing.
std::string bundle_plist_identifier(const std::string& folder);
// The bytes of the plain file (at most 1 MB; a fifo does not stall the call); false otherwise.
bool bundle_plist_read(const std::string& name, std::string& out);

// What a bundle's XML Info.plist says: the string values of its top-level dictionary, and the
// string entries of each dictionary value in it (other value types are passed over).
struct BundleInfo {
    std::map<std::string, std::string> strings;
    std::map<std::string, std::map<std::string, std::string>> dictionaries;
};
// Reads folder/Contents/Info.plist; false when it cannot be read or is not well-formed XML.
bool bundle_info_read(const std::string& folder, BundleInfo& info);

// The application's own bundle identifier, a build setting.
const char* app_bundle_identifier();

}  // namespace kiv::platform
