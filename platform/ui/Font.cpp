#include "platform/ui/Font.h"

#include "platform/foundation/Log.h"

#include <map>
#include <mutex>
#include <set>

namespace platform {

namespace {

struct Face {
    const char* family;
    int weight;
};

constexpr const char* kFamily = "Noto Sans CJK SC";
// The faces of the lesson's own texts and the system face were laid out for
// a narrower and lower Latin than the CJK family's: their Latin letters come
// from a Helvetica-metric family so that a title fits the width it was given
// ("Whiteboard" in a 56-point bar button) and a message's box is as high as
// planned, and everything else from the CJK family.
constexpr const char* kNarrowLatinFamily = "Nimbus Sans, Noto Sans CJK SC";

// Never destroyed, like the reported names below: text may still be laid
// out on a worker while the process exits.
const std::map<std::string, Face>& faces()
{
    static const auto* table = new std::map<std::string, Face> {
        { "System", { kNarrowLatinFamily, 400 } },
        { "System-Bold", { kNarrowLatinFamily, 700 } },
        { "Label", { kFamily, 400 } },
        { "Menu", { kFamily, 400 } },
        { "PingFangSC-Regular", { kNarrowLatinFamily, 400 } },
        { "PingFangSC-Light", { kNarrowLatinFamily, 300 } },
        { "PingFangSC-Medium", { kNarrowLatinFamily, 500 } },
        { "PingFangSC-Semibold", { kNarrowLatinFamily, 600 } },
    };
    return *table;
}

} // namespace

Font Font::named(const std::string& name, double size)
{
    Font font;
    font.m_size = size > 0 ? size : SystemFontSize;
    auto face = faces().find(name);
    if (face == faces().end()) {
        struct Reported {
            std::mutex mutex;
            std::set<std::string> names;
        };
        static auto* reported = new Reported;
        std::lock_guard lock(reported->mutex);
        if (reported->names.insert(name).second)
            Log::write("font \"" + name + "\" is not known; the system font stands in");
        font.m_name = "System";
        return font;
    }
    font.m_name = name;
    font.m_family = face->second.family;
    font.m_weight = face->second.weight;
    return font;
}

Font Font::systemFont(double size) { return named("System", size); }
Font Font::boldSystemFont(double size) { return named("System-Bold", size); }
Font Font::labelFont(double size) { return named("Label", size); }
Font Font::menuFont(double size) { return named("Menu", size); }

Font Font::withSize(double size) const
{
    Font copy = *this;
    copy.m_size = size > 0 ? size : m_size;
    return copy;
}

} // namespace platform
