#pragma once

#include "platform/foundation/Json.h"
#include "whiteboard/Brush/BundleInfo.h"

#include <cstdint>
#include <optional>
#include <string>

// The header of a saved whiteboard (the document's "info" file): which
// document it is, which builds made it and how many strips, chartlets and
// textures it holds. Of the counts only `chartlets` matters when reading: a
// positive count makes the document's textures mandatory.
class DocumentInfo {
public:
    // Fills a new header: the given identifier or a new UUID text, the
    // running program's bundle information (none when it cannot be read),
    // the engine's version from it ("unknown" without) and zero counts.
    explicit DocumentInfo(std::optional<std::string> identifier = std::nullopt);
    // The header made on first use and kept for the life of the process.
    static const DocumentInfo& sharedDefaultInfo();

    const std::optional<std::string>& identifier() const { return m_identifier; }
    void setIdentifier(std::optional<std::string> identifier) { m_identifier = std::move(identifier); }
    const std::string& version() const { return m_version; }
    const std::optional<BundleInfo>& app() const { return m_app; }
    const std::optional<BundleInfo>& library() const { return m_library; }
    std::int64_t lines() const { return m_lines; }
    void setLines(std::int64_t lines) { m_lines = lines; }
    std::int64_t chartlets() const { return m_chartlets; }
    void setChartlets(std::int64_t chartlets) { m_chartlets = chartlets; }
    std::int64_t textures() const { return m_textures; }
    void setTextures(std::int64_t textures) { m_textures = textures; }

    // Optional fields are written only when present, never as null.
    platform::Json encoded() const;
    // Raises DecodingError when "version", "lines", "chartlets" or "textures"
    // is missing or of the wrong type, or "app" or "library" is neither
    // absent, null nor a bundle record.
    static DocumentInfo decoded(const platform::Json& record);

private:
    struct DecodingTag { };
    explicit DocumentInfo(DecodingTag) { }

    std::optional<std::string> m_identifier;
    std::string m_version;
    std::optional<BundleInfo> m_app;
    std::optional<BundleInfo> m_library;
    std::int64_t m_lines { 0 };
    std::int64_t m_chartlets { 0 };
    std::int64_t m_textures { 0 };
};
