#pragma once

#include <stdexcept>
#include <string>

namespace platform::gpu {

// What the device raises when it refuses a request (a pipeline it cannot
// build, a library or an image it cannot read). `code` tells the cases
// apart; the text says what went wrong in words.
class GpuError : public std::runtime_error {
public:
    enum class Code {
        LibraryUnreadable,
        FunctionMissing,
        PipelineInvalid,
        ImageUnreadable,
        ImageTooLarge,
        FileUnreadable,
        NoDevice,
    };

    GpuError(Code code, const std::string& description)
        : std::runtime_error(description)
        , m_code(code)
    {
    }

    Code code() const { return m_code; }
    std::string localizedDescription() const { return what(); }

private:
    Code m_code;
};

} // namespace platform::gpu
