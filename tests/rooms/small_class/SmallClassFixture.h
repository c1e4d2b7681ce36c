#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "services/account/QVAccount.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "tests/platform/ui/UIFixture.h"

#include <string>
#include <vector>

// The small-class room's views as the local user 1001 sees them, with every
// notification the views post written down.
class SmallClassFixture : public UIFixture {
protected:
    static constexpr const char* kOwnId = "1001";

    void SetUp() override
    {
        UIFixture::SetUp();
        QVAccount::saveUserID(std::string(kOwnId));
        for (const char* name : { "User_Stream_Shutup_TurnPage_Key", "User_Stream_Double_Click_Key",
                 "User_Stream_Click_Mute_Key", "User_Big_Status", "ZR_Remote_Video_Mute_NameKey",
                 "ZR_Remote_Video_No_Mute_NameKey" })
            platform::NotificationCenter::defaultCenter().addObserver(this, name,
                [this](const platform::Notification& note) { posted.push_back(describe(note)); });
    }
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        UIFixture::TearDown();
    }

    // "name userID=... status=..." with the dictionary's entries in key order.
    static std::string describe(const platform::Notification& note)
    {
        std::string text = note.name;
        for (const auto& [key, value] : note.info)
            text += " " + key + "=" + value;
        return text;
    }
    std::vector<std::string> takePosted() { return std::exchange(posted, {}); }

    static std::shared_ptr<ZRVideoOperationManager> room() { return ZRVideoOperationManager::shareManager(); }

    // The name of what an image view shows, or "hidden".
    static std::string shown(const platform::ImageView& view)
    {
        if (view.isHidden())
            return "hidden";
        return view.image() ? view.image()->name() : "none";
    }

    std::vector<std::string> posted;
};
