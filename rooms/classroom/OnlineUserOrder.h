#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The order of the classroom's online list: the teacher first, then the
// assistant, then the local user, then the others in the order they came.
class OnlineUserOrder {
public:
    using Ids = std::vector<std::string>;

    // Where `userID` goes into `online` as it joins.
    static std::size_t insertionIndex(const Ids& online, const std::string& userID,
        const std::optional<std::string>& teacherID, const std::optional<std::string>& assistantID,
        const std::optional<std::string>& localID);
    // Puts `userID` into `online` at that place.
    static void insert(Ids& online, const std::string& userID, const std::optional<std::string>& teacherID,
        const std::optional<std::string>& assistantID, const std::optional<std::string>& localID);
    // Whether `userID` is in `online`.
    static bool contains(const Ids& online, const std::string& userID);
    // Takes every occurrence of `userID` out.
    static void remove(Ids& online, const std::string& userID);
};
