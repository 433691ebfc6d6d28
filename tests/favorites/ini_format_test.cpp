/*
 * The registry files' text format: every name and value survives a round
 * trip, hand edits are read, and damaged text loses only its damaged lines.
 */
#include "config_home.h"
#include "ini_format.h"

#include <QBuffer>
#include <QRandomGenerator>

namespace ini = qvx::platform::ini;

namespace {

// Every byte value from 0 to 255 appears once, in order, so the stored QByteArray covers NUL,
// control and high bytes.
QByteArray allBytes()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b += char(i);
    return b;
}

// Names and values here clash with the text syntax: surrounding spaces, '=', '[', ';', '#', '%'
// sequences, control characters, '@ByteArray(' and '@StringList(' lookalikes kept as plain
// strings, non-ASCII text, empty string and bytes, a list with commas and an empty element, and
// keys with no, one and two slashes.
QSettings::SettingsMap trickyMap()
{
    QSettings::SettingsMap m;
    m.insert(QStringLiteral("Favor\\URL/plain"), QStringLiteral("qvfs:vx.qpk:/a.htm"));
    m.insert(QStringLiteral("Favor\\URL/%order"), QStringLiteral("a/b/%25/c"));
    m.insert(QStringLiteral("Favor\\URL/ spaced = [name] ; # "), QStringLiteral("  spaced value  "));
    m.insert(QStringLiteral("Favor\\URL/;starts like a comment"), QStringLiteral("#also"));
    m.insert(QStringLiteral("Favor\\URL/[starts like a section"), QStringLiteral("x"));
    m.insert(QStringLiteral("Favor\\URL/帮助 教程.pdf"), QStringLiteral("查询(全部;全部;全部)"));
    m.insert(QStringLiteral("Favor\\URL/ctrl\x01\t\r\n"), QStringLiteral("line1\nline2\r\n\ttab\x7f"));
    m.insert(QStringLiteral("Favor\\URL/at"), QStringLiteral("@ByteArray(not bytes)"));
    m.insert(QStringLiteral("Favor\\URL/at2"), QStringLiteral("@StringList(a,b)"));
    m.insert(QStringLiteral("Favor\\URL/percent"), QStringLiteral("100% %41 %zz %"));
    m.insert(QStringLiteral("Favor\\URL/empty"), QString());
    m.insert(QStringLiteral("QVX\\State/Position"), allBytes());
    m.insert(QStringLiteral("QVX\\State/Empty bytes"), QByteArray());
    m.insert(QStringLiteral("Lists/list"),
             QStringList{QStringLiteral("a,b"), QStringLiteral(" c "), QStringLiteral("@d)"), QString(),
                         QStringLiteral("e")});
    m.insert(QStringLiteral("[section]=;#/x"), QStringLiteral("odd section name"));
    m.insert(QStringLiteral("group/sub/key"), QStringLiteral("nested groups"));
    m.insert(QStringLiteral("toplevel"), QStringLiteral("no group"));
    m.insert(QStringLiteral("😀 ✓/Ünï"), QStringLiteral("😀"));
    return m;
}

} // namespace

TEST(IniFormat, EveryNameAndValueRoundTrips)
{
    const QSettings::SettingsMap m = trickyMap();
    QSettings::SettingsMap back;
    ini::parse(ini::serialize(m), back);
    // The keys are compared first because the loop below walks only the original map and would not
    // see an extra key.
    EXPECT_EQ(back.keys(), m.keys());
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        EXPECT_EQ(back.value(it.key()), it.value()) << it.key().toStdString();
}

TEST(IniFormat, HandEditedTextIsRead)
{
    // The expected map shows how this text is read. Comments and blank lines are dropped, and
    // section names, names and values are trimmed. Lines without '=' or without a name are
    // skipped. Section and key names are percent-decoded (%5C gives the backslash, and the UTF-8
    // escapes give 帮助). The invalid escape %zz in a value stays literal. An unclosed '[' still
    // opens section "unterminated". CRLF and LF line ends are both accepted.
    const QByteArray text = "; a comment\r\n"
                            "# another\r\n"
                            "\r\n"
                            "  [OPTION]  \r\n"
                            "  REUSE_WND =  0 \r\n"
                            "RESULT_NUM=20\r\n"
                            "no equals sign here\r\n"
                            "=no name\r\n"
                            "[Favor%5CURL]\n"
                            "%E5%B8%AE%E5%8A%A9=qvfs:%zz\n"
                            "[unterminated\n"
                            "k=v\n";
    QSettings::SettingsMap m;
    ini::parse(text, m);
    QSettings::SettingsMap want;
    want.insert(QStringLiteral("OPTION/REUSE_WND"), QStringLiteral("0"));
    want.insert(QStringLiteral("OPTION/RESULT_NUM"), QStringLiteral("20"));
    want.insert(QStringLiteral("Favor\\URL/帮助"), QStringLiteral("qvfs:%zz"));
    want.insert(QStringLiteral("unterminated/k"), QStringLiteral("v"));
    EXPECT_EQ(m, want);
}

TEST(IniFormat, DamagedTextLosesOnlyItsDamagedLines)
{
    const QSettings::SettingsMap m = trickyMap();
    const QByteArray text = ini::serialize(m);
    // Cut the text anywhere: every setting read back is one of the originals,
    // except at most the one on the cut line.
    for (qsizetype cut = 0; cut <= text.size(); cut += 7) {
        QSettings::SettingsMap back;
        ini::parse(text.left(cut), back);
        // A setting counts as differing when its key is not in the original map or its value
        // changed, as a truncated last line can produce.
        int differing = 0;
        for (auto it = back.cbegin(); it != back.cend(); ++it)
            differing += !(m.contains(it.key()) && m.value(it.key()) == it.value());
        EXPECT_LE(differing, 1) << "cut at " << cut;
    }
    // Random bytes: nothing crashes, and whatever comes back is usable.
    QRandomGenerator rng(12345);
    for (int round = 0; round < 500; ++round) {
        QByteArray junk(int(rng.bounded(1, 400)), '\0');
        for (char &c : junk)
            c = char(rng.bounded(256));
        // Odd rounds splice the junk between a prefix and a suffix of valid text, so garbage also
        // lands inside a good file.
        if (round % 2)
            junk = text.left(rng.bounded(text.size())) + junk + text.mid(rng.bounded(text.size()));
        QSettings::SettingsMap back;
        ini::parse(junk, back);
        for (auto it = back.cbegin(); it != back.cend(); ++it) {
            // For any input, no key may be empty or have an empty group or name part, which means
            // no leading, trailing or doubled slash.
            EXPECT_FALSE(it.key().isEmpty());
            EXPECT_FALSE(it.key().startsWith(u'/') || it.key().endsWith(u'/') || it.key().contains(u"//"));
        }
    }
}

TEST(IniFormat, WriteReportsAShortWrite)
{
    // A device that takes only the first 10 bytes of every write.
    class ShortDevice : public QBuffer {
    protected:
        // It reports only the bytes it took, so a writer that checks each write's return value
        // sees the shortfall.
        qint64 writeData(const char *data, qint64 len) override
        {
            return QBuffer::writeData(data, std::min<qint64>(len, 10));
        }
    };
    ShortDevice dev;
    ASSERT_TRUE(dev.open(QIODevice::WriteOnly));
    // trickyMap's text is far longer than 10 bytes, so write() must return false.
    EXPECT_FALSE(ini::write(dev, trickyMap()));

    QBuffer ok;
    ASSERT_TRUE(ok.open(QIODevice::WriteOnly));
    EXPECT_TRUE(ini::write(ok, trickyMap()));
    // On a healthy device write() must produce exactly serialize()'s bytes, which keeps the two
    // paths from drifting apart.
    EXPECT_EQ(ok.data(), ini::serialize(trickyMap()));
}
