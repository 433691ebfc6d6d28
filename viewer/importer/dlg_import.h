/*
 * CDlgImport: "Import documentation…". Lists the documentation sets found
 * on this machine and the plain HTML folders the user added with "Add
 * folder…" (remembered under "Software\Orkan-VX\Import", value "Folders",
 * one folder a line) with their pages and keywords (doc_sets.h; the scan
 * runs on a worker thread), and imports the chosen ones into the user's
 * package folder with `qpk import`, one process at a time, behind a
 * progress bar that counts pages; the window never waits for either. A set
 * without pages, or whose import failed, is a red row that says why. After
 * an import the counts read "before → after". When at least one set was
 * imported it says so through packages_imported, and the frame indexes
 * them.
 *
 * Texts come from the current resource manager (kStrImport*).
 */
#ifndef QVX_IMPORTER_DLG_IMPORT_H
#define QVX_IMPORTER_DLG_IMPORT_H

#include "doc_sets.h"

#include <QDialog>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <vector>

class QLabel;
class QResizeEvent;
class QProcess;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace qvx::importer {

/* The dialog's texts in the resources. */
enum ImportText : unsigned {
    kStrImportTitle = 32961,
    kStrImportScanning = 32962,
    kStrImportFound = 32963,
    kStrImportNone = 32964,
    kStrImportButton = 32965,
    kStrImportClose = 32966,
    kStrImportRunning = 32967, /* %1: the set's title */
    kStrImportDone = 32968,    /* %1: how many */
    kStrImportFailed = 32969,  /* %1: the set's title, %2: the reason */
    kStrImportColumns = 32970, /* the column titles, separated by tabs */
    kStrImportAlready = 32971,
    kStrImportAddFolder = 32972,
    kStrImportNoPages = 32973, /* %1: the reason */
};

/* The columns of the list. */
enum ImportColumn : int { kColTitle, kColKind, kColPages, kColKeywords, kColLocation };

} // namespace qvx::importer

class CDlgImport : public QDialog {
    Q_OBJECT
public:
    /* `qpk`: the package tool; `user_packages`: where imported packages
     * go; `program_dir`: whose package names are not taken again. */
    CDlgImport(QString qpk, QString user_packages, QString program_dir, QWidget *parent = nullptr);
    ~CDlgImport() override;

    /* Folders to look in (default: qvx::importer::default_scan_roots()). */
    void set_scan_roots(std::vector<std::filesystem::path> roots) { roots_ = std::move(roots); }
    /* Starts looking for sets on a worker thread; sets_found follows. */
    void start_scan();
    /* Checks the set at row `row` (for callers that choose without a mouse). */
    void choose(int row, bool chosen);
    /* Adds the plain HTML folder `folder` to the list and remembers it;
     * counts its pages on a worker thread, then sets_found follows. */
    void add_folder(const QString &folder);
    /* The folders added, as remembered. */
    static QStringList added_folders();
    /* Imports the chosen sets; false when none is chosen or one runs. */
    bool start_import();

    int set_count() const { return static_cast<int>(sets_.size()); }
    bool importing() const { return process_ != nullptr; }
    QString status_text() const;
    /* What the row of the set `row` says in `column`; its colour is red
     * when the set cannot be or was not imported. */
    QString row_text(int row, int column) const;
    bool row_failed(int row) const;

signals:
    void sets_found(int count);
    /* The packages written, as full paths; after the last set. */
    void packages_imported(const QStringList &packages);
    void import_finished(int imported, int failed);

protected:
    void reject() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scan_in_worker(std::vector<std::filesystem::path> roots, QStringList folders);
    void show_sets(const std::vector<qvx::importer::DocSet> &sets);
    void mark_failed(int row, const QString &reason);
    /* The status line: a long one-line text is elided in the middle. */
    void set_status(const QString &text, bool one_line = false);
    void run_next();
    void on_output();
    void on_finished(int code);
    QString target_of(const qvx::importer::DocSet &set) const;

    QString qpk_, user_packages_, program_dir_;
    std::vector<std::filesystem::path> roots_;
    std::vector<qvx::importer::DocSet> sets_;
    QLabel *status_ = nullptr;
    QTreeWidget *list_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QPushButton *import_ = nullptr;
    QPushButton *add_folder_ = nullptr;
    QPushButton *close_ = nullptr;
    QProcess *process_ = nullptr;
    std::vector<int> queue_;    /* rows still to import */
    long long pages_total_ = 0; /* pages of the sets in this import */
    long long pages_done_ = 0;  /* pages of the sets already through */
    QString status_full_;
    bool status_one_line_ = false;
    bool scanning_ = false;
    int current_ = -1;
    QByteArray output_;
    QStringList imported_;
    QStringList failures_;
};

#endif
