/*
 * Holds one process-wide list of website data records, one per (type, origin, key). write stamps
 * each change with the main loop's wall clock, and removeDataOfTypes uses those stamps to drop the
 * records of the given types changed at or after a given time.
 */
#include "platform/web/WebsiteDataStore.h"

#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>

namespace platform {

WebsiteDataStore& WebsiteDataStore::defaultDataStore()
{
    return processWideSlot("platform.web.dataStore", [] { return WebsiteDataStore {}; });
}

std::set<std::string> WebsiteDataStore::allWebsiteDataTypes()
{
    return { DiskCache, MemoryCache, LocalStorage, SessionStorage, Cookies };
}

void WebsiteDataStore::write(
    const std::string& type, const std::string& origin, const std::string& key, const std::string& value)
{
    double now = RunLoop::main().clock().wallTime();
    // A linear search finds a matching triple, which is updated in place so the list never holds
    // two records for one triple.
    auto found = std::find_if(m_records.begin(), m_records.end(),
        [&](const Record& record) { return record.type == type && record.origin == origin && record.key == key; });
    if (found != m_records.end()) {
        found->value = value;
        found->modified = now;
        return;
    }
    m_records.push_back(Record { type, origin, key, value, now });
}

void WebsiteDataStore::removeDataOfTypes(
    const std::set<std::string>& types, double modifiedSince, std::function<void()> completion)
{
    std::erase_if(m_records,
        [&](const Record& record) { return types.contains(record.type) && record.modified >= modifiedSince; });
    // Removal is already done here; only the completion is deferred to a later turn.
    if (completion)
        dispatchMain(std::move(completion));
}

} // namespace platform
