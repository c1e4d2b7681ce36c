/*
 * Looks up a field of a JSON object only when it has the expected type, with no throwing on other
 * shapes.
 */
#include "tools/lesson-service/AnswerFields.h"

namespace lessonservice {

const Json* fieldOf(const Json& answer, const char* key, Json::value_t type)
{
    if (!answer.is_object())
        return nullptr;
    auto field = answer.find(key);
    // The pointer points into `answer` and is good only while `answer` lives unchanged.
    return field != answer.end() && field->type() == type ? &*field : nullptr;
}

std::string textField(const Json& answer, const char* key, std::string fallback)
{
    const Json* text = fieldOf(answer, key, Json::value_t::string);
    return text ? text->get<std::string>() : std::move(fallback);
}

} // namespace lessonservice
