#pragma once

#include <optional>
#include <string>
#include <vector>

// Where a user who comes online goes in the small-class room's display
// order: the teacher first, then the assistant, then the local user, then
// everybody else in the order they came.
struct SmallClassOnlineOrder {
    std::optional<std::string> teacher;
    std::optional<std::string> assistant;
    std::string local;

    // Puts `userID` into `online` (which does not hold it yet).
    void insert(std::vector<std::string>& online, const std::string& userID) const;
};
