/*
 * Maps the update offer's keys into the model; only the version is renamed, read from "newVer"
 * into ver, while the other keys keep their names.
 */
#include "services/api/models/QVAppUpgradeData.h"

#include "services/api/models/JsonModelMapping.h"

QVAppUpgradeData QVAppUpgradeData::fromJson(const platform::Json& object)
{
    QVAppUpgradeData model;
    model.ver = jsonmodel::textAt(object, "newVer");
    model.update = jsonmodel::textAt(object, "update");
    model.updateMsg = jsonmodel::textAt(object, "updateMsg");
    model.updateUrl = jsonmodel::textAt(object, "updateUrl");
    return model;
}
