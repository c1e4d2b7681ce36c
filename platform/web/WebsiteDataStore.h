#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace platform {

// What web views keep about the pages they load (caches, storage), shared by
// every web view of the process like the system's default store.
class WebsiteDataStore {
public:
    struct Record {
        std::string type;
        // The page the data belongs to.
        std::string origin;
        std::string key;
        std::string value;
        // Wall-clock seconds of the last change.
        double modified { 0 };
    };

    static constexpr const char* DiskCache = "diskCache";
    static constexpr const char* MemoryCache = "memoryCache";
    static constexpr const char* LocalStorage = "localStorage";
    static constexpr const char* SessionStorage = "sessionStorage";
    static constexpr const char* Cookies = "cookies";

    static WebsiteDataStore& defaultDataStore();
    static std::set<std::string> allWebsiteDataTypes();

    // Adds or replaces the record of (type, origin, key), stamped with now.
    void write(const std::string& type, const std::string& origin, const std::string& key, const std::string& value);
    const std::vector<Record>& records() const { return m_records; }

    // Removes every record of one of `types` changed at or after
    // `modifiedSince` (wall-clock seconds); `completion` runs on a later turn
    // of the main loop.
    void removeDataOfTypes(const std::set<std::string>& types, double modifiedSince, std::function<void()> completion = {});

private:
    std::vector<Record> m_records;
};

} // namespace platform
