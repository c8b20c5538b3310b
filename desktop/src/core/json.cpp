#include "json.hpp"

#include <cmath>
#include <limits>
#include <new>

namespace veltrim::json {

namespace {

// A float with an integral value within the exact range of a double becomes an integer, so
// that 2.0 or 1e3 are written back as 2 and 1000.
void integral_floats_to_integers(Value& v) {
    if (!v.is_number_float()) return;
    double d = v.get<double>();
    constexpr double kExact = 9007199254740992.0;  // 2^53
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= kExact && !(d == 0 && std::signbit(d)))
        v = static_cast<std::int64_t>(d);
}

// Thrown by the parser's callback to stop at the first array or object beyond the depth limit;
// parse turns it into its error.
struct NestedTooDeeply {};

Error invalid_json(const std::string& what) { return make_error(ErrorKind::Invalid, "invalid JSON: " + what); }

Error expected(const char* kind) { return make_error(ErrorKind::Invalid, std::string("expected ") + kind); }

}  // namespace

Result<Value> parse(std::string_view text, const Limits& limits) {
    if (text.size() > limits.max_bytes)
        return invalid_json("the text is longer than " + std::to_string(limits.max_bytes) + " bytes");
    auto check = [&limits](int depth, nlohmann::detail::parse_event_t event, Value& parsed) {
        using Event = nlohmann::detail::parse_event_t;
        if ((event == Event::object_start || event == Event::array_start) &&
            static_cast<std::size_t>(depth) >= limits.max_depth)
            throw NestedTooDeeply{};
        if (event == Event::value) integral_floats_to_integers(parsed);
        return true;
    };
    try {
        return Value::parse(text.begin(), text.end(), check, true, false);
    } catch (const NestedTooDeeply&) {
        return invalid_json("nested too deeply");
    } catch (const Value::exception& e) {
        return invalid_json(e.what());
    } catch (const std::bad_alloc&) {
        return invalid_json("the text is too large");
    }
}

std::string write(const Value& value) { return value.dump(-1, ' ', false, Value::error_handler_t::replace); }

std::string quote(std::string_view text) { return write(Value(std::string(text))); }

const Value* find(const Value& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(std::string(key));
    return it == value.end() ? nullptr : &*it;
}

Result<std::string_view> as_string(const Value& value) {
    if (!value.is_string()) return expected("a string");
    return std::string_view(value.get_ref<const std::string&>());
}

Result<double> as_number(const Value& value) {
    if (!value.is_number()) return expected("a number");
    return value.get<double>();
}

Result<bool> as_bool(const Value& value) {
    if (!value.is_boolean()) return expected("a boolean");
    return value.get<bool>();
}

Result<const Array*> as_array(const Value& value) {
    if (!value.is_array()) return expected("an array");
    return value.get_ptr<const Array*>();
}

Result<const Object*> as_object(const Value& value) {
    if (!value.is_object()) return expected("an object");
    return value.get_ptr<const Object*>();
}

}  // namespace veltrim::json
