/*
 * Starting the whole viewer in a test: the application object with no
 * splash and no tip of the day, its catalogue in a folder of the test and
 * search engine stand-ins (an idle one, or one whose indexing waits at a
 * gate the test opens). For the tests that link qvx_app.
 */
#ifndef QVX_TESTS_SUPPORT_VIEWER_START_H
#define QVX_TESTS_SUPPORT_VIEWER_START_H

#include "catalogue.h"
#include "qvx_app.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace qvx::test {

/* Index calls that do nothing and succeed. */
inline qvx::shell::IndexEngine idle_engine()
{
    qvx::shell::IndexEngine e;
    e.init_se = [](int) { return 0; };
    e.create_indexs = [](const char *, int) { return 0; };
    e.delete_indexs = [](const char *) { return 0; };
    return e;
}

/* Index calls whose indexing waits while the gate is shut; `created`
 * counts the indexes made. */
struct GatedEngine {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = true;
    std::atomic<int> created{0};

    qvx::shell::IndexEngine engine()
    {
        qvx::shell::IndexEngine e = idle_engine();
        e.create_indexs = [this](const char *, int) {
            std::unique_lock lock(mutex);
            cv.wait(lock, [this] { return open; });
            ++created;
            return 0;
        };
        return e;
    }
    void set_open(bool on)
    {
        {
            std::lock_guard lock(mutex);
            open = on;
        }
        cv.notify_all();
    }
};

/* What a test start shows: no splash, no tip of the day; the packages and
 * "qpk.list" in `catalogue_dir`, the index calls of `engine` (unset: the
 * real search engine). */
inline CQVXApp::StartOptions quiet_start(const QString &catalogue_dir,
                                         std::optional<qvx::shell::IndexEngine> engine = {})
{
    CQVXApp::StartOptions options;
    options.splash = false;
    options.tip_of_the_day = false;
    options.engine = std::move(engine);
    options.catalogue_dir = catalogue_dir;
    return options;
}

/* The application started with the command line `args` (token 0 first);
 * null when its start failed. */
inline std::unique_ptr<CQVXApp> start_viewer(const QStringList &args, const CQVXApp::StartOptions &options)
{
    auto app = std::make_unique<CQVXApp>();
    if (!app->init_instance(args, options))
        return nullptr;
    return app;
}

} // namespace qvx::test

#endif
