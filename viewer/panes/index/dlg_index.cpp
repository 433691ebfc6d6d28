/*
 * The keyword index pane: its controls from template 148, find as you
 * type, lookups on the worker, the filter box, lookups from outside, the
 * layout and the painting.
 */
#include "dlg_index.h"

#include "dialog_widgets.h"
#include "resource_manager.h"
#include "resource_text.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLocale>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QWheelEvent>

using qvx::search::CKeywordModel;
using qvx::search::KeywordEngine;
using qvx::search::KeywordList;
using qvx::search::LookupOutcome;

namespace {

// These are the ids that build_controls() looks up in template 148. kStrAllCollections is the
// string used for entry 0 of the filter box.
constexpr unsigned kDlgIndex = 148;
constexpr int kFilterLabelId = 1043;
constexpr int kFilterId = 1002;
constexpr int kFindLabelId = 1044;
constexpr int kFindId = 1041;
constexpr int kListId = 1042;
constexpr unsigned kStrAllCollections = 131;

/* Near matches of an outside lookup: keywords looked at, rows listed. */
constexpr int kMaxNearKeywords = 50;
// kMaxNearRows caps the number of rows that look_up_near returns in total, across all the near
// keywords.
constexpr int kMaxNearRows = 200;

/* The codes a launcher may give after the keyword, and what they stand for. */
QString filter_code(const QString &code)
{
    if (code == QStringLiteral("0,0"))
        return QStringLiteral("8051");
    if (code == QStringLiteral("3,10"))
        return QStringLiteral("ARM");
    // Any other code is matched against the filter names exactly as given.
    return code;
}

using qvx::res::control;

} // namespace

// The engine, the lookup generation, the closing flag and the category cache are shared pointers.
// The worker's jobs copy them, so they reach these objects without touching the pane's members
// from the worker thread.
CDlgIndex::CDlgIndex(KeywordEngine engine, const QString &program_dir, QWidget *parent)
    : QWidget(parent), engine_(std::make_shared<const KeywordEngine>(std::move(engine))), program_dir_(program_dir),
      lookup_generation_(std::make_shared<std::atomic<unsigned>>(0)),
      closing_(std::make_shared<std::atomic<bool>>(false)), categories_(std::make_shared<qvx::search::CategoryCache>())
{
    // With one thread, refills and lookups run strictly in the order they were started; the
    // fills_running_ and pending_outside_ logic depends on that order.
    worker_.setMaxThreadCount(1);
    build_controls();
    setAttribute(Qt::WA_StyledBackground); /* a skin's style sheet may paint it */
    relocalise();
    lay_out();
}

CDlgIndex::~CDlgIndex()
{
    ++*lookup_generation_; /* queued lookups end at once */
    *closing_ = true;      /* and the reading of filter names */
    // clear() drops the jobs that have not started yet, and waitForDone() blocks until the running
    // job has returned.
    worker_.clear();
    worker_.waitForDone();
}

void CDlgIndex::build_controls()
{
    if (const DLGTEMPLATE *tpl = GetResourceManager()->LoadDialogTemplate(kDlgIndex))
        qvx::res::apply_dialog_template(this, tpl);
    filter_label_ = control<QLabel>(this, kFilterLabelId);
    filter_box_ = control<QComboBox>(this, kFilterId);
    find_label_ = control<QLabel>(this, kFindLabelId);
    find_ = control<QLineEdit>(this, kFindId);

    /* The template's list box becomes a view over the keyword model. */
    QRect list_rect(3, 58, 200, 300);
    if (QWidget *box = qvx::res::control_by_id(this, kListId)) {
        list_rect = box->geometry();
        delete box;
    }
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("ctl_%1").arg(kListId));
    list_->setProperty(qvx::res::kControlIdProperty, kListId);
    list_->setGeometry(list_rect);
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    model_ = new CKeywordModel(this);
    list_->setModel(model_);
    setTabOrder(find_, list_);

    for (QWidget *w : {filter_label_, find_label_})
        if (auto *label = qobject_cast<QLabel *>(w))
            label->setBuddy(w == filter_label_ ? static_cast<QWidget *>(filter_box_) : find_);
    for (QLabel *label : {filter_label_, find_label_})
        label->setAttribute(Qt::WA_TranslucentBackground);

    // quiet_ separates the pane's own changes from the user's. Without it, setting the edit in
    // on_user_selection() would run find_as_you_type(), and select_row() would start a lookup of
    // its own.
    connect(find_, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!quiet_)
            find_as_you_type(text);
    });
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        if (!quiet_ && current.isValid())
            on_user_selection();
    });
    connect(filter_box_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!quiet_)
            on_filter_changed(index);
    });
    // The filter on the list and on its viewport is there for the Enter key only; wheel events
    // from those two are let through in eventFilter().
    for (QWidget *w : {static_cast<QWidget *>(filter_box_), static_cast<QWidget *>(find_), list_->viewport(),
                       static_cast<QWidget *>(list_)})
        w->installEventFilter(this);
}

void CDlgIndex::relocalise()
{
    const QString all = res_string(kStrAllCollections);
    // Adding the first item makes it current and emits currentIndexChanged; quiet_ keeps that from
    // reaching on_filter_changed().
    const bool was_quiet = std::exchange(quiet_, true);
    if (filter_box_->count() == 0)
        filter_box_->addItem(all);
    else
        filter_box_->setItemText(0, all);
    quiet_ = was_quiet;
}

/* the manual of the interface's language (the frame sets the default
 * locale with the language) */
QString CDlgIndex::no_hit_url() const
{
    return qvx::search::no_hit_page(program_dir_, QLocale().language() == QLocale::English);
}

QString CDlgIndex::selected_keyword() const
{
    const QModelIndex current = list_->currentIndex();
    // A row can be current without being selected; in that case the result is an empty string.
    if (!current.isValid() || !list_->selectionModel()->isSelected(current))
        return QString();
    return model_->keywords().at(current.row());
}

/* ---------------------------------------------------------------- filling */

void CDlgIndex::refill_keywords(const std::vector<std::string> &packages)
{
    // The counter is raised before the job is queued, so busy() and lookup_outside() see the
    // refill at once.
    ++fills_running_;
    auto engine = engine_;
    auto categories = categories_;
    auto closing = closing_;
    worker_.start([this, engine, categories, packages, closing] {
        // The cache is cleared on the worker, the only thread that touches it, so clearing it
        // cannot race a lookup.
        categories->clear(); /* the packages may have changed with the index */
        std::vector<std::string> raw;
        if (engine->all_keywords)
            raw = engine->all_keywords();
        auto list = std::make_shared<KeywordList>(KeywordList::from_engine_order(raw));
        // The keyword list is posted before the filter names are read, so it appears without
        // waiting for the package reads. Any typed text is then applied again, so the selection
        // matches it in the new list.
        QMetaObject::invokeMethod(
            this,
            [this, list] {
                const bool was_quiet = std::exchange(quiet_, true);
                model_->set_keywords(std::move(*list));
                quiet_ = was_quiet;
                if (!find_->text().isEmpty())
                    find_as_you_type(find_->text());
            },
            Qt::QueuedConnection);
        auto names = std::make_shared<std::vector<std::string>>(
            qvx::search::keyword_filter_names(packages, [closing] { return closing->load(); }));
        QMetaObject::invokeMethod(
            this,
            [this, names] {
                set_filter_names(*names);
                --fills_running_;
                filled_once_ = true;
                emit keywords_filled(model_->rowCount());
                // The pending outside lookup runs only after the last queued refill. For example,
                // with two refills queued, the first reply lowers the count to 1 and waits; the
                // second lowers it to 0 and runs the lookup.
                if (fills_running_ == 0 && pending_outside_) {
                    const QString text = *pending_outside_;
                    pending_outside_.reset();
                    lookup_outside(text);
                }
            },
            Qt::QueuedConnection);
    });
}

void CDlgIndex::set_filter_names(const std::vector<std::string> &names)
{
    // The chosen collection is kept by name, because its index may shift when the names are read
    // again; entry 0 keeps nothing.
    const QString current = filter_box_->currentIndex() > 0 ? filter_box_->currentText() : QString();
    const bool was_quiet = std::exchange(quiet_, true);
    while (filter_box_->count() > 1)
        filter_box_->removeItem(1);
    QStringList texts;
    for (const std::string &name : names)
        texts.append(QString::fromStdString(name));
    filter_box_->addItems(texts);
    // findText gives -1 when the name is gone, and max() then falls back to entry 0, all
    // collections.
    const int keep = current.isEmpty() ? 0 : filter_box_->findText(current, Qt::MatchExactly);
    filter_box_->setCurrentIndex(std::max(keep, 0));
    quiet_ = was_quiet;
    // Called after quiet_ is restored, because the box's own signal was suppressed; this way
    // filter_ follows the final entry.
    on_filter_changed(filter_box_->currentIndex());
}

// Entry 0, or -1 for an empty box, means no filter.
void CDlgIndex::on_filter_changed(int index) { filter_ = index <= 0 ? QString() : filter_box_->itemText(index); }

/* ---------------------------------------------------------------- finding */

void CDlgIndex::find_as_you_type(const QString &text)
{
    const int row = model_->keywords().find_prefix(text);
    if (row >= 0)
        select_row(row, true);
}

void CDlgIndex::select_row(int row, bool to_top)
{
    // Quiet, so that a selection made by the pane is not taken for the user's and starts no
    // lookup.
    const QModelIndex index = model_->index(row, 0);
    const bool was_quiet = std::exchange(quiet_, true);
    list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    list_->scrollTo(index, to_top ? QAbstractItemView::PositionAtTop : QAbstractItemView::EnsureVisible);
    quiet_ = was_quiet;
}

void CDlgIndex::on_user_selection()
{
    /* the current row: its selection may follow only after this signal */
    const QModelIndex current = list_->currentIndex();
    if (!current.isValid())
        return;
    const QString keyword = model_->keywords().at(current.row());
    // The edit is written quietly. Otherwise find_as_you_type() could select a different row,
    // namely the first keyword that the trimmed text is a prefix of.
    lookup(keyword);
    const bool was_quiet = std::exchange(quiet_, true);
    find_->setText(keyword.trimmed());
    quiet_ = was_quiet;
}

/* ---------------------------------------------------------------- lookups */

void CDlgIndex::lookup_selected()
{
    // This is the same test as in selected_keyword(), so an empty keyword is never looked up.
    if (!list_->currentIndex().isValid() || !list_->selectionModel()->isSelected(list_->currentIndex()))
        return;
    lookup(selected_keyword());
}

void CDlgIndex::lookup(const QString &keyword)
{
    run_lookup([word = keyword.toStdString()](const qvx::search::KeywordEngine &engine, const std::string &filter,
                                              qvx::search::CategoryCache &categories) {
        return qvx::search::look_up_keyword(engine, word, filter, categories);
    });
}

void CDlgIndex::run_lookup(LookupWork work)
{
    // Each lookup takes a new generation number. A job tests it before its work and its reply
    // tests it again, because a newer lookup may start while it runs. For example, lookups 5 and 6
    // queued: job 5 finds 6 and skips the engine, and only lowers the counter.
    const unsigned generation = ++*lookup_generation_;
    // The wait cursor is set by the first of the concurrent lookups and removed by the last.
    if (lookups_running_++ == 0)
        setCursor(Qt::WaitCursor);
    auto engine = engine_;
    auto categories = categories_;
    auto current = lookup_generation_;
    // The filter is copied now, so a later change of the box does not alter a lookup that is
    // already queued.
    const std::string filter = filter_.toStdString();
    worker_.start([this, engine, categories, current, generation, work = std::move(work), filter] {
        auto outcome = std::make_shared<LookupOutcome>();
        const bool overtaken = *current != generation;
        if (!overtaken)
            *outcome = work(*engine, filter, *categories);
        QMetaObject::invokeMethod(
            this,
            [this, outcome, generation, overtaken] {
                if (--lookups_running_ == 0)
                    unsetCursor();
                if (!overtaken && generation == *lookup_generation_) {
                    if (outcome->no_hit)
                        emit open_topic(no_hit_url(), false);
                    else if (!outcome->hits.isEmpty())
                        emit keyword_hits(outcome->hits);
                }
                // lookup_finished is sent for each lookup, including one that was overtaken or
                // found nothing.
                emit lookup_finished();
            },
            Qt::QueuedConnection);
    });
}

void CDlgIndex::lookup_outside(const QString &text)
{
    if (fills_running_ > 0 || !filled_once_) {
        // A second early call replaces the pending text, so only the newest outside lookup runs.
        pending_outside_ = text; /* runs once the list is there */
        return;
    }
    const qvx::search::OutsideLookup parsed = qvx::search::split_outside_lookup(text);
    const QString &keyword = parsed.keyword;
    const std::optional<QString> &code = parsed.code;

    bool was_quiet = std::exchange(quiet_, true);
    find_->setText(keyword);
    quiet_ = was_quiet;
    const qvx::search::KeywordList &keywords = model_->keywords();
    const int exact = keywords.find_exact(keyword);
    // An exact match, case ignored, wins over the first prefix match.
    const int row = exact >= 0 ? exact : keywords.find_prefix(keyword);
    if (row >= 0)
        select_row(row, true);

    // The first filter entry whose name begins with the code, case ignored, is chosen; with no
    // code or no match, entry 0 is chosen.
    int entry = 0;
    if (code) {
        const QString wanted = filter_code(*code);
        for (int i = 1; i < filter_box_->count(); ++i)
            if (filter_box_->itemText(i).startsWith(wanted, Qt::CaseInsensitive)) {
                entry = i;
                break;
            }
    }
    was_quiet = std::exchange(quiet_, true);
    filter_box_->setCurrentIndex(entry);
    quiet_ = was_quiet;
    // filter_ is set here, before the lookups below copy it in run_lookup().
    on_filter_changed(entry);

    /* The keyword itself (case ignored) opens its topics. Otherwise no
     * neighbour that merely sorts near it is opened: the keywords that
     * begin with the text are listed as near matches, and a text that no
     * keyword begins with is asked for as it is (the engine then has no
     * hit and the tip page opens). */
    if (exact >= 0) {
        // The exact row was selected just above, so lookup_selected() looks up that keyword.
        lookup_selected();
        return;
    }
    std::vector<std::string> near;
    for (int r : keywords.rows_with_prefix(keyword, kMaxNearKeywords))
        near.push_back(keywords.at(r).toStdString());
    if (near.empty())
        lookup(keyword);
    else
        lookup_near(std::move(near));
}

void CDlgIndex::lookup_near(std::vector<std::string> keywords)
{
    run_lookup([keywords = std::move(keywords)](const qvx::search::KeywordEngine &engine, const std::string &filter,
                                                qvx::search::CategoryCache &categories) {
        return qvx::search::look_up_near(engine, keywords, filter, categories, kMaxNearRows);
    });
}

/* ---------------------------------------------------------------- layout, painting, keys */

void CDlgIndex::lay_out()
{
    // The controls are stacked with 4-pixel gaps, each keeping its current height. The list takes
    // the rest, clamped at zero for a pane that is too short.
    const int w = width(), h = height();
    int y = 4;
    filter_label_->setGeometry(4, y, w - 4, filter_label_->height());
    y += filter_label_->height() + 4;
    filter_box_->setGeometry(2, y, w - 3, filter_box_->height());
    y += filter_box_->height() + 4;
    find_label_->setGeometry(4, y, w - 3, find_label_->height());
    y += find_label_->height() + 4;
    find_->setGeometry(3, y, w - 5, find_->height());
    y += find_->height() + 4;
    list_->setGeometry(3, y, w - 5, std::max(0, h - y));
}

void CDlgIndex::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    lay_out();
}

void CDlgIndex::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    /* the skin's colours: the pane's background and the lines */
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel frame is drawn just outside the find edit's top and left edges.
    painter.drawRect(find_->geometry().adjusted(-1, -1, 0, 0));
}

// The wheel over the pane's own background scrolls the list.
void CDlgIndex::wheelEvent(QWheelEvent *event) { QApplication::sendEvent(list_->viewport(), event); }

void CDlgIndex::keyPressEvent(QKeyEvent *event)
{
    // Enter that reaches the pane from a child, such as the filter box, also looks up the selected
    // keyword.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        lookup_selected();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CDlgIndex::eventFilter(QObject *watched, QEvent *event)
{
    // The list and its viewport are excluded, because forwarding their own wheel events to the
    // viewport would pass them through this filter again. For the filter box, the wheel scrolls
    // the list instead of changing the collection.
    if (event->type() == QEvent::Wheel && watched != list_->viewport() && watched != list_) {
        QApplication::sendEvent(list_->viewport(), event);
        return true;
    }
    /* Enter in the find box or the list: one lookup (the find box would
     * pass the key on to the pane as well). */
    if (event->type() == QEvent::KeyPress && (watched == list_ || watched == find_)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            lookup_selected();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
