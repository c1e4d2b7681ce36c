#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Json.h"

#include <cstdint>
#include <string>

// Reads the fields of one saved record (a document's header, content or
// chartlet) and raises DecodingError, naming the record, for a missing
// required key or a value of the wrong type.
class RecordReader {
public:
    // Raises DecodingError when `record` is not a JSON object.
    RecordReader(const platform::Json& record, std::string what);

    // The value under `key`; none when the key is absent or null.
    const platform::Json* optional(const char* key) const;
    const platform::Json& required(const char* key) const;
    std::int64_t integer(const char* key) const;
    std::string text(const char* key) const;
    const platform::Json& array(const char* key) const;
    // A point or size in tenths: a list of integers read as (first / 10,
    // last / 10); an empty list is (0, 0).
    platform::Point tenthsPair(const char* key) const;

    [[noreturn]] void fail(const char* key, const char* problem) const;

private:
    const platform::Json& m_record;
    std::string m_what;
};
