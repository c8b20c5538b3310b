#include "icons.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>

#include "core/embedded_icons.hpp"
#include "core/platform.hpp"

namespace veltrim::platform {

namespace gtk {
namespace {

Result<GObjectPtr<GdkPixbuf>> decode_png(std::span<const std::uint8_t> png) {
    auto loader = adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return make_error(ErrorKind::System, "no PNG loader");
    ErrorSlot error;
    if (!gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), error.slot()) ||
        !gdk_pixbuf_loader_close(loader.get(), error.slot())) {
        auto e = error.take();
        return make_error(ErrorKind::Invalid, e ? e->message : "cannot decode the icon");
    }
    return retain(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

class ExecutableIcons final : public IconSource {
public:
    std::pair<int, int> standard_icon_size() const override { return {32, 32}; }

    Result<IconBitmaps> load_application_icon(int width, int height) const override {
        auto icons = embedded_icons();
        if (icons.empty()) return make_error(ErrorKind::Io, "the executable has no icon");
        // The exact size, else the smallest larger one, else the largest.
        std::sort(icons.begin(), icons.end(), [](const EmbeddedIcon& a, const EmbeddedIcon& b) { return a.size < b.size; });
        const EmbeddedIcon* best = &icons.back();
        for (const auto& icon : icons)
            if (icon.size >= width) {
                best = &icon;
                break;
            }
        auto decoded = decode_png(best->png);
        if (!decoded) return decoded.error();
        GObjectPtr<GdkPixbuf> pixbuf = std::move(*decoded);
        if (gdk_pixbuf_get_width(pixbuf.get()) != width || gdk_pixbuf_get_height(pixbuf.get()) != height)
            pixbuf = adopt(gdk_pixbuf_scale_simple(pixbuf.get(), width, height, GDK_INTERP_BILINEAR));
        if (!gdk_pixbuf_get_has_alpha(pixbuf.get())) pixbuf = adopt(gdk_pixbuf_add_alpha(pixbuf.get(), FALSE, 0, 0, 0));
        IconBitmaps out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}, {}};
        out.bgra.resize(static_cast<size_t>(width) * height * 4);
        out.mask.assign(static_cast<size_t>(width) * height, 0);
        const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
        const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const guchar* p = pixels + y * stride + x * 4;
                std::uint8_t* q = &out.bgra[(static_cast<size_t>(y) * width + x) * 4];
                q[0] = p[2];
                q[1] = p[1];
                q[2] = p[0];
                q[3] = p[3];
            }
        return out;
    }
};

}  // namespace

std::vector<GObjectPtr<GdkPixbuf>> window_icons(const AppContext& context) {
    std::vector<GObjectPtr<GdkPixbuf>> out;
    if (!context.default_window_icon) return out;
    const RgbaImage& image = *context.default_window_icon;
    GBytesPtr bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
    out.push_back(adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                                  static_cast<int>(image.height), static_cast<int>(image.width) * 4)));
    for (const auto& icon : embedded_icons()) {
        if (static_cast<std::uint32_t>(icon.size) == image.width) continue;
        auto decoded = decode_png(icon.png);
        if (decoded) out.push_back(std::move(*decoded));
        else log_warning(decoded.error().message);
    }
    return out;
}

}  // namespace gtk

std::unique_ptr<IconSource> executable_icon_source() { return std::make_unique<gtk::ExecutableIcons>(); }

}  // namespace veltrim::platform
