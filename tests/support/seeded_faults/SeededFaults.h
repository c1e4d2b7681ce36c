#pragma once

#include <cstddef>
#include <memory>

// Faults planted on purpose in a library's inline code, for the test that the
// sanitizer build checks such code in every copy the linker may keep: the
// library's own and the one a test program emits when it calls it too. Only
// that test links this library.
namespace testsupport::seeded {

// A buffer whose bound check lets one append too many through.
class OverrunningBuffer {
public:
    explicit OverrunningBuffer(std::size_t capacity)
        : m_cells(std::make_unique<int[]>(capacity))
        , m_capacity(capacity)
    {
    }

    // Kept out of line, as the library and the test program then both emit
    // a copy and the linker picks one.
    [[gnu::noinline]] void append(int value)
    {
        if (m_size > m_capacity)
            return;
        m_cells[m_size++] = value;
    }

    int last() const { return m_cells[m_size - 1]; }

private:
    std::unique_ptr<int[]> m_cells;
    std::size_t m_capacity;
    std::size_t m_size { 0 };
};

// Fills a buffer of `capacity` one past its end; gives the last value written.
[[gnu::noinline]] inline int overrunBuffer(std::size_t capacity)
{
    OverrunningBuffer buffer(capacity);
    for (std::size_t i = 0; i <= capacity; ++i)
        buffer.append(static_cast<int>(i));
    return buffer.last();
}

// A sum with no guard against overflow.
[[gnu::noinline]] inline int uncheckedSum(int a, int b) { return a + b; }

// The same faults reached from the library's own compiled code.
int overrunBufferInLibrary(std::size_t capacity);
int uncheckedSumInLibrary(int a, int b);

// Whether the library was compiled with AddressSanitizer, whatever flags the
// program that links it had.
bool libraryIsSanitized();

} // namespace testsupport::seeded
