/*
 * Turns the account's stored identity text into a number to compare with the role constants.
 */
#include "rooms/common/LocalIdentity.h"

#include "platform/foundation/Json.h"
#include "services/account/QVAccount.h"

namespace LocalIdentity {

std::int64_t stored() { return platform::leadingInt64(QVAccount::getUserIdentity().value_or(std::string())); }

} // namespace LocalIdentity
