/*
 * Builds and reads media tokens that carry their user and room as hex ahead of a random part.
 * mediaTokenFor joins the three parts with dots, and ownerOfMediaToken splits at the first two
 * dots and decodes both names.
 */
#include "tools/lesson-service/MediaToken.h"

#include "tools/lesson-service/RandomToken.h"

namespace lessonservice {

namespace {

constexpr char kSeparator = '.';

int hexDigit(char letter)
{
    if (letter >= '0' && letter <= '9')
        return letter - '0';
    if (letter >= 'a' && letter <= 'f')
        return letter - 'a' + 10;
    return -1;
}

// The bytes of lower-case hex text; nothing for an empty part or any other text.
std::optional<std::string> bytesOfHex(std::string_view text)
{
    if (text.empty() || text.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = hexDigit(text[i]);
        int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += static_cast<char>(high << 4 | low);
    }
    return bytes;
}

} // namespace

std::string mediaTokenFor(std::string_view userId, std::string_view room)
{
    return hexOf(userId) + kSeparator + hexOf(room) + kSeparator + randomToken();
}

std::optional<MediaTokenOwner> ownerOfMediaToken(std::string_view token)
{
    auto first = token.find(kSeparator);
    auto second = first == std::string_view::npos ? first : token.find(kSeparator, first + 1);
    // A token with fewer than two dots, as the random-only form has, names nobody; so does one
    // whose tail is not even-length lower-case hex.
    if (second == std::string_view::npos || !bytesOfHex(token.substr(second + 1)))
        return std::nullopt;
    auto userId = bytesOfHex(token.substr(0, first));
    // For "61.62.ff", first is 2 and second is 5, so the room is the 2 characters from 3.
    auto room = bytesOfHex(token.substr(first + 1, second - first - 1));
    if (!userId || !room)
        return std::nullopt;
    return MediaTokenOwner { std::move(*userId), std::move(*room) };
}

} // namespace lessonservice
