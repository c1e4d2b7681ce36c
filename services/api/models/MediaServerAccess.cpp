/*
 * Fills the media-server access from the four sfu_ keys of one JSON object, reading the expiry as
 * an integer and the rest as optional text.
 */
#include "services/api/models/MediaServerAccess.h"

#include "services/api/models/JsonModelMapping.h"

MediaServerAccess MediaServerAccess::fromJson(const platform::Json& object)
{
    MediaServerAccess access;
    access.sfu_url = jsonmodel::textAt(object, "sfu_url");
    access.sfu_token = jsonmodel::textAt(object, "sfu_token");
    access.sfu_room = jsonmodel::textAt(object, "sfu_room");
    access.sfu_token_expires_in = jsonmodel::int64At(object, "sfu_token_expires_in");
    return access;
}
