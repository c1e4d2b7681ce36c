// The message broker's plugin that bounds what each user publishes
// (PublishLimits): a message above its sender's rate is refused as the
// access rules refuse one, so the sender gets his acknowledgement and no
// receiver gets the message. Loaded by the broker's `plugin` line, with
// `plugin_opt_<name> <value>` lines for other limits than the clients' own.
#include "tools/broker-limits/PublishLimits.h"

#include <mosquitto.h>
#include <mosquitto_broker.h>
#include <mosquitto_plugin.h>

#include <chrono>
#include <cstring>
#include <new>

namespace {

struct Plugin {
    mosquitto_plugin_id_t* identifier { nullptr };
    brokerlimits::PublishLimits limits;
};

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void logDueReport(Plugin& plugin, bool finalReport = false)
{
    if (auto line = plugin.limits.report(steadySeconds(), finalReport))
        mosquitto_log_printf(MOSQ_LOG_WARNING, "%s", line->c_str());
}

int messagePublished(int, void* eventData, void* userData)
{
    auto& plugin = *static_cast<Plugin*>(userData);
    const auto& message = *static_cast<const mosquitto_evt_message*>(eventData);
    // The broker has checked the log-in; the name is what the access rules and the password file go by.
    const char* user = mosquitto_client_username(message.client);
    if (!user)
        user = mosquitto_client_id(message.client);
    std::size_t bytes = (message.topic ? std::strlen(message.topic) : 0) + message.payloadlen;
    if (plugin.limits.admit(user ? user : "", bytes, steadySeconds()))
        return MOSQ_ERR_SUCCESS;
    logDueReport(plugin);
    return MOSQ_ERR_ACL_DENIED;
}

// Refusals at the end of a flood are reported once their interval is over, not only at the next refusal.
int tick(int, void*, void* userData)
{
    logDueReport(*static_cast<Plugin*>(userData));
    return MOSQ_ERR_SUCCESS;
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
    auto limits = brokerlimits::PublishLimits::limitsFromOptions(named, error);
    if (!limits) {
        mosquitto_log_printf(MOSQ_LOG_ERR, "publish limits: %s", error.c_str());
        return MOSQ_ERR_INVAL;
    }
    auto* plugin = new (std::nothrow) Plugin { identifier, brokerlimits::PublishLimits(*limits) };
    if (!plugin)
        return MOSQ_ERR_NOMEM;
    int registered = mosquitto_callback_register(identifier, MOSQ_EVT_MESSAGE, messagePublished, nullptr, plugin);
    if (registered != MOSQ_ERR_SUCCESS) {
        mosquitto_log_printf(MOSQ_LOG_ERR, "publish limits: the broker takes no message callback (%d)", registered);
        delete plugin;
        return registered;
    }
    // A broker without ticks reports at the next refusal instead.
    mosquitto_callback_register(identifier, MOSQ_EVT_TICK, tick, nullptr, plugin);
    *userData = plugin;
    mosquitto_log_printf(MOSQ_LOG_INFO,
        "publish limits: each user may publish %.0f messages/s (burst %.0f) and %.0f bytes/s (burst %.0f)",
        limits->messagesPerSecond, limits->burstMessages, limits->bytesPerSecond, limits->burstBytes);
    return MOSQ_ERR_SUCCESS;
}

int mosquitto_plugin_cleanup(void* userData, mosquitto_opt*, int)
{
    auto* plugin = static_cast<Plugin*>(userData);
    if (!plugin)
        return MOSQ_ERR_SUCCESS;
    logDueReport(*plugin, true);
    mosquitto_callback_unregister(plugin->identifier, MOSQ_EVT_MESSAGE, messagePublished, nullptr);
    mosquitto_callback_unregister(plugin->identifier, MOSQ_EVT_TICK, tick, nullptr);
    delete plugin;
    return MOSQ_ERR_SUCCESS;
}

} // extern "C"
