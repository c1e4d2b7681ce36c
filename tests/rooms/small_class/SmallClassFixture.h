#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/rtc/SimulatedMediaService.h"
#include "platform/rtc/SimulatedRtcEngine.h"
#include "services/account/QVConfigManager.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/api/models/QVClassDataModel.h"
#include "services/realtime/AgoraManager.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "services/account/QVAccount.h"
#include "rooms/small_class/YBUserVideoStream.h"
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

    // Joins the lesson's media channel as the local user, the own video in
    // `localView`; the simulated engine then records every call.
    void joinMedia(const std::shared_ptr<platform::View>& localView)
    {
        QVConfigManager::shareInstance()->setAgoraAppId(std::string("app-1"));
        auto lesson = std::make_shared<QVClassDataModel>();
        lesson->channel_name = "small-class";
        lesson->uid = kOwnId;
        QVSecretKeyManager::shareManager()->updateQVSKeys(lesson);
        AgoraManager::shareInstance()->startVideoClassModel(localView, true, nullptr);
        advance(platform::SimulatedMediaService::shared()->deliveryDelay());
    }
    platform::SimulatedRtcEngine& engine() { return *platform::SimulatedMediaService::shared()->engine(); }
    // The engine's calls since the last time this was asked.
    std::vector<std::string> takeEngineCalls()
    {
        const auto& calls = engine().calls();
        std::vector<std::string> fresh(calls.begin() + static_cast<std::ptrdiff_t>(m_seenCalls), calls.end());
        m_seenCalls = calls.size();
        return fresh;
    }

    static std::shared_ptr<ZRVideoOperationManager> room() { return ZRVideoOperationManager::shareManager(); }

    // User ids "1001" (the local user), "1002", "1003", ... by index from 0.
    static std::string userAt(int index) { return std::to_string(1001 + index); }
    // The ids of the users numbered `first` to `last`, counted from 1.
    static std::vector<std::string> users(int first, int last)
    {
        std::vector<std::string> ids;
        for (int index = first; index <= last; ++index)
            ids.push_back(userAt(index - 1));
        return ids;
    }
    // Brings users online up to `count`, each with a tile, in order.
    static void goOnline(int count)
    {
        for (int index = static_cast<int>(room()->onlineUsers().size()); index < count; ++index) {
            auto tile = platform::create<YBUserVideoStream>();
            tile->setUserID(userAt(index));
            room()->userStreamDic()[userAt(index)] = tile;
            room()->onlineUsers().push_back(userAt(index));
        }
    }
    static std::shared_ptr<YBUserVideoStream> tile(const std::string& userId)
    {
        return std::dynamic_pointer_cast<YBUserVideoStream>(room()->userStreamDic().at(userId));
    }
    // The room left its lesson and joined another with only user 5005,
    // whose new tile this gives.
    static std::shared_ptr<YBUserVideoStream> startAnotherLesson()
    {
        room()->onlineUsers().clear();
        room()->userStreamDic().clear();
        auto newcomer = platform::create<YBUserVideoStream>();
        newcomer->setUserID(std::string("5005"));
        room()->userStreamDic()["5005"] = newcomer;
        room()->onlineUsers().push_back("5005");
        return newcomer;
    }

    // The name of what an image view shows, or "hidden".
    static std::string shown(const platform::ImageView& view)
    {
        if (view.isHidden())
            return "hidden";
        return view.image() ? view.image()->name() : "none";
    }

    std::vector<std::string> posted;

private:
    std::size_t m_seenCalls { 0 };
};
