/* The component model's own pieces: GUID text forms and the class
 * registry file. */
#include "class_registry.h"
#include "com.h"
#include "scratch_env.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace qvx::com;

TEST(Guid, ParseAndPrint)
{
    // guid is constexpr, so its fields are checked at compile time. data4 holds the last eight
    // bytes, from "AC04" through the final "35".
    constexpr GUID clsid = guid("{6EEB0BCE-6F9D-4CCE-AC04-6FB280DB1035}");
    static_assert(clsid.data1 == 0x6EEB0BCE && clsid.data2 == 0x6F9D && clsid.data3 == 0x4CCE);
    static_assert(clsid.data4[0] == 0xAC && clsid.data4[7] == 0x35);
    EXPECT_EQ(guid_string(clsid), "{6EEB0BCE-6F9D-4CCE-AC04-6FB280DB1035}");
    EXPECT_EQ(parse_guid(std::string("{6eeb0bce-6f9d-4cce-ac04-6fb280db1035}")), clsid);

    // These are rejected: empty text, missing braces, a last group one digit short or long, a
    // wrong separator, a non-hex digit, and no closing brace.
    for (const char *bad : {"", "6EEB0BCE-6F9D-4CCE-AC04-6FB280DB1035", "{6EEB0BCE-6F9D-4CCE-AC04-6FB280DB103}",
                            "{6EEB0BCE-6F9D-4CCE-AC04-6FB280DB10355}", "{6EEB0BCE_6F9D-4CCE-AC04-6FB280DB1035}",
                            "{6EEB0BCG-6F9D-4CCE-AC04-6FB280DB1035}", "{6EEB0BCE-6F9D-4CCE-AC04-6FB280DB1035"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_guid(std::string(bad)));
    }
    // guid on unparsable text gives a value-initialized GUID rather than failing to compile.
    EXPECT_EQ(guid("nonsense"), GUID{});
}

TEST(ClassRegistry, KeysValuesAndRemoval)
{
    ScratchEnv env;
    ClassRegistry r;
    // Setting a value under a deep key makes every key above it exist. An empty name is the key's
    // default value, which the one-argument value() reads back.
    ASSERT_TRUE(r.set_value("Software\\Classes\\X\\Sub\\Deep", "", "d"));
    EXPECT_TRUE(r.key_exists("Software\\Classes\\X")) << "keys above a value exist";
    EXPECT_TRUE(r.key_exists("software\\classes\\x\\SUB")) << "keys compare without case";
    // Quotes, backslashes, "=" and brackets must survive the file, so the writer has to escape
    // them.
    ASSERT_TRUE(r.set_value("Software\\Classes\\X", "Quote \"and\" \\ back", "va\"l\\ue = [x]"));
    ASSERT_TRUE(r.set_value("Software\\Classes\\XY", "", "sibling"));
    ASSERT_TRUE(r.create_key("Software\\Classes\\X\\Empty"));

    /* read back through a fresh object: the file holds it all */
    ClassRegistry again;
    EXPECT_EQ(again.value("Software\\Classes\\X", "Quote \"and\" \\ back"), "va\"l\\ue = [x]");
    EXPECT_EQ(again.value("Software\\Classes\\X\\Sub\\Deep"), "d");
    // Only direct children are listed: "Deep" sits below Sub, and "XY" is a sibling.
    EXPECT_EQ(again.subkeys("Software\\Classes\\X"), (std::vector<std::string>{"Empty", "Sub"}));
    EXPECT_FALSE(again.value("Software\\Classes\\X", "missing"));

    // Line breaks are refused in both names and data, since the file is read line by line.
    EXPECT_FALSE(r.set_value("Software\\Classes\\X", "a\nb", "v")) << "no line breaks";
    EXPECT_FALSE(r.set_value("Software\\Classes\\X", "n", "v\r"));

    // The removal takes the whole subtree but stops at the "\" boundary, so XY survives. Removing
    // a key that never existed still succeeds.
    ASSERT_TRUE(r.remove_key("Software\\Classes\\X"));
    EXPECT_FALSE(r.key_exists("Software\\Classes\\X\\Sub\\Deep"));
    EXPECT_FALSE(r.key_exists("Software\\Classes\\X"));
    EXPECT_EQ(r.value("Software\\Classes\\XY"), "sibling") << "a key sharing the prefix stays";
    EXPECT_TRUE(r.remove_key("Software\\Classes\\Never"));

    // Removing a key's last value leaves the key itself in place.
    ASSERT_TRUE(r.remove_value("Software\\Classes\\XY", ""));
    EXPECT_FALSE(r.value("Software\\Classes\\XY"));
    EXPECT_TRUE(r.key_exists("Software\\Classes\\XY"));
}

TEST(ClassRegistry, DamagedFileLinesAreSkipped)
{
    ScratchEnv env;
    ClassRegistry r;
    ASSERT_TRUE(r.set_value("A\\B", "n", "v"));
    {
        std::ofstream out(r.path(), std::ios::app);
        // The good section [A\C] follows the damaged lines and still loads. The "@=novalue" line,
        // whose data is unquoted, sets no default for A\B.
        out << "garbage line\n\"unterminated=\"x\n@=novalue\n[A\\C]\n\"k\"=\"v\"\n[broken\n";
    }
    ClassRegistry again;
    EXPECT_EQ(again.value("A\\B", "n"), "v");
    EXPECT_EQ(again.value("A\\C", "k"), "v");
    EXPECT_FALSE(again.value("A\\B", ""));
}
