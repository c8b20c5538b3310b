// Whether the web view composites the page on the GPU or paints it on the CPU: chosen once at
// start from the machine's GL renderer, unless the user forces one way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrim {

// The environment variable that forces the choice: "on" (the engine composites as it sees
// fit), "off" (never composited); unset, empty or "auto": chosen from the GL renderer.
inline constexpr const char* kCompositingVariable = "VELTRIM_COMPOSITING";

enum class CompositingRequest { Automatic, On, Off };

// How the web view draws: Never composited (painted on the CPU), or the engine's own policy,
// which composites on the GPU when the page asks for it.
enum class Compositing { Never, EngineDefault };

struct ParsedCompositingRequest {
    CompositingRequest request = CompositingRequest::Automatic;
    bool valid = true;  // false: the value was not understood, and the choice is automatic
};

// Reads the variable's value (null when unset); case and surrounding blanks do not matter.
ParsedCompositingRequest parse_compositing_request(const char* value);

// True for the GL renderers that draw on the CPU (Mesa's llvmpipe, softpipe and swrast,
// SwiftShader, and the like), where compositing costs far more than painting.
bool is_software_renderer(std::string_view renderer);

// A forced request wins; otherwise no GL, or a software renderer, means Never, and a hardware
// renderer the engine's default. The renderer is only looked at for an automatic request.
Compositing decide_compositing(CompositingRequest request, const std::optional<std::string>& gl_renderer);

}  // namespace veltrim
