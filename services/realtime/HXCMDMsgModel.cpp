/*
 * Builds an HXCMDMsgModel from a JSON object: the base model's fields first, then the three text
 * fields read by key.
 */
#include "services/realtime/HXCMDMsgModel.h"

#include "services/api/models/JsonModelMapping.h"

HXCMDMsgModel HXCMDMsgModel::fromJson(const platform::Json& object)
{
    HXCMDMsgModel model;
    model.mapBaseFields(object);
    model.activeGroup = jsonmodel::textAt(object, "activeGroup");
    model.action = jsonmodel::textAt(object, "action");
    model.msgSender = jsonmodel::textAt(object, "msgSender");
    return model;
}
