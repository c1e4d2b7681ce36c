/*
 * Builds, shares, writes and reads a whiteboard document's header. A new header takes both its
 * application and library bundle information from the running program's main bundle, a failed read
 * leaving both empty; the shared default is made once per process, under a once flag kept in a
 * process-wide slot. encoded and decoded turn the header into a JSON record and back, the decoder
 * reading through a RecordReader that names "the header" in its errors.
 */
#include "whiteboard/Brush/DocumentInfo.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/Uuid.h"
#include "whiteboard/Brush/RecordReader.h"

#include <memory>
#include <mutex>

namespace {

std::optional<BundleInfo> programBundleInfo()
{
    // Any exception while reading the bundle becomes no bundle information, so a header can always
    // be made.
    try {
        return readBundleInfo(platform::Bundle::main());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<BundleInfo> optionalBundle(const RecordReader& reader, const char* key)
{
    const auto* value = reader.optional(key);
    // The value is decoded only when the reader finds the key; otherwise the header has no bundle
    // for it.
    return value ? std::optional<BundleInfo>(BundleInfo::decoded(*value)) : std::nullopt;
}

struct SharedInfo {
    std::once_flag once;
    std::unique_ptr<DocumentInfo> info;
};

SharedInfo& sharedInfo()
{
    // The header follows the bundle it was read from; tests that point the
    // bundle elsewhere start from a fresh one.
    return platform::processWideSlot("whiteboard default document info", [] { return SharedInfo {}; });
}

} // namespace

DocumentInfo::DocumentInfo(std::optional<std::string> identifier)
    : m_identifier(identifier ? std::move(identifier) : platform::makeUuidString())
    , m_app(programBundleInfo())
{
    // The engine is built into the program, so the library is the program's
    // own bundle too.
    m_library = m_app;
    m_version = m_library ? m_library->version : "unknown";
}

const DocumentInfo& DocumentInfo::sharedDefaultInfo()
{
    auto& shared = sharedInfo();
    // call_once lets the first caller build the header while any other caller waits, so threads
    // racing on first use all get the same one.
    std::call_once(shared.once, [&shared] { shared.info = std::make_unique<DocumentInfo>(); });
    return *shared.info;
}

platform::Json DocumentInfo::encoded() const
{
    platform::Json record = platform::Json::object();
    if (m_identifier)
        record["identifier"] = *m_identifier;
    record["version"] = m_version;
    if (m_app)
        record["app"] = m_app->encoded();
    if (m_library)
        record["library"] = m_library->encoded();
    record["lines"] = m_lines;
    record["chartlets"] = m_chartlets;
    record["textures"] = m_textures;
    return record;
}

DocumentInfo DocumentInfo::decoded(const platform::Json& record)
{
    RecordReader reader(record, "the header");
    // Starts from the tag constructor rather than the default one, so no UUID is made and the
    // bundle is not read; a record without "identifier" leaves the header with none.
    DocumentInfo info { DecodingTag {} };
    if (const auto* identifier = reader.optional("identifier")) {
        if (!identifier->is_string())
            reader.fail("identifier", "is not text");
        info.m_identifier = identifier->get<std::string>();
    }
    info.m_version = reader.text("version");
    info.m_app = optionalBundle(reader, "app");
    info.m_library = optionalBundle(reader, "library");
    info.m_lines = reader.integer("lines");
    info.m_chartlets = reader.integer("chartlets");
    info.m_textures = reader.integer("textures");
    return info;
}
