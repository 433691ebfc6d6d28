/*
 * CDlgImport (dlg_import.h): the scan on a worker, the imports one qpk
 * process at a time, progress by pages, red rows for sets that cannot be or
 * were not imported.
 */
#include "dlg_import.h"

#include "qt/registry.h"
#include "resource_manager.h"
#include "worker_pool.h"

#include <QBrush>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace qvx::importer;

namespace {

// Loads the resource string `id` from the current resource manager. When there is no manager or no
// such string, it returns an empty QString, so the widget simply shows no text.
QString text(unsigned id)
{
    std::string s;
    if (!GetResourceManager() || !GetResourceManager()->LoadString(s, id))
        return QString();
    return QString::fromStdString(s);
}

// The progress bar runs from 0 to this value, not 0 to 100, so that part of a set's pages moves it
// in finer steps than whole percents.
constexpr int kProgressScale = 1000;

// row_failed recognises a red row only by this exact colour, so show_sets and mark_failed must
// paint with this same constant.
const QColor kFailedColour(192, 0, 0);

qvx::platform::RegistryKey import_key()
{
    return qvx::platform::RegistryKey(QStringLiteral("Software\\Orkan-VX\\Import"));
}

// A negative count stands for "not known" and gives an empty cell: -1 gives "", 42 gives "42".
QString count_text(long n) { return n < 0 ? QString() : QString::number(n); }

} // namespace

// The registry value holds one folder per line. Empty lines are skipped and a folder stored twice
// is returned once.
QStringList CDlgImport::added_folders()
{
    const QString stored = import_key().value(QStringLiteral("Folders")).toString();
    QStringList folders = stored.split(u'\n', Qt::SkipEmptyParts);
    folders.removeDuplicates();
    return folders;
}

// Only the widgets are built here; nothing is scanned until the caller calls start_scan() or
// add_folder().
CDlgImport::CDlgImport(QString qpk, QString user_packages, QString program_dir, QWidget *parent)
    : QDialog(parent), qpk_(std::move(qpk)), user_packages_(std::move(user_packages)),
      program_dir_(std::move(program_dir)), roots_(default_scan_roots())
{
    setObjectName(QStringLiteral("import_dialog"));
    setWindowTitle(text(kStrImportTitle));
    auto *layout = new QVBoxLayout(this);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("import_status"));
    status_->setWordWrap(true);
    layout->addWidget(status_);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("import_sets"));
    list_->setRootIsDecorated(false);
    // The column titles come from one resource string split at tabs, so their order must match the
    // ImportColumn enum.
    list_->setHeaderLabels(text(kStrImportColumns).split(u'\t'));
    /* the counts and the title as wide as they need, the location takes the rest */
    list_->header()->setStretchLastSection(true);
    layout->addWidget(list_, 1);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("import_progress"));
    progress_->setRange(0, kProgressScale);
    progress_->setValue(0);
    layout->addWidget(progress_);
    auto *buttons = new QHBoxLayout;
    add_folder_ = new QPushButton(text(kStrImportAddFolder), this);
    add_folder_->setObjectName(QStringLiteral("import_add_folder"));
    buttons->addWidget(add_folder_);
    buttons->addStretch(1);
    import_ = new QPushButton(text(kStrImportButton), this);
    import_->setObjectName(QStringLiteral("import_button"));
    // Stays disabled until show_sets lists at least one set that can be checked.
    import_->setEnabled(false);
    close_ = new QPushButton(text(kStrImportClose), this);
    close_->setObjectName(QStringLiteral("import_close"));
    buttons->addWidget(import_);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    connect(import_, &QPushButton::clicked, this, [this] { start_import(); });
    connect(close_, &QPushButton::clicked, this, &CDlgImport::reject);
    connect(add_folder_, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, text(kStrImportAddFolder));
        if (!folder.isEmpty())
            add_folder(folder);
    });
    resize(760, 440);
}

// Signals are disconnected first so that on_finished and on_output never run on a dialog being
// destroyed. The wait for the process to end is capped at two seconds.
CDlgImport::~CDlgImport()
{
    if (process_) {
        process_->disconnect(this);
        process_->terminate(); /* qpk removes its unfinished package on SIGTERM */
        process_->waitForFinished(2000);
    }
}

// Returns the full message, even when the label shows it shortened.
QString CDlgImport::status_text() const { return status_full_; }

QString CDlgImport::row_text(int row, int column) const
{
    const QTreeWidgetItem *item = list_->topLevelItem(row);
    return item ? item->text(column) : QString();
}

bool CDlgImport::row_failed(int row) const
{
    const QTreeWidgetItem *item = list_->topLevelItem(row);
    return item && item->foreground(kColTitle).color() == kFailedColour;
}

// The full text is kept in status_full_ so that status_text() and each resize elide again from the
// whole message, not from an already shortened one.
void CDlgImport::set_status(const QString &message, bool one_line)
{
    status_full_ = message;
    status_one_line_ = one_line;
    if (!one_line) {
        status_->setToolTip(QString());
        status_->setText(message);
        return;
    }
    /* a long path or title keeps its start and its end */
    const int width = std::max(80, status_->contentsRect().width());
    const QString shown = status_->fontMetrics().elidedText(message, Qt::ElideMiddle, width);
    // The tooltip carries the whole message only when the label had to shorten it.
    status_->setToolTip(shown == message ? QString() : message);
    status_->setText(shown);
}

void CDlgImport::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Only a one-line status depends on the width; a wrapped multi-line status is left as it is.
    if (status_one_line_)
        set_status(status_full_, true);
}

void CDlgImport::start_scan() { scan_in_worker(roots_, added_folders()); }

void CDlgImport::add_folder(const QString &folder)
{
    // The path is made absolute and normalised, so "/a/b/../c/" and "/a/c" are stored once as
    // "/a/c". The registry is written only for a new folder, but the list is always scanned again.
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QStringList folders = added_folders();
    if (!folders.contains(clean)) {
        folders << clean;
        qvx::platform::RegistryKey key = import_key();
        key.set_value(QStringLiteral("Folders"), folders.join(u'\n'));
        key.sync();
    }
    scan_in_worker(roots_, folders);
}

void CDlgImport::scan_in_worker(std::vector<std::filesystem::path> roots, QStringList folders)
{
    // Ignored while a scan or an import runs, so two workers never write the list at once.
    if (scanning_ || process_)
        return;
    scanning_ = true;
    add_folder_->setEnabled(false);
    set_status(text(kStrImportScanning));
    std::vector<std::filesystem::path> plain;
    for (const QString &f : folders)
        plain.emplace_back(f.toStdString());
    // The worker fills this vector and the posted lambda reads it; the shared pointer keeps it
    // alive for both, even when the dialog is gone.
    auto results = std::make_shared<std::vector<DocSet>>();
    // The dialog may be closed and deleted before the worker ends; the posted lambda tests this
    // pointer before touching it.
    QPointer<CDlgImport> self(this);
    const bool started = qvx::workers::WorkerPool::application().start(
        [self, results, roots = std::move(roots), plain = std::move(plain)] {
            *results = find_doc_sets(roots);
            // An added folder that the scan already found (same file per
            // std::filesystem::equivalent) is not listed twice; any other is appended as a plain
            // set. An error while comparing counts as "not found".
            for (const std::filesystem::path &f : plain) {
                const bool listed = std::any_of(results->begin(), results->end(), [&](const DocSet &s) {
                    std::error_code a, b;
                    return std::filesystem::equivalent(s.path, f, a) && !a && !b;
                });
                if (!listed)
                    results->push_back(plain_doc_set(f));
            }
            // The result is posted, queued, to the application object, so the lambda runs on the
            // user-interface thread; the worker never waits for it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, results] {
                    if (!self)
                        return;
                    self->scanning_ = false;
                    self->add_folder_->setEnabled(true);
                    self->show_sets(*results);
                },
                Qt::QueuedConnection);
        });
    // start() refuses only once the pool is draining. The dialog then shows an empty list instead
    // of waiting for a scan that never comes.
    if (!started) { /* the program is ending */
        scanning_ = false;
        show_sets({});
    }
}

// For example, a set named "foo.qpk" when program_dir already holds "foo.qpk" goes to
// user_packages/user-foo.qpk. show_sets, run_next and on_finished all call this, so each must get
// the same name.
QString CDlgImport::target_of(const DocSet &set) const
{
    QString name = QString::fromStdString(set.package_name);
    /* a name the program directory already uses would be shadowed there */
    if (QFileInfo::exists(program_dir_ + u'/' + name))
        name = QStringLiteral("user-") + name;
    return user_packages_ + u'/' + name;
}

// Rows are created in the order of sets_, so a row index is also an index into sets_;
// start_import, on_output and on_finished rely on this.
void CDlgImport::show_sets(const std::vector<DocSet> &sets)
{
    sets_ = sets;
    list_->clear();
    int offered = 0;
    for (const DocSet &set : sets_) {
        auto *item = new QTreeWidgetItem(list_);
        QString title = QString::fromStdString(set.title);
        // A set that already has a package is still offered; its title only gets a note.
        const bool already = QFileInfo::exists(target_of(set));
        if (already)
            title += text(kStrImportAlready);
        item->setText(kColTitle, title);
        item->setText(kColKind, QString::fromStdString(set.kind));
        item->setText(kColPages, count_text(set.pages));
        item->setText(kColKeywords, count_text(set.keywords));
        item->setText(kColLocation, QString::fromStdString(set.path.string()));
        item->setTextAlignment(kColPages, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(kColKeywords, Qt::AlignRight | Qt::AlignVCenter);
        if (set.problem.empty()) {
            item->setCheckState(kColTitle, Qt::Unchecked);
            ++offered;
        } else {
            /* nothing to import: shown with its reason, never offered */
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            item->setText(kColTitle, title + text(kStrImportNoPages).arg(QString::fromStdString(set.problem)));
            for (int c = 0; c <= kColLocation; ++c)
                item->setForeground(c, kFailedColour);
            item->setToolTip(kColTitle, QString::fromStdString(set.problem));
        }
    }
    // The location column is not sized here; it stretches over the rest of the width.
    for (int c : {kColTitle, kColKind, kColPages, kColKeywords})
        list_->resizeColumnToContents(c);
    set_status(text(sets_.empty() ? kStrImportNone : kStrImportFound));
    import_->setEnabled(offered > 0);
    // The count includes the rows that cannot be imported.
    emit sets_found(static_cast<int>(sets_.size()));
}

void CDlgImport::mark_failed(int row, const QString &reason)
{
    QTreeWidgetItem *item = list_->topLevelItem(row);
    if (!item)
        return;
    for (int c = 0; c <= kColLocation; ++c)
        item->setForeground(c, kFailedColour);
    item->setToolTip(kColTitle, reason);
}

void CDlgImport::choose(int row, bool chosen)
{
    QTreeWidgetItem *item = list_->topLevelItem(row);
    // Rows without the checkable flag (sets with a problem) can never be checked this way.
    if (item && (item->flags() & Qt::ItemIsUserCheckable))
        item->setCheckState(0, chosen ? Qt::Checked : Qt::Unchecked);
}

// Collects the checked rows that lie within sets_ and have no problem, in row order, and then runs
// them one after another.
bool CDlgImport::start_import()
{
    if (process_)
        return false;
    queue_.clear();
    for (int row = 0; row < list_->topLevelItemCount(); ++row)
        if (list_->topLevelItem(row)->checkState(0) == Qt::Checked && row < static_cast<int>(sets_.size()) &&
            sets_[static_cast<std::size_t>(row)].problem.empty())
            queue_.push_back(row);
    if (queue_.empty())
        return false;
    pages_total_ = 0;
    pages_done_ = 0;
    // Each set weighs at least one page, so a set of 0 or unknown (-1) pages still moves the bar.
    // Sets of 300, 0 and 700 pages give a total of 1001.
    for (int row : queue_)
        pages_total_ += std::max(1L, sets_[static_cast<std::size_t>(row)].pages);
    imported_.clear();
    failures_.clear();
    progress_->setValue(0);
    import_->setEnabled(false);
    list_->setEnabled(false);
    add_folder_->setEnabled(false);
    // Creates the user package folder before the first qpk writes into it.
    QDir().mkpath(user_packages_);
    run_next();
    return true;
}

// Called once by start_import and then by on_finished after each process, so only one qpk process
// runs at a time. An empty queue ends the import with the summary and the signals.
void CDlgImport::run_next()
{
    if (queue_.empty()) {
        current_ = -1;
        progress_->setValue(kProgressScale);
        QString summary = text(kStrImportDone).arg(imported_.size());
        if (!failures_.isEmpty())
            summary += u'\n' + failures_.join(u'\n');
        set_status(summary);
        import_->setEnabled(true);
        list_->setEnabled(true);
        add_folder_->setEnabled(true);
        if (!imported_.isEmpty())
            emit packages_imported(imported_);
        emit import_finished(static_cast<int>(imported_.size()), static_cast<int>(failures_.size()));
        return;
    }
    current_ = queue_.front();
    queue_.erase(queue_.begin());
    const DocSet &set = sets_[static_cast<std::size_t>(current_)];
    set_status(text(kStrImportRunning)
                   .arg(QString::fromStdString(set.title) + QStringLiteral(" (") +
                        QString::fromStdString(set.path.string()) + u')'),
               true);
    output_.clear();
    process_ = new QProcess(this);
    process_->setProgram(qpk_);
    QStringList arguments = {QStringLiteral("import"), QStringLiteral("-q"), QStringLiteral("--progress"),
                             QStringLiteral("--counts")};
    // A set of kind "HTML" gets no --title; every other set passes the title found by the scan.
    if (set.kind != "HTML") /* a plain tree is named by its start page */
        arguments << QStringLiteral("--title") << QString::fromStdString(set.title);
    arguments << QStringLiteral("--") << QString::fromStdString(set.path.string()) << target_of(set);
    process_->setArguments(arguments);
    connect(process_, &QProcess::readyReadStandardOutput, this, &CDlgImport::on_output);
    // A crash reports -1. A process that fails to start emits errorOccurred but not finished, so
    // the next handler covers that case.
    connect(process_, &QProcess::finished, this,
            [this](int code, QProcess::ExitStatus status) { on_finished(status == QProcess::NormalExit ? code : -1); });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            on_finished(-1);
    });
    process_->start();
}

// Standard output collects in output_ and only complete lines are handled; a partial line waits
// for the next read.
void CDlgImport::on_output()
{
    if (!process_)
        return;
    output_ += process_->readAllStandardOutput();
    qsizetype nl;
    while ((nl = output_.indexOf('\n')) >= 0) {
        const QList<QByteArray> words = output_.left(nl).split(' ');
        output_.remove(0, nl + 1);
        // A "counts P K" line replaces the two cells with "before → after", for example "120 →
        // 118".
        if (words.size() == 4 && words[0] == "counts" && current_ >= 0) {
            /* what the set became: "before → after" */
            const DocSet &set = sets_[static_cast<std::size_t>(current_)];
            if (QTreeWidgetItem *item = list_->topLevelItem(current_)) {
                item->setText(kColPages, count_text(set.pages) + QStringLiteral(" → ") + QString::fromLatin1(words[1]));
                item->setText(kColKeywords,
                              count_text(set.keywords) + QStringLiteral(" → ") + QString::fromLatin1(words[2]));
                list_->resizeColumnToContents(kColPages);
                list_->resizeColumnToContents(kColKeywords);
            }
            continue;
        }
        if (words.size() != 3 || words[0] != "progress" || current_ < 0)
            continue;
        // Lines that are malformed or out of range are skipped. Worked example: pages_total_ 1001,
        // pages_done_ 300, current set of 700 pages, "progress 50 100": (300 + 50*700/100) * 1000
        // / 1001 = 649.
        const long long done = words[1].toLongLong(), total = words[2].toLongLong();
        if (total <= 0 || done < 0 || done > total)
            continue;
        /* the files qpk counts weigh as the pages of the set */
        const long long pages = std::max(1L, sets_[static_cast<std::size_t>(current_)].pages);
        const long long value = (pages_done_ + done * pages / total) * kProgressScale / std::max(1LL, pages_total_);
        progress_->setValue(static_cast<int>(std::min<long long>(value, kProgressScale)));
    }
}

// Does nothing when no import is current, for example after reject() has already let the process
// go.
void CDlgImport::on_finished(int code)
{
    if (!process_ || current_ < 0)
        return;
    const DocSet &set = sets_[static_cast<std::size_t>(current_)];
    // Counted whether the set succeeded or failed, so the bar keeps moving toward the end.
    pages_done_ += std::max(1L, set.pages);
    if (code == 0) {
        // The row is unchecked so that pressing Import again does not repeat this set.
        imported_ << target_of(set);
        if (QTreeWidgetItem *item = list_->topLevelItem(current_))
            item->setCheckState(0, Qt::Unchecked);
    } else {
        // The reason is the last line of qpk's standard error; when that is empty, QProcess's own
        // error text is used, as for a program that failed to start.
        QString reason = QString::fromLocal8Bit(process_->readAllStandardError()).trimmed();
        reason = reason.section(u'\n', -1);
        if (reason.isEmpty())
            reason = process_->errorString();
        failures_ << text(kStrImportFailed).arg(QString::fromStdString(set.title), reason);
        mark_failed(current_, reason);
    }
    // Disconnected before deleteLater so that late signals from this process reach neither
    // on_output nor on_finished. The object is deleted later, not at once, because this handler
    // runs inside one of its signals.
    process_->disconnect(this);
    process_->deleteLater();
    process_ = nullptr;
    run_next();
}

// Closing during an import drops the remaining queue and stops the running process.
// packages_imported still reports the sets already written, but import_finished is not emitted.
void CDlgImport::reject()
{
    if (process_) {
        /* the import stops; its package is not written (qpk removes it) */
        queue_.clear();
        process_->disconnect(this);
        process_->terminate();
        process_->deleteLater();
        process_ = nullptr;
        current_ = -1;
        import_->setEnabled(true);
        list_->setEnabled(true);
        add_folder_->setEnabled(true);
        if (!imported_.isEmpty())
            emit packages_imported(imported_);
    }
    QDialog::reject();
}
