/*
 * Fills the shared fields from the object itself; a missing code reads as 0 and the others stay
 * unset.
 */
#include "services/api/models/QVBaseDataModel.h"

#include "services/api/models/JsonModelMapping.h"

void QVBaseDataModel::mapBaseFields(const platform::Json& object)
{
    msg = jsonmodel::textAt(object, "msg");
    code = jsonmodel::int64At(object, "code");
    time = jsonmodel::textAt(object, "time");
    data = jsonmodel::textAt(object, "data");
}
