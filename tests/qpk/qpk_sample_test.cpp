// The sample package as the viewer walks it: opened by its absolute path so
// that its ".mounts" side file grafts the second package under "sub"; every
// topic a category lists exists and has a ".meta" with a title.
#include "qvx_fs.h"
#include "qvx_fs_cpp.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Package = qvx::fs::PackagePtr;
using Category = qvx::fs::CategoryPtr;

std::string read_all(qvx_fs_package package, const std::string &path, bool &found)
{
    std::optional<std::string> text = qvx::fs::read_whole_file(package, path.c_str());
    found = text.has_value();
    return text.value_or(std::string());
}

std::string name_of(qvx_fs_category c)
{
    qvx_fs_category_desc desc{};
    qvx_fs_category_info(c, &desc);
    return desc.name;
}

// "name: topic, topic; child: ...": the whole tree in one line.
std::string walk(qvx_fs_package package, qvx_fs_category c, std::vector<std::string> &topics)
{
    std::string out = name_of(c) + "[";
    char line[256];
    for (int n = qvx_fs_category_first_file(c, line, 255); n > 0; n = qvx_fs_category_next_file(c, line, 255)) {
        out += std::string(line) + " ";
        topics.emplace_back(line);
    }
    for (Category child(qvx_fs_category_first_child(c)); child; child.reset(qvx_fs_category_next_child(c)))
        out += walk(package, child.get(), topics);
    return out + "]";
}

} // namespace

TEST(Sample, CategoryTreeGraftsTheMountedPackageAndEveryTopicExists)
{
    Package package(qvx_fs_open(QVX_SAMPLE_PACKAGE));
    ASSERT_TRUE(package);
    Category top(qvx_fs_category_top(package.get()));
    ASSERT_TRUE(top);
    std::vector<std::string> topics;
    EXPECT_EQ(
        walk(package.get(), top.get(), topics),
        "___cat[/index.htm "
        "Getting Started[/guide/getting-started.htm /guide/installing.htm ]"
        "Reference[/reference/index.htm /reference/package-format.htm Tools[/reference/qpk-tool.htm ]]"
        "入门指南[/guide/入门.htm ]"
        "sub[/sub/index.htm Extras[/sub/extras/plugins.htm /sub/extras/faq.htm ]常见问题[/sub/extras/faq.htm ]]]");
    for (const std::string &topic : topics) {
        bool found = false;
        read_all(package.get(), topic, found);
        EXPECT_TRUE(found) << topic;
        std::string meta = read_all(package.get(), topic + ".meta", found);
        EXPECT_TRUE(found) << topic << ".meta";
        EXPECT_NE(meta.find("Title:"), std::string::npos) << topic << ".meta";
    }
}
