// The value of a JSON text a test holds or reads: a text that does not parse fails the test (with
// the parser's message and the text's start) and reads as null.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "core/json.hpp"

namespace veltrim {

inline json::Value parse_or_fail(std::string_view text) {
    auto parsed = json::parse(text);
    if (parsed) return std::move(parsed).value();
    ADD_FAILURE() << parsed.error().message << " in: " << text.substr(0, 200);
    return json::Value();
}

}  // namespace veltrim
