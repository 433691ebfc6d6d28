/*
 * CDlgIndex: the keyword index pane (dialog 148, pane 1001).
 *
 * Controls from template 148: the filter label 1043 and box 1002 (entry 0
 * "(全部集合)", then the collection names that the packages' topics give
 * in "Label"), the find label 1044 and edit 1041, and the keyword list 1042,
 * a list view over CKeywordModel.
 *
 *  - refill_keywords: the engine's keyword array (descending; the keywords
 *    of the packages shown, so not those only the other language's manual
 *    holds) is listed from its last entry to its first, so the list reads
 *    ascending; the filter names are read again. The frame refills it when
 *    the language, and with it the manual shown, switches.
 *  - find as you type: each change of the edit selects the first keyword
 *    that begins with its text, without regard to case, and scrolls it to
 *    the top; it starts no lookup. No keyword: the selection stays.
 *  - a selection the user makes (click, keys) looks the keyword up and
 *    writes it, trimmed, into the edit; Enter in the pane looks up the
 *    selected keyword.
 *  - a lookup sends keyword_hits with the hits the filter
 *    keeps; no hit at all opens the tip page "/Orkan-VX/nofiletip.htm" of
 *    vx.qpk (open_topic); hits the filter removes entirely send
 *    nothing.
 *  - lookup_outside("keyword:code"): the command channel's keyword lookup
 *    (the codes "0,0" and "3,10" stand for "8051" and "ARM"; a ":" of a
 *    "::" never starts the code, so C++ names are keywords). The keyword
 *    itself, case ignored, opens its topics; a text that no keyword is
 *    lists the keywords that begin with it as near matches (keyword_hits,
 *    not opened), or opens the tip page when none does.
 *
 * The engine and the packages are read on the pane's own worker thread:
 * the window never waits for an index or a package lock. A lookup that is
 * overtaken by a newer one is dropped; an outside lookup that comes before
 * the list was first filled, or while it is being filled again, runs once
 * it is filled.
 */
#ifndef QVX_SEARCH_DLG_INDEX_H
#define QVX_SEARCH_DLG_INDEX_H

#include "dlg_index_lookup.h"
#include "keyword_model.h"
#include "pane_result.h"

#include <QList>
#include <QString>
#include <QThreadPool>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;

class CDlgIndex : public QWidget {
    Q_OBJECT
public:
    /* `program_dir`: where vx.qpk lies (for the no-hit page). */
    CDlgIndex(qvx::search::KeywordEngine engine, const QString &program_dir, QWidget *parent = nullptr);
    ~CDlgIndex() override; /* waits for the worker's current job */

    /* Reloads the keyword list from the engine and the filter names from
     * `packages` (package file paths), on the worker; keywords_filled
     * follows. */
    void refill_keywords(const std::vector<std::string> &packages);

    /* The command channel's lookup: "keyword" or "keyword:code". */
    void lookup_outside(const QString &text);
    /* Looks up the selected keyword (nothing when none is selected). */
    void lookup_selected();

    /* The address opened for a keyword without hits. */
    QString no_hit_url() const;

    /* Entry 0 of the filter box again, after a language change. */
    void relocalise();

    /* ---- state, for tests and the frame ---- */
    QListView *list() const { return list_; }
    QLineEdit *find_box() const { return find_; }
    QComboBox *filter_box() const { return filter_box_; }
    const qvx::search::CKeywordModel &model() const { return *model_; }
    QString filter() const { return filter_; }
    QString selected_keyword() const;
    bool busy() const { return lookups_running_ > 0 || fills_running_ > 0; }

signals:
    /* Open a topic. */
    void open_topic(const QString &url, bool new_window);
    /* The hits of a lookup, for the results pane. */
    void keyword_hits(const QList<IndexHit> &hits);
    /* The list and the filter box are (re)filled. */
    void keywords_filled(int count);
    /* A lookup has ended (whatever it showed). */
    void lookup_finished();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build_controls();
    void find_as_you_type(const QString &text);
    void select_row(int row, bool to_top);
    void on_user_selection();
    void on_filter_changed(int index);
    void set_filter_names(const std::vector<std::string> &names);
    void lookup(const QString &keyword);
    void lookup_near(std::vector<std::string> keywords);
    /* The lookup on the pane's worker: `work` gives the outcome for the
     * engine, the filter code and the category cache; an outcome overtaken
     * by a newer lookup is dropped, a current one opens its topic, lists its
     * hits or opens the no-hit page. */
    using LookupWork = std::function<qvx::search::LookupOutcome(const qvx::search::KeywordEngine &, const std::string &,
                                                                qvx::search::CategoryCache &)>;
    void run_lookup(LookupWork work);
    void lay_out();

    std::shared_ptr<const qvx::search::KeywordEngine> engine_;
    QString program_dir_;
    QLabel *filter_label_ = nullptr;
    QComboBox *filter_box_ = nullptr;
    QLabel *find_label_ = nullptr;
    QLineEdit *find_ = nullptr;
    QListView *list_ = nullptr;
    qvx::search::CKeywordModel *model_ = nullptr;
    QString filter_;
    bool quiet_ = false;    /* the selection or the edit is being set by the pane */
    int fills_running_ = 0; /* refills queued or running on the worker */
    bool filled_once_ = false;
    int lookups_running_ = 0;
    std::optional<QString> pending_outside_;

    /* The worker: one thread, so engine calls and package reads of the
     * pane run one at a time and in order. Owned by the pane and waited for
     * in its destructor, which runs when the main frame goes: before the
     * application releases the engine. */
    QThreadPool worker_;
    std::shared_ptr<std::atomic<unsigned>> lookup_generation_;
    std::shared_ptr<std::atomic<bool>> closing_;             /* the pane is going: the worker stops early */
    std::shared_ptr<qvx::search::CategoryCache> categories_; /* touched by the worker only */
};

#endif
