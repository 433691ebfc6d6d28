/*
 * CQVXDocSearch and CQVXViewSearch. Divided into: the document; creation;
 * starting a search and receiving its outcome; the filter values; the fill
 * step, pages, sorting and order; snippets; the main window's calls;
 * painting. The layout and the wheel are in qvx_view_search_layout.cpp; the
 * workers are the search runner's (search_runner.h).
 */
#include "qvx_view_search.h"

#include "dlg_search.h"
#include "main_list_box.h"
#include "qvfs_split.h"
#include "resource_manager.h"
#include "saved_search.h"

#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>

using qvx::platform::is_page_document;

namespace {

// Ids into the resource manager's string table; each use passes its own fallback to text_of.
constexpr unsigned kStrSearching = 132;   /* "正在搜索..." */
constexpr unsigned kStrNoResults = 138;   /* "未找到任何结果" */
constexpr unsigned kStrNoSearchYet = 141; /* "当前没有搜索结果可以显示" */
constexpr unsigned kStrInProgress = 143;  /* "搜索正在进行中..." */
constexpr unsigned kStrLocalHelp = 144;   /* "本地帮助" */
constexpr unsigned kStrHowToSearch = 145;
constexpr unsigned kStrSearchDocument = 32803;
constexpr unsigned kStrQueryRefused = 33000;
constexpr unsigned kStrWorkerFailed = 33001;
constexpr unsigned kStrNothingFor = 33002;
constexpr unsigned kStrQuickSearch = 33040; /* "在所有文档中查找 (Ctrl+K)" */

// Object-name suffixes of the result lists, indexed by group; the array bound ties its length to
// kGroups.
constexpr int kListIds[CQVXViewSearch::kGroups] = {1017, 1018, 1019, 1020};
constexpr qsizetype kMaxBriefChars = 2000; /* a longer Brief is cut for display */

// The fallback is returned both when no resource manager exists and when LoadString fails for this
// id.
QString text_of(unsigned id, const char *fallback)
{
    std::string s;
    if (GetResourceManager() && GetResourceManager()->LoadString(s, id))
        return QString::fromStdString(s);
    return QString::fromUtf8(fallback);
}

// Keeps only the text before the first newline or tab, then removes mnemonic markers: a whole
// "(&X)" group, or else any lone '&'. Example: "Find(&F)\tCtrl+F" is cut at the tab to "Find(&F)",
// which becomes "Find".
QString plain(QString text)
{
    const qsizetype cut = text.indexOf(QRegularExpression(QStringLiteral("[\\n\\t]")));
    if (cut >= 0)
        text.truncate(cut);
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
    return text;
}

/* The surface inside the view's scroll area that carries the pane, the
 * lists and the right-hand column; the view paints it. */
class SearchCanvas : public QWidget {
public:
    // The canvas draws nothing itself; every paint event is handed to the view's callback with a
    // painter on the canvas.
    SearchCanvas(std::function<void(QPainter &)> paint, QWidget *parent) : QWidget(parent), paint_(std::move(paint)) { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paint_(p);
    }

private:
    std::function<void(QPainter &)> paint_;
};

} // namespace

/* ---------------------------------------------------------------- document */

CQVXDocSearch::CQVXDocSearch(QObject *parent) : QObject(parent) { relocalise(); }

void CQVXDocSearch::relocalise()
{
    // The signal is also emitted from the constructor, before any receiver can be connected.
    title_ = plain(text_of(kStrSearchDocument, "搜索"));
    emit title_changed(title_);
}

/* ---------------------------------------------------------------- creation */

CQVXViewSearch::CQVXViewSearch(QWidget *parent) : CQVXViewSearch(SearchBackend::real(), parent) { }

CQVXViewSearch::CQVXViewSearch(SearchBackend backend, QWidget *parent)
    : QWidget(parent), doc_(new CQVXDocSearch(this)), runner_(new SearchRunner(std::move(backend), this))
{
    // These four runner signals are the only way outcomes, failures, snippets and filter values
    // reach the view.
    connect(runner_, &SearchRunner::outcome_ready, this, &CQVXViewSearch::on_outcome);
    connect(runner_, &SearchRunner::start_failed, this, &CQVXViewSearch::on_start_failed);
    connect(runner_, &SearchRunner::snippets_ready, this, &CQVXViewSearch::on_snippets);
    connect(runner_, &SearchRunner::filter_choices_ready, this, &CQVXViewSearch::on_filter_choices);
    setObjectName(QStringLiteral("search_view"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base); /* the results' background, from the skin */

    area_ = new QScrollArea(this);
    area_->setObjectName(QStringLiteral("search_scroll"));
    area_->setFrameShape(QFrame::NoFrame);
    area_->setFocusPolicy(Qt::NoFocus);
    // The area neither resizes the canvas nor shows scroll bars; the view sets the canvas size and
    // moves it itself.
    area_->setWidgetResizable(false);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; setWidget below reparents it into the area, which then owns it.
    canvas_ = new SearchCanvas([this](QPainter &p) { paint_canvas(p); }, nullptr);
    canvas_->setObjectName(QStringLiteral("search_canvas"));
    canvas_->setAutoFillBackground(true);
    canvas_->setBackgroundRole(QPalette::Base);
    area_->setWidget(canvas_);
    area_->viewport()->setBackgroundRole(QPalette::Base);

    pane_ = new CDlgSearch(canvas_);
    connect(pane_, &CDlgSearch::full_text_search, this, &CQVXViewSearch::full_text_search);
    connect(pane_, &CDlgSearch::page_request, this, &CQVXViewSearch::on_page_request);
    connect(pane_, &CDlgSearch::sort_changed, this, &CQVXViewSearch::on_sort_changed);
    connect(pane_, &CDlgSearch::order_changed, this, &CQVXViewSearch::on_order_changed);
    connect(pane_, &CDlgSearch::filters_changed, this, &CQVXViewSearch::on_filters_changed);

    for (int g = 0; g < kGroups; ++g) {
        auto *list = new CMainListBox(canvas_);
        list->setObjectName(QStringLiteral("ctl_%1").arg(kListIds[g]));
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff); /* the side bar scrolls it */
        list->hide();
        connect(list, &CMainListBox::open_topic, this, &CQVXViewSearch::open_topic);
        connect(list, &CMainListBox::add_result_to_favorites, this, &CQVXViewSearch::add_result_to_favorites);
        // A page step inside a list is turned into the pane's next or previous page.
        connect(list, &CMainListBox::page_step, this, [this](int direction) {
            if (direction > 0)
                pane_->go_next();
            else
                pane_->go_previous();
        });
        lists_[g] = list;
    }
    groups_ = new CRightListBox(canvas_);
    groups_->setObjectName(QStringLiteral("ctl_1013"));
    // Only one group row is inserted here, as index 0, and it is made current.
    groups_->insert(ResultGroup{text_of(kStrLocalHelp, "本地帮助"), QString(), -1}, 0);
    groups_->setCurrentIndex(groups_->model()->index(0, 0));
    connect(groups_, &CRightListBox::group_selected, this, [this](int index) {
        // Indexes outside the lists are ignored. A valid choice resets the side bar and both
        // scroll positions before the group is shown.
        if (index < 0 || index >= kGroups)
            return;
        selected_group_ = index;
        side_bar_->setValue(0);
        groups_->scrollToTop();
        lists_[index]->scrollToTop();
        show_group(index);
    });
    side_bar_ = new CSearchSideBar(canvas_);
    side_bar_->hide();
    offer_ = new QPushButton(text_of(kStrQuickSearch, "在所有文档中查找 (Ctrl+K)"), canvas_);
    offer_->setObjectName(QStringLiteral("quick_search_offer"));
    offer_->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    offer_->setCursor(Qt::PointingHandCursor);
    connect(offer_, &QPushButton::clicked, this, &CQVXViewSearch::quick_search_requested);
    watch_wheel(offer_);

    /* every wheel turn inside the view is the view's */
    watch_wheel(canvas_);
    watch_wheel(pane_);
    // Only the children the pane has now are watched; widgets it creates later are not.
    for (QWidget *w : pane_->findChildren<QWidget *>())
        watch_wheel(w);
    for (CMainListBox *list : lists_)
        watch_wheel(list->viewport());
    watch_wheel(groups_->viewport());
    watch_wheel(side_bar_);
    setAccessibleName(doc_->title());
    resize(800, 600);
    // choices_loading_ stays true until on_filter_choices runs, so on_outcome does not start a
    // second load meanwhile.
    choices_loading_ = runner_->load_filter_choices();
}

CQVXViewSearch::~CQVXViewSearch() = default; /* the runner abandons a running worker */

CMainListBox *CQVXViewSearch::result_list(int group) const
{
    return group >= 0 && group < kGroups ? lists_[group] : nullptr;
}

/* ---------------------------------------------------------------- starting a search */

void CQVXViewSearch::search(const QString &text)
{
    // Filters from the text are applied even when its query is empty; a text with filters only
    // changes the pane and returns.
    const SavedSearch saved = parse_saved_search(text);
    if (saved.has_filters) {
        const QSignalBlocker quiet(pane_); /* the old result is not filtered again */
        pane_->set_filters(saved.category, saved.technique, saved.content_type);
    }
    if (saved.query.trimmed().isEmpty())
        return;
    /* The query box shows what is searched for, also when the search came
     * from elsewhere (a companion program, a favorite), so that saving the
     * search saves this one. */
    if (pane_->query_text() != saved.query || pane_->shown_query() != saved.query) {
        // Both the editable query and the shown query are set, so a later save stores this search.
        pane_->set_query(saved.query);
        pane_->set_shown_query(saved.query);
    }
    query_ = saved.query;
    // kSearching makes paint_canvas draw the in-progress text while the lists are hidden by
    // clear_results.
    state_ = kSearching;
    offer_->hide();
    failure_.clear();
    clear_results();
    set_status_of_groups(text_of(kStrSearching, "正在搜索...") + u'\n');
    canvas_->update();
    /* the hits come in the order the sort box shows */
    runner_->start(query_, engine_sort_mode(pane_->sort_index())); /* abandons a running worker */
}

void CQVXViewSearch::on_start_failed()
{
    // The failure text becomes every list's empty text, and the selected list is shown directly,
    // because show_group only acts in kShown.
    state_ = kFailed;
    failure_ = text_of(kStrWorkerFailed, "无法启动搜索。");
    for (CMainListBox *list : lists_)
        list->set_empty_text(failure_);
    set_status_of_groups(failure_ + u'\n');
    lists_[selected_group_]->show();
    layout_children();
    canvas_->update();
    emit results_shown();
}

void CQVXViewSearch::on_outcome(const std::shared_ptr<SearchOutcome> &outcome)
{
    // order_ starts as the identity, so 3 hits give {0, 1, 2}. hit_by_key_ maps each topic key to
    // its hit index so that on_sort_changed can map the engine's sorted array back to hits.
    array_ = outcome->array;
    count_ = outcome->count;
    hits_ = std::move(outcome->hits);
    order_.resize(hits_.size());
    hit_by_key_.clear();
    hit_by_key_.reserve(static_cast<qsizetype>(hits_.size()));
    for (std::size_t i = 0; i < hits_.size(); ++i) {
        order_[i] = static_cast<int>(i);
        hit_by_key_.insert(hits_[i].topic_key, static_cast<int>(i));
    }
    // A negative count marks a refused query. failure_ then becomes the lists' empty text in fill,
    // and on_filters_changed ignores filter changes.
    if (count_ < 0)
        failure_ = text_of(kStrQueryRefused, "查询被拒绝。");
    /* a set the values do not know: it was installed since they were read */
    if (!choices_loading_)
        for (const SearchHit &h : hits_)
            if (!choices_.sets.contains(h.set)) {
                // A hit from a set missing from choices_ triggers one reload of the values; the
                // break stops after the first one found.
                choices_loading_ = runner_->load_filter_choices();
                break;
            }
    show_filter_values();
    fill(false);
}

void CQVXViewSearch::clear_results()
{
    for (int g = 0; g < kGroups; ++g) {
        lists_[g]->clear_items();
        // Every list is emptied and hidden, and its range is cleared, so nothing from the previous
        // search stays visible.
        lists_[g]->set_range({});
        lists_[g]->hide();
        stores_[g].clear();
    }
    hits_.clear();
    order_.clear();
    hit_by_key_.clear();
    array_.reset(); /* the previous array goes back to the engine */
    count_ = 0;
    pane_->set_range(0, 0, 0, false);
}

void CQVXViewSearch::set_status_of_groups(const QString &text)
{
    // Uses the count of group rows actually present rather than kGroups.
    for (int g = 0; g < groups_->count(); ++g)
        groups_->set_status(g, text);
}

/* ---------------------------------------------------------------- filter values */

void CQVXViewSearch::on_filter_choices(const FilterChoices &choices)
{
    choices_loading_ = false;
    choices_ = choices;
    show_filter_values();
}

void CQVXViewSearch::show_filter_values()
{
    // Before any search the values carry no counts. Values 1 and 2 both list collections and share
    // one computed count list.
    if (state_ == kNoSearch) { /* numbers of hits once there are hits */
        pane_->set_values(0, choices_.sets);
        pane_->set_values(1, choices_.collections);
        pane_->set_values(2, choices_.collections);
        return;
    }
    pane_->set_values(0, choices_.sets, filter_counts(hits_, choices_.sets, true));
    const QList<int> counts = filter_counts(hits_, choices_.collections, false);
    pane_->set_values(1, choices_.collections, counts);
    pane_->set_values(2, choices_.collections, counts);
}

/* ---------------------------------------------------------------- fill, pages, sort, order */

SearchFilters CQVXViewSearch::current_filters() const
{
    const std::array<QString, 3> f = pane_->filters();
    return {f[0], f[1], f[2], text_of(150, "全部")};
}

void CQVXViewSearch::fill(bool reverse)
{
    // reverse_ is remembered so that a filter change refills in the same direction.
    reverse_ = reverse;
    for (int g = 0; g < kGroups; ++g) {
        stores_[g].clear();
        lists_[g]->clear_items();
    }
    // Only group 0 is filled; the other stores stay empty, get a count of 0 and an empty range.
    stores_[0] = fill_order(hits_, order_, reverse, current_filters());
    state_ = kShown;
    const int per_page = pane_->per_page();
    QString empty = failure_;
    // The empty text is the failure when there is one. Otherwise it is the no-results text plus
    // the query, cut to 200 characters and put into the kStrNothingFor pattern.
    if (empty.isEmpty())
        empty = text_of(kStrNoResults, "未找到任何结果") + u'\n' +
            text_of(kStrNothingFor, "“%1”").arg(query_.left(200));
    for (int g = 0; g < kGroups; ++g) {
        const int n = static_cast<int>(stores_[g].size());
        groups_->set_count(g, n);
        lists_[g]->set_empty_text(empty);
        if (n > 0)
            show_page_of(g, first_page(n, per_page));
        else
            lists_[g]->set_range({});
        QString status;
        // The status lists at most three titles and stops at the first empty one. Titles "A", "B",
        // "" give "A\nB\n".
        for (int k = 0; k < std::min(3, n); ++k) {
            const QString title = hits_[static_cast<std::size_t>(stores_[g][static_cast<std::size_t>(k)])].title;
            if (title.isEmpty())
                break;
            status += title + u'\n';
        }
        groups_->set_status(g, status);
    }
    side_bar_->setValue(0);
    groups_->scrollToTop();
    show_group(selected_group_);
    emit results_shown();
}

SearchResultItem CQVXViewSearch::item_of(int hit) const
{
    // With a snippet, the brief is HTML built from the snippet and the brief. With a brief only,
    // it is plain text cut to kMaxBriefChars. With neither, it stays empty.
    const SearchHit &h = hits_[static_cast<std::size_t>(hit)];
    SearchResultItem item;
    item.title = h.title;
    item.url = h.url;
    item.level = h.level;
    item.hit = hit;
    if (!h.snippet.isEmpty()) {
        item.brief = hit_summary_html(h.snippet, h.brief, kMaxBriefChars);
        item.brief_html = true;
    } else if (!h.brief.isEmpty()) {
        item.brief = h.brief.left(kMaxBriefChars);
    }
    return item;
}

void CQVXViewSearch::show_page_of(int g, PageRange range)
{
    const std::vector<int> &store = stores_[g];
    std::vector<SearchResultItem> items;
    // Ranges are 1-based. For range {11, 20, 25} over a store of 25, k runs from 11 to 20 and
    // takes store[10] through store[19]; a last beyond the store's size stops at its end.
    range = clamp_range(range);
    for (int k = std::max(range.first, 1); k <= range.last && k <= static_cast<int>(store.size()); ++k)
        items.push_back(item_of(store[static_cast<std::size_t>(k - 1)]));
    lists_[g]->set_range(range);
    lists_[g]->set_items(std::move(items));
}

void CQVXViewSearch::show_group(int g, bool focus)
{
    // Outside kShown nothing is shown or scrolled; on_start_failed shows its list itself.
    if (state_ != kShown || g < 0 || g >= kGroups)
        return;
    for (int k = 0; k < kGroups; ++k)
        lists_[k]->setVisible(k == g);
    CMainListBox *list = lists_[g];
    if (focus)
        list->setFocus();
    const PageRange r = list->range();
    pane_->set_range(r.first, r.last, r.total, false);
    side_bar_->attach(list, groups_);
    // The content height is never below kMinContentHeight.
    content_height_ = std::max(list->content_height(), kMinContentHeight);
    const int H = content_height_;
    // Normally the side bar appears only when the list is shorter than its content. In low_ mode
    // the canvas and list grow to the full height and the view scrolls them. There the column is H
    // + 15 tall and the groups H, except at the minimum height, where the column is H and the
    // groups H - 15.
    if (!low_) {
        if (list->height() < H) {
            side_bar_->set_span(H, list->height());
            side_bar_->show();
        } else {
            side_bar_->hide();
        }
    } else {
        /* the view itself scrolls over the whole content */
        side_bar_->hide();
        canvas_->resize(canvas_->width(), canvas_height());
        list->resize(list->width(), H);
        column_.setHeight(H == kMinContentHeight ? H : H + 15);
        groups_->resize(groups_->width(), H == kMinContentHeight ? H - 15 : H);
    }
    canvas_->update();
    // Snippets are requested after every showing, for the rows now on the page.
    schedule_snippets();
}

void CQVXViewSearch::on_page_request(int first, int last, int total)
{
    if (state_ != kShown)
        return;
    show_page_of(selected_group_, {first, last, total});
    side_bar_->setValue(0);
    groups_->scrollToTop();
    show_group(selected_group_);
}

void CQVXViewSearch::on_sort_changed(int index)
{
    // The engine sorts its array in place. array_order then rebuilds order_ through hit_by_key_,
    // and fill(false) resets the reverse direction.
    if (state_ != kShown || !array_ || !array_->get())
        return; /* only a completed result is sorted */
    runner_->backend().sort(engine_sort_mode(index), array_->get());
    order_ = array_order(array_->get(), count_, hit_by_key_);
    fill(false);
}

void CQVXViewSearch::on_order_changed(bool reverse)
{
    if (state_ != kShown)
        return;
    fill(reverse);
}

void CQVXViewSearch::on_filters_changed()
{
    // A refused or failed search ignores filter changes.
    if (state_ != kShown || failure_.size())
        return;
    fill(reverse_);
}

/* ---------------------------------------------------------------- snippets */

void CQVXViewSearch::schedule_snippets()
{
    /* after the page is drawn: the snippet worker does not compete with it */
    if (snippets_scheduled_)
        return;
    // The flag merges several calls within one event-loop turn into a single request.
    snippets_scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        snippets_scheduled_ = false;
        request_snippets();
    });
}

void CQVXViewSearch::request_snippets()
{
    // The backend may have no snippet function; then nothing is asked.
    if (state_ != kShown || !runner_->backend().snippet)
        return;
    CMainListBox *list = lists_[selected_group_];
    std::vector<SnippetRequest> wanted;
    // Only the rows of the selected list's current page are considered.
    for (int row = 0; row < list->count(); ++row) {
        const int hit = list->item(row)->hit;
        if (hit < 0 || static_cast<std::size_t>(hit) >= hits_.size())
            continue;
        SearchHit &h = hits_[static_cast<std::size_t>(hit)];
        // snippet_tried makes each hit be asked at most once, however often its page is shown;
        // page documents are never asked.
        if (h.snippet_tried || is_page_document(h.topic_path))
            continue;
        h.snippet_tried = true;
        wanted.push_back({hit, h.package_path, h.topic_path});
    }
    if (wanted.empty())
        return;
    // The hit numbers are kept because wanted is moved into the runner. If make_snippets refuses,
    // the flags are cleared so a later showing asks again.
    std::vector<int> asked;
    for (const SnippetRequest &w : wanted)
        asked.push_back(w.hit);
    if (!runner_->make_snippets(std::move(wanted), query_))
        for (int hit : asked)
            hits_[static_cast<std::size_t>(hit)].snippet_tried = false;
}

void CQVXViewSearch::on_snippets(const std::vector<SnippetMade> &made)
{
    // Snippets that arrive while a new search is running are dropped.
    if (state_ != kShown)
        return;
    for (const auto &[hit, snippet] : made) {
        if (hit < 0 || static_cast<std::size_t>(hit) >= hits_.size() || snippet.isEmpty())
            continue;
        SearchHit &h = hits_[static_cast<std::size_t>(hit)];
        h.snippet = snippet;
        // Every list gets the new brief, since set_brief_of_hit is called on each by hit number.
        for (CMainListBox *list : lists_)
            list->set_brief_of_hit(hit, hit_summary_html(snippet, h.brief, kMaxBriefChars), true);
    }
    emit snippets_shown();
}

/* ---------------------------------------------------------------- the main window's calls */

void CQVXViewSearch::set_per_page(int n)
{
    // Before the first search the pane's per-page value is left unchanged.
    if (state_ == kNoSearch)
        return;
    pane_->set_per_page(n);
}

int CQVXViewSearch::per_page() const { return pane_->per_page(); }

QString CQVXViewSearch::search_text() const { return pane_->query_text(); }

QString CQVXViewSearch::filter_text() const
{
    const std::array<QString, 3> f = pane_->saved_filters();
    // The three saved filters are joined by ';', so an empty filter leaves an empty field between
    // separators.
    return f[0] + u';' + f[1] + u';' + f[2];
}

QString CQVXViewSearch::selected_title() const
{
    QString title, url;
    // Both title and url are read from the selected group's list; only one of them is returned.
    lists_[selected_group_]->selected_item(&title, &url);
    return title;
}

QString CQVXViewSearch::selected_url() const
{
    QString title, url;
    lists_[selected_group_]->selected_item(&title, &url);
    return url;
}

QStringList CQVXViewSearch::highlight_words() const { return query_words(query_); }

void CQVXViewSearch::set_history(std::shared_ptr<QStringList> history) { pane_->set_history(std::move(history)); }

int CQVXViewSearch::item_count(int group) const
{
    return group >= 0 && group < kGroups ? static_cast<int>(stores_[group].size()) : 0;
}

void CQVXViewSearch::relocalise()
{
    doc_->relocalise();
    pane_->relocalise();
    // Only group row 0 is renamed, the one inserted in the constructor.
    groups_->set_name(0, text_of(kStrLocalHelp, "本地帮助"));
    offer_->setText(text_of(kStrQuickSearch, "在所有文档中查找 (Ctrl+K)"));
    place_offer();
    canvas_->update();
}

/* ---------------------------------------------------------------- painting */

/* The offer under the empty state's two texts (as paint_canvas draws them). */
void CQVXViewSearch::place_offer()
{
    // Mirrors paint_canvas: x is list.left + 50, y is list.top + 30 plus the height of the wrapped
    // how-to text plus 16. For a list at (0, 0), 600 wide, with a 40-pixel text, the offer goes to
    // (50, 86) and is at most 550 wide.
    const QRect list = lists_[0]->geometry();
    const int w = std::max(list.width() - 50, 1);
    const QRect how = fontMetrics().boundingRect(QRect(0, 0, w, 500), Qt::TextWordWrap, text_of(kStrHowToSearch, ""));
    const QSize size = offer_->sizeHint();
    offer_->setGeometry(list.left() + 50, list.top() + 30 + how.height() + 16, std::min(size.width(), w),
                        size.height());
    offer_->raise();
}

void CQVXViewSearch::paint_canvas(QPainter &p)
{
    p.fillRect(column_, palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(column_.topLeft(), column_.bottomLeft());
    // The right column is always painted; the icon and texts only while there is no result yet or
    // a search is running.
    if (state_ != kNoSearch && state_ != kSearching)
        return;
    const QRect list = lists_[0]->geometry();
    const QIcon info = style()->standardIcon(QStyle::SP_MessageBoxInformation);
    info.paint(&p, QRect(list.left() + 10, list.top() + 10, 32, 32));
    p.setPen(palette().color(QPalette::Text));
    const int w = list.width() - 50;
    if (state_ == kNoSearch) {
        p.drawText(QRect(list.left() + 50, list.top() + 10, w, 500), Qt::TextWordWrap,
                   text_of(kStrNoSearchYet, "当前没有搜索结果可以显示"));
        p.drawText(QRect(list.left() + 50, list.top() + 30, w, 500), Qt::TextWordWrap, text_of(kStrHowToSearch, ""));
    } else {
        p.drawText(QRect(list.left() + 50, list.top() + 10, w, 500), Qt::TextWordWrap,
                   text_of(kStrInProgress, "搜索正在进行中..."));
    }
}
