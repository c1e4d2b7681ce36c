/*
 * Registers every lesson participant with the process's group directory under the lesson's key and
 * group id.
 */
#include "services/realtime/WebIMLessonGroup.h"

#include "platform/foundation/Json.h"
#include "platform/web/WebIMGroupDirectory.h"
#include "services/api/models/QVClassDataModel.h"

void WebIMLessonGroup::enrol(const QVClassDataModel& lesson)
{
    if (platform::isMissingOptionalText(lesson.im_group_id) || platform::isMissingOptionalText(lesson.easemob_app_key))
        return;
    auto& directory = platform::WebIMGroupDirectory::shared();
    for (const auto& user : lesson.user_list) {
        // Users without an id are skipped one by one; the rest are still added.
        if (!platform::isMissingOptionalText(user.uid))
            directory.addMember(*lesson.easemob_app_key, *lesson.im_group_id, *user.uid);
    }
}
