// JSON values for the bridge, the generator and the configuration files: nlohmann's
// ordered_json (members keep the order they were written in), read strictly with a depth and
// size limit, written compactly.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace veltrim::json {

using Value = nlohmann::ordered_json;
using Array = Value::array_t;

struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Limits {
    std::size_t max_bytes = std::size_t{1} << 30;  // longer texts are refused unread
    std::size_t max_depth = 256;                    // arrays and objects nested deeper are refused
};

// Parses one JSON text (RFC 8259); anything after the value but white space is an error, and so
// is a text beyond the limits. Numbers with an integral value read as integers, as a page's
// numbers do.
Value parse(std::string_view text, const Limits& limits = {});

// Compact JSON text; non-ASCII characters are written as they are (invalid UTF-8 is replaced).
std::string write(const Value& value);

// The JSON string literal of a text, with its quotes.
std::string quote(std::string_view text);

// The member with the given key, or nullptr when the value is no object or has no such member.
const Value* find(const Value& value, std::string_view key);

// Typed access; throws std::runtime_error naming the expected kind when the value differs.
const std::string& as_string(const Value& value);
double as_number(const Value& value);
bool as_bool(const Value& value);
// The value itself, checked to be an array (or an object) for iterating.
const Value& as_array(const Value& value);
const Value& as_object(const Value& value);

}  // namespace veltrim::json
