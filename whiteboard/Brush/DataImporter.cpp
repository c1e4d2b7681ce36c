#include "whiteboard/Brush/DataImporter.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/gpu/TextureLoader.h"
#include "whiteboard/Brush/Canvas.h"
#include "whiteboard/Brush/CanvasContent.h"
#include "whiteboard/Brush/Chartlet.h"
#include "whiteboard/Brush/DocumentInfo.h"
#include "whiteboard/Brush/DocumentReader.h"
#include "whiteboard/Brush/KPError.h"
#include "whiteboard/Brush/LineStrip.h"
#include "whiteboard/Brush/ScrollableCanvas.h"
#include "whiteboard/MetalBase/BackingScale.h"
#include "whiteboard/MetalBase/KPTexture.h"
#include "whiteboard/MetalBase/Progress.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What reading a document needs to know of the canvas, taken on the main
// thread before the reading starts.
struct CanvasFacts {
    std::shared_ptr<platform::gpu::Device> device;
    std::set<std::string> textureIDs;
    double backingScale { 1 };
};

// A texture file of the document, decoded on the reading thread.
struct TextureFile {
    std::string id;
    std::shared_ptr<KPTexture> texture;
};

// A document read and checked, not yet handed to a canvas.
struct ReadDocument {
    DocumentInfo info;
    CanvasContent content;
    std::vector<TextureFile> textures;
};

template<typename Result>
Result onMainThread(const std::function<Result()>& work)
{
    std::optional<Result> result;
    std::exception_ptr error;
    platform::dispatchMainSync([&] {
        try {
            result.emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
    });
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

CanvasFacts factsOf(const Canvas& canvas)
{
    CanvasFacts facts;
    facts.device = canvas.device();
    for (const auto& texture : canvas.textures())
        facts.textureIDs.insert(texture->id());
    facts.backingScale = BackingScale::firstScreen();
    return facts;
}

// Reads every entry of "textures" and makes sure each unknown one is an
// image the canvas can take, within the document's budget of pixels.
// Raises the first failure; `read` keeps the textures read before it.
void readTextures(const fs::path& directory, const CanvasFacts& facts, const ProgressCallback& progress,
    std::vector<TextureFile>& read)
{
    auto entries = DocumentReader::textureEntries(directory);
    reportProgress(progress, 0.15);
    std::uint64_t pixels = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto data = DocumentReader::readFile(entries[i], DocumentReader::kMaxTextureBytes);
        // The file's name is only ever a key among the canvas's textures.
        auto id = entries[i].filename().string();
        if (!facts.textureIDs.contains(id)) {
            pixels += DocumentReader::imagePixels(data).value_or(0);
            if (pixels > DocumentReader::kMaxDocumentTexturePixels)
                throw KPError::fileDamaged();
            // Decoded here, away from the main thread, so that an image the
            // canvas cannot take fails the import before the canvas changes;
            // the canvas then takes the decoded texture as it is.
            auto texture = std::make_shared<KPTexture>(id, platform::gpu::TextureLoader(facts.device).newTexture(data));
            read.push_back({ std::move(id), std::move(texture) });
        }
        reportStepProgress(i, entries.size(), progress, 0.15);
    }
}

ReadDocument readDocument(const fs::path& directory, const CanvasFacts& facts, const ProgressCallback& progress)
{
    ReadDocument document { DocumentReader::readInfo(directory), {}, {} };
    if (!document.info.library()) {
        platform::Log::write("whiteboard: the document's header does not name the engine that made it");
        throw KPError::fileDamaged();
    }
    reportProgress(progress, 0.02);
    document.content = DocumentReader::readContent(directory, facts.backingScale);
    reportProgress(progress, 0.1);
    try {
        readTextures(directory, facts, progress, document.textures);
    } catch (const std::exception& error) {
        if (document.info.chartlets() > 0) {
            platform::Log::write(std::string("whiteboard: the document's pictures cannot be shown: ") + error.what());
            throw KPError::fileDamaged();
        }
        platform::Log::write(std::string("whiteboard: the document's textures after a faulty one are left out: ") + error.what());
    }
    return document;
}

// Hands a read document to the canvas. Main thread only.
void placeDocument(ReadDocument& document, const std::shared_ptr<Canvas>& canvas)
{
    for (const auto& texture : document.textures)
        canvas->registerTexture(texture.texture);
    auto& content = document.content;
    if (auto scrollable = std::dynamic_pointer_cast<ScrollableCanvas>(canvas); scrollable && content.size)
        scrollable->setContentSize(*content.size);

    CanvasData::ElementList elements;
    elements.reserve(content.lineStrips.size() + content.chartlets.size());
    for (const auto& strip : content.lineStrips) {
        auto brush = canvas->brushNamed(strip->brushName());
        strip->setBrush(brush ? brush : canvas->defaultBrush());
        elements.push_back(strip);
    }
    for (const auto& chartlet : content.chartlets) {
        chartlet->setCanvas(canvas);
        elements.push_back(chartlet);
    }
    std::stable_sort(elements.begin(), elements.end(),
        [](const auto& a, const auto& b) { return a->index() < b->index(); });
    canvas->replaceElements(std::move(elements));
}

void queueRedraw(const std::shared_ptr<Canvas>& canvas)
{
    platform::dispatchMain([canvas] { canvas->redrawContent(); });
}

} // namespace

void DataImporter::importDocumentBlocking(const fs::path& directory, const std::shared_ptr<Canvas>& canvas, ProgressHandler progress)
{
    auto facts = onMainThread<CanvasFacts>([&] { return factsOf(*canvas); });
    auto document = readDocument(directory, facts, progress);
    onMainThread<bool>([&] {
        placeDocument(document, canvas);
        return true;
    });
    reportProgress(progress, 1);
    queueRedraw(canvas);
}

void DataImporter::importDocument(const fs::path& directory, const std::shared_ptr<Canvas>& canvas, ProgressHandler progress,
    ResultHandler result)
{
    auto facts = onMainThread<CanvasFacts>([&] { return factsOf(*canvas); });
    // Each import has a queue of its own, which lives as long as its task.
    auto queue = platform::SerialQueue::create("com.lineavo.importing");
    queue->async([directory, canvas, facts = std::move(facts), progress, result] {
        auto finish = [result](std::exception_ptr error) {
            platform::dispatchMain([result, error] {
                if (result)
                    result(error);
            });
        };
        std::shared_ptr<ReadDocument> document;
        try {
            document = std::make_shared<ReadDocument>(readDocument(directory, facts, progress));
        } catch (...) {
            finish(std::current_exception());
            return;
        }
        platform::dispatchMain([document, canvas, progress, finish] {
            try {
                placeDocument(*document, canvas);
            } catch (...) {
                finish(std::current_exception());
                return;
            }
            reportProgress(progress, 1);
            queueRedraw(canvas);
            finish(nullptr);
        });
    });
}
