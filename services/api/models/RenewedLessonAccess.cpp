/*
 * Reads the media access and the messaging token from the same flat object, so the sfu_ keys sit
 * beside rtm_token.
 */
#include "services/api/models/RenewedLessonAccess.h"

#include "services/api/models/JsonModelMapping.h"

RenewedLessonAccess RenewedLessonAccess::fromJson(const platform::Json& object)
{
    RenewedLessonAccess access;
    access.media = MediaServerAccess::fromJson(object);
    access.rtm_token = jsonmodel::textAt(object, "rtm_token");
    return access;
}
