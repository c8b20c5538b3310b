// A small JSON value with a strict parser and a compact writer. Objects keep their members in
// the order they were written, so generated code and answers follow their source.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace veltrim::json {

class Value;
using Array = std::vector<Value>;
using Object = std::vector<std::pair<std::string, Value>>;

class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    Value(double d) : data_(d) {}
    Value(int i) : data_(static_cast<double>(i)) {}
    Value(std::string s) : data_(std::move(s)) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(Array a) : data_(std::move(a)) {}
    Value(Object o) : data_(std::move(o)) {}

    bool is_null() const { return std::holds_alternative<std::monostate>(data_); }
    bool is_bool() const { return std::holds_alternative<bool>(data_); }
    bool is_number() const { return std::holds_alternative<double>(data_); }
    bool is_string() const { return std::holds_alternative<std::string>(data_); }
    bool is_array() const { return std::holds_alternative<Array>(data_); }
    bool is_object() const { return std::holds_alternative<Object>(data_); }

    // Typed access; throws std::runtime_error naming the expected kind when the value differs.
    bool as_bool() const;
    double as_number() const;
    const std::string& as_string() const;
    const Array& as_array() const;
    const Object& as_object() const;

    // The member with the given key, or nullptr when this is no object or has no such member.
    const Value* find(std::string_view key) const;

private:
    std::variant<std::monostate, bool, double, std::string, Array, Object> data_;
};

struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses one JSON text (RFC 8259); anything after the value but white space is an error.
Value parse(std::string_view text);

// Compact JSON text; non-ASCII characters are written as they are.
std::string write(const Value& value);

// The JSON string literal of a text, with its quotes.
std::string quote(std::string_view text);

}  // namespace veltrim::json
