/*
 * Tests DataImporter, which reads a document folder holding an info header, a content record and
 * an optional textures folder into a canvas, reporting progress, a redraw and a final result
 * through the main queue. importInto hooks a RedrawRecorder and both callbacks to one shared
 * ImportRecord and waits for the result, so each test can check the order of events, the progress
 * fractions and the error label from outcomeOf. The tests cover a faithful round trip against live
 * drawing, the progress scale, damaged inputs that must leave the canvas untouched, optional
 * textures, brush and order rules, interplay with undo, erasing and strokes in progress, and the
 * blocking variant.
 */
#include "tests/whiteboard/CanvasTestSupport.h"
#include "tests/whiteboard/EngineTestSupport.h"
#include "tests/whiteboard/documents/DocumentFixture.h"
#include "platform/ui/Event.h"
#include "whiteboard/Brush/ActionObserver.h"
#include "whiteboard/Brush/CanvasContent.h"
#include "whiteboard/Brush/Chartlet.h"
#include "whiteboard/Brush/DataImporter.h"
#include "whiteboard/Brush/DecodingError.h"
#include "whiteboard/Brush/DocumentReader.h"
#include "whiteboard/Brush/KPError.h"
#include "whiteboard/Brush/Printer.h"
#include "whiteboard/Brush/ScrollableCanvas.h"

#include <sys/stat.h>

namespace documenttest {
namespace {

using platform::Json;
namespace fs = std::filesystem;

// What an import did, in the order the main queue saw it.
struct ImportRecord {
    // Every fraction passed to the progress handler, in order.
    std::vector<double> progress;
    // Labels from the progress handler at fraction 1, the redraw observer and the result handler,
    // interleaved as they ran.
    std::vector<std::string> events;
    // Set by the result handler; importInto waits on it.
    bool finished { false };
    // The error passed to the result handler; null on success.
    std::exception_ptr error;
};

// Appends redraw to the shared record each time the canvas it is added to redraws.
class RedrawRecorder : public ActionObserver {
public:
    explicit RedrawRecorder(std::shared_ptr<ImportRecord> record)
        : m_record(std::move(record))
    {
    }
    void redrawn(EngineCanvas&, RenderTarget&) override { m_record->events.push_back("redraw"); }

private:
    // Shared with the import callbacks so all three write into one ordered list.
    std::shared_ptr<ImportRecord> m_record;
};

// The outcome of an import, named for tables of cases.
std::string outcomeOf(const std::exception_ptr& error)
{
    // The catches are tried in order, so the generic std::exception branch only sees what the
    // earlier ones did not match.
    if (!error)
        return "success";
    try {
        std::rethrow_exception(error);
    } catch (const KPError& e) {
        return e.errorCase() == KPError::Case::fileDamaged ? "damaged" : "other KPError";
    } catch (const fs::filesystem_error& e) {
        // A missing file is told apart from any other file system failure by its error code.
        return e.code() == std::errc::no_such_file_or_directory ? "no such file" : "unreadable";
    } catch (const DecodingError&) {
        return "undecodable";
    } catch (const std::exception& e) {
        return std::string("unexpected: ") + e.what();
    }
}

class DataImporterTest : public canvastest::CanvasFixture {
protected:
    // Each document lives under the fixture's temporary directory, named board unless a test needs
    // several.
    fs::path documentPath(const std::string& name = "board") const { return tempDir() / name; }

    // Each call adds another RedrawRecorder with a fresh record to the canvas; earlier recorders
    // keep writing into their own records, so the returned record holds only events from this
    // import onward.
    std::shared_ptr<ImportRecord> importInto(const std::shared_ptr<Canvas>& into, const fs::path& directory)
    {
        auto record = std::make_shared<ImportRecord>();
        auto recorder = std::make_shared<RedrawRecorder>(record);
        into->addActionObserver(recorder);
        // The progress handler holds the canvas weakly so it does not keep it alive; at fraction 1
        // it logs the element count, which shows whether the canvas already holds the document
        // when progress completes.
        std::weak_ptr<Canvas> weakCanvas = into;
        DataImporter::importDocument(
            directory, into,
            [record, weakCanvas](double fraction) {
                record->progress.push_back(fraction);
                if (fraction == 1)
                    record->events.push_back("progress 1 with " + std::to_string(weakCanvas.lock()->data()->elements().size()) + " elements");
            },
            [record](std::exception_ptr error) {
                record->events.push_back("result");
                record->error = error;
                record->finished = true;
            });
        // Fails the test if the result never arrives; the record is returned either way.
        EXPECT_TRUE(waitUntil([&] { return record->finished; }));
        return record;
    }

    // Raw bytes of the screen target's texture, for byte-for-byte comparisons.
    std::vector<std::uint8_t> screenBytes(const Canvas& of) const { return enginetest::bytesOf(*of.screenTarget()->texture()); }

    // A second canvas of the same size in the same window, with the UI settled after adding it so
    // it is in place before an import.
    std::shared_ptr<Canvas> secondCanvas()
    {
        auto other = platform::create<Canvas>(platform::Rect { 0, 0, kWidth, kHeight });
        window->contentView()->addSubview(other);
        ui().settle();
        return other;
    }

    // Red, blue and green strokes drawn with the mouse in moves of 6 points,
    // which the smoother halves, so that the document's tenths hold every
    // segment exactly.
    void drawStrokesLive()
    {
        canvas->changeSizeAction(5);
        canvas->changeColorBrush(canvastest::Opaque { 200, 0, 0 }.color());
        // (196 - 4) / 32 = 6, and below (116 - 20) / 16 = (146 - 50) / 16 = 6 points per move.
        drag({ 4, 40 }, { 196, 40 }, 32);
        canvas->changeSizeAction(3);
        canvas->changeColorBrush(canvastest::Opaque { 0, 0, 220 }.color());
        drag({ 100, 20 }, { 100, 116 }, 16);
        canvas->changeSizeAction(7);
        canvas->changeColorBrush(canvastest::Opaque { 0, 160, 0 }.color());
        drag({ 50, 120 }, { 146, 120 }, 16);
    }

    // Rebuilds a content record from the canvas's elements in their current order; an element that
    // is neither a strip nor a chartlet is skipped.
    CanvasContent contentOf(const Canvas& of) const
    {
        CanvasContent content;
        for (const auto& element : of.data()->elements()) {
            if (auto strip = std::dynamic_pointer_cast<LineStrip>(element))
                content.lineStrips.push_back(strip);
            if (auto chartlet = std::dynamic_pointer_cast<Chartlet>(element))
                content.chartlets.push_back(chartlet);
        }
        return content;
    }

    bool holdsElements(const Canvas& of, const CanvasData::ElementList& elements) const
    {
        // Compares the lists element by element as shared pointers, so the same objects must
        // remain, not equal copies.
        return of.data()->elements() == elements;
    }
};

TEST_F(DataImporterTest, ADocumentImportsAndRedrawsExactlyAsItsStrokesAndPictureWereDrawnLive)
{
    // The live reference: three strokes plus a picture, rendered and committed, then captured as
    // live before anything is saved.
    drawStrokesLive();
    auto picture = picturePng(8, 6);
    canvas->textureFromData(picture, std::string("stamp.png"));
    auto chartlet = std::make_shared<Chartlet>(platform::Point { 60, 80 }, platform::Size { 32, 24 }, "stamp.png", 0.0, canvas);
    canvas->data()->appendChartletElement(chartlet);
    chartlet->renderOn(nullptr);
    canvas->screenTarget()->commitCommands();
    auto live = screenBytes(*canvas);
    ASSERT_EQ(elementCount(), 4u);
    ASSERT_NE(canvas->screenTarget()->texture()->pixel(60, 80), 0u) << "the picture is on screen";

    // Encoding then decoding must keep every segment end exactly, or the imported drawing could
    // differ from live by rounding.
    auto content = contentOf(*canvas).encoded();
    auto reread = CanvasContent::decoded(content);
    for (std::size_t s = 0; s < 3; ++s) {
        const auto& drawn = strip(s)->lines();
        const auto& saved = reread.lineStrips.at(s)->lines();
        ASSERT_EQ(drawn.size(), saved.size());
        for (std::size_t i = 0; i < drawn.size(); ++i)
            ASSERT_TRUE(drawn[i].begin == saved[i].begin && drawn[i].end == saved[i].end)
                << "stroke " << s << " segment " << i << " is not whole tenths";
    }
    auto header = headerRecord(1);
    // The header counts the three strokes drawn.
    header["lines"] = 3;
    writeDocument(documentPath(), header, content, { { "stamp.png", picture } });

    // Imports into a fresh canvas, so the comparison with live reflects only the document.
    auto imported = secondCanvas();
    auto record = importInto(imported, documentPath());
    EXPECT_EQ(outcomeOf(record->error), "success");
    ASSERT_EQ(imported->data()->elements().size(), 4u);
    EXPECT_TRUE(screenBytes(*imported) == live) << "pixel for pixel";

    auto importedChartlet = std::dynamic_pointer_cast<Chartlet>(imported->data()->elements().back());
    ASSERT_TRUE(importedChartlet);
    // The decoded chartlet is bound to the importing canvas, and the document's one texture is
    // registered there under its file name.
    EXPECT_EQ(importedChartlet->canvas(), imported);
    ASSERT_EQ(imported->textures().size(), 1u);
    EXPECT_EQ(imported->textures()[0]->id(), "stamp.png");
}

TEST_F(DataImporterTest, ProgressCountsTheTexturesThenTheCanvasHoldsTheDocumentThenRedrawsThenReports)
{
    // One strip and four chartlets, each with its own 2 by 2 texture t0 to t3.
    Json chartlets = Json::array();
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> textures;
    for (int i = 0; i < 4; ++i) {
        textures.push_back({ "t" + std::to_string(i), picturePng(2, 2) });
        chartlets.push_back(chartletRecord(i + 2, "t" + std::to_string(i)));
    }
    writeDocument(documentPath(), headerRecord(4), contentRecord({ stripRecord(1, { segmentRecord(10, 10, 50, 10) }) }, chartlets),
        textures);

    auto record = importInto(canvas, documentPath());
    EXPECT_EQ(outcomeOf(record->error), "success");
    // 0.02 and 0.1 come first, 0.15 marks the textures folder, then one report per texture at 0.15
    // + 0.85 * i / 4 for i from 0 to 3, giving 0.15, 0.3625, 0.575 and 0.7875, and finally 1;
    // hence 0.15 appears twice.
    std::vector<double> expected { 0.02, 0.1, 0.15, 0.15, 0.3625, 0.575, 0.7875, 1 };
    ASSERT_EQ(record->progress.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(record->progress[i], expected[i]) << i;
    // When progress reaches 1 the canvas already holds all 5 elements; the redraw follows and the
    // result comes last.
    EXPECT_EQ(record->events, (std::vector<std::string> { "progress 1 with 5 elements", "redraw", "result" }));
    EXPECT_EQ(canvas->textures().size(), 4u);
}

TEST_F(DataImporterTest, DamagedDocumentsEndInTheirErrorAndLeaveTheCanvasAsItWas)
{
    // Gives the canvas strokes and one texture, kept, so any partial import would show in the
    // elements, the texture count or the screen.
    drawStrokesLive();
    auto stamp = picturePng(4, 2);
    canvas->textureFromData(stamp, std::string("kept"));
    const auto elements = canvas->data()->elements();
    const auto before = screenBytes(*canvas);

    auto validContent = contentRecord({ stripRecord(1, { segmentRecord(10, 10, 50, 10) }) }, { chartletRecord(2, "stamp.png") });
    // Each case starts from a complete, importable document and damages one part of it.
    auto valid = [&](const fs::path& at) { writeDocument(at, headerRecord(1), validContent, { { "stamp.png", stamp } }); };

    // A PNG header claiming an image far beyond the texture limits.
    auto huge = picturePng(2, 2);
    // Overwrites the eight bytes at offsets 16 to 23 and leaves the rest of the encoded picture as
    // picturePng made it.
    huge[16] = huge[17] = 0;
    huge[18] = 0x13;
    huge[19] = 0x88;
    huge[20] = huge[21] = 0;
    huge[22] = 0x13;
    huge[23] = 0x88;

    struct Case {
        std::string name;
        std::function<void(const fs::path&)> damage;
        std::string outcome;
    };
    const Case cases[] = {
        { "no info", [](const fs::path& d) { fs::remove(d / "info"); }, "no such file" },
        { "no content", [](const fs::path& d) { fs::remove(d / "content"); }, "no such file" },
        { "count of the wrong type",
            [](const fs::path& d) {
                auto header = headerRecord(1);
                // A string where a number is expected fails decoding rather than counting as
                // damage.
                header["lines"] = "3";
                writeFile(d / "info", header.dump());
            },
            "undecodable" },
        { "truncated content", [&](const fs::path& d) { writeFile(d / "content", validContent.dump().substr(0, 40)); }, "undecodable" },
        { "colour that is no text",
            [&](const fs::path& d) {
                auto content = validContent;
                // A number where the colour text should be is likewise undecodable.
                content["lineStrips"][0]["color"] = 0xff0000;
                writeFile(d / "content", content.dump());
            },
            "undecodable" },
        { "no library", [](const fs::path& d) {
             auto header = headerRecord(1);
             // A null library decodes but is refused as damaged, as is a step of zero below.
             header["library"] = nullptr;
             writeFile(d / "info", header.dump());
         },
            "damaged" },
        { "zero step",
            [&](const fs::path& d) {
                auto content = validContent;
                content["lineStrips"][0]["lines"][0]["step"] = 0;
                writeFile(d / "content", content.dump());
            },
            "damaged" },
        { "oversize image", [&](const fs::path& d) { writeFile(d / "textures" / "stamp.png", huge); }, "damaged" },
        { "oversize texture file",
            [](const fs::path& d) { fs::resize_file(d / "textures" / "stamp.png", DocumentReader::kMaxTextureBytes + 1); },
            "damaged" },
        { "not an image", [](const fs::path& d) { writeFile(d / "textures" / ".DS_Store", std::string("junk")); }, "damaged" },
        { "info linked to /dev/zero",
            [](const fs::path& d) {
                fs::remove(d / "info");
                // A link to /dev/zero, which never ends; the expected outcome is damaged.
                fs::create_symlink("/dev/zero", d / "info");
            },
            "damaged" },
        { "content is a pipe",
            [](const fs::path& d) {
                fs::remove(d / "content");
                // A FIFO with no writer in place of the content file; the expected outcome is
                // damaged.
                ASSERT_EQ(::mkfifo((d / "content").c_str(), 0600), 0);
            },
            "damaged" },
        { "texture linked to /dev/zero", [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "textures" / "zero"); }, "damaged" },
        { "content is a folder",
            [](const fs::path& d) {
                fs::remove(d / "content");
                // A folder in place of the content file is refused as damaged, not as a missing
                // file.
                fs::create_directory(d / "content");
            },
            "damaged" },
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own folder, damaged-0 onward, so one case's files never reach the
        // next.
        auto directory = documentPath("damaged-" + std::to_string(n++));
        valid(directory);
        c.damage(directory);
        auto record = importInto(canvas, directory);
        EXPECT_EQ(outcomeOf(record->error), c.outcome) << c.name;
        // The canvas must keep the very same elements, its one texture and its pixels; progress
        // never reaches 1 and the only event is the result, so no redraw happened.
        EXPECT_TRUE(holdsElements(*canvas, elements)) << c.name;
        EXPECT_EQ(canvas->textures().size(), 1u) << c.name;
        EXPECT_TRUE(screenBytes(*canvas) == before) << c.name;
        EXPECT_TRUE(record->progress.empty() || record->progress.back() < 1) << c.name;
        EXPECT_EQ(record->events, (std::vector<std::string> { "result" })) << c.name << ": no redraw";
    }
}

TEST_F(DataImporterTest, TexturesAreMandatoryOnlyWhenTheHeaderCountsPictures)
{
    // The chartlet names missing.png, which no case supplies, so success here means a picture kept
    // without a texture.
    auto content = contentRecord({ stripRecord(1, { segmentRecord(10, 10, 50, 10) }) }, { chartletRecord(2, "missing.png") });
    struct Case {
        std::string name;
        std::int64_t chartlets;
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> textures;
        bool emptyFolder;
        std::string outcome;
        std::vector<double> progress;
    };
    // Without a textures folder, a header counting pictures is damaged while one counting none
    // succeeds; an empty folder satisfies a count of 3, and a stray non-image passes when none are
    // counted, unlike the not-an-image case above whose header counts one. Reaching a folder adds
    // the 0.15 report.
    const Case cases[] = {
        { "no folder, no pictures counted", 0, {}, false, "success", { 0.02, 0.1, 1 } },
        { "no folder, pictures counted", 2, {}, false, "damaged", { 0.02, 0.1 } },
        { "empty folder, pictures counted", 3, {}, true, "success", { 0.02, 0.1, 0.15, 1 } },
        { "not an image, no pictures counted", 0, { { ".hidden", { 'x' } } }, false, "success", { 0.02, 0.1, 0.15, 1 } },
    };
    int n = 0;
    for (const auto& c : cases) {
        auto directory = documentPath("textures-" + std::to_string(n++));
        // The header's picture count comes from the case.
        writeDocument(directory, headerRecord(c.chartlets), content, c.textures);
        if (c.emptyFolder)
            fs::create_directories(directory / "textures");
        auto record = importInto(canvas, directory);
        EXPECT_EQ(outcomeOf(record->error), c.outcome) << c.name;
        EXPECT_EQ(record->progress, c.progress) << c.name;
        // Even on success no texture is registered, since the only picture's file is missing and
        // the stray file is no image.
        EXPECT_TRUE(canvas->textures().empty()) << c.name;
        if (c.outcome == "success") {
            EXPECT_EQ(elementCount(), 2u) << c.name << ": the picture without a texture is kept and draws nothing";
        }
    }
    // The last case succeeds, so its strip from (10, 10) to (50, 10) is on screen: (30, 10) lies
    // along it, and (10, 10) at its start has its top byte fully set.
    EXPECT_NE(targetPixel({ 30, 10 }), 0u);
    EXPECT_EQ(targetPixel({ 10, 10 }) & 0xff000000u, 0xff000000u);
}

TEST_F(DataImporterTest, StripsGetTheirBrushByNameAndElementsComeInNumberOrder)
{
    // marker is registered before the import; no brush named pencil is.
    auto marker = canvas->registerBrushWithTexture(std::string("marker"), std::nullopt);
    auto kept = canvas->textureFromData(picturePng(2, 2), std::string("stamp.png"));
    // Strips numbered 4, 3 and 1 and chartlets numbered 4 and 2, listed out of order.
    auto content = contentRecord(
        { stripRecord(4, Json::array(), "ffff0000", "marker"), stripRecord(3, Json::array(), "ffff0000", "pencil"),
            stripRecord(1, Json::array()) },
        { chartletRecord(4, "stamp.png"), chartletRecord(2, "stamp.png") });
    content["size"] = { 800, 600 };
    writeDocument(documentPath(), headerRecord(2), content, { { "stamp.png", picturePng(6, 6) } });

    EXPECT_EQ(outcomeOf(importInto(canvas, documentPath())->error), "success");
    const auto& elements = canvas->data()->elements();
    ASSERT_EQ(elements.size(), 5u);
    std::vector<std::int64_t> order;
    for (const auto& element : elements)
        order.push_back(element->index());
    // Elements are sorted by number into 1, 2, 3, 4, 4; at the tie the strip comes first.
    EXPECT_EQ(order, (std::vector<std::int64_t> { 1, 2, 3, 4, 4 }));
    EXPECT_TRUE(std::dynamic_pointer_cast<LineStrip>(elements[3])) << "a strip comes before a picture of the same number";
    // elements[3] is strip 4, which names marker and gets that registered brush; the strip naming
    // pencil falls back to the default brush and takes its name.
    EXPECT_EQ(strip(3)->brush(), marker);
    EXPECT_EQ(strip(2)->brush(), canvas->defaultBrush());
    EXPECT_EQ(strip(2)->brushName(), Canvas::DefaultBrushName) << "renamed after the brush it got";

    ASSERT_EQ(canvas->textures().size(), 1u);
    // The document ships a 6 by 6 stamp.png, but the canvas already has that id, so its own 2 by 2
    // texture stays and the count stays 1.
    EXPECT_EQ(canvas->textureWithID("stamp.png"), kept) << "the canvas's own texture of that id stays";
}

TEST_F(DataImporterTest, AnImportReplacesOnlyTheFinishedStrokesAndErasingActsOnTheDocuments)
{
    drawStrokesLive();
    // clearCanvas(true) leaves a cleared group and undoing the next drag leaves a redo step; both
    // are saved to compare after the import.
    canvas->clearCanvas(true);
    drag({ 20, 100 }, { 180, 100 });
    canvas->undoElement();
    ASSERT_TRUE(canvas->data()->hasRedoStep());
    auto undone = canvas->data()->undoArray();
    auto cleared = canvas->data()->clearedElements();
    ASSERT_FALSE(cleared.empty());

    canvas->changeSizeAction(5);
    // Two imported strokes crossing at (100, 30): strip 1 runs along y = 30 and strip 2 along x =
    // 100, both with a width argument of 10.
    auto content = contentRecord({ stripRecord(1, { segmentRecord(20, 30, 180, 30, 10) }), stripRecord(2, { segmentRecord(100, 10, 100, 140, 10) }) });
    writeDocument(documentPath(), headerRecord(), content);
    EXPECT_EQ(outcomeOf(importInto(canvas, documentPath())->error), "success");
    EXPECT_EQ(canvas->data()->undoArray(), undone) << "the undo list stays as it was";
    EXPECT_EQ(canvas->data()->clearedElements(), cleared) << "so do the cleared groups";
    ASSERT_EQ(elementCount(), 2u);
    auto across = canvas->data()->elements()[0];

    canvas->eraserBrush(true);
    // At the crossing only strip 2, the later and so topmost, is erased; the horizontal stroke
    // stays, and (100, 120) on the vertical one is empty again.
    click({ 100, 30 });
    ASSERT_EQ(elementCount(), 1u) << "the topmost imported stroke under the pointer is erased";
    EXPECT_EQ(canvas->data()->elements()[0], across);
    EXPECT_EQ(targetPixel({ 100, 120 }), 0u);
    // (150, 30) lies only on the horizontal stroke, which goes too.
    click({ 150, 30 });
    EXPECT_EQ(elementCount(), 0u);
}

TEST_F(DataImporterTest, AStrokeInProgressGoesOnAcrossAnImportAndClosesIntoTheNewList)
{
    // Converts a drawing point, with y up from the bottom, to window coordinates by flipping it
    // against kHeight, then sends the mouse event through the window.
    auto send = [this](platform::EventType type, platform::Point drawing) {
        auto inWindow = canvas->convertPointToView(platform::Point { drawing.x, kHeight - drawing.y }, nullptr);
        window->sendEvent(platform::Event::mouse(type, inWindow, window));
    };
    // A press at (20, 120) and drags to (60, 120) leave a stroke open as the current element.
    send(platform::EventType::LeftMouseDown, { 20, 120 });
    for (double x = 30; x <= 60; x += 10)
        send(platform::EventType::LeftMouseDragged, { x, 120 });
    auto drawing = canvas->data()->currentElement();
    ASSERT_TRUE(drawing);
    ASSERT_TRUE(canvas->isStrokeInProgress());

    writeDocument(documentPath(), headerRecord(), contentRecord({ stripRecord(1, { segmentRecord(20, 30, 180, 30, 10) }) }));
    EXPECT_EQ(outcomeOf(importInto(canvas, documentPath())->error), "success");
    EXPECT_TRUE(canvas->isStrokeInProgress()) << "the import leaves the stroke open";
    EXPECT_EQ(canvas->data()->currentElement(), drawing);
    ASSERT_EQ(elementCount(), 1u);

    // Further drags to (130, 120) and a release at (140, 120) extend the same stroke, which closes
    // as element 1 after the imported strip and spans x from about 20 to 140, so nothing drawn
    // before the import is lost.
    for (double x = 70; x <= 130; x += 10)
        send(platform::EventType::LeftMouseDragged, { x, 120 });
    send(platform::EventType::LeftMouseUp, { 140, 120 });
    EXPECT_FALSE(canvas->isStrokeInProgress());
    ASSERT_EQ(elementCount(), 2u);
    EXPECT_EQ(canvas->data()->elements()[1], drawing) << "the whole stroke closes after the document's";
    auto segments = std::dynamic_pointer_cast<LineStrip>(drawing)->lines();
    ASSERT_FALSE(segments.empty());
    EXPECT_NEAR(segments.front().begin.x, 20, 1);
    EXPECT_NEAR(segments.back().end.x, 140, 1);

    // Erasing finds the finished stroke, made before and after the import.
    canvas->eraserBrush(true);
    // (30, 120) lies on the part drawn before the import, and erasing there removes the whole
    // closed stroke.
    click({ 30, 120 });
    EXPECT_EQ(elementCount(), 1u);
}

TEST_F(DataImporterTest, AScrollableCanvasTakesTheContentSize)
{
    // Only a ScrollableCanvas takes the document's 800 by 600 as its content size; a plain canvas
    // keeps its logical size.
    auto scrollable = platform::create<ScrollableCanvas>(platform::Rect { 0, 0, kWidth, kHeight });
    window->contentView()->addSubview(scrollable);
    auto content = contentRecord();
    content["size"] = { 800, 600 };
    writeDocument(documentPath(), headerRecord(), content);
    EXPECT_EQ(outcomeOf(importInto(scrollable, documentPath())->error), "success");
    EXPECT_EQ(scrollable->contentSize(), (platform::Size { 800, 600 }));

    auto before = canvas->logicalSize();
    EXPECT_EQ(outcomeOf(importInto(canvas, documentPath())->error), "success");
    EXPECT_EQ(canvas->logicalSize(), before);
}

TEST_F(DataImporterTest, TheBlockingImportRaisesItsErrorAndQueuesTheRedraw)
{
    writeDocument(documentPath(), headerRecord(), contentRecord({ stripRecord(1, { segmentRecord(10, 10, 50, 10, 10) }) }));
    auto record = std::make_shared<ImportRecord>();
    auto recorder = std::make_shared<RedrawRecorder>(record);
    canvas->addActionObserver(recorder);
    std::vector<double> progress;
    // The blocking call fills the canvas before returning but queues progress and the redraw on
    // the main queue; advance(0) runs them, giving 0.02, 0.1 and 1 with no textures folder, then
    // one redraw.
    DataImporter::importDocumentBlocking(documentPath(), canvas, [&progress](double f) { progress.push_back(f); });
    EXPECT_EQ(elementCount(), 1u) << "the canvas holds the document on return";
    EXPECT_TRUE(progress.empty()) << "progress goes through the main queue";
    EXPECT_TRUE(record->events.empty());
    advance(0);
    EXPECT_EQ(progress, (std::vector<double> { 0.02, 0.1, 1 }));
    EXPECT_EQ(record->events, (std::vector<std::string> { "redraw" }));
    EXPECT_NE(targetPixel({ 30, 10 }), 0u);

    auto header = headerRecord();
    // Without library the header is damaged, and the blocking call throws the KPError instead of
    // passing it to a handler.
    header.erase("library");
    writeFile(documentPath() / "info", header.dump());
    try {
        DataImporter::importDocumentBlocking(documentPath(), canvas);
        FAIL() << "a header without the engine's bundle is refused";
    } catch (const KPError& error) {
        EXPECT_EQ(error.errorCase(), KPError::Case::fileDamaged);
    }
    // A missing folder throws filesystem_error directly.
    EXPECT_THROW(DataImporter::importDocumentBlocking(documentPath("nowhere"), canvas), fs::filesystem_error);
}

TEST_F(DataImporterTest, AnImportWithoutHandlersStillFillsAndRedrawsTheCanvas)
{
    writeDocument(documentPath(), headerRecord(), contentRecord({ stripRecord(1, { segmentRecord(10, 10, 50, 10, 10) }) }));
    auto record = std::make_shared<ImportRecord>();
    auto recorder = std::make_shared<RedrawRecorder>(record);
    canvas->addActionObserver(recorder);
    // With no handlers given the import still fills the canvas and redraws it; the observer's
    // redraw event is the only sign that it finished.
    DataImporter::importDocument(documentPath(), canvas);
    EXPECT_TRUE(waitUntil([&] { return !record->events.empty(); }));
    EXPECT_EQ(elementCount(), 1u);
    EXPECT_NE(targetPixel({ 30, 10 }), 0u);
}

} // namespace
} // namespace documenttest
