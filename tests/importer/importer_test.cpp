// The documentation sets found on a machine (a small one made here), and the
// import dialog: sets listed from a worker, the chosen ones imported by qpk
// into the user's folder with progress, failures named, nothing half-written.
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

void devhelp_book(const fs::path &dir)
{
    write_file(dir / "wk.devhelp2",
               "<?xml version=\"1.0\"?><book xmlns=\"http://www.devhelp.net/book\" title=\"Widget Kit\" "
               "link=\"index.html\" name=\"wk\"><chapters/><functions/></book>");
    write_file(dir / "index.html", "<html><head><title>WK</title></head><body></body></html>");
}

} // namespace

class ImporterTest : public QObject {
    Q_OBJECT
private slots:
    void findsSetsOncePerFolder();
    void packageNames();
    void dialogImportsTheChosenSets();
    void dialogNamesAFailedImport();
};

void ImporterTest::findsSetsOncePerFolder()
{
    TempDir dir;
    const fs::path books = dir / "devhelp/books", doc = dir / "doc";
    devhelp_book(books / "wk");
    sphinx_tree(doc / "python3.11-doc/html", "Python");
    fs::create_directories(doc / "python3-doc");
    fs::create_symlink("../python3.11-doc/html", doc / "python3-doc/html"); /* the same tree twice */
    write_file(doc / "other/objects.inv", "not an inventory");              /* another tool's file */
    write_file(doc / "other/index.html", "<html></html>");
    sphinx_tree(doc / "a/b/c/d/e/deep", "TooDeep");                  /* below the depth looked at */
    sphinx_tree(doc / "plain-sphinx/html/_sources/nested", "Inner"); /* inside a set: not its own */
    sphinx_tree(doc / "plain-sphinx/html", "");

    std::vector<DocSet> sets = find_doc_sets({books, doc, dir / "missing"}, 4);
    QCOMPARE(sets.size(), std::size_t(3));
    QCOMPARE(QString::fromStdString(sets[0].title), QStringLiteral("Widget Kit"));
    QCOMPARE(QString::fromStdString(sets[0].kind), QStringLiteral("Devhelp"));
    QCOMPARE(QString::fromStdString(sets[0].package_name), QStringLiteral("wk.qpk"));
    QCOMPARE(QString::fromStdString(sets[1].title), QStringLiteral("plain-sphinx"));
    QCOMPARE(QString::fromStdString(sets[2].title), QStringLiteral("Python 2.0"));
    QCOMPARE(QString::fromStdString(sets[2].kind), QStringLiteral("Sphinx"));
}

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
    for (const auto &c : cases)
        QCOMPARE(QString::fromStdString(package_name_for(c.folder)), QString::fromUtf8(c.name));
}

void ImporterTest::dialogImportsTheChosenSets()
{
    TempDir dir;
    devhelp_book(dir / "roots/books/wk");
    sphinx_tree(dir / "roots/doc/demo/html", "Demo");
    fs::create_directories(dir / "program");
    write_file(dir / "program/demo.qpk", "the program directory's own package of that name");
    const QString user = QString::fromStdString((dir / "data/packages").string());

    CDlgImport dialog(QStringLiteral(QPK_BINARY), user, QString::fromStdString((dir / "program").string()));
    dialog.set_scan_roots({dir / "roots/books", dir / "roots/doc"});
    QSignalSpy found(&dialog, &CDlgImport::sets_found);
    QSignalSpy imported(&dialog, &CDlgImport::packages_imported);
    QSignalSpy finished(&dialog, &CDlgImport::import_finished);
    QVERIFY(!dialog.start_import()); /* nothing listed, nothing chosen */
    dialog.start_scan();
    QVERIFY(found.wait(20000));
    QCOMPARE(found.at(0).at(0).toInt(), 2);
    QVERIFY(!dialog.start_import()); /* nothing chosen */
    dialog.choose(0, true);
    dialog.choose(1, true);
    QVERIFY(dialog.start_import());
    QVERIFY(dialog.importing());
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.at(0).at(0).toInt(), 2);
    QCOMPARE(finished.at(0).at(1).toInt(), 0);
    QCOMPARE(imported.size(), 1);
    const QStringList packages = imported.at(0).at(0).toStringList();
    /* demo.qpk is taken in the program directory: the user's copy is named apart */
    QCOMPARE(packages, (QStringList{user + QStringLiteral("/wk.qpk"), user + QStringLiteral("/user-demo.qpk")}));
    for (const QString &p : packages)
        QVERIFY2(fs::file_size(p.toStdString()) > 0, qPrintable(p));
    QCOMPARE(dialog.findChild<QProgressBar *>(QStringLiteral("import_progress"))->value(), 1000);
    std::vector<std::string> left;
    for (const auto &e : fs::directory_iterator(dir / "data/packages"))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    QCOMPARE(left, (std::vector<std::string>{"user-demo.qpk", "wk.qpk"}));

    /* listed again: both show as imported */
    dialog.start_scan();
    QVERIFY(found.wait(20000));
    auto *list = dialog.findChild<QTreeWidget *>(QStringLiteral("import_sets"));
    QVERIFY(list->topLevelItem(1)->text(0).endsWith(QString::fromStdString([] {
        std::string s;
        GetResourceManager()->LoadString(s, kStrImportAlready);
        return s;
    }())));
}

void ImporterTest::dialogNamesAFailedImport()
{
    TempDir dir;
    sphinx_tree(dir / "doc/gone/html", "Gone");
    const QString user = QString::fromStdString((dir / "data/packages").string());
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
}

QTEST_MAIN(ImporterTest)
#include "importer_test.moc"
