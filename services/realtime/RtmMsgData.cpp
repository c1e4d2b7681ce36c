/*
 * Converts the room message record to and from a JSON object. toJson writes only the set fields,
 * so a record holding just the action "userOnline" becomes an object with that single key, and
 * toJsonText prints that object.
 */
#include "services/realtime/RtmMsgData.h"

platform::Json RtmMsgData::toJson() const
{
    auto object = platform::Json::object();
    if (action)
        object["action"] = *action;
    if (msgSender)
        object["msgSender"] = *msgSender;
    if (activeGroup)
        object["activeGroup"] = *activeGroup;
    return object;
}

std::string RtmMsgData::toJsonText() const { return platform::prettyJson(toJson()); }

RtmMsgData RtmMsgData::fromJson(const platform::Json& object)
{
    RtmMsgData record;
    record.action = platform::textAt(object, "action");
    record.msgSender = platform::textAt(object, "msgSender");
    record.activeGroup = platform::textAt(object, "activeGroup");
    return record;
}
