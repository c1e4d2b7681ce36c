#pragma once

#include <curl/curl.h>

#include <string>

namespace platform {

// Owns one libcurl easy handle. The library's global set-up runs once,
// before the first handle is made.
class CurlEasy {
public:
    CurlEasy();
    ~CurlEasy();
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    CURL* get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

private:
    CURL* m_handle { nullptr };
};

// Owns a libcurl header list.
class CurlHeaderList {
public:
    CurlHeaderList() = default;
    ~CurlHeaderList();
    CurlHeaderList(const CurlHeaderList&) = delete;
    CurlHeaderList& operator=(const CurlHeaderList&) = delete;

    // Returns false when the library could not take the line.
    bool append(const std::string& line);
    curl_slist* get() const { return m_list; }

private:
    curl_slist* m_list { nullptr };
};

} // namespace platform
