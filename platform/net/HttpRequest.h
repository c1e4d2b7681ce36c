#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class HttpMethod { Get, Post, Delete, Put };

// One HTTP exchange to make. The body is sent as given; for GET it is ignored.
struct HttpRequest {
    std::string url;
    HttpMethod method { HttpMethod::Post };
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The whole exchange, connecting included, must end within this time.
    double timeoutSeconds { 60 };
};

} // namespace platform
