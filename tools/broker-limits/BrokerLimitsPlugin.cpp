// The message broker's plugin that bounds what each user publishes
// (PublishLimits) and how often he logs in (LogInLimits): a message above its
// sender's rate is refused as the access rules refuse one, so the sender gets
// his acknowledgement and no receiver gets the message; a will counts as a
// message of its user; a log-in above the rate is closed before the broker
// answers it, which a client takes for a dropped connection and tries again
// later, where a refused log-in would be final for it. Loaded by the broker's
// `plugin` line, with `plugin_opt_<name> <value>` lines for other limits than
// the defaults (BrokerLimitsOptions).
#include "tools/broker-limits/BrokerLimitsOptions.h"

#include <mosquitto.h>
#include <mosquitto_broker.h>
#include <mosquitto_plugin.h>

#include <chrono>
#include <cstring>
#include <map>
#include <new>
#include <set>

namespace {

struct Plugin {
    mosquitto_plugin_id_t* identifier { nullptr };
    brokerlimits::PublishLimits publishLimits;
    brokerlimits::LogInLimits logInLimits;
    // Log-ins admitted whose connection has not ended yet, by connection.
    std::map<const mosquitto*, std::string> admitted;
    // Connections that ended: the broker publishes a will only after the
    // connection ended, at once or after the will's delay, and with no
    // message event; a write checked for one of these is its will. The
    // broker may reuse the memory for a new connection, which logs in before
    // it writes anything.
    std::set<const mosquitto*> ended;
};

// Bounds what is kept of connections past, should the broker not report one's end.
constexpr std::size_t kTrackedConnections { 65536 };

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void logDueReports(Plugin& plugin, bool finalReport = false)
{
    double now = steadySeconds();
    if (auto line = plugin.publishLimits.report(now, finalReport))
        mosquitto_log_printf(MOSQ_LOG_WARNING, "%s", line->c_str());
    if (auto line = plugin.logInLimits.report(now, finalReport))
        mosquitto_log_printf(MOSQ_LOG_WARNING, "%s", line->c_str());
}

// The name the access rules and the password file go by.
const char* userOf(const mosquitto* client)
{
    const char* user = mosquitto_client_username(client);
    if (!user)
        user = mosquitto_client_id(client);
    return user ? user : "";
}

// Never MOSQ_ERR_SUCCESS, which would skip the access rules: a message
// within its sender's rate goes on to them.
int admitPublished(Plugin& plugin, const mosquitto* client, const char* topic, std::size_t payloadBytes)
{
    std::size_t bytes = (topic ? std::strlen(topic) : 0) + payloadBytes;
    if (plugin.publishLimits.admit(userOf(client), bytes, steadySeconds()))
        return MOSQ_ERR_PLUGIN_DEFER;
    logDueReports(plugin);
    return MOSQ_ERR_ACL_DENIED;
}

int messagePublished(int, void* eventData, void* userData)
{
    auto& plugin = *static_cast<Plugin*>(userData);
    const auto& message = *static_cast<const mosquitto_evt_message*>(eventData);
    int verdict = admitPublished(plugin, message.client, message.topic, message.payloadlen);
    return verdict == MOSQ_ERR_PLUGIN_DEFER ? MOSQ_ERR_SUCCESS : verdict;
}

// The broker asks here about every message it passes on; only a will, which
// has no message event, is counted here.
int accessChecked(int, void* eventData, void* userData)
{
    auto& plugin = *static_cast<Plugin*>(userData);
    const auto& check = *static_cast<const mosquitto_evt_acl_check*>(eventData);
    if (check.access != MOSQ_ACL_WRITE || !plugin.ended.contains(check.client))
        return MOSQ_ERR_PLUGIN_DEFER;
    return admitPublished(plugin, check.client, check.topic, check.payloadlen);
}

// Asked before the broker checks the password: never MOSQ_ERR_SUCCESS,
// which would let the log-in in without it.
int loggingIn(int, void* eventData, void* userData)
{
    auto& plugin = *static_cast<Plugin*>(userData);
    const auto& logIn = *static_cast<const mosquitto_evt_basic_auth*>(eventData);
    plugin.ended.erase(logIn.client);
    if (!logIn.username)
        return MOSQ_ERR_PLUGIN_DEFER;
    if (!plugin.logInLimits.admit(logIn.username, steadySeconds())) {
        logDueReports(plugin);
        // Any error other than MOSQ_ERR_AUTH closes the connection without an answer.
        return MOSQ_ERR_UNKNOWN;
    }
    if (plugin.admitted.size() >= kTrackedConnections)
        plugin.admitted.clear();
    plugin.admitted[logIn.client] = logIn.username;
    return MOSQ_ERR_PLUGIN_DEFER;
}

int disconnected(int, void* eventData, void* userData)
{
    auto& plugin = *static_cast<Plugin*>(userData);
    const auto& ending = *static_cast<const mosquitto_evt_disconnect*>(eventData);
    // The broker names a connection only once its log-in succeeded.
    bool loggedIn = mosquitto_client_id(ending.client) != nullptr;
    if (auto found = plugin.admitted.find(ending.client); found != plugin.admitted.end()) {
        if (!loggedIn)
            plugin.logInLimits.refund(found->second);
        plugin.admitted.erase(found);
    }
    if (loggedIn) {
        if (plugin.ended.size() >= kTrackedConnections)
            plugin.ended.clear();
        plugin.ended.insert(ending.client);
    }
    return MOSQ_ERR_SUCCESS;
}

// Refusals at the end of a flood are reported once their interval is over, not only at the next refusal.
int tick(int, void*, void* userData)
{
    logDueReports(*static_cast<Plugin*>(userData));
    return MOSQ_ERR_SUCCESS;
}

struct Callback {
    int event;
    MOSQ_FUNC_generic_callback function;
};
constexpr Callback kCallbacks[] = {
    { MOSQ_EVT_MESSAGE, messagePublished },
    { MOSQ_EVT_ACL_CHECK, accessChecked },
    { MOSQ_EVT_BASIC_AUTH, loggingIn },
    { MOSQ_EVT_DISCONNECT, disconnected },
    { MOSQ_EVT_TICK, tick },
};

void unregisterAll(Plugin& plugin)
{
    for (const auto& callback : kCallbacks)
        mosquitto_callback_unregister(plugin.identifier, callback.event, callback.function, nullptr);
}

} // namespace

extern "C" {

int mosquitto_plugin_version(int supportedVersionCount, const int* supportedVersions)
{
    for (int i = 0; i < supportedVersionCount; ++i)
        if (supportedVersions[i] == MOSQ_PLUGIN_VERSION)
            return MOSQ_PLUGIN_VERSION;
    return -1;
}

int mosquitto_plugin_init(mosquitto_plugin_id_t* identifier, void** userData, mosquitto_opt* options, int optionCount)
{
    std::vector<std::pair<std::string, std::string>> named;
    for (int i = 0; i < optionCount; ++i)
        named.emplace_back(options[i].key ? options[i].key : "", options[i].value ? options[i].value : "");
    std::string error;
    auto limits = brokerlimits::BrokerLimitsOptions::parse(named, error);
    if (!limits) {
        mosquitto_log_printf(MOSQ_LOG_ERR, "broker limits: %s", error.c_str());
        return MOSQ_ERR_INVAL;
    }
    auto* plugin = new (std::nothrow)
        Plugin { identifier, brokerlimits::PublishLimits(limits->publish), brokerlimits::LogInLimits(limits->logIns), {}, {} };
    if (!plugin)
        return MOSQ_ERR_NOMEM;
    // Each bound needs all of its events; a broker without ticks reports at the next refusal instead.
    for (const auto& callback : kCallbacks) {
        int registered = mosquitto_callback_register(identifier, callback.event, callback.function, nullptr, plugin);
        if (registered != MOSQ_ERR_SUCCESS && callback.event != MOSQ_EVT_TICK) {
            mosquitto_log_printf(MOSQ_LOG_ERR, "broker limits: the broker takes no callback for event %d (%d)",
                callback.event, registered);
            unregisterAll(*plugin);
            delete plugin;
            return registered;
        }
    }
    *userData = plugin;
    mosquitto_log_printf(MOSQ_LOG_INFO,
        "publish limits: each user may publish %.0f messages/s (burst %.0f) and %.0f bytes/s (burst %.0f), wills included",
        limits->publish.messagesPerSecond, limits->publish.burstMessages, limits->publish.bytesPerSecond,
        limits->publish.burstBytes);
    mosquitto_log_printf(MOSQ_LOG_INFO, "log-in limits: each user may log in %g times/s (burst %.0f)",
        limits->logIns.logInsPerSecond, limits->logIns.burstLogIns);
    return MOSQ_ERR_SUCCESS;
}

int mosquitto_plugin_cleanup(void* userData, mosquitto_opt*, int)
{
    auto* plugin = static_cast<Plugin*>(userData);
    if (!plugin)
        return MOSQ_ERR_SUCCESS;
    logDueReports(*plugin, true);
    unregisterAll(*plugin);
    delete plugin;
    return MOSQ_ERR_SUCCESS;
}

} // extern "C"
