#pragma once

namespace mqtttest {

// How many TCP connections to `port` are open on this machine's side,
// established or closed only by the far end.
int openConnectionsTo(int port);

} // namespace mqtttest
