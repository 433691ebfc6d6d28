/*
 * IndexController: the package catalogue and the maintenance of the index
 * behind the main frame.
 *
 * The catalogue is built by a job of the application's worker pool when
 * the controller is made (it reads every package once for its digest); the
 * user-interface thread never waits for it, except in stop() (the
 * controller's end), which waits for that job to finish. A search or a keyword list asked for before it is ready,
 * or while a rebuild runs, waits behind the progress dialog (template 207,
 * which also disables the frame) and is handed back through search_ready
 * or keywords_ready once the index can answer it. While a rebuild runs a
 * timer polls for its end and moves the dialog's bar.
 *
 * Without an index engine there is no catalogue and no maintenance: every
 * request is answered at once.
 */
#ifndef QVX_SHELL_INDEX_CONTROLLER_H
#define QVX_SHELL_INDEX_CONTROLLER_H

#include "catalogue.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QWidget;

namespace qvx::shell {

class IndexMaintenance;

/* A package of the catalogue that is not being removed. */
struct CataloguedPackage {
    std::string name; /* as the catalogue lists it */
    std::string path; /* where it is opened */
};

class IndexController : public QObject {
    Q_OBJECT
public:
    /* `window` is disabled while the progress dialog shows, which is
     * centred on it. Starts building the catalogue when `engine` has its
     * three calls. */
    IndexController(QWidget *window, CatalogueDirs dirs, IndexEngine engine);
    ~IndexController() override;

    /* Waits for a running rebuild or catalogue build (neither can be
     * stopped) and closes the progress dialog; afterwards every request is
     * answered at once. */
    void stop();

    /* Tells whether the keyword pane has its window: a rebuild then also
     * reloads the keyword list. */
    void set_keyword_pane_check(std::function<bool()> exists) { keyword_pane_exists_ = std::move(exists); }

    Catalogue *catalogue() const { return catalogue_.get(); }
    std::vector<CataloguedPackage> packages() const;
    bool rebuild_running() const;
    QWidget *progress_dialog() const { return progress_dialog_; }

    /* A full-text search for `text` was asked for. True: run it now.
     * False: it waits for the catalogue or a rebuild and comes back
     * through search_ready. */
    bool admit_search(const QString &text);
    /* The keyword pane needs the index: keywords_ready now or after the
     * rebuild this starts. Nothing without a catalogue being built. */
    void request_keywords();
    /* Reads the catalogue again (after an import), then indexes what is
     * new; nothing while a rebuild or a catalogue build runs (the next
     * start finds the new packages). */
    void reload_catalogue();
    /* The rebuild timer's tick: notices the end of a rebuild and hands
     * back what waited. */
    void poll_rebuild();

signals:
    void catalogue_loaded();
    /* A rebuild has ended and what waited for it has been handed back. */
    void rebuild_finished();
    /* The catalogue's packages may have changed. */
    void packages_changed();
    /* The keyword pane may (re)fill its list now. */
    void keywords_ready();
    /* A search that waited can run now. */
    void search_ready(const QString &text);
    /* The progress dialog was made from template `template_id`. */
    void dialog_made(QWidget *dialog, unsigned template_id);

private:
    void start_catalogue();
    void on_catalogue_built(std::unique_ptr<Catalogue> catalogue);
    void after_maintenance_started(bool started_now);
    void show_progress();
    void hide_progress();
    void update_progress();

    QWidget *window_;
    CatalogueDirs dirs_;
    IndexEngine engine_;
    std::function<bool()> keyword_pane_exists_;
    std::unique_ptr<Catalogue> catalogue_;
    /* A catalogue build has been started and its catalogue not taken yet. */
    bool building_ = false;
    /* Ready once the build's job has handed its catalogue back and touches
     * nothing of the controller any more. */
    std::future<void> build_done_;
    std::unique_ptr<IndexMaintenance> maintenance_;
    std::optional<QString> search_before_catalogue_;
    bool keywords_before_catalogue_ = false;
    QPointer<QWidget> progress_dialog_;
    QLabel *progress_package_ = nullptr;
    QProgressBar *progress_bar_ = nullptr;
    QTimer rebuild_timer_;
};

} // namespace qvx::shell

#endif
