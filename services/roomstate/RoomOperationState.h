#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/ui/WindowTypes.h"
#include "services/roomstate/NetworkQualityImages.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Event;
class Screen;
class View;
}

// What every room type's state holds about the running lesson: who is online
// and in which order, each user's tile, the paging of the tiles, the layout,
// the camera and screen-share facts, and where the room window was before a
// share. The rooms give the fields their meaning.
class RoomOperationState {
public:
    using UserList = std::vector<std::string>;
    using TileTable = std::map<std::string, std::shared_ptr<platform::View>>;

    UserList& onlineUsers() { return m_onlineUsers; }
    const UserList& onlineUsers() const { return m_onlineUsers; }
    void setOnlineUsers(UserList users) { m_onlineUsers = std::move(users); }
    TileTable& userStreamDic() { return m_userStreamDic; }
    const TileTable& userStreamDic() const { return m_userStreamDic; }
    void setUserStreamDic(TileTable tiles) { m_userStreamDic = std::move(tiles); }

    // The values of classStatusType() and ybType(), named once for every
    // file that reads them.
    static constexpr std::int64_t kNormal = 1;
    static constexpr std::int64_t kShareRuns = 2;
    static constexpr std::int64_t kLecturerLayout = 1;
    static constexpr std::int64_t kShowAll = 2;

    // 1 normal, 2 a screen share is running.
    std::int64_t classStatusType() const { return m_classStatusType; }
    void setClassStatusType(std::int64_t type) { m_classStatusType = type; }
    // 1 one big tile with a strip of small ones, 2 all tiles in a grid.
    std::int64_t ybType() const { return m_ybType; }
    void setYbType(std::int64_t type) { m_ybType = type; }
    std::int64_t maxDisplayCount() const { return m_maxDisplayCount; }
    void setMaxDisplayCount(std::int64_t count) { m_maxDisplayCount = count; }
    std::int64_t maxDisplayWidth() const { return m_maxDisplayWidth; }
    void setMaxDisplayWidth(std::int64_t width) { m_maxDisplayWidth = width; }
    std::int64_t totalPageNumber() const { return m_totalPageNumber; }
    void setTotalPageNumber(std::int64_t pages) { m_totalPageNumber = pages; }
    // Counted from 1.
    std::int64_t currentPageNumber() const { return m_currentPageNumber; }
    void setCurrentPageNumber(std::int64_t page) { m_currentPageNumber = page; }

    bool localVideoClose() const { return m_localVideoClose; }
    void setLocalVideoClose(bool closed) { m_localVideoClose = closed; }
    bool saveLocalVideoStatus() const { return m_saveLocalVideoStatus; }
    void setSaveLocalVideoStatus(bool closed) { m_saveLocalVideoStatus = closed; }
    bool currentEnterFullScreen() const { return m_currentEnterFullScreen; }
    void setCurrentEnterFullScreen(bool fullScreen) { m_currentEnterFullScreen = fullScreen; }

    // How the room window stood before the local share: its frame, and
    // whether it was zoomed or in full screen.
    const platform::WindowPlacement& saveRootWindowPlacement() const { return m_saveRootWindowPlacement; }
    void setSaveRootWindowPlacement(const platform::WindowPlacement& placement)
    {
        m_saveRootWindowPlacement = placement;
    }
    const std::shared_ptr<platform::Screen>& saveScreen() const { return m_saveScreen; }
    void setSaveScreen(std::shared_ptr<platform::Screen> screen) { m_saveScreen = std::move(screen); }
    const std::shared_ptr<const platform::Event>& eventMouseClick() const { return m_eventMouseClick; }
    void setEventMouseClick(std::shared_ptr<const platform::Event> event) { m_eventMouseClick = std::move(event); }
    const platform::Point& atScreenPointForShareBtn() const { return m_atScreenPointForShareBtn; }
    void setAtScreenPointForShareBtn(const platform::Point& point) { m_atScreenPointForShareBtn = point; }

    // The image names of the network quality codes 0 to 6.
    const std::vector<std::string>& networkStatusArray() const { return networkQualityImageNames(); }

protected:
    explicit RoomOperationState(std::int64_t initialClassStatusType)
        : m_classStatusType(initialClassStatusType)
    {
    }

private:
    UserList m_onlineUsers;
    TileTable m_userStreamDic;
    std::int64_t m_classStatusType { 1 };
    std::int64_t m_ybType { 1 };
    std::int64_t m_maxDisplayCount { 0 };
    std::int64_t m_maxDisplayWidth { 1080 };
    std::int64_t m_totalPageNumber { 0 };
    std::int64_t m_currentPageNumber { 1 };
    bool m_localVideoClose { false };
    bool m_saveLocalVideoStatus { false };
    bool m_currentEnterFullScreen { false };
    platform::WindowPlacement m_saveRootWindowPlacement;
    std::shared_ptr<platform::Screen> m_saveScreen;
    std::shared_ptr<const platform::Event> m_eventMouseClick;
    platform::Point m_atScreenPointForShareBtn;
};
