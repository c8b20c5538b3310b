#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

#include "core/compositing.hpp"

namespace veltrim {
namespace {

struct DecisionCase {
    const char* name;
    const char* variable;                 // the environment variable's value, null when unset
    std::optional<std::string> renderer;  // the GL renderer, none when GL is not there
    Compositing expected;
    bool valid;
};

const DecisionCase kDecisions[] = {
    {"no GL", nullptr, std::nullopt, Compositing::Never, true},
    {"empty renderer", nullptr, "", Compositing::Never, true},
    {"llvmpipe", nullptr, "llvmpipe (LLVM 15.0.6, 256 bits)", Compositing::Never, true},
    {"softpipe", nullptr, "softpipe", Compositing::Never, true},
    {"swrast", nullptr, "Mesa swrast", Compositing::Never, true},
    {"classic software rasterizer", nullptr, "Software Rasterizer", Compositing::Never, true},
    {"zink over llvmpipe", nullptr, "zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", Compositing::Never, true},
    {"SwiftShader", nullptr, "ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)",
     Compositing::Never, true},
    {"Intel", nullptr, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Compositing::EngineDefault, true},
    {"AMD", nullptr, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", Compositing::EngineDefault,
     true},
    {"NVIDIA", nullptr, "NVIDIA GeForce GTX 1650/PCIe/SSE2", Compositing::EngineDefault, true},
    {"auto is automatic", "auto", "llvmpipe (LLVM 15.0.6, 256 bits)", Compositing::Never, true},
    {"empty variable is automatic", "", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Compositing::EngineDefault, true},
    {"forced on over llvmpipe", "on", "llvmpipe (LLVM 15.0.6, 256 bits)", Compositing::EngineDefault, true},
    {"forced on without GL", "ON", std::nullopt, Compositing::EngineDefault, true},
    {"forced off over a GPU", " off ", "NVIDIA GeForce GTX 1650/PCIe/SSE2", Compositing::Never, true},
    {"unknown value over a GPU", "yes", "NVIDIA GeForce GTX 1650/PCIe/SSE2", Compositing::EngineDefault, false},
    {"unknown value over llvmpipe", "1", "llvmpipe (LLVM 15.0.6, 256 bits)", Compositing::Never, false},
};

class CompositingDecision : public testing::TestWithParam<DecisionCase> {};

TEST_P(CompositingDecision, FollowsTheVariableAndThenTheRenderer) {
    const DecisionCase& c = GetParam();
    const ParsedCompositingRequest parsed = parse_compositing_request(c.variable);
    EXPECT_EQ(parsed.valid, c.valid);
    EXPECT_EQ(decide_compositing(parsed.request, c.renderer), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompositingDecision, testing::ValuesIn(kDecisions),
                         [](const testing::TestParamInfo<DecisionCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

}  // namespace
}  // namespace veltrim
