// html2pdf, the tool that makes the tutorial PDF at build time: a titled,
// paged document from a page; clear failures that leave no output.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

// Runs the tool through the shell with Qt's offscreen platform, so no display is needed, and
// discards stderr. The result is the exit code, or -1 when the tool did not exit normally, e.g.
// when killed by a signal.
int run(const std::string &args)
{
    const std::string command = std::string("QT_QPA_PLATFORM=offscreen '") + HTML2PDF_BINARY + "' " + args +
        " 2>/dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void write(const QString &path, const QByteArray &bytes)
{
    // Opening WriteOnly truncates any earlier content; the file is closed when f goes out of
    // scope.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Single quotes keep spaces and non-ASCII names intact for the shell.
std::string q(const QString &path) { return "'" + path.toStdString() + "'"; }

} // namespace

// Two page-break-before headings after the first give three pages. The title comes from <title>,
// and the last chapter's text must land on page index 2. No "教程.pdf.new" may remain.
TEST(Html2Pdf, WritesATitledDocumentWithAPagePerChapter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString in = dir.filePath("教程.htm"), out = dir.filePath("教程.pdf");
    write(in,
          "<html><head><meta charset=\"utf-8\"><title>教程 Tutorial</title></head><body>"
          "<h1>一</h1><p>first</p>"
          "<h1 style=\"page-break-before: always\">二</h1><p>second</p>"
          "<h1 style=\"page-break-before: always\">三</h1><p>third 第三章</p></body></html>");
    ASSERT_EQ(run(q(in) + " " + q(out)), 0);
    QPdfDocument doc;
    doc.load(out);
    ASSERT_EQ(doc.status(), QPdfDocument::Status::Ready);
    EXPECT_EQ(doc.pageCount(), 3);
    EXPECT_EQ(doc.metaData(QPdfDocument::MetaDataField::Title).toString(), QStringLiteral("教程 Tutorial"));
    EXPECT_TRUE(doc.getAllText(2).text().contains(QStringLiteral("第三章")));
    EXPECT_FALSE(QFile::exists(out + ".new"));
}

TEST(Html2Pdf, FailsWithoutOutputOnBadInput)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString untitled = dir.filePath("untitled.htm"), out = dir.filePath("out.pdf");
    write(untitled, "<html><head><title>  </title></head><body><p>text</p></body></html>");
    struct Case {
        std::string args;
        int status;
    };
    // Exit 1 means a page that cannot be turned into a document, and 2 means wrong arguments.
    // After every case, neither out nor out + ".new" may exist. Since all cases share out, a file
    // left by one case also fails the later ones.
    const Case cases[] = {
        {q(untitled) + " " + q(out), 1},                    /* a blank title */
        {q(dir.filePath("missing.htm")) + " " + q(out), 1}, /* no such page */
        {q(untitled), 2},                                   /* usage */
        {"--font", 2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.args), c.status) << c.args;
        EXPECT_FALSE(QFile::exists(out)) << c.args;
        EXPECT_FALSE(QFile::exists(out + ".new")) << c.args;
    }
}

// A failed run (no title, exit 1) must leave the existing out.pdf with its "old" bytes.
TEST(Html2Pdf, AFailedRunKeepsTheOldDocument)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString in = dir.filePath("untitled.htm"), out = dir.filePath("out.pdf");
    write(in, "<html><body>no title</body></html>");
    write(out, "old");
    EXPECT_EQ(run(q(in) + " " + q(out)), 1);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
}
