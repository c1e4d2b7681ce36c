/*
 * Gives checked access to the keys of one JSON record and raises each failure as a DecodingError
 * whose text starts with the name the caller gave. The typed readers all go through required, and
 * integers, alone or in a pair list, also pass fitsInt64. The reader keeps a reference to the
 * record, so the record must outlive it.
 */
#include "whiteboard/Brush/RecordReader.h"

#include "whiteboard/Brush/DecodingError.h"
#include "whiteboard/MetalBase/PointMath.h"

#include <limits>
#include <vector>

namespace {

// JSON integers beyond 64-bit signed numbers arrive as unsigned ones; they
// would wrap when narrowed.
bool fitsInt64(const platform::Json& value)
{
    // For example, 2^63 is held as unsigned and is refused, where narrowing would turn it
    // negative; signed values always pass.
    return !value.is_number_unsigned()
        || value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

} // namespace

RecordReader::RecordReader(const platform::Json& record, std::string what)
    : m_record(record)
    , m_what(std::move(what))
{
    if (!m_record.is_object())
        throw DecodingError(m_what + " is not a record");
}

void RecordReader::fail(const char* key, const char* problem) const
{
    // With the name "the header" and the key "size", the message reads: the header's "size" is
    // missing.
    throw DecodingError(m_what + "'s \"" + key + "\" " + problem);
}

const platform::Json* RecordReader::optional(const char* key) const
{
    auto it = m_record.find(key);
    // A key set to null reads the same as an absent one.
    return it == m_record.end() || it->is_null() ? nullptr : &*it;
}

const platform::Json& RecordReader::required(const char* key) const
{
    auto it = m_record.find(key);
    if (it == m_record.end())
        fail(key, "is missing");
    return *it;
}

std::int64_t RecordReader::integer(const char* key) const
{
    const auto& value = required(key);
    if (!value.is_number_integer())
        fail(key, "is not an integer");
    if (!fitsInt64(value))
        fail(key, "does not fit 64 bits");
    return value.get<std::int64_t>();
}

std::string RecordReader::text(const char* key) const
{
    const auto& value = required(key);
    if (!value.is_string())
        fail(key, "is not text");
    return value.get<std::string>();
}

const platform::Json& RecordReader::array(const char* key) const
{
    const auto& value = required(key);
    if (!value.is_array())
        fail(key, "is not a list");
    return value;
}

platform::Point RecordReader::tenthsPair(const char* key) const
{
    const auto& list = array(key);
    std::vector<std::int64_t> tenths;
    tenths.reserve(list.size());
    for (const auto& element : list) {
        if (!element.is_number_integer())
            fail(key, "holds something other than integers");
        if (!fitsInt64(element))
            fail(key, "holds an integer beyond 64 bits");
        tenths.push_back(element.get<std::int64_t>());
    }
    return pointFromTenths(tenths);
}
