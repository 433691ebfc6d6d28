/*
 * CMruFile: the viewer's per-user state that is not window layout — the URL
 * history of the topic windows' address box, the favorites and the options.
 *
 * Everything is read from the program's registry key when the store is
 * constructed and written back when it is destroyed (or by save()). The main
 * window owns the one instance of a run.
 *
 * Keys under the program's key, all values strings:
 *   WebBrowser     "0", "1", ... : the history, most recent first; only "0"
 *                                   to "14" are read back
 *   Favor\URL      name -> URL    : saved topics, in list order
 *   Favor\Search   name -> form   : saved searches, in list order
 *   OPTION         REUSE_WND  "1"/"0", RESULT_NUM decimal, PAGE_COPY "1"/"0"
 *                  (selecting and copying from pages; off unless "1"),
 *                  HIGHLIGHT "1"/"0" (search words marked in opened
 *                  results; on unless "0")
 *
 * Limits when loading, in UTF-8 bytes: a history entry of more than 511
 * bytes is skipped; a favorite name of more than 254 bytes is cut at the last
 * whole character within 254 bytes (it is only the shown text); a favorite
 * whose value exceeds 255 bytes is skipped alone, since a cut URL or search
 * would open something else. Every other favorite of the key still loads.
 *
 * Saving changes the stored keys in memory and then writes the settings file
 * once, as a new file renamed over the old one: a program that dies or fails
 * while saving leaves the previous favorites and history intact.
 *
 * save_in_background() does the same with the file written on a worker of the
 * application's pool, so that the user interface never waits for the disk:
 * the writes run one at a time, in order, and each writes the state of its
 * moment, so the last state saved always reaches the disk; the application
 * drains the pool at exit, and the destructor saves once more.
 */
#ifndef QVX_VIEWER_FAVORITES_MRU_FILE_H
#define QVX_VIEWER_FAVORITES_MRU_FILE_H

#include "favorite_record.h"
#include "registry.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace qvx {

/* `url` with a package of `program_dir` named by its file name: a "qvfs:"
 * address whose package part is the full path of a package in
 * `program_dir`, or of one that no longer exists there while a package of
 * that name lies in `program_dir` (the program directory moved), becomes
 * "qvfs:" + file name + ":" + path. Anything else comes back as it is. */
QString program_package_address(const QString &url, const QString &program_dir);

class CMruFile {
public:
    static constexpr int kHistoryReadBack = 15; // entries "0" to "14"
    static constexpr int kMaxHistoryBytes = 511;
    static constexpr int kMaxFavoriteNameBytes = 254;
    static constexpr int kMaxFavoriteValueBytes = 255;
    static constexpr int kDefaultResultsPerPage = 10;
    static constexpr int kMinResultsPerPage = 5;
    static constexpr int kMaxResultsPerPage = 50;

    /* Loads from `program_key` (normally settings::program_key()); keys that
     * are missing are created. */
    explicit CMruFile(const QString &program_key);
    CMruFile();
    /* Saves; errors are ignored. */
    ~CMruFile();
    CMruFile(const CMruFile &) = delete;
    CMruFile &operator=(const CMruFile &) = delete;

    /* The URL history, most recent first. */
    const QStringList &history() const { return history_; }
    /* An exactly equal entry is removed, then `url` goes to the front. */
    void add_to_history(const QString &url);

    /* Hands the favorites over; the store's list is empty afterwards. */
    FavoriteList take_favorites();
    /* The list that is saved from now on. */
    void replace_favorites(FavoriteList favorites);

    bool reuse_window() const { return reuse_window_; }
    void set_reuse_window(bool on) { reuse_window_ = on; }
    int results_per_page() const { return results_per_page_; }
    void set_results_per_page(int n) { results_per_page_ = n; }
    bool page_copy() const { return page_copy_; }
    void set_page_copy(bool on) { page_copy_ = on; }
    /* Whether a topic opened from the search results marks the query's
     * words (on unless stored as "0"). */
    bool highlight_search_words() const { return highlight_words_; }
    void set_highlight_search_words(bool on) { highlight_words_ = on; }
    /* Whether the topic windows open at the last close come back at the
     * next start (on unless stored as "0"). */
    bool restore_topics() const { return restore_topics_; }
    void set_restore_topics(bool on) { restore_topics_ = on; }

    /* Writes everything to the keys and the disk; false when the settings
     * file could not be written (the previous one is then unchanged). Waits
     * for a write on a worker to end first. */
    bool save();
    /* Takes the state of now and writes it to the keys and the settings
     * file on a worker (at once when no worker takes it: the program is
     * ending). A write that fails is reported (failure_report.h) with
     * `failure_message`. False when the file was written at once and that
     * failed; true when the write was handed on or done. */
    bool save_in_background(const QString &failure_message);

    /* Parses a stored number as the C library's atoi does (leading blanks,
     * a sign, digits up to the first other character; 0 when there are
     * none), saturating instead of overflowing. */
    static long long parse_decimal(const QString &text);
    /* `text` cut to at most `max_bytes` UTF-8 bytes at a character boundary. */
    static QString cut_utf8(const QString &text, int max_bytes);

private:
    struct State;
    struct Keys;
    struct Writer;
    State state() const;
    /* The keys from `state` (memory only), and the settings file from the
     * keys. */
    static void store_state(platform::RegistryKey &history_key, platform::RegistryKey &topics_key,
                           platform::RegistryKey &searches_key, platform::RegistryKey &option_key, const State &state);
    static bool sync_keys(platform::RegistryKey &history_key, platform::RegistryKey &topics_key,
                         platform::RegistryKey &searches_key, platform::RegistryKey &option_key);
    void load();
    /* Where the program's own packages lie (the application's folder). */
    static QString program_dir();
    void load_favorites(const platform::RegistryKey &key, const QString &kind);

    platform::RegistryKey history_key_;
    platform::RegistryKey topics_key_;
    platform::RegistryKey searches_key_;
    platform::RegistryKey option_key_;

    QStringList history_;
    FavoriteList favorites_;
    bool reuse_window_ = true;
    int results_per_page_ = kDefaultResultsPerPage;
    bool page_copy_ = false;
    bool highlight_words_ = true;
    bool restore_topics_ = true;
    std::shared_ptr<Writer> writer_; /* shared with the write on a worker */
};

} // namespace qvx

#endif
