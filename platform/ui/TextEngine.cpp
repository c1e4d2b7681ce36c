/*
 * Keeps the process-wide text engine in one mutex-guarded slot and creates a Pango engine lazily
 * when none is set. The Pango instance is cached apart from the active engine, so switching to
 * fixed metrics and back reuses the same Pango object.
 */
#include "platform/ui/TextEngine.h"

#include "platform/foundation/ProcessState.h"
#include "platform/ui/FixedMetricTextEngine.h"
#include "platform/ui/PangoTextEngine.h"

#include <mutex>

namespace platform {

namespace {

struct EngineSlot {
    std::mutex mutex;
    std::shared_ptr<TextEngine> engine;
    std::shared_ptr<TextEngine> pango;
};

EngineSlot& slot()
{
    // The slot is allocated on first use and never freed. Creating it also registers a
    // ProcessState reset that switches back to Pango.
    static EngineSlot* made = [] {
        ProcessState::registerReset("text engine", [] { TextEngine::usePango(); });
        return new EngineSlot;
    }();
    return *made;
}

} // namespace

TextEngine& TextEngine::current()
{
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    if (!s.engine) {
        if (!s.pango)
            s.pango = std::make_shared<PangoTextEngine>();
        s.engine = s.pango;
    }
    return *s.engine;
}

void TextEngine::setCurrent(std::shared_ptr<TextEngine> engine)
{
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    s.engine = std::move(engine);
}

void TextEngine::useFixedMetrics() { setCurrent(std::make_shared<FixedMetricTextEngine>()); }

void TextEngine::usePango()
{
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    if (!s.pango)
        s.pango = std::make_shared<PangoTextEngine>();
    s.engine = s.pango;
}

// True only when the active engine, which current() may first create, is a FixedMetricTextEngine.
bool TextEngine::usesFixedMetrics() { return dynamic_cast<FixedMetricTextEngine*>(&current()) != nullptr; }

} // namespace platform
