/*
 * When the main window rebuilds the indexes, and what it does afterwards.
 *
 * A full-text search or the keyword pane that finds the index not ready
 * starts a rebuild; the search text waits until the rebuild has ended. When
 * the rebuild ends (polled by the main window's timer), the waiting search
 * is handed back to be run, and the keyword list, when the keyword pane
 * exists, is to be reloaded (also when a search waited: the list the pane
 * had was made before the rebuild, or never). A search
 * handed back this way runs once even when the rebuild failed and the index
 * is still not ready, so a package that keeps failing cannot make
 * "search -> rebuild -> search -> rebuild ..." go round for ever.
 */
#ifndef QVX_SHELL_INDEX_MAINTENANCE_H
#define QVX_SHELL_INDEX_MAINTENANCE_H

#include "catalogue.h"
#include "rebuild_worker.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qvx::shell {

/* What to do once a rebuild has ended. */
struct AfterRebuild {
    std::optional<std::string> search; /* run this search (again through request_search) */
    bool reload_keywords = false;      /* let the keyword pane reload its list */
};

class IndexMaintenance {
public:
    explicit IndexMaintenance(Catalogue &catalogue, std::function<void()> on_done = {});

    /* A full-text search was asked for. True: run it now. False: a rebuild
     * is running (started now or before) and the search waits for it. */
    bool request_search(const std::string &text);

    /* The keyword pane needs its window. True: the index is ready. False: a
     * rebuild runs. */
    bool request_keywords();

    bool running() const { return worker_ != nullptr; }

    /* How far the running rebuild is; nothing while none runs. */
    std::optional<RebuildProgress> progress() const;

    /* The timer tick. Nothing while no rebuild has ended; after one, the
     * worker is gone and the answer says what to do. `index_pane_exists`
     * tells whether the keyword pane has a window. */
    std::optional<AfterRebuild> poll(bool index_pane_exists);

private:
    void start_rebuild();

    Catalogue &catalogue_;
    std::function<void()> on_done_;
    std::unique_ptr<RebuildWorker> worker_;
    std::optional<std::string> pending_search_;
    bool run_next_search_ = false; /* the search handed back by poll runs without a rebuild */
};

} // namespace qvx::shell

#endif
