/*
 * Makes bitmap images backed by Cairo ARGB32 image surfaces, from PNG files, from copied pixel
 * buffers or from buffers shown in place, and answers named lookups through one process-wide
 * cache. named() finds a name's PNG in the main bundle, loads it with fromFile, and remembers both
 * hits and misses under a mutex. The cache registers clearCacheForTesting as a process-state reset
 * on first use. pixelAt reads a surface back as straight-alpha colour.
 */
#include "platform/ui/Image.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessState.h"

#include <cairo.h>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <set>

namespace platform {

namespace {

// Images larger than this are refused before they are decoded into memory.
constexpr int kMaxSide = 8192;
// Pictures handed over in memory (a drawing view's frames) may be as large as
// the drawing device's textures.
constexpr int kMaxPixelsSide = 16384;

// Misses are kept by name, so a missing image is searched for and logged once until the cache is
// cleared.
struct Cache {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Image>> images;
    std::set<std::string> missing;
};

Cache& cache()
{
    // Built once on the first call, under the language's guarantee for static initialisation, and
    // never deleted.
    static Cache* made = [] {
        ProcessState::registerReset("image cache", [] { Image::clearCacheForTesting(); });
        return new Cache;
    }();
    return *made;
}

} // namespace

Image::Image(cairo_surface_t* surface, std::string name)
    : m_surface(surface)
    , m_name(std::move(name))
    , m_size { static_cast<double>(cairo_image_surface_get_width(surface)),
        static_cast<double>(cairo_image_surface_get_height(surface)) }
{
}

Image::~Image()
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

std::shared_ptr<Image> Image::fromFile(const std::filesystem::path& path, const std::string& name)
{
    std::error_code ec;
    // A file that cannot be examined is refused as well: is_regular_file then gives false, and
    // file_size gives the largest unsigned value, which is above the 64 MiB limit.
    if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) > 64u * 1024 * 1024) {
        Log::write("image: cannot read " + path.string());
        return nullptr;
    }
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    // On failure Cairo returns an error surface, not null, so the status decides, and that surface
    // must still be destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width(surface) > kMaxSide
        || cairo_image_surface_get_height(surface) > kMaxSide) {
        cairo_surface_destroy(surface);
        Log::write("image: " + path.string() + " is not a usable PNG");
        return nullptr;
    }
    // Without a name, the file's stem names the image: images/close.png gives close.
    return std::shared_ptr<Image>(new Image(surface, name.empty() ? path.stem().string() : name));
}

std::shared_ptr<Image> Image::fromPremultipliedPixels(int width, int height, const std::uint32_t* pixels,
    std::size_t bytesPerRow, const std::string& name)
{
    // Width 100 needs a bytesPerRow of at least 400.
    if (!pixels || width <= 0 || height <= 0 || width > kMaxPixelsSide || height > kMaxPixelsSide
        || bytesPerRow < static_cast<std::size_t>(width) * 4)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Cairo's ARGB32 is the same native-endian word, so each row is one copy.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    const auto* source = reinterpret_cast<const unsigned char*>(pixels);
    // Cairo may pad rows to its own stride, so each row is copied separately, stepping each buffer
    // by its own row length. The flush before and mark_dirty after bracket the direct write as
    // Cairo requires.
    for (int y = 0; y < height; ++y)
        std::memcpy(data + static_cast<std::size_t>(y) * stride, source + static_cast<std::size_t>(y) * bytesPerRow,
            static_cast<std::size_t>(width) * 4);
    cairo_surface_mark_dirty(surface);
    return std::shared_ptr<Image>(new Image(surface, name));
}

std::shared_ptr<Image> Image::sharingPremultipliedPixels(int width, int height, const std::uint32_t* pixels,
    std::size_t bytesPerRow, std::shared_ptr<const void> owner, const std::string& name)
{
    if (!pixels || width <= 0 || height <= 0 || width > kMaxPixelsSide || height > kMaxPixelsSide
        || bytesPerRow < static_cast<std::size_t>(width) * 4 || bytesPerRow % 4
        || bytesPerRow > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return nullptr;
    // Cairo only reads a source surface; the const goes for its interface's sake.
    auto* data = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixels));
    cairo_surface_t* surface = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height,
        static_cast<int>(bytesPerRow));
    // Only this key's address matters, so one static serves every surface.
    static cairo_user_data_key_t ownerKey;
    // The owner's heap copy is released by the callback when Cairo destroys the surface. If
    // attaching fails, Cairo never took it, so it is deleted here.
    auto* keeper = new std::shared_ptr<const void>(std::move(owner));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS
        || cairo_surface_set_user_data(surface, &ownerKey, keeper,
               [](void* held) { delete static_cast<std::shared_ptr<const void>*>(held); })
            != CAIRO_STATUS_SUCCESS) {
        delete keeper;
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::shared_ptr<Image>(new Image(surface, name));
}

std::shared_ptr<Image> Image::named(const std::string& name)
{
    auto& images = cache();
    // The lock is held across the disk load, so concurrent requests for one name load it once.
    std::lock_guard lock(images.mutex);
    if (auto found = images.images.find(name); found != images.images.end())
        return found->second;
    if (images.missing.count(name))
        return nullptr;
    auto path = name.empty() ? std::filesystem::path {} : Bundle::main().pathForResource(name, "png", "images");
    auto image = path.empty() ? nullptr : fromFile(path, name);
    if (!image) {
        images.missing.insert(name);
        Log::write("image \"" + name + "\" not found; nothing is drawn for it");
        return nullptr;
    }
    images.images[name] = image;
    return image;
}

void Image::clearCacheForTesting()
{
    auto& images = cache();
    std::lock_guard lock(images.mutex);
    images.images.clear();
    images.missing.clear();
}

std::uint32_t Image::pixelAt(int x, int y) const
{
    if (!m_surface || x < 0 || y < 0 || x >= cairo_image_surface_get_width(m_surface)
        || y >= cairo_image_surface_get_height(m_surface))
        return 0;
    cairo_surface_flush(m_surface);
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    int stride = cairo_image_surface_get_stride(m_surface);
    std::uint32_t premultiplied = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
    std::uint32_t alpha = premultiplied >> 24;
    if (alpha == 0)
        return 0;
    // Undoes premultiplication with rounding: 0x80400000 has alpha 128 and red 64, giving (64 ×
    // 255 + 64) / 128 = 128, so the result is 0x80800000. Fully transparent pixels return 0.
    auto channel = [&](int shift) { return (((premultiplied >> shift) & 0xFF) * 255 + alpha / 2) / alpha; };
    return (alpha << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

} // namespace platform
