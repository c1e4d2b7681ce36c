/*
 * Draws a clear marker by wiping the target, and reads one back from a record that holds only its
 * integer index.
 */
#include "whiteboard/Brush/ClearAction.h"

#include "whiteboard/Brush/DecodingError.h"
#include "whiteboard/MetalBase/RenderTarget.h"

void ClearAction::renderOn(const std::shared_ptr<RenderTarget>& target)
{
    if (target)
        target->clearContents();
}

ClearAction ClearAction::decoded(const platform::Json& record)
{
    // Other fields are ignored; a number such as 2.5 fails the integer check.
    if (!record.is_object() || !record.contains("index") || !record["index"].is_number_integer())
        throw DecodingError("the clear action has no integer \"index\"");
    ClearAction action;
    action.setIndex(record["index"].get<std::int64_t>());
    return action;
}
