#pragma once

#include "platform/foundation/Localization.h"
#include "rooms/classroom/ShareCtrolView.h"
#include "rooms/classroom/YBControlBar.h"
#include "services/account/QVAccount.h"
#include "shell/widgets/ZRBaseButton.h"
#include "tests/platform/ui/UIFixture.h"

#include <map>
#include <optional>
#include <string>

// A horizontal extent measured from the bar's left edge.
struct Span {
    double from { 0 };
    double to { 0 };
    bool operator==(const Span&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Span& span)
{
    return os << "[" << span.from << ", " << span.to << "]";
}

// A classroom bar in a window as the video area holds it: pinned to the
// bottom, left and right, 56 high, for an account of a given identity and
// screen-sharing permission.
class ControlBarFixture : public UIFixture {
protected:
    void TearDown() override
    {
        platform::Localization::shared().setLanguage("en");
        UIFixture::TearDown();
    }

    static void account(const char* identity, std::optional<std::string> share)
    {
        QVAccount::saveUserID(std::string("1001"));
        QVAccount::saveUserIdentity(std::string(identity));
        QVAccount::saveShare(share);
    }

    std::shared_ptr<YBControlBar> hostBar(double width = 1440, double height = 300)
    {
        ui().setScreens({ { 0, 0, 1440, 900 } });
        window = makeWindow({ 0, 100, width, height });
        bar = platform::create<YBControlBar>();
        auto content = window->contentView();
        content->addSubview(bar);
        bar->makeConstraints([&](platform::ConstraintMaker& make) {
            make.left().right().bottom().equalTo(content);
            make.height().equalTo(56);
        });
        settle();
        return bar;
    }

    void settle()
    {
        ui().settle();
        window->layoutIfNeeded();
    }

    Span span(const platform::View& part) const
    {
        auto rect = part.convertRectToView(part.bounds(), bar.get());
        return { rect.minX(), rect.maxX() };
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<YBControlBar> bar;
};

