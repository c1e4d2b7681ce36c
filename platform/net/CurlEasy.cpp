/*
 * Owns libcurl easy handles and header lists so each is released once by its destructor; libcurl's
 * global set-up runs through a once-flag before the first easy handle is made.
 */
#include "platform/net/CurlEasy.h"

#include <mutex>

namespace platform {

namespace {

void initialiseLibraryOnce()
{
    static std::once_flag once;
    // call_once keeps this to one run even when handles are made on several threads at once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

CurlEasy::CurlEasy()
{
    initialiseLibraryOnce();
    m_handle = curl_easy_init();
}

CurlEasy::~CurlEasy()
{
    if (m_handle)
        curl_easy_cleanup(m_handle);
}

CurlHeaderList::~CurlHeaderList()
{
    if (m_list)
        curl_slist_free_all(m_list);
}

bool CurlHeaderList::append(const std::string& line)
{
    // On failure curl_slist_append leaves the old list intact, so m_list changes only on success.
    curl_slist* longer = curl_slist_append(m_list, line.c_str());
    if (!longer)
        return false;
    m_list = longer;
    return true;
}

} // namespace platform
