#include "platform/web/WebsiteDataStore.h"

#include "platform/foundation/ProcessState.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <memory>

namespace platform {

namespace {

std::unique_ptr<WebsiteDataStore>& sharedStore()
{
    static auto* store = [] {
        ProcessState::registerReset("platform.web.dataStore", [] { sharedStore().reset(); });
        return new std::unique_ptr<WebsiteDataStore>;
    }();
    return *store;
}

} // namespace

WebsiteDataStore& WebsiteDataStore::defaultDataStore()
{
    auto& store = sharedStore();
    if (!store)
        store = std::make_unique<WebsiteDataStore>();
    return *store;
}

std::set<std::string> WebsiteDataStore::allWebsiteDataTypes()
{
    return { DiskCache, MemoryCache, LocalStorage, SessionStorage, Cookies };
}

void WebsiteDataStore::write(
    const std::string& type, const std::string& origin, const std::string& key, const std::string& value)
{
    double now = RunLoop::main().clock().wallTime();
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
    if (completion)
        dispatchMain(std::move(completion));
}

} // namespace platform
