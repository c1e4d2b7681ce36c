#pragma once

#include <string>

namespace platform {

// A font by name and size. The names the program uses ("PingFangSC-Regular",
// "PingFangSC-Light", "PingFangSC-Medium", the system and label fonts) map
// to an installed family that covers Chinese; an unknown name falls back to
// the system font (logged once per name).
class Font {
public:
    static constexpr double SystemFontSize = 13;

    Font() = default;
    static Font named(const std::string& name, double size);
    static Font systemFont(double size = SystemFontSize);
    static Font boldSystemFont(double size = SystemFontSize);
    static Font labelFont(double size = 12);
    static Font menuFont(double size = 14);

    const std::string& name() const { return m_name; }
    double pointSize() const { return m_size; }
    Font withSize(double size) const;

    // The installed family and weight (CSS numbers: 300 light ... 700 bold).
    const std::string& family() const { return m_family; }
    int weight() const { return m_weight; }

    bool operator==(const Font& other) const { return m_name == other.m_name && m_size == other.m_size; }

private:
    std::string m_name { "System" };
    double m_size { SystemFontSize };
    std::string m_family { "Noto Sans CJK SC" };
    int m_weight { 400 };
};

} // namespace platform
