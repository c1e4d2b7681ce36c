/*
 * Maps one participant entry: the base fields plus uid, name, type, joined and the screen-sharing
 * flag, each as optional text; a boolean flag arrives as "1" or "0".
 */
#include "services/api/models/ZRUserInfoModel.h"

#include "services/api/models/JsonModelMapping.h"

ZRUserInfoModel ZRUserInfoModel::fromJson(const platform::Json& object)
{
    ZRUserInfoModel model;
    model.mapBaseFields(object);
    model.uid = jsonmodel::textAt(object, "uid");
    model.name = jsonmodel::textAt(object, "name");
    model.type = jsonmodel::textAt(object, "type");
    model.joined = jsonmodel::textAt(object, "joined");
    model.screen_sharing = jsonmodel::textAt(object, "screen_sharing");
    return model;
}
