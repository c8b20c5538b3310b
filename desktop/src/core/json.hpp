// JSON values for the bridge, the generator and the configuration files: nlohmann's
// ordered_json (members keep the order they were written in), read strictly with a depth and
// size limit, written compactly. What fails is reported as a Result; no exception leaves here.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "result.hpp"

namespace veltrim::json {

using Value = nlohmann::ordered_json;
using Array = Value::array_t;
using Object = Value::object_t;

struct Limits {
    std::size_t max_bytes = std::size_t{1} << 30;  // longer texts are refused unread
    std::size_t max_depth = 256;                    // arrays and objects nested deeper are refused
};

// Parses one JSON text (RFC 8259); anything after the value but white space is an error, and so
// is a text beyond the limits: Invalid, "invalid JSON: " and what is wrong. Numbers with an
// integral value read as integers, as a page's numbers do.
Result<Value> parse(std::string_view text, const Limits& limits = {});

// Compact JSON text; non-ASCII characters are written as they are (invalid UTF-8 is replaced).
std::string write(const Value& value);

// The JSON string literal of a text, with its quotes.
std::string quote(std::string_view text);

// The member with the given key, or nullptr when the value is no object or has no such member.
const Value* find(const Value& value, std::string_view key);

// Typed access: Invalid naming the expected kind ("expected a string") when the value differs.
// The text, the items and the members are the value's own, valid as long as it is.
Result<std::string_view> as_string(const Value& value);
Result<double> as_number(const Value& value);
Result<bool> as_bool(const Value& value);
Result<const Array*> as_array(const Value& value);
Result<const Object*> as_object(const Value& value);

}  // namespace veltrim::json
