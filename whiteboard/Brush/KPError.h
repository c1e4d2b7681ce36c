#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

// The whiteboard engine's own error: raised where the engine itself finds a
// fault (a saved document it cannot use, a bundle without its information
// file). It carries no message text; callers tell the cases apart by
// errorCase(), and the error form that the rest of the program sees is the
// domain "Sonvary.KPError" with the case's code.
class KPError : public std::exception {
public:
    // The codes are the positions of the cases, 0 to 3.
    enum class Case : std::int32_t {
        fileNotExists = 0,
        directoryNotEmpty = 1,
        fileDamaged = 2,
        simulatorUnsupported = 3,
    };

    static constexpr const char* kDomain = "Sonvary.KPError";

    // The missing file's name, for example "Info.plist".
    static KPError fileNotExists(std::string fileName);
    static KPError directoryNotEmpty(std::filesystem::path location);
    static KPError fileDamaged();
    static KPError simulatorUnsupported();

    Case errorCase() const { return m_case; }
    // Set for fileNotExists only.
    const std::optional<std::string>& fileName() const { return m_fileName; }
    // Set for directoryNotEmpty only.
    const std::optional<std::filesystem::path>& location() const { return m_location; }

    const char* domain() const { return kDomain; }
    std::int32_t code() const { return static_cast<std::int32_t>(m_case); }
    // The generic description of an error known only by domain and code; the
    // carried file name or location is not part of it.
    const char* what() const noexcept override { return m_description.c_str(); }

    bool operator==(const KPError& other) const
    {
        return m_case == other.m_case && m_fileName == other.m_fileName && m_location == other.m_location;
    }

private:
    explicit KPError(Case errorCase);

    Case m_case;
    std::optional<std::string> m_fileName;
    std::optional<std::filesystem::path> m_location;
    std::string m_description;
};
