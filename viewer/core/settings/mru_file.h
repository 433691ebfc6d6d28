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
 * saveInBackground() does the same with the file written on a worker of the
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

/* `url` with a package of `programDir` named by its file name: a "qvfs:"
 * address whose package part is the full path of a package in
 * `programDir`, or of one that no longer exists there while a package of
 * that name lies in `programDir` (the program directory moved), becomes
 * "qvfs:" + file name + ":" + path. Anything else comes back as it is. */
QString programPackageAddress(const QString &url, const QString &programDir);

class CMruFile {
public:
    static constexpr int kHistoryReadBack = 15; // entries "0" to "14"
    static constexpr int kMaxHistoryBytes = 511;
    static constexpr int kMaxFavoriteNameBytes = 254;
    static constexpr int kMaxFavoriteValueBytes = 255;
    static constexpr int kDefaultResultsPerPage = 10;
    static constexpr int kMinResultsPerPage = 5;
    static constexpr int kMaxResultsPerPage = 50;

    /* Loads from `programKey` (normally settings::programKey()); keys that
     * are missing are created. */
    explicit CMruFile(const QString &programKey);
    CMruFile();
    /* Saves; errors are ignored. */
    ~CMruFile();
    CMruFile(const CMruFile &) = delete;
    CMruFile &operator=(const CMruFile &) = delete;

    /* The URL history, most recent first. */
    const QStringList &history() const { return history_; }
    /* An exactly equal entry is removed, then `url` goes to the front. */
    void addToHistory(const QString &url);

    /* Hands the favorites over; the store's list is empty afterwards. */
    FavoriteList takeFavorites();
    /* The list that is saved from now on. */
    void replaceFavorites(FavoriteList favorites);

    bool reuseWindow() const { return reuseWindow_; }
    void setReuseWindow(bool on) { reuseWindow_ = on; }
    int resultsPerPage() const { return resultsPerPage_; }
    void setResultsPerPage(int n) { resultsPerPage_ = n; }
    bool pageCopy() const { return pageCopy_; }
    void setPageCopy(bool on) { pageCopy_ = on; }
    /* Whether a topic opened from the search results marks the query's
     * words (on unless stored as "0"). */
    bool highlightSearchWords() const { return highlightWords_; }
    void setHighlightSearchWords(bool on) { highlightWords_ = on; }
    /* Whether the topic windows open at the last close come back at the
     * next start (on unless stored as "0"). */
    bool restoreTopics() const { return restoreTopics_; }
    void setRestoreTopics(bool on) { restoreTopics_ = on; }

    /* Writes everything to the keys and the disk; false when the settings
     * file could not be written (the previous one is then unchanged). Waits
     * for a write on a worker to end first. */
    bool save();
    /* Takes the state of now and writes it to the keys and the settings
     * file on a worker (at once when no worker takes it: the program is
     * ending). A write that fails is reported (failure_report.h) with
     * `failureMessage`. False when the file was written at once and that
     * failed; true when the write was handed on or done. */
    bool saveInBackground(const QString &failureMessage);

    /* Parses a stored number as the C library's atoi does (leading blanks,
     * a sign, digits up to the first other character; 0 when there are
     * none), saturating instead of overflowing. */
    static long long parseDecimal(const QString &text);
    /* `text` cut to at most `maxBytes` UTF-8 bytes at a character boundary. */
    static QString cutUtf8(const QString &text, int maxBytes);

private:
    struct State;
    struct Keys;
    struct Writer;
    State state() const;
    /* The keys from `state` (memory only), and the settings file from the
     * keys. */
    static void storeState(platform::RegistryKey &historyKey, platform::RegistryKey &topicsKey,
                           platform::RegistryKey &searchesKey, platform::RegistryKey &optionKey, const State &state);
    static bool syncKeys(platform::RegistryKey &historyKey, platform::RegistryKey &topicsKey,
                         platform::RegistryKey &searchesKey, platform::RegistryKey &optionKey);
    void load();
    /* Where the program's own packages lie (the application's folder). */
    static QString programDir();
    void loadFavorites(const platform::RegistryKey &key, const QString &kind);

    platform::RegistryKey historyKey_;
    platform::RegistryKey topicsKey_;
    platform::RegistryKey searchesKey_;
    platform::RegistryKey optionKey_;

    QStringList history_;
    FavoriteList favorites_;
    bool reuseWindow_ = true;
    int resultsPerPage_ = kDefaultResultsPerPage;
    bool pageCopy_ = false;
    bool highlightWords_ = true;
    bool restoreTopics_ = true;
    std::shared_ptr<Writer> writer_; /* shared with the write on a worker */
};

} // namespace qvx

#endif
