// The error text of a result, so that tests compare outcomes as the page or the log sees them.
#pragma once

#include <optional>
#include <string>

#include "core/result.hpp"

namespace veltrim {

// None when the result is a success, otherwise its error's message.
template <class T>
std::optional<std::string> failure(const Result<T>& result) {
    if (result) return std::nullopt;
    return result.error().message;
}

}  // namespace veltrim
