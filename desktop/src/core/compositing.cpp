/*
 * Picks a compositing mode from a text setting and the GL renderer name. parse_compositing_request
 * turns the raw setting into a request. decide_compositing honours On or Off directly, and for
 * Automatic it disables compositing when the renderer is unknown or matches the list of software
 * renderers.
 */
#include "compositing.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace veltrim {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

// Surrounding blanks are trimmed and case is ignored, so " ON " gives On. Null, empty or "auto"
// give the default, and any other word, such as "yes", gives Automatic with false.
ParsedCompositingRequest parse_compositing_request(const char* value) {
    if (!value) return {};
    const std::string v = lower(trim(value));
    if (v.empty() || v == "auto") return {};
    if (v == "on") return {CompositingRequest::On, true};
    if (v == "off") return {CompositingRequest::Off, true};
    return {CompositingRequest::Automatic, false};
}

bool is_software_renderer(std::string_view renderer) {
    // Names as the drivers report them in GL_RENDERER.
    static constexpr std::array<std::string_view, 7> kSoftware = {
        "llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader", "microsoft basic render", "apple software renderer",
    };
    // The match is a case-insensitive substring, so a name like "Mesa LLVMpipe" still counts as
    // software.
    const std::string r = lower(renderer);
    return std::any_of(kSoftware.begin(), kSoftware.end(), [&](std::string_view name) { return r.find(name) != std::string::npos; });
}

Compositing decide_compositing(CompositingRequest request, const std::optional<std::string>& gl_renderer) {
    switch (request) {
        case CompositingRequest::On:
            return Compositing::EngineDefault;
        case CompositingRequest::Off:
            return Compositing::Never;
        case CompositingRequest::Automatic:
            break;
    }
    // A missing or blank renderer string is treated the same as a software one, which makes
    // Automatic give Never.
    if (!gl_renderer || trim(*gl_renderer).empty() || is_software_renderer(*gl_renderer)) return Compositing::Never;
    return Compositing::EngineDefault;
}

}  // namespace veltrim
