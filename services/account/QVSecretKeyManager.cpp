/*
 * Keeps one process-wide record of the running lesson's keys, volumes and participants.
 * updateQVSKeys either copies every field from a lesson-access answer, writes the local user id
 * into it, rebuilds the user table and passes the answer to the lesson group and server
 * registries. Given nothing, it instead blanks all of these and clears the server registry.
 * rebuildUserTable runs only inside that update.
 */
#include "services/account/QVSecretKeyManager.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessWide.h"
#include "services/account/QVAccount.h"
#include "services/account/QVConfigManager.h"
#include "services/account/LessonServers.h"
#include "services/account/WebIMLessonGroup.h"

namespace {

// Leading numeric values of a participant's "type" that make it the lesson's teacher or assistant
// in rebuildUserTable; any other value leaves both ids as they are.
constexpr std::int64_t kTeacherType = 1;
constexpr std::int64_t kAssistantType = 3;

} // namespace

std::shared_ptr<QVSecretKeyManager> QVSecretKeyManager::shareManager()
{
    return ProcessWide<QVSecretKeyManager>::instance("QVSecretKeyManager");
}

void QVSecretKeyManager::updateQVSKeys(const std::shared_ptr<QVClassDataModel>& answer)
{
    if (!answer) {
        // No answer: nothing of an earlier lesson may open a room.
        m_channelKey = m_channelName = m_signalingkey = m_uid = m_appId = std::nullopt;
        m_im_group_id = m_rtm_token = m_teacher_id = m_student_id = m_assistant_id = m_easemob_app_key = std::nullopt;
        m_play_volume = m_record_volume = m_audio_scenario = m_audio_profile = 0;
        m_userInfoDic.clear();
        m_obj = nullptr;
        LessonServers::adopt(nullptr);
        return;
    }
    m_channelKey = answer->channel_key;
    m_channelName = answer->channel_name;
    m_signalingkey = answer->signaling_key;
    m_im_group_id = answer->im_group_id;
    m_uid = QVAccount::getUserID();
    m_appId = QVConfigManager::shareInstance()->agoraAppId();
    m_rtm_token = answer->rtm_token;
    m_teacher_id = answer->teacher_id;
    m_student_id = answer->student_id;
    m_assistant_id = answer->assistant_id;
    m_easemob_app_key = answer->easemob_app_key;
    answer->uid = m_uid;
    m_play_volume = answer->play_volume;
    m_record_volume = answer->record_volume;
    m_audio_profile = answer->audio_profile;
    m_audio_scenario = answer->audio_scenario;
    // Runs after the answer's own teacher and assistant ids are copied, so a listed participant of
    // type 1 or 3 overrides them; with two teachers listed, the later one wins.
    rebuildUserTable(answer->user_list);
    m_obj = answer;
    WebIMLessonGroup::enrol(*answer);
    LessonServers::adopt(answer.get());
}

void QVSecretKeyManager::rebuildUserTable(const std::vector<ZRUserInfoModel>& users)
{
    m_userInfoDic.clear();
    for (const auto& user : users) {
        // A participant without an id can be neither looked up nor believed
        // as a sender, so it stays out of the table.
        if (platform::isMissingOptionalText(user.uid)) {
            platform::Log::write("lesson keys: participant without uid left out of the user table");
            continue;
        }
        // insert_or_assign means a uid listed twice keeps only its last entry.
        m_userInfoDic.insert_or_assign(*user.uid, user);
        auto type = platform::leadingInt64(user.type.value_or(std::string()));
        if (type == kTeacherType)
            m_teacher_id = user.uid;
        else if (type == kAssistantType)
            m_assistant_id = user.uid;
    }
}
