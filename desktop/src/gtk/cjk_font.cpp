#include "cjk_font.hpp"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <memory>

#include "core/platform.hpp"

namespace veltrim::platform::gtk {

namespace {

// A sample of the program's own texts: the title and the tab names.
constexpr const char* kTextSample = "岚栖时钟首页外快月账愿望设置";

struct FcDeleter {
    void operator()(FcCharSet* p) const { FcCharSetDestroy(p); }
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
    void operator()(FcObjectSet* p) const { FcObjectSetDestroy(p); }
    void operator()(FcFontSet* p) const { FcFontSetDestroy(p); }
};
template <typename T>
using FcPtr = std::unique_ptr<T, FcDeleter>;

// True when one installed font has every character of the UTF-8 text.
bool one_font_covers(const char* text) {
    FcPtr<FcCharSet> chars(FcCharSetCreate());
    const auto* bytes = reinterpret_cast<const FcChar8*>(text);
    int left = static_cast<int>(std::strlen(text));
    while (left > 0) {
        FcChar32 c = 0;
        const int used = FcUtf8ToUcs4(bytes, &c, left);
        if (used <= 0) break;
        FcCharSetAddChar(chars.get(), c);
        bytes += used;
        left -= used;
    }
    FcPtr<FcPattern> pattern(FcPatternCreate());
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, chars.get());
    FcPtr<FcObjectSet> family(FcObjectSetBuild(FC_FAMILY, nullptr));
    // A listing keeps the fonts whose characters include the pattern's.
    FcPtr<FcFontSet> fonts(FcFontList(nullptr, pattern.get(), family.get()));
    return fonts && fonts->nfont > 0;
}

}  // namespace

void warn_without_cjk_font() {
    if (one_font_covers(kTextSample)) return;
    log_warning(
        "no installed font has the Chinese characters of the program's texts, which cannot be shown: install one of "
        "the Debian packages fonts-noto-cjk, fonts-wqy-microhei or fonts-wqy-zenhei");
}

}  // namespace veltrim::platform::gtk
