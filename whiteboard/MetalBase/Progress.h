#pragma once

#include <cstddef>
#include <functional>

using ProgressCallback = std::function<void(double)>;

// Hands `value` to the callback, when there is one, on the main queue.
void reportProgress(const ProgressCallback& callback, double value);
// Reports base + (1 - base) * index / count; a count of 0 reports completion.
void reportStepProgress(std::size_t index, std::size_t count, const ProgressCallback& callback, double base);
