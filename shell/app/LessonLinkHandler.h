#pragma once

#include <string>
#include <vector>

// The controller that joins the lesson a launch link names (the login
// window's). The application delegate hands it the links it accepted.
class LessonLinkHandler {
public:
    virtual ~LessonLinkHandler() = default;
    virtual void handleUrls(const std::vector<std::string>& urls) = 0;
};
