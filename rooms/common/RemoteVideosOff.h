#pragma once

#include <string>

// "All remote videos off" holds for everyone but the local user, those who
// come later included: a participant who joins while it is on comes in with
// his video off, as if he had been there when it was switched.
namespace RemoteVideosOff {

// Whether the switch, on when `allOff`, covers `newcomer` in the room of `ownID`.
inline bool covers(bool allOff, const std::string& newcomer, const std::string& ownID)
{
    return allOff && !newcomer.empty() && newcomer != ownID;
}

} // namespace RemoteVideosOff
