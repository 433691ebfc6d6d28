#include "dlg_import.h"

#include "resource_manager.h"
#include "worker_pool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace qvx::importer;

namespace {

QString text(unsigned id)
{
    std::string s;
    if (!GetResourceManager() || !GetResourceManager()->LoadString(s, id))
        return QString();
    return QString::fromStdString(s);
}

constexpr int kProgressScale = 1000;

} // namespace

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
    list_->setHeaderLabels(text(kStrImportColumns).split(u'\t'));
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(list_, 1);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("import_progress"));
    progress_->setRange(0, kProgressScale);
    progress_->setValue(0);
    layout->addWidget(progress_);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    import_ = new QPushButton(text(kStrImportButton), this);
    import_->setObjectName(QStringLiteral("import_button"));
    import_->setEnabled(false);
    close_ = new QPushButton(text(kStrImportClose), this);
    close_->setObjectName(QStringLiteral("import_close"));
    buttons->addWidget(import_);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    connect(import_, &QPushButton::clicked, this, [this] { start_import(); });
    connect(close_, &QPushButton::clicked, this, &CDlgImport::reject);
    resize(640, 420);
}

CDlgImport::~CDlgImport()
{
    if (process_) {
        process_->disconnect(this);
        process_->terminate(); /* qpk removes its unfinished package on SIGTERM */
        process_->waitForFinished(2000);
    }
}

QString CDlgImport::status_text() const { return status_->text(); }

void CDlgImport::start_scan()
{
    status_->setText(text(kStrImportScanning));
    auto results = std::make_shared<std::vector<DocSet>>();
    std::vector<std::filesystem::path> roots = roots_;
    QPointer<CDlgImport> self(this);
    const bool started = qvx::workers::WorkerPool::application().start([self, results, roots] {
        *results = find_doc_sets(roots);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, results] {
                if (self)
                    self->show_sets(*results);
            },
            Qt::QueuedConnection);
    });
    if (!started)
        show_sets({}); /* the program is ending */
}

QString CDlgImport::target_of(const DocSet &set) const
{
    QString name = QString::fromStdString(set.package_name);
    /* a name the program directory already uses would be shadowed there */
    if (QFileInfo::exists(program_dir_ + u'/' + name))
        name = QStringLiteral("user-") + name;
    return user_packages_ + u'/' + name;
}

void CDlgImport::show_sets(const std::vector<DocSet> &sets)
{
    sets_ = sets;
    list_->clear();
    for (const DocSet &set : sets_) {
        auto *item = new QTreeWidgetItem(list_);
        QString title = QString::fromStdString(set.title);
        const bool already = QFileInfo::exists(target_of(set));
        if (already)
            title += text(kStrImportAlready);
        item->setText(0, title);
        item->setText(1, QString::fromStdString(set.kind));
        item->setText(2, QString::fromStdString(set.path.string()));
        item->setCheckState(0, Qt::Unchecked);
    }
    status_->setText(text(sets_.empty() ? kStrImportNone : kStrImportFound));
    import_->setEnabled(!sets_.empty());
    emit sets_found(static_cast<int>(sets_.size()));
}

void CDlgImport::choose(int row, bool chosen)
{
    if (QTreeWidgetItem *item = list_->topLevelItem(row))
        item->setCheckState(0, chosen ? Qt::Checked : Qt::Unchecked);
}

bool CDlgImport::start_import()
{
    if (process_)
        return false;
    queue_.clear();
    for (int row = 0; row < list_->topLevelItemCount(); ++row)
        if (list_->topLevelItem(row)->checkState(0) == Qt::Checked && row < static_cast<int>(sets_.size()))
            queue_.push_back(row);
    if (queue_.empty())
        return false;
    queued_total_ = static_cast<int>(queue_.size());
    imported_.clear();
    failures_.clear();
    progress_->setValue(0);
    import_->setEnabled(false);
    list_->setEnabled(false);
    QDir().mkpath(user_packages_);
    run_next();
    return true;
}

void CDlgImport::run_next()
{
    if (queue_.empty()) {
        current_ = -1;
        progress_->setValue(kProgressScale);
        QString summary = text(kStrImportDone).arg(imported_.size());
        if (!failures_.isEmpty())
            summary += u'\n' + failures_.join(u'\n');
        status_->setText(summary);
        import_->setEnabled(true);
        list_->setEnabled(true);
        if (!imported_.isEmpty())
            emit packages_imported(imported_);
        emit import_finished(static_cast<int>(imported_.size()), static_cast<int>(failures_.size()));
        return;
    }
    current_ = queue_.front();
    queue_.erase(queue_.begin());
    const DocSet &set = sets_[static_cast<std::size_t>(current_)];
    status_->setText(text(kStrImportRunning).arg(QString::fromStdString(set.title)));
    output_.clear();
    process_ = new QProcess(this);
    process_->setProgram(qpk_);
    process_->setArguments({QStringLiteral("import"), QStringLiteral("-q"), QStringLiteral("--progress"),
                            QStringLiteral("--title"), QString::fromStdString(set.title), QStringLiteral("--"),
                            QString::fromStdString(set.path.string()), target_of(set)});
    connect(process_, &QProcess::readyReadStandardOutput, this, &CDlgImport::on_output);
    connect(process_, &QProcess::finished, this,
            [this](int code, QProcess::ExitStatus status) { on_finished(status == QProcess::NormalExit ? code : -1); });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            on_finished(-1);
    });
    process_->start();
}

void CDlgImport::on_output()
{
    if (!process_)
        return;
    output_ += process_->readAllStandardOutput();
    qsizetype nl;
    while ((nl = output_.indexOf('\n')) >= 0) {
        const QList<QByteArray> words = output_.left(nl).split(' ');
        output_.remove(0, nl + 1);
        if (words.size() != 3 || words[0] != "progress")
            continue;
        const long long done = words[1].toLongLong(), total = words[2].toLongLong();
        if (total <= 0 || done < 0 || done > total)
            continue;
        const int finished_sets = queued_total_ - static_cast<int>(queue_.size()) - 1;
        const long long value = (finished_sets * static_cast<long long>(kProgressScale) +
                                 done * kProgressScale / total) /
            queued_total_;
        progress_->setValue(static_cast<int>(value));
    }
}

void CDlgImport::on_finished(int code)
{
    if (!process_ || current_ < 0)
        return;
    const DocSet &set = sets_[static_cast<std::size_t>(current_)];
    if (code == 0) {
        imported_ << target_of(set);
        if (QTreeWidgetItem *item = list_->topLevelItem(current_))
            item->setCheckState(0, Qt::Unchecked);
    } else {
        QString reason = QString::fromLocal8Bit(process_->readAllStandardError()).trimmed();
        reason = reason.section(u'\n', -1);
        if (reason.isEmpty())
            reason = process_->errorString();
        failures_ << text(kStrImportFailed).arg(QString::fromStdString(set.title), reason);
    }
    process_->disconnect(this);
    process_->deleteLater();
    process_ = nullptr;
    run_next();
}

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
        if (!imported_.isEmpty())
            emit packages_imported(imported_);
    }
    QDialog::reject();
}
