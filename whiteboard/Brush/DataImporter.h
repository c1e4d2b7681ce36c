#pragma once

#include "whiteboard/MetalBase/Progress.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>

class Canvas;

// Loads a saved whiteboard directory into a canvas: the header is checked,
// the content read, the textures registered, the strokes given their
// brushes and the pictures their canvas, the canvas's finished elements
// replaced by the document's in element-number order, and the canvas
// redrawn.
//
// Reading and decoding happen away from the canvas; the canvas itself is
// changed only on the main thread, in one step once the whole document has
// been read, so a document that fails leaves the canvas as it was. That
// step replaces only the finished elements: the undo list, the cleared
// groups and a stroke in progress stay as they are.
//
// Progress goes to the main queue as the import reaches it: 0.02 after the
// header, 0.1 after the content, 0.15 after listing the textures, then
// 0.15 + 0.85 * i / n before texture i of n, then 1 once the canvas holds the
// document; the redraw follows, then the result.
//
// Errors: std::filesystem::filesystem_error for a missing or unreadable
// "info" or "content", DecodingError for one that is no JSON or lacks a
// value, KPError::fileDamaged for a header without the engine's bundle, a
// file that is not a regular file or too large, content too costly to draw,
// or textures that cannot be read when the header counts pictures. Texture
// trouble in a document without pictures only ends the texture loading.
class DataImporter {
public:
    using ProgressHandler = ProgressCallback;
    // Called with no error on success.
    using ResultHandler = std::function<void(std::exception_ptr error)>;

    // Reads on the calling thread and raises the import's error there. The
    // canvas is changed on the main thread (at once when the caller is the
    // main thread, else while the caller waits); the redraw is queued.
    static void importDocumentBlocking(
        const std::filesystem::path& directory, const std::shared_ptr<Canvas>& canvas, ProgressHandler progress = nullptr);
    // Starts the import on a serial queue of its own ("com.lineavo.importing")
    // and returns at once; the result handler
    // runs on the main queue. Call it on the main thread. While it runs
    // nothing else may change the canvas, and two imports into one canvas
    // must not overlap.
    static void importDocument(const std::filesystem::path& directory, const std::shared_ptr<Canvas>& canvas,
        ProgressHandler progress = nullptr, ResultHandler result = nullptr);
};
