// The GL renderer probe on this machine's own drivers: EGL gives a context whose renderer names
// the driver, without any window system.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "core/compositing.hpp"
#include "gtk/gl_renderer.hpp"

namespace {

TEST(GlRenderer, EglNamesTheDriverWithoutAWindowSystem) {
    const auto renderer = veltrim::platform::gtk::read_gl_renderer(nullptr);
    ASSERT_TRUE(renderer.has_value());
    EXPECT_FALSE(renderer->empty());
    // Without a GPU device node every driver draws on the CPU, and the probe names a software one.
    if (!veltrim::platform::gtk::has_gpu_device()) EXPECT_TRUE(veltrim::is_software_renderer(*renderer)) << *renderer;
}

}  // namespace
