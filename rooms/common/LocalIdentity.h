#pragma once

#include <cstdint>

// The local user's role in the lesson, as the account stores it with the
// lesson access: one reading for every room, its clock and its answers.
namespace LocalIdentity {

inline constexpr std::int64_t Student = 0;
inline constexpr std::int64_t Teacher = 1;
inline constexpr std::int64_t Assistant = 3;

// The stored identity as a number: its leading number, a text without one
// (or none stored) reading as a student.
std::int64_t stored();

} // namespace LocalIdentity
