#pragma once

#include <stdexcept>
#include <string>

// A saved record that lacks a required key or has one of the wrong type.
class DecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
