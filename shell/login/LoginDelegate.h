#pragma once

#include <string>

// What the login panel asks of its owner.
class LoginDelegate {
public:
    virtual ~LoginDelegate() = default;
    // The join button was used with this text in the code field.
    virtual void joinClass(const std::string&) { }
};
