/*
 * Parses semantic version text and assembles the start-up AppContext. build_app_context combines
 * the generated configuration, identity and permission data with the given assets and an icon from
 * the platform. An icon failure only reaches the warning sink. A version that does not parse
 * aborts the whole build.
 */
#include "app_context.hpp"

#include <charconv>

namespace veltrim {

namespace {
// Accepts decimal digits only, with no leading zero except "0" itself. "07" and "-1" give none,
// and so does a value too large for unsigned long.
std::optional<unsigned long> parse_number(std::string_view s) {
    if (s.empty() || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    unsigned long v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// Dot-separated identifiers, each non-empty and made of ASCII letters, digits and '-'. "alpha.1"
// passes, but "alpha..1" and "alpha." fail.
bool valid_identifiers(std::string_view s) {
    if (s.empty()) return false;
    size_t start = 0;
    // The loop runs one past the end so that the last identifier also gets the emptiness check.
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == '.') {
            if (i == start) return false;
            start = i + 1;
            continue;
        }
        char c = s[i];
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
        if (!ok) return false;
    }
    return true;
}
}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        v.build_metadata = std::string(text.substr(plus + 1));
        if (!valid_identifiers(v.build_metadata)) return std::nullopt;
        text = text.substr(0, plus);
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        v.pre_release = std::string(text.substr(dash + 1));
        if (!valid_identifiers(v.pre_release)) return std::nullopt;
        text = text.substr(0, dash);
    }
    auto d1 = text.find('.');
    if (d1 == std::string_view::npos) return std::nullopt;
    auto d2 = text.find('.', d1 + 1);
    if (d2 == std::string_view::npos) return std::nullopt;
    auto major = parse_number(text.substr(0, d1));
    auto minor = parse_number(text.substr(d1 + 1, d2 - d1 - 1));
    auto patch = parse_number(text.substr(d2 + 1));
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

const MainWindowSettings* AppContext::window(std::string_view label) const {
    for (const auto& w : config.windows)
        if (w.label == label) return &w;
    return nullptr;
}

Result<AppContext> build_app_context(AssetTable assets, const IconSource& icons, const WarningSink& warn) {
    AppContext context;
    context.config = built_configuration();
    context.assets = std::move(assets);

    auto [width, height] = icons.standard_icon_size();
    // A size the platform reports as zero or negative falls back to 32.
    if (width <= 0) width = 32;
    if (height <= 0) height = 32;
    Result<RgbaImage> icon = [&]() -> Result<RgbaImage> {
        auto loaded = icons.load_application_icon(width, height);
        if (!loaded) return loaded.error();
        return icon_to_rgba(*loaded);
    }();
    if (icon) context.default_window_icon = std::move(*icon);
    else if (warn) warn(std::string(kIconWarning) + icon.error().message);

    BuiltIdentity identity = built_identity();
    auto version = parse_semver(identity.version);
    // Unlike the icon, a bad version fails the whole context with a Setup error.
    if (!version) return make_error(ErrorKind::Setup, "invalid version " + identity.version);
    context.identity = AppIdentity{identity.name, *version, identity.authors, identity.description,
                                   identity.package_name};

    context.manifests = built_permission_manifests();
    context.permissions = built_permission_table();
    return context;
}

}  // namespace veltrim
