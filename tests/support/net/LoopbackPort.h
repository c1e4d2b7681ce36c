#pragma once

namespace testsupport {

// A TCP port on 127.0.0.1 for a server a test starts, kept for this process
// until it ends (0 when none could be had). It lies below the range the
// system hands out for outgoing connections, so no client's connection takes
// it; nothing listens on it when it is handed out; and a lock file marks it
// as taken for every other test process using this helper. So a server may
// be stopped and started again on it while tests run side by side.
int freeLoopbackPort();

} // namespace testsupport
