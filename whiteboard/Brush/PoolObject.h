#pragma once

// The common root of every object the engine keeps in a weak pool, so a
// pool can hold any listener and ask each one which interfaces it
// implements. Listener interfaces derive from it virtually, so one object
// may implement several of them.
class PoolObject {
public:
    virtual ~PoolObject() = default;
};
