#include "platform/ui/PangoTextEngine.h"

#include <pango/pangocairo.h>

#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// Pango objects with their release functions, so nothing leaks on any path.
struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
struct DescriptionDeleter {
    void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;
using DescriptionPtr = std::unique_ptr<PangoFontDescription, DescriptionDeleter>;

DescriptionPtr describe(const Font& font)
{
    DescriptionPtr description(pango_font_description_new());
    pango_font_description_set_family(description.get(), font.family().c_str());
    pango_font_description_set_weight(description.get(), static_cast<PangoWeight>(font.weight()));
    // Pango counts in device units of 1/1024 point; our points are pixels at scale 1.
    pango_font_description_set_absolute_size(description.get(), font.pointSize() * PANGO_SCALE);
    return description;
}

// The font map the loader fills on its thread, handed to the first engine.
// A map serves one thread at a time, so only that engine takes it.
struct FontLoad {
    std::once_flag started;
    std::mutex mutex;
    std::shared_future<PangoFontMap*> map;
    bool taken { false };
    std::thread loader;

    ~FontLoad()
    {
        if (loader.joinable())
            loader.join();
        if (map.valid() && !taken)
            g_object_unref(map.get());
    }
};

FontLoad& fontLoad()
{
    static FontLoad load;
    return load;
}

// Measures a sample in `font`, so that the map holds its font set, the font
// files and their shaping data before the first text is laid out.
void prepareFont(PangoContext* context, const Font& font)
{
    auto description = describe(font);
    if (PangoFontMetrics* metrics = pango_context_get_metrics(context, description.get(), nullptr))
        pango_font_metrics_unref(metrics);
    LayoutPtr layout(pango_layout_new(context));
    pango_layout_set_font_description(layout.get(), description.get());
    pango_layout_set_text(layout.get(), "Lesson 0123456789", -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
}

} // namespace

void PangoTextEngine::loadFontsInBackground(std::vector<Font> toPrepare)
{
    auto& load = fontLoad();
    std::call_once(load.started, [&load, &toPrepare] {
        auto made = std::make_shared<std::promise<PangoFontMap*>>();
        {
            std::lock_guard lock(load.mutex);
            load.map = made->get_future().share();
        }
        load.loader = std::thread([made, fonts = std::move(toPrepare)] {
            // The font configuration and font list are the process's; the
            // font sets, open font files and shaping data are the map's.
            PangoFontMap* map = pango_cairo_font_map_new();
            PangoFontFamily** families = nullptr;
            int count = 0;
            pango_font_map_list_families(map, &families, &count);
            g_free(families);
            PangoContext* context = pango_font_map_create_context(map);
            for (const auto& font : fonts)
                prepareFont(context, font);
            g_object_unref(context);
            made->set_value(map);
        });
    });
}

struct PangoTextEngine::State {
    std::mutex mutex;
    PangoContext* context { nullptr };
    std::map<std::pair<std::string, double>, FontMetrics> metrics;
    std::map<std::pair<std::pair<std::string, double>, std::string>, double> advances;
};

PangoTextEngine::PangoTextEngine()
    : m_state(std::make_unique<State>())
{
    PangoFontMap* loaded = nullptr;
    {
        auto& load = fontLoad();
        std::lock_guard lock(load.mutex);
        if (load.map.valid() && !load.taken) {
            load.taken = true;
            loaded = load.map.get();
        }
    }
    if (loaded) {
        // Text drawn on this thread goes through the same map, and finds
        // what the loader prepared; the map lives as long as the process.
        pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(loaded));
        g_object_unref(loaded);
    }
    m_state->context = pango_font_map_create_context(pango_cairo_font_map_get_default());
}

PangoTextEngine::~PangoTextEngine()
{
    if (m_state->context)
        g_object_unref(m_state->context);
}

FontMetrics PangoTextEngine::metrics(const Font& font)
{
    std::lock_guard lock(m_state->mutex);
    auto key = std::make_pair(font.name(), font.pointSize());
    if (auto found = m_state->metrics.find(key); found != m_state->metrics.end())
        return found->second;
    auto description = describe(font);
    PangoFontMetrics* raw = pango_context_get_metrics(m_state->context, description.get(), nullptr);
    FontMetrics result;
    if (raw) {
        result.ascent = static_cast<double>(pango_font_metrics_get_ascent(raw)) / PANGO_SCALE;
        result.descent = static_cast<double>(pango_font_metrics_get_descent(raw)) / PANGO_SCALE;
        pango_font_metrics_unref(raw);
    }
    m_state->metrics[key] = result;
    return result;
}

double PangoTextEngine::advance(const std::string& text, const Font& font)
{
    if (text.empty())
        return 0;
    std::lock_guard lock(m_state->mutex);
    auto key = std::make_pair(std::make_pair(font.name(), font.pointSize()), text);
    if (auto found = m_state->advances.find(key); found != m_state->advances.end())
        return found->second;
    LayoutPtr layout(pango_layout_new(m_state->context));
    auto description = describe(font);
    pango_layout_set_font_description(layout.get(), description.get());
    pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    double width = static_cast<double>(logical.width) / PANGO_SCALE;
    if (m_state->advances.size() > 20000)
        m_state->advances.clear();
    m_state->advances[key] = width;
    return width;
}

void PangoTextEngine::drawRun(
    cairo_t* context, const std::string& text, const Font& font, const Color& color, double x, double baseline)
{
    if (text.empty())
        return;
    LayoutPtr layout(pango_cairo_create_layout(context));
    auto description = describe(font);
    pango_layout_set_font_description(layout.get(), description.get());
    pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
    double layoutBaseline = static_cast<double>(pango_layout_get_baseline(layout.get())) / PANGO_SCALE;
    cairo_set_source_rgba(context, color.red, color.green, color.blue, color.alpha);
    cairo_move_to(context, x, baseline - layoutBaseline);
    pango_cairo_show_layout(context, layout.get());
}

} // namespace platform
