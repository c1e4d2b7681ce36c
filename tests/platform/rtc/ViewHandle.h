#pragma once

#include <memory>

namespace platform {
class View;
}

// A stand-in for a render view: the media code only keeps views weakly and
// compares them, so any distinct object serves as one in these tests.
inline std::shared_ptr<platform::View> makeViewHandle()
{
    auto owner = std::make_shared<int>(0);
    return std::shared_ptr<platform::View>(owner, reinterpret_cast<platform::View*>(owner.get()));
}
