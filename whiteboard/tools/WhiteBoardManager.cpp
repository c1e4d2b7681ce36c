/*
 * Keeps one process-wide WhiteBoardManager behind a mutex, created on first request and dropped by
 * a registered process-state reset. The next request after a reset makes a fresh instance with the
 * default palette and sizes. The get methods both store a choice and return the chosen value. An
 * out-of-range index is logged and leaves the previous choice in place.
 */
#include "whiteboard/tools/WhiteBoardManager.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessState.h"

#include <mutex>

namespace {

struct SharedInstance {
    std::mutex mutex;
    std::shared_ptr<WhiteBoardManager> manager;
};

SharedInstance& shared()
{
    // The holder is created once by the function-local static initialisation and is never freed.
    // Its reset hook is registered at the same moment, before any manager exists.
    static SharedInstance* made = [] {
        platform::ProcessState::registerReset("WhiteBoardManager", [] {
            // Resetting only drops the shared reference; code still holding an earlier pointer
            // keeps using the old manager.
            std::lock_guard lock(shared().mutex);
            shared().manager.reset();
        });
        return new SharedInstance;
    }();
    return *made;
}

// The sign is checked before the cast, because casting −1 to size_t would give a huge value that
// could pass the bound.
bool isWithin(std::int64_t index, std::size_t count) { return index >= 0 && static_cast<std::size_t>(index) < count; }

} // namespace

std::shared_ptr<WhiteBoardManager> WhiteBoardManager::wbManager()
{
    auto& instance = shared();
    std::lock_guard lock(instance.mutex);
    // Built with new because the constructor is private, which std::make_shared cannot reach.
    if (!instance.manager)
        instance.manager = std::shared_ptr<WhiteBoardManager>(new WhiteBoardManager);
    return instance.manager;
}

WhiteBoardManager::WhiteBoardManager()
    : m_colors(defaultPalette())
    , m_sizes { 3, 5, 7, 11 }
{
}

std::vector<platform::Color> WhiteBoardManager::defaultPalette()
{
    // Five columns from dark to light: greys, reds and pinks, oranges and
    // yellows, blues, greens.
    static const int components[kColorCount][3] = { { 33, 41, 43 }, { 241, 43, 45 }, { 239, 81, 42 },
        { 35, 42, 251 }, { 27, 125, 42 }, { 74, 82, 84 }, { 241, 62, 88 }, { 239, 124, 41 }, { 73, 82, 251 },
        { 20, 165, 77 }, { 126, 138, 141 }, { 241, 82, 131 }, { 239, 164, 42 }, { 53, 151, 244 },
        { 58, 200, 97 }, { 183, 195, 198 }, { 243, 122, 168 }, { 240, 206, 87 }, { 77, 203, 248 },
        { 90, 238, 55 }, { 240, 248, 250 }, { 239, 167, 208 }, { 240, 249, 125 }, { 73, 248, 250 },
        { 152, 247, 119 } };
    std::vector<platform::Color> palette;
    for (const auto& rgb : components) {
        // The quotients are taken in single precision.
        auto unit = [](int value) { return static_cast<double>(static_cast<float>(value) / 255.0f); };
        palette.push_back(platform::Color::rgb(unit(rgb[0]), unit(rgb[1]), unit(rgb[2]), 1));
    }
    return palette;
}

platform::Color WhiteBoardManager::getBrushColor(std::int64_t index)
{
    // Index 7 stores 7 and returns entry 7; index −1 is logged and returns the current entry. If
    // the stored index itself is outside the palette, for example after setBrushColorIndex or a
    // shorter setColors, black is returned.
    if (isWithin(index, m_colors.size()))
        m_brushColorIndex = index;
    else
        platform::Log::write("whiteboard: colour " + std::to_string(index) + " is not in the palette; the choice stays");
    return isWithin(m_brushColorIndex, m_colors.size()) ? m_colors[static_cast<std::size_t>(m_brushColorIndex)]
                                                        : platform::Color::black();
}

double WhiteBoardManager::getBrushSize(std::int64_t index)
{
    if (isWithin(index, m_sizes.size()))
        m_brushSizeIndex = index;
    else
        platform::Log::write("whiteboard: size " + std::to_string(index) + " is not offered; the choice stays");
    // With the defaults, index 3 returns 11 and index −2 returns the current 5. A stored index
    // outside the sizes gives 0.
    return isWithin(m_brushSizeIndex, m_sizes.size()) ? static_cast<double>(m_sizes[static_cast<std::size_t>(m_brushSizeIndex)])
                                                      : 0.0;
}
