/*
 * Builds the login model from the base fields and the identity and lesson keys as text; config is
 * filled only when the server sends it as a JSON object and otherwise stays empty.
 */
#include "services/api/models/QVLoginDataModel.h"

#include "services/api/models/JsonModelMapping.h"

QVLoginDataModel QVLoginDataModel::fromJson(const platform::Json& object)
{
    QVLoginDataModel model;
    model.mapBaseFields(object);
    model.user_id = jsonmodel::textAt(object, "user_id");
    model.token = jsonmodel::textAt(object, "token");
    model.user_type = jsonmodel::textAt(object, "user_type");
    model.meeting_id = jsonmodel::textAt(object, "meeting_id");
    model.config = jsonmodel::objectAt<QVLoginDataConfigModel>(object, "config");
    return model;
}
