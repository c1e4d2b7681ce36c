/*
 * Declares the process-wide holder of the running lesson's keys and user table. Only ProcessWide
 * can construct it, and copying is deleted, so every caller of shareManager shares one instance.
 * Each key has a plain getter and setter that store without checks, so a setter can leave fields
 * out of step with m_obj until the next updateQVSKeys.
 */
#pragma once

#include "services/api/models/QVClassDataModel.h"
#include "services/api/models/ZRUserInfoModel.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

template<typename T>
class ProcessWide;

// The keys of the running lesson and its user table, rebuilt from every
// lesson-access answer. The user table is also the list of senders whose
// room messages are believed.
class QVSecretKeyManager {
public:
    using Text = std::optional<std::string>;
    using UserTable = std::map<std::string, ZRUserInfoModel>;

    static std::shared_ptr<QVSecretKeyManager> shareManager();

    QVSecretKeyManager(const QVSecretKeyManager&) = delete;
    QVSecretKeyManager& operator=(const QVSecretKeyManager&) = delete;

    // Takes a lesson-access answer (nothing clears every key). The answer is
    // kept, not copied, and its `uid` is set to the local user's id so that
    // every later reader of it sees that id.
    void updateQVSKeys(const std::shared_ptr<QVClassDataModel>& answer);

    const Text& channelKey() const { return m_channelKey; }
    void setChannelKey(const Text& value) { m_channelKey = value; }
    const Text& channelName() const { return m_channelName; }
    void setChannelName(const Text& value) { m_channelName = value; }
    const Text& signalingkey() const { return m_signalingkey; }
    void setSignalingkey(const Text& value) { m_signalingkey = value; }
    const Text& uid() const { return m_uid; }
    void setUid(const Text& value) { m_uid = value; }
    const Text& appId() const { return m_appId; }
    void setAppId(const Text& value) { m_appId = value; }
    const std::shared_ptr<QVClassDataModel>& obj() const { return m_obj; }
    // Replacing the kept answer this way leaves the copied keys and the user table untouched; only
    // updateQVSKeys refreshes all of them together.
    void setObj(std::shared_ptr<QVClassDataModel> value) { m_obj = std::move(value); }
    const Text& im_group_id() const { return m_im_group_id; }
    void setIm_group_id(const Text& value) { m_im_group_id = value; }
    const Text& rtm_token() const { return m_rtm_token; }
    void setRtm_token(const Text& value) { m_rtm_token = value; }
    const Text& teacher_id() const { return m_teacher_id; }
    void setTeacher_id(const Text& value) { m_teacher_id = value; }
    const Text& student_id() const { return m_student_id; }
    void setStudent_id(const Text& value) { m_student_id = value; }
    const Text& assistant_id() const { return m_assistant_id; }
    void setAssistant_id(const Text& value) { m_assistant_id = value; }
    const Text& easemob_app_key() const { return m_easemob_app_key; }
    void setEasemob_app_key(const Text& value) { m_easemob_app_key = value; }
    std::int64_t play_volume() const { return m_play_volume; }
    void setPlay_volume(std::int64_t value) { m_play_volume = value; }
    std::int64_t record_volume() const { return m_record_volume; }
    void setRecord_volume(std::int64_t value) { m_record_volume = value; }
    std::int64_t audio_scenario() const { return m_audio_scenario; }
    void setAudio_scenario(std::int64_t value) { m_audio_scenario = value; }
    std::int64_t audio_profile() const { return m_audio_profile; }
    void setAudio_profile(std::int64_t value) { m_audio_profile = value; }
    const UserTable& userInfoDic() const { return m_userInfoDic; }
    // Hands out the table for editing in place; the next updateQVSKeys clears such edits when it
    // rebuilds or blanks the table.
    UserTable& userInfoDic() { return m_userInfoDic; }
    void setUserInfoDic(UserTable value) { m_userInfoDic = std::move(value); }

private:
    friend class ProcessWide<QVSecretKeyManager>;
    QVSecretKeyManager() = default;

    // Clears and refills m_userInfoDic keyed by uid, skipping participants without one, and may
    // overwrite m_teacher_id and m_assistant_id from the participants' types.
    void rebuildUserTable(const std::vector<ZRUserInfoModel>& users);

    Text m_channelKey;
    Text m_channelName;
    Text m_signalingkey;
    // The local user's id taken from the account, not from the answer; it is written back into the
    // answer on each update.
    Text m_uid;
    Text m_appId;
    // The last answer itself, shared with every other holder of the pointer; null after an update
    // with nothing.
    std::shared_ptr<QVClassDataModel> m_obj;
    Text m_im_group_id;
    Text m_rtm_token;
    Text m_teacher_id;
    Text m_student_id;
    Text m_assistant_id;
    Text m_easemob_app_key;
    // Volumes and audio settings are plain numbers: zero until an answer sets them, and zeroed
    // again when an update gets no answer.
    std::int64_t m_play_volume { 0 };
    std::int64_t m_record_volume { 0 };
    std::int64_t m_audio_scenario { 0 };
    std::int64_t m_audio_profile { 0 };
    UserTable m_userInfoDic;
};
