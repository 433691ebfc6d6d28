/*
 * IndexController: the catalogue build on the worker pool, the requests
 * that wait for it or for a rebuild, and the progress dialog.
 */
#include "index_controller.h"

#include "package_names.h"
#include "progress_label.h"

#include "dialog_widgets.h"
#include "frame_ids.h"
#include "index_maintenance.h"
#include "resource_manager.h"
#include "resource_text.h"
#include "worker_pool.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <trace.h>

namespace qvx::shell {

// The constructor only sets up the poll timer; it is started later by after_maintenance_started.
// The catalogue build starts at once, unless start_catalogue finds the engine incomplete, in which
// case nothing waits for it.
IndexController::IndexController(QWidget *window, CatalogueDirs dirs, IndexEngine engine)
    : window_(window), dirs_(std::move(dirs)), engine_(std::move(engine))
{
    rebuild_timer_.setInterval(kRebuildPollMs);
    connect(&rebuild_timer_, &QTimer::timeout, this, &IndexController::poll_rebuild);
    start_catalogue();
}

// The build job captures `this` and posts back to it. Ending through stop() waits for that job, so
// the job never reaches a destroyed controller.
IndexController::~IndexController() { stop(); }

void IndexController::stop()
{
    // The timer stops first, so no tick reaches poll_rebuild while maintenance_ is being reset.
    rebuild_timer_.stop();
    /* A rebuild or a catalogue build cannot be stopped: wait for them. */
    maintenance_.reset();
    // build_done_ is valid only after start_catalogue handed a job to the pool. Without an engine,
    // or when the pool refused the job, there is nothing to wait for.
    if (build_done_.valid())
        build_done_.wait();
    // The dialog was made without a parent, so it is deleted here. The QPointer is null when the
    // dialog was never made, and deleting null does nothing.
    delete progress_dialog_.data();
}

// The list is empty while there is no catalogue. Entries marked kStatusRemove, and those
// package_shown rejects, are left out; each path comes from the catalogue's path_of.
std::vector<CataloguedPackage> IndexController::packages() const
{
    std::vector<CataloguedPackage> packages;
    if (catalogue_)
        for (const auto &entry : catalogue_->entries())
            if (entry->status != kStatusRemove && qvx::topics::package_shown(entry->name))
                packages.push_back({entry->name, catalogue_->path_of(entry->name).string()});
    return packages;
}

/* ---------------------------------------------------------------- the catalogue */

void IndexController::start_catalogue()
{
    // With any of the three engine calls missing, building_ stays false and maintenance_ stays
    // null. request_keywords then returns at once and admit_search answers true.
    if (!engine_.init_se || !engine_.create_indexs || !engine_.delete_indexs)
        return;
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> done_future = done->get_future();
    const bool started = qvx::workers::WorkerPool::application().start(
        [this, done, dirs = dirs_, engine = engine_]() mutable {
            // The result stays null when build throws. The posted call then takes the no-catalogue
            // path.
            auto built = std::make_shared<std::unique_ptr<Catalogue>>();
            try {
                *built = Catalogue::build(dirs, std::move(engine));
            } catch (const std::exception &e) { /* a file system failure: no catalogue */
                qvx::platform::fs_trace("the catalogue cannot be built: %s", e.what());
            }
            /* The answer is posted first: once `done` is set, stop() may
             * return and the controller go (the posted answer with it). */
            QMetaObject::invokeMethod(
                this, [this, built] { on_catalogue_built(std::move(*built)); }, Qt::QueuedConnection);
            done->set_value();
        });
    // A refused job leaves building_ false and build_done_ invalid, so stop() does not wait and
    // requests are answered at once.
    if (!started) { /* the program is ending: no catalogue */
        qvx::platform::fs_trace("%s", "the catalogue is not built: the workers are stopping");
        return;
    }
    building_ = true;
    build_done_ = std::move(done_future);
}

void IndexController::on_catalogue_built(std::unique_ptr<Catalogue> catalogue)
{
    // This runs on the controller's thread through the queued call. It takes an answer only while
    // a build is outstanding.
    if (!building_)
        return;
    building_ = false;
    // Without a catalogue, a waiting keyword request is dropped rather than answered. A waiting
    // search is handed back, and admit_search now accepts it because building_ is false.
    if (!catalogue) { /* no index maintenance: what waited runs without it */
        keywords_before_catalogue_ = false;
        hide_progress();
        if (search_before_catalogue_) {
            // The text is copied before reset() destroys it. The emitted search may also re-enter
            // admit_search.
            const QString text = *search_before_catalogue_;
            search_before_catalogue_.reset();
            emit search_ready(text);
        }
        return;
    }
    catalogue_ = std::move(catalogue);
    // The package list is published before the signals, so their handlers already see it.
    qvx::topics::set_catalogued_packages(catalogued_packages(*catalogue_));
    // The maintenance callback does not call poll_rebuild directly; it queues the call onto the
    // controller's thread.
    maintenance_ = std::make_unique<IndexMaintenance>(
        *catalogue_, [this] { QMetaObject::invokeMethod(this, &IndexController::poll_rebuild, Qt::QueuedConnection); });
    emit catalogue_loaded();
    emit packages_changed();
    // request_keywords may start a rebuild and show the dialog again right after this hide.
    if (keywords_before_catalogue_) {
        keywords_before_catalogue_ = false;
        hide_progress();
        request_keywords();
    }
    if (search_before_catalogue_) {
        const QString text = *search_before_catalogue_;
        search_before_catalogue_.reset();
        hide_progress();
        emit search_ready(text);
    }
}

void IndexController::reload_catalogue()
{
    /* while a rebuild runs the catalogue stays; the next start finds them */
    if (rebuild_running() || building_)
        return;
    // With maintenance_ gone and building_ set again, requests made until the new catalogue
    // arrives wait behind the progress dialog.
    maintenance_.reset();
    keywords_before_catalogue_ = true; /* then index what is new */
    start_catalogue();
}

/* ---------------------------------------------------------------- requests */

bool IndexController::rebuild_running() const { return maintenance_ && maintenance_->running(); }

// Before a catalogue exists, the request waits only if a build is outstanding; otherwise it is
// dropped.
void IndexController::request_keywords()
{
    if (!maintenance_) {
        if (!building_)
            return;
        keywords_before_catalogue_ = true;
        show_progress();
        return;
    }
    // running() is read before the request so that only the request that starts a rebuild shows
    // the dialog and starts the timer. If a rebuild was already running, both are up already.
    const bool was_running = maintenance_->running();
    if (!maintenance_->request_keywords())
        after_maintenance_started(!was_running);
    else
        emit keywords_ready();
}

// While the catalogue is being built, only one search is kept. Two searches in a row leave only
// the second, and it comes back through search_ready.
bool IndexController::admit_search(const QString &text)
{
    if (!maintenance_ && building_) {
        search_before_catalogue_ = text;
        show_progress();
        return false;
    }
    // With no maintenance (no engine, or a failed build) the search runs now.
    const bool was_running = maintenance_ && maintenance_->running();
    if (maintenance_ && !maintenance_->request_search(text.toStdString())) {
        after_maintenance_started(!was_running);
        return false;
    }
    return true;
}

void IndexController::after_maintenance_started(bool started_now)
{
    // running() is checked again because a request that returned false may not have left a rebuild
    // running.
    if (started_now && maintenance_->running()) {
        show_progress();
        rebuild_timer_.start();
    }
}

void IndexController::poll_rebuild()
{
    if (!maintenance_)
        return;
    update_progress();
    // Without a keyword pane check, maintenance is told the pane has no window.
    const std::optional<AfterRebuild> after = maintenance_->poll(keyword_pane_exists_ ? keyword_pane_exists_() : false);
    // nullopt means the rebuild has not ended; the timer keeps ticking.
    if (!after)
        return;
    // The dialog is closed and the frame re-enabled before the waiting requests are handed back,
    // so their handlers can show the dialog again.
    rebuild_timer_.stop();
    hide_progress();
    if (after->reload_keywords)
        emit keywords_ready();
    if (after->search)
        emit search_ready(QString::fromStdString(*after->search));
    emit packages_changed();
    emit rebuild_finished();
}

/* ---------------------------------------------------------------- the progress dialog */

void IndexController::update_progress()
{
    const std::optional<RebuildProgress> progress = maintenance_ ? maintenance_->progress() : std::nullopt;
    // Before the dialog exists, or while the total is unknown (0 or less), the bar stays as it is,
    // busy after show_progress.
    if (!progress || !progress_bar_ || progress->total <= 0)
        return;
    progress_bar_->setRange(0, progress->total);
    progress_bar_->setValue(progress->done);
    // The count is one-based: with done 2 and total 5 the arguments are the package, 3 and 5.
    if (!progress->package.empty())
        show_progress_text(progress_dialog_, progress_package_, progress_bar_,
                           res_string(kStrIndexingPackage)
                               .arg(QString::fromStdString(progress->package))
                               .arg(progress->done + 1)
                               .arg(progress->total));
}

void IndexController::show_progress()
{
    // The frame stays disabled until hide_progress, so the user cannot issue new requests behind
    // the dialog.
    window_->setEnabled(false);
    if (!progress_dialog_) {
        // If the template cannot be made, a plain dialog stands in so the bar and label still
        // show.
        std::unique_ptr<QDialog> dialog = qvx::res::create_dialog(*GetResourceManager(), kDlgProgress, nullptr);
        if (!dialog)
            dialog = std::make_unique<QDialog>();
        dialog->setObjectName(QStringLiteral("dlg_%1").arg(kDlgProgress));
        dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        dialog->setWindowTitle(QStringLiteral("Orkan-VX"));
        progress_package_ = new QLabel(dialog.get());
        progress_package_->setObjectName(QStringLiteral("progress_package"));
        progress_package_->setAlignment(Qt::AlignCenter);
        progress_bar_ = new QProgressBar(dialog.get());
        progress_bar_->setObjectName(QStringLiteral("progress_bar"));
        progress_bar_->setRange(0, 0);
        progress_bar_->setAccessibleName(QStringLiteral("progress"));
        // The dialog grows 48 px below its template height. For h = 100 the fixed height is 148,
        // the label spans y 96–116 and the bar y 118–134, each with 10 px side margins.
        const int h = dialog->height();
        dialog->setFixedSize(dialog->width(), h + 48);
        progress_package_->setGeometry(10, h - 4, dialog->width() - 20, 20);
        progress_bar_->setGeometry(10, h + 18, dialog->width() - 20, 16);
        // From here on, only the QPointer refers to the dialog; stop() deletes it.
        progress_dialog_ = dialog.release();
        emit dialog_made(progress_dialog_, kDlgProgress);
    }
    progress_bar_->setRange(0, 0); /* busy until the rebuild tells how far it is */
    QStringList packages;
    int total = 0;
    // Every entry counts toward the total, and entries not kStatusCurrent are named. For four
    // entries with one stale, the arguments are that name, 1 and 4.
    if (catalogue_)
        for (const auto &entry : catalogue_->entries()) {
            ++total;
            if (entry->status != kStatusCurrent)
                packages.append(QString::fromStdString(entry->name));
        }
    show_progress_text(
        progress_dialog_, progress_package_, progress_bar_,
        packages.isEmpty()
            ? QString()
            : res_string(kStrIndexingPackage).arg(packages.join(QStringLiteral(", "))).arg(packages.size()).arg(total));
    // The dialog is centred on the frame each time it is shown.
    progress_dialog_->move(window_->geometry().center() - progress_dialog_->rect().center());
    progress_dialog_->show();
    progress_dialog_->raise();
}

// The frame is re-enabled even when no dialog was ever made.
void IndexController::hide_progress()
{
    if (progress_dialog_)
        progress_dialog_->hide();
    window_->setEnabled(true);
}

} // namespace qvx::shell
