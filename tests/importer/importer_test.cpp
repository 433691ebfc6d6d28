// The documentation sets found on a machine (a small one made here), and the
// import dialog: sets listed from a worker with their pages and keywords,
// the chosen ones imported by qpk into the user's folder with progress,
// failures and sets without pages named in red rows, nothing half-written.
#include "dlg_import.h"
#include "doc_sets.h"
#include "resource_manager.h"

#include "files.h"
#include "temp_dir.h"

#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <fstream>

namespace fs = std::filesystem;
using namespace qvx::importer;
using qvx::test::TempDir;
using qvx::test::write_file;

namespace {

void sphinx_tree(const fs::path &dir, const std::string &project)
{
    /* an inventory with no entries: a header and an empty zlib stream */
    write_file(dir / "objects.inv",
               "# Sphinx inventory version 2\n# Project: " + project +
                   "\n# Version: 2.0\n# The remainder of this file is compressed using zlib.\n" +
                   std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    write_file(dir / "index.html",
               "<html><head><title>" + project + "</title></head><body><p>Start.</p></body></html>");
    write_file(dir / "page.html", "<html><head><title>Page</title></head><body></body></html>");
}

// Writes a devhelp2 book with empty chapters and functions, plus its start page. Both the book's
// name attribute and the folder the tests give it are "wk", so the expected wk.qpk holds whichever
// of the two names the package.
void devhelp_book(const fs::path &dir)
{
    write_file(dir / "wk.devhelp2",
               "<?xml version=\"1.0\"?><book xmlns=\"http://www.devhelp.net/book\" title=\"Widget Kit\" "
               "link=\"index.html\" name=\"wk\"><chapters/><functions/></book>");
    write_file(dir / "index.html", "<html><head><title>WK</title></head><body></body></html>");
}

} // namespace

// Each private slot is one test case; QTEST_MAIN runs them in declaration order.
class ImporterTest : public QObject {
    Q_OBJECT
private slots:
    void findsSetsOncePerFolder();
    void packageNames();
    void dialogImportsTheChosenSets();
    void dialogNamesAFailedImport();
    void booksWithPagesUnderTheirBase();
    void setsNameTheirPackages();
    void addedFolderIsRemembered();
    void installedDevhelpBookIsListed();
};

// The doc root holds one valid Sphinx tree reached by two paths, a look-alike inventory, a set too
// deep, a set nested in another and a set with an empty project. Only Widget Kit, plain-sphinx and
// Python 2.0 may come back, in that order.
void ImporterTest::findsSetsOncePerFolder()
{
    TempDir dir;
    const fs::path books = dir / "devhelp/books", doc = dir / "doc";
    devhelp_book(books / "wk");
    sphinx_tree(doc / "python3.11-doc/html", "Python");
    fs::create_directories(doc / "python3-doc");
    // The relative target resolves from doc/python3-doc to doc/python3.11-doc/html, so both paths
    // name one tree and a single Python set is expected.
    fs::create_symlink("../python3.11-doc/html", doc / "python3-doc/html"); /* the same tree twice */
    write_file(doc / "other/objects.inv", "not an inventory");              /* another tool's file */
    write_file(doc / "other/index.html", "<html></html>");
    sphinx_tree(doc / "a/b/c/d/e/deep", "TooDeep");                  /* below the depth looked at */
    sphinx_tree(doc / "plain-sphinx/html/_sources/nested", "Inner"); /* inside a set: not its own */
    sphinx_tree(doc / "plain-sphinx/html", "");

    // The third root does not exist; the call still returns the three sets, so a missing root is
    // passed over rather than ending the scan.
    std::vector<DocSet> sets = find_doc_sets({books, doc, dir / "missing"}, 4);
    QCOMPARE(sets.size(), std::size_t(3));
    QCOMPARE(QString::fromStdString(sets[0].title), QStringLiteral("Widget Kit"));
    QCOMPARE(QString::fromStdString(sets[0].kind), QStringLiteral("Devhelp"));
    QCOMPARE(QString::fromStdString(sets[0].package_name), QStringLiteral("wk.qpk"));
    QCOMPARE(QString::fromStdString(sets[1].title), QStringLiteral("plain-sphinx"));
    QCOMPARE(QString::fromStdString(sets[2].title), QStringLiteral("Python 2.0"));
    QCOMPARE(QString::fromStdString(sets[2].kind), QStringLiteral("Sphinx"));
}

// Derives a package file name from a folder path. A trailing html and a trailing slash are
// dropped, and a space becomes "_" with the parent joined by "-". A leading dot gets a "doc"
// prefix, and each non-ASCII byte becomes "_": Ü and ï are two UTF-8 bytes each, giving "__n__".
void ImporterTest::packageNames()
{
    const struct {
        const char *folder;
        const char *name;
    } cases[] = {
        {"/usr/share/doc/python3.11-doc/html", "python3.11-doc.qpk"},
        {"/usr/share/devhelp/books/glib/", "glib.qpk"},
        {"/usr/share/doc/x y/docs", "x_y-docs.qpk"},
        {"/d/.hidden", "doc.hidden.qpk"},
        {"/d/Ünï", "__n__.qpk"}, /* bytes outside ASCII */
    };
    // Both sides are turned into QString so a failing case prints readable names.
    for (const auto &c : cases)
        QCOMPARE(QString::fromStdString(package_name_for(c.folder)), QString::fromUtf8(c.name));
}

// A devhelp book and a Sphinx set titled "Demo 2.0" are imported. The program folder already holds
// Demo-2.0.qpk, so the user's copy must take another name.
void ImporterTest::dialogImportsTheChosenSets()
{
    TempDir dir;
    devhelp_book(dir / "roots/books/wk");
    sphinx_tree(dir / "roots/doc/demo/html", "Demo");
    fs::create_directories(dir / "program");
    // Only the file's existence matters, not its content.
    write_file(dir / "program/Demo-2.0.qpk", "the program directory's own package of that name");
    const QString user = QString::fromStdString((dir / "data/packages").string());

    // The arguments are the qpk tool built with the tests, the user's package folder (not created
    // yet) and the program folder whose packages names must not clash with.
    CDlgImport dialog(QStringLiteral(QPK_BINARY), user, QString::fromStdString((dir / "program").string()));
    dialog.set_scan_roots({dir / "roots/books", dir / "roots/doc"});
    QSignalSpy found(&dialog, &CDlgImport::sets_found);
    QSignalSpy imported(&dialog, &CDlgImport::packages_imported);
    QSignalSpy finished(&dialog, &CDlgImport::import_finished);
    // Before any scan the list is empty, so start_import refuses and returns false.
    QVERIFY(!dialog.start_import()); /* nothing listed, nothing chosen */
    dialog.start_scan();
    // The scan runs on a worker. sets_found carries the number of sets listed, here 2.
    QVERIFY(found.wait(20000));
    QCOMPARE(found.at(0).at(0).toInt(), 2);
    QVERIFY(!dialog.start_import()); /* nothing chosen */
    dialog.choose(0, true);
    dialog.choose(1, true);
    QVERIFY(dialog.start_import());
    // importing() is already true when start_import returns, so the import runs in the background
    // and the test waits on import_finished.
    QVERIFY(dialog.importing());
    QVERIFY(finished.wait(60000));
    // import_finished carries (imported, failed), here (2, 0). packages_imported fires once with
    // all new package paths in row order.
    QCOMPARE(finished.at(0).at(0).toInt(), 2);
    QCOMPARE(finished.at(0).at(1).toInt(), 0);
    QCOMPARE(imported.size(), 1);
    const QStringList packages = imported.at(0).at(0).toStringList();
    /* Demo-2.0.qpk is taken in the program directory: the user's copy is named apart */
    QCOMPARE(packages, (QStringList{user + QStringLiteral("/wk.qpk"), user + QStringLiteral("/user-Demo-2.0.qpk")}));
    for (const QString &p : packages)
        QVERIFY2(fs::file_size(p.toStdString()) > 0, qPrintable(p));
    // The progress bar counts to 1000, and a finished import leaves it full.
    QCOMPARE(dialog.findChild<QProgressBar *>(QStringLiteral("import_progress"))->value(), 1000);
    // Listing the whole folder proves nothing else was left behind, such as a partial or temporary
    // file. The sort is needed because directory_iterator gives no order.
    std::vector<std::string> left;
    for (const auto &e : fs::directory_iterator(dir / "data/packages"))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    QCOMPARE(left, (std::vector<std::string>{"user-Demo-2.0.qpk", "wk.qpk"}));
    /* the counts read before → after */
    QCOMPARE(dialog.row_text(1, kColPages), QStringLiteral("2 → 2"));
    QCOMPARE(dialog.row_text(1, kColKeywords), QStringLiteral("0 → 0"));

    /* listed again: both show as imported */
    dialog.start_scan();
    // The same spy is reused; wait() returns on the next emission, the one from this second scan.
    QVERIFY(found.wait(20000));
    auto *list = dialog.findChild<QTreeWidget *>(QStringLiteral("import_sets"));
    // The row text is compared against the resource string rather than a literal, so the check
    // does not depend on the interface language.
    QVERIFY(list->topLevelItem(1)->text(0).endsWith(QString::fromStdString([] {
        std::string s;
        GetResourceManager()->LoadString(s, kStrImportAlready);
        return s;
    }())));
}

// The set's tree is deleted after the scan. The import must then count one failure, emit no
// packages, name the set and the system's error in the status line, leave no package file and mark
// the row red.
void ImporterTest::dialogNamesAFailedImport()
{
    TempDir dir;
    sphinx_tree(dir / "doc/gone/html", "Gone");
    const QString user = QString::fromStdString((dir / "data/packages").string());
    // The program folder is the empty temp root, so no name clash changes the package name.
    CDlgImport dialog(QStringLiteral(QPK_BINARY), user, QString::fromStdString(dir.path().string()));
    dialog.set_scan_roots({dir / "doc"});
    QSignalSpy found(&dialog, &CDlgImport::sets_found);
    QSignalSpy imported(&dialog, &CDlgImport::packages_imported);
    QSignalSpy finished(&dialog, &CDlgImport::import_finished);
    dialog.start_scan();
    QVERIFY(found.wait(20000));
    fs::remove_all(dir / "doc/gone"); /* gone between the scan and the import */
    dialog.choose(0, true);
    QVERIFY(dialog.start_import());
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
    QCOMPARE(finished.at(0).at(1).toInt(), 1);
    QCOMPARE(imported.size(), 0);
    QVERIFY2(dialog.status_text().contains(QStringLiteral("Gone")), qPrintable(dialog.status_text()));
    QVERIFY2(dialog.status_text().contains(QStringLiteral("No such file")), qPrintable(dialog.status_text()));
    QVERIFY(!fs::exists(dir / "data/packages/gone.qpk"));
    QVERIFY(dialog.row_failed(0));
}

/* A book in a books folder of its own: its pages are counted under its
 * base, the base folder is not listed again, and a book whose base is
 * gone is a red row that cannot be chosen. */
void ImporterTest::booksWithPagesUnderTheirBase()
{
    TempDir dir;
    const fs::path books = dir / "share/devhelp/books", doc = dir / "share/doc";
    // A folder with two pages and an inventory that is not one; the sig-2.0 book below points its
    // base at it and names two keywords in it.
    write_file(doc / "sig-doc/reference/html/index.html", "<html><title>Sig</title></html>");
    write_file(doc / "sig-doc/reference/html/classsig.html", "<html><title>sig</title></html>");
    write_file(doc / "sig-doc/reference/html/objects.inv", "not an inventory");
    write_file(books / "sig-2.0/sig-2.0.devhelp2",
               "<book xmlns=\"http://www.devhelp.net/book\" title=\"Sig Reference\" name=\"sig-2.0\" base=\"" +
                   (doc / "sig-doc/reference/html").string() +
                   "\" link=\"index.html\"><functions><keyword name=\"sig::signal::connect()\" "
                   "link=\"classsig.html#a1\"/><keyword name=\"sig::slot\" link=\"classsig.html#a2\"/>"
                   "</functions></book>");
    write_file(books / "moved/moved.devhelp2",
               "<book title=\"Moved Away\" name=\"moved\" base=\"/nonexistent/moved/html\" link=\"index.html\"/>");
    write_file(books / "lonely/lonely.devhelp2", "<book title=\"Lonely\" name=\"lonely\" link=\"index.html\"/>");

    std::vector<DocSet> sets = find_doc_sets({books, doc}, 4);
    QCOMPARE(sets.size(), std::size_t(3));
    QCOMPARE(QString::fromStdString(sets[0].title), QStringLiteral("Lonely"));
    QVERIFY(!sets[0].problem.empty());
    QCOMPARE(QString::fromStdString(sets[1].title), QStringLiteral("Moved Away"));
    QVERIFY2(QString::fromStdString(sets[1].problem).contains(QStringLiteral("/nonexistent/moved/html")),
             sets[1].problem.c_str());
    QCOMPARE(QString::fromStdString(sets[2].title), QStringLiteral("Sig Reference"));
    // Both sides are long because pages and keywords are compared as long. The two pages are the
    // two HTML files under the base; the two keywords are the book's keyword elements.
    QCOMPARE(sets[2].pages, 2L);
    QCOMPARE(sets[2].keywords, 2L);
    QVERIFY(sets[2].problem.empty());
    QCOMPARE(QString::fromStdString(sets[2].package_name), QStringLiteral("sig-2.0.qpk"));

    const QString user = QString::fromStdString((dir / "data/packages").string());
    CDlgImport dialog(QStringLiteral(QPK_BINARY), user, QString::fromStdString(dir.path().string()));
    dialog.set_scan_roots({books, doc});
    QSignalSpy found(&dialog, &CDlgImport::sets_found);
    QSignalSpy finished(&dialog, &CDlgImport::import_finished);
    dialog.start_scan();
    QVERIFY(found.wait(20000));
    QVERIFY(dialog.row_failed(0));
    QVERIFY(dialog.row_failed(1));
    QVERIFY(!dialog.row_failed(2));
    // The red rows are chosen too, yet finished reports one import and no failure: the rows with a
    // problem are neither imported nor counted as failed.
    for (int row = 0; row < 3; ++row)
        dialog.choose(row, true);
    QVERIFY(dialog.start_import());
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.at(0).at(0).toInt(), 1); /* only the book with pages was offered */
    QCOMPARE(finished.at(0).at(1).toInt(), 0);
    QCOMPARE(dialog.row_text(2, kColPages), QStringLiteral("2 → 2"));
    QCOMPARE(dialog.row_text(2, kColKeywords), QStringLiteral("2 → 2"));
    QVERIFY(fs::file_size(dir / "data/packages/sig-2.0.qpk") > 0);
}

// Derives a package file name from a set's title. Runs of spaces become one "-", ends are trimmed,
// "/" is dropped and "+" is kept, as in "  GTK+ 3  Reference/Manual " →
// GTK+-3-ReferenceManual.qpk. A title of only dots and slashes, or an empty one, gives an empty
// name.
void ImporterTest::setsNameTheirPackages()
{
    const struct {
        const char *name;
        const char *file;
    } cases[] = {
        {"Python 3.11", "Python-3.11.qpk"},
        {"libsigc++-2.0", "libsigc++-2.0.qpk"},
        {"  GTK+ 3  Reference/Manual ", "GTK+-3-ReferenceManual.qpk"},
        {"../..", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        QCOMPARE(QString::fromStdString(package_name_from(c.name)), QString::fromUtf8(c.file));
}

/* "Add folder…": a plain HTML tree joins the list with its pages counted,
 * stays there for the next scan, and imports by its folders. */
void ImporterTest::addedFolderIsRemembered()
{
    TempDir dir;
    // Points the config folder at the temp folder, so the remembered folder list is written there
    // and not into the user's own settings.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((dir / "config").string()));
    write_file(dir / "project/docs/index.html", "<html><head><title>Proj Guide</title></head><body></body></html>");
    write_file(dir / "project/docs/api/a.html", "<html><head><title>A</title></head><body></body></html>");
    // The scan root is empty, so the only set listed is the added folder.
    fs::create_directories(dir / "roots");
    const QString user = QString::fromStdString((dir / "data/packages").string());
    CDlgImport dialog(QStringLiteral(QPK_BINARY), user, QString::fromStdString(dir.path().string()));
    dialog.set_scan_roots({dir / "roots"});
    QSignalSpy found(&dialog, &CDlgImport::sets_found);
    QSignalSpy finished(&dialog, &CDlgImport::import_finished);
    dialog.add_folder(QString::fromStdString((dir / "project/docs/").string()));
    QVERIFY(found.wait(20000));
    QCOMPARE(found.last().at(0).toInt(), 1);
    QCOMPARE(dialog.row_text(0, kColKind), QStringLiteral("HTML"));
    // api/a.html counts with index.html, so pages below the top folder are included. There is no
    // arrow yet because nothing has been imported.
    QCOMPARE(dialog.row_text(0, kColPages), QStringLiteral("2"));
    QCOMPARE(CDlgImport::added_folders(), QStringList{QString::fromStdString((dir / "project/docs").string())});

    // A new dialog with the same empty root still lists the folder, so the set can only come from
    // the remembered list that added_folders() reads.
    CDlgImport again(QStringLiteral(QPK_BINARY), user, QString::fromStdString(dir.path().string()));
    again.set_scan_roots({dir / "roots"});
    QSignalSpy found_again(&again, &CDlgImport::sets_found);
    QSignalSpy finished_again(&again, &CDlgImport::import_finished);
    again.start_scan();
    QVERIFY(found_again.wait(20000));
    QCOMPARE(found_again.last().at(0).toInt(), 1);
    again.choose(0, true);
    QVERIFY(again.start_import());
    QVERIFY(finished_again.wait(60000));
    QCOMPARE(finished_again.at(0).at(0).toInt(), 1);
    QCOMPARE(again.row_text(0, kColPages), QStringLiteral("2 → 2"));
    // The name comes from the folder path (project/docs → project-docs), not from the page title
    // "Proj Guide", matching the "x y/docs" case in packageNames.
    QVERIFY(fs::file_size(dir / "data/packages/project-docs.qpk") > 0);
    qunsetenv("XDG_CONFIG_HOME");
}

/* The machine's own devhelp-only book, when installed. */
void ImporterTest::installedDevhelpBookIsListed()
{
    // The test depends on the host's installed book and is skipped where it is absent.
    if (!fs::exists("/usr/share/devhelp/books/libsigc++-2.0/libsigc++-2.0.devhelp2"))
        QSKIP("libsigc++-2.0-doc is not installed (scripts/install-deps installs it)");
    std::vector<DocSet> sets = find_doc_sets({"/usr/share/devhelp/books", "/usr/share/doc"}, 4);
    int books = 0;
    for (const DocSet &s : sets) {
        if (s.package_name == "libsigc++-2.0.qpk") {
            ++books;
            QVERIFY(s.problem.empty());
            QVERIFY(s.pages > 100);
            QVERIFY(s.keywords > 1000);
        }
        // No set may lie inside the book's base folder: those pages belong to the book and must
        // not form a set of their own.
        QVERIFY2(s.path.string().find("libsigc++-2.0-doc/reference/html") == std::string::npos, s.path.c_str());
    }
    // Exactly one set carries the book's package name.
    QCOMPARE(books, 1);
}

// QTEST_MAIN builds the application object and runs every slot. The moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(ImporterTest)
#include "importer_test.moc"
