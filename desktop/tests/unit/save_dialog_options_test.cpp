#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../parse_or_fail.hpp"
#include "core/save_dialog_options.hpp"

namespace veltrim::platform {
namespace {

TEST(SaveOptions, ReadsTitleDefaultNameAndFilters) {
    auto o = *parse_save_options(parse_or_fail(
        R"({"options":{"title":"导出账号与本机数据","defaultPath":"Veltrim-data.json","filters":[{"name":"JSON 数据","extensions":["json"]}]}})"));
    EXPECT_EQ(o.title, "导出账号与本机数据");
    EXPECT_EQ(o.default_path, "Veltrim-data.json");
    ASSERT_EQ(o.filters.size(), 1u);
    EXPECT_EQ(o.filters[0].name, "JSON 数据");
    EXPECT_EQ(o.filters[0].extensions, std::vector<std::string>{"json"});
    EXPECT_TRUE(parse_save_options(parse_or_fail("{}"))->title.empty());
    for (const char* bad : {R"({"options":{"title":3}})", R"({"options":{"filters":{}}})"})
        EXPECT_EQ(parse_save_options(parse_or_fail(bad)).error(),
                  make_error(ErrorKind::Invalid, "invalid save dialog options")) << bad;
}

}  // namespace
}  // namespace veltrim::platform
