#pragma once

#include "services/roomstate/RoomOperationState.h"

#include <optional>
#include <string>

template<typename T>
class ProcessWide;

// The classroom's shared state (also used by the login window and the hover
// buttons). Made on first use, kept for the process.
class CROperationManager : public RoomOperationState {
public:
    static std::shared_ptr<CROperationManager> shareManager();

    CROperationManager(const CROperationManager&) = delete;
    CROperationManager& operator=(const CROperationManager&) = delete;

    // The local user has switched all remote video off.
    bool isMuteAllRemoteVideo() const { return m_isMuteAllRemoteVideo; }
    void setIsMuteAllRemoteVideo(bool off) { m_isMuteAllRemoteVideo = off; }
    // The user in the lecturer slot.
    const std::optional<std::string>& lecturerID() const { return m_lecturerID; }
    void setLecturerID(const std::optional<std::string>& userID) { m_lecturerID = userID; }

    // Resets what belongs to one lesson (the users, the tiles, the paging,
    // the layout); the camera, share and window facts stay.
    void cleanObject();

private:
    friend class ProcessWide<CROperationManager>;
    CROperationManager();

    bool m_isMuteAllRemoteVideo { false };
    std::optional<std::string> m_lecturerID;
};
