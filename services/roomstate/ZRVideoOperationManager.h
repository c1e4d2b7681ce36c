#pragma once

#include "services/roomstate/RoomOperationState.h"

template<typename T>
class ProcessWide;

// The shared state of the small-class and one-to-one rooms (the login window
// also records full screen here). Made on first use, kept for the process.
class ZRVideoOperationManager : public RoomOperationState {
public:
    static std::shared_ptr<ZRVideoOperationManager> shareManager();

    ZRVideoOperationManager(const ZRVideoOperationManager&) = delete;
    ZRVideoOperationManager& operator=(const ZRVideoOperationManager&) = delete;

    // 1 one big video with floating child windows, 2 all videos in the main window.
    std::int64_t windowDisplayLayout() const { return m_windowDisplayLayout; }
    void setWindowDisplayLayout(std::int64_t layout) { m_windowDisplayLayout = layout; }
    double leftValue() const { return m_leftValue; }
    void setLeftValue(double value) { m_leftValue = value; }
    // All remote video is switched off.
    bool remoteVideoCloseAll() const { return m_remoteVideoCloseAll; }
    void setRemoteVideoCloseAll(bool off) { m_remoteVideoCloseAll = off; }
    // The number of users changed while a share was running.
    bool channleUserCountChange() const { return m_channleUserCountChange; }
    void setChannleUserCountChange(bool changed) { m_channleUserCountChange = changed; }
    bool justJoinClassRoom() const { return m_justJoinClassRoom; }
    void setJustJoinClassRoom(bool joined) { m_justJoinClassRoom = joined; }

    // Resets the users, the camera switches, the status, the window layout
    // and full screen; the tiles and their paging stay.
    void cleanObject();

private:
    friend class ProcessWide<ZRVideoOperationManager>;
    ZRVideoOperationManager();

    std::int64_t m_windowDisplayLayout { 1 };
    double m_leftValue { 0 };
    bool m_remoteVideoCloseAll { false };
    bool m_channleUserCountChange { false };
    bool m_justJoinClassRoom { false };
};
