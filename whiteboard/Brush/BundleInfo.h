#pragma once

#include "platform/foundation/Json.h"

#include <string>

namespace platform {
class Bundle;
} // namespace platform

// Which build of a program made a document: the bundle's name, short
// version and identifier, as a document's header records them.
struct BundleInfo {
    std::string name;
    std::string version;
    std::string identifier;

    bool operator==(const BundleInfo&) const = default;

    // "name", "version" and "identifier", all three always written.
    platform::Json encoded() const;
    // Raises DecodingError unless the three keys hold text.
    static BundleInfo decoded(const platform::Json& record);
};

// Reads the bundle's information property list (the resource "Info" of type
// "plist"): "CFBundleName", "CFBundleShortVersionString" and
// "CFBundleIdentifier". Raises KPError::fileNotExists("Info.plist") when the
// bundle has no such resource, std::filesystem::filesystem_error when it
// cannot be read and DecodingError when it is not a property list or lacks
// one of the three texts.
BundleInfo readBundleInfo(const platform::Bundle& bundle);
