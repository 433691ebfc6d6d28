/*
 * CDlgSearch: made from template 139 through the current resource manager;
 * its icon buttons replace the template's buttons in place. Divided into:
 * creation; what the view calls; the user's actions; layout and painting.
 */
#include "dlg_search.h"

#include "dlg_search_icons.h"
#include "dialog_widgets.h"
#include "resource_manager.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {

// These are the dialog template and the ids of the "all" label text and the range format text.
constexpr unsigned kDlgSearch = 139;
constexpr unsigned kStrAll = 150;
constexpr unsigned kStrRange = 151;
/* An open filter list: at most this many rows tall, at least this wide. */
constexpr int kMaxFilterRows = 12;
constexpr int kMinFilterWidth = 120;
/* Marks the filter lists (the view leaves their wheel turns to them). */
constexpr char kFilterListProperty[] = "qvx_filter_list";

// Returns the resource text when a resource manager exists and loads the id. Otherwise it returns
// the UTF-8 fallback given here.
QString text_of(unsigned id, const char *fallback)
{
    std::string s;
    if (GetResourceManager() && GetResourceManager()->LoadString(s, id))
        return QString::fromStdString(s);
    return QString::fromUtf8(fallback);
}

/* The range text: each "%d" of the resource text replaced by the next
 * number, nothing else read as a format (the text may come from a
 * language file). */
QString range_text(const QString &format, int first, int last, int total)
{
    // Up to three "%d" are replaced, in the order first, last, total; a fourth stays literal.
    // Worked example: "%d-%d(共%d 个结果)" with 11, 20, 57 gives "11-20(共57 个结果)". A "%" not followed
    // by "d" is copied as it is.
    const int numbers[3] = {first, last, total};
    QString out;
    int used = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u'd' && used < 3) {
            out += QString::number(numbers[used++]);
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

using qvx::res::control;

/* The sort modes in the current language (the fixed table in Chinese). */
QStringList sort_mode_texts()
{
    // Each sort mode takes its resource text, or, failing that, the entry at the same position in
    // the fixed table.
    const QStringList fixed = search_sort_modes();
    return {text_of(33003, fixed[0].toUtf8().constData()), text_of(33004, fixed[1].toUtf8().constData()),
            text_of(33005, fixed[2].toUtf8().constData())};
}

} // namespace

/* ---------------------------------------------------------------- creation */

CDlgSearch::CDlgSearch(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dlg_%1").arg(kDlgSearch));
    // The template is applied only when both the manager and template 139 exist.
    if (GetResourceManager())
        if (const DLGTEMPLATE *tpl = GetResourceManager()->LoadDialogTemplate(kDlgSearch))
            qvx::res::apply_dialog_template(this, tpl);
    setAutoFillBackground(true); /* the skin's Window colour */
    setFocusPolicy(Qt::StrongFocus);

    query_ = control<QComboBox>(this, 1005);
    query_->setEditable(true);
    // With NoInsert, pressing Enter does not add the text itself. History entries come only
    // through set_query.
    query_->setInsertPolicy(QComboBox::NoInsert);
    query_->setMaxCount(1000);
    // Enter in the edit field starts a search, exactly as the search button does.
    if (query_->lineEdit())
        connect(query_->lineEdit(), &QLineEdit::returnPressed, this, &CDlgSearch::click_search);

    search_ = icon_button(1004, 202, 202, 202);
    connect(search_, &QAbstractButton::clicked, this, &CDlgSearch::click_search);

    // The four arrays are parallel: filter row r uses the button, caption, label and list at index
    // r.
    const int button_ids[3] = {1025, 1007, 1008};
    const int caption_ids[3] = {1028, 1029, 1030};
    const int label_ids[3] = {1031, 1032, 1033};
    const int list_ids[3] = {1024, 1026, 1027};
    // labels_all_ keeps the "all" text in its current language. saved_filters and relocalise use
    // it to recognise a label that means "all".
    labels_all_ = text_of(kStrAll, "全部");
    for (int row = 0; row < 3; ++row) {
        filter_buttons_[row] = icon_button(button_ids[row], 164, 164, 164);
        connect(filter_buttons_[row], &QAbstractButton::clicked, this, [this, row] { toggle_filter_list(row); });
        captions_[row] = control<QLabel>(this, caption_ids[row]);
        labels_[row] = control<QLabel>(this, label_ids[row]);
        labels_[row]->setText(labels_all_);
        QListWidget *list = control<QListWidget>(this, list_ids[row]);
        list->setFlow(QListView::TopToBottom);
        list->setWrapping(false);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setProperty(kFilterListProperty, true);
        // A click flips the item's check. This change fires itemChanged, which rewrites the
        // labels.
        connect(list, &QListWidget::itemClicked, this, [](QListWidgetItem *item) {
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        });
        connect(list, &QListWidget::itemChanged, this, [this] { write_labels(); });
        list->hide();
        lists_[row] = list;
    }
    // The frame and the two rules stay hidden. paintEvent draws them from their geometry instead.
    frame_ = control<QLabel>(this, 1006);
    frame_->hide();
    rule1_ = control<QLabel>(this, 1021);
    rule1_->hide();
    rule2_ = control<QLabel>(this, 1022);
    rule2_->hide();
    search_caption_ = control<QLabel>(this, 1018);
    shown_query_ = control<QLabel>(this, 1010);
    sort_caption_ = control<QLabel>(this, 1019);
    sort_ = control<QComboBox>(this, 1012);
    sort_->setEditable(false);
    sort_->clear();
    sort_->addItems(sort_mode_texts());
    sort_->setCurrentIndex(0);
    connect(sort_, &QComboBox::activated, this, &CDlgSearch::choose_sort);
    // The order button shows icon 199, or 200 while reverse_ is set, and 203 when disabled (see
    // toggle_order).
    order_ = icon_button(1013, 199, 199, 203);
    connect(order_, &QAbstractButton::clicked, this, &CDlgSearch::toggle_order);
    first_ = icon_button(1014, 160, 159, 162);
    previous_ = icon_button(1015, 171, 172, 163);
    next_ = icon_button(1017, 165, 166, 167);
    last_ = icon_button(1016, 168, 169, 170);
    connect(first_, &QAbstractButton::clicked, this, &CDlgSearch::go_first);
    connect(previous_, &QAbstractButton::clicked, this, &CDlgSearch::go_previous);
    connect(next_, &QAbstractButton::clicked, this, &CDlgSearch::go_next);
    connect(last_, &QAbstractButton::clicked, this, &CDlgSearch::go_last);
    set_button_tips();
    range_text_ = control<QLabel>(this, 1020);
    range_text_->setAlignment(Qt::AlignCenter);
    // Translucent labels let the background painted by paintEvent show through them.
    for (QLabel *l : findChildren<QLabel *>())
        l->setAttribute(Qt::WA_TranslucentBackground);

    // Starts with an empty range, which sets the paging text and the enabled states without asking
    // the view for a page.
    set_range(0, 0, 0, false);
    // The filter is application-wide, so a click anywhere in the pane or its parent can close the
    // open filter lists (eventFilter). The destructor removes it.
    qApp->installEventFilter(this);
    resize(kMinWidth, kHeight);
}

CDlgSearch::~CDlgSearch()
{
    // The filter is removed before anything else, so no event reaches this object while it is
    // being destroyed.
    qApp->removeEventFilter(this);
    save_history();
    // A list opened on the parent (place_filter_list) is no longer a child of this pane, so Qt
    // would not delete it along with the pane.
    for (QListWidget *list : lists_)
        if (list && list->parent() != this)
            delete list; /* placed on the parent while open */
}

// The new button takes the geometry and text of the template control with the same id. The old
// control loses its name and id property at once, so later lookups by id find only the new one. It
// is deleted later and hidden at once.
CIconButton *CDlgSearch::icon_button(int id, int over, int elsewhere, int disabled)
{
    QWidget *old = qvx::res::control_by_id(this, id);
    auto *b = new CIconButton(this);
    b->setObjectName(QStringLiteral("ctl_%1").arg(id));
    b->setProperty(qvx::res::kControlIdProperty, id);
    b->set_icons(over, elsewhere, disabled);
    if (old) {
        b->setGeometry(old->geometry());
        if (auto *button = qobject_cast<QAbstractButton *>(old))
            b->setText(button->text());
        old->setObjectName(QString());
        old->setProperty(qvx::res::kControlIdProperty, QVariant());
        old->deleteLater();
        old->hide();
    }
    return b;
}

// The text being typed is kept across the refill of the combo from the shared history.
void CDlgSearch::set_history(std::shared_ptr<QStringList> history)
{
    history_ = std::move(history);
    const QString typed = query_->currentText();
    query_->clear();
    if (history_)
        query_->addItems(*history_);
    query_->setEditText(typed);
}

QStringList CDlgSearch::history() const
{
    QStringList out;
    for (int i = 0; i < query_->count(); ++i)
        out.append(query_->itemText(i));
    return out;
}

// Writes back into the shared list only when one was given through set_history.
void CDlgSearch::save_history()
{
    if (history_)
        *history_ = history();
}

/* ---------------------------------------------------------------- the view's calls */

void CDlgSearch::set_range(int first, int last, int total, bool notify)
{
    // The range is clamped first, and the text and button states are set from the clamped values.
    // page_request is sent only when notify is set, so a range set by the view is not echoed back
    // to it.
    range_ = clamp_range({first, last, total});
    range_text_->setText(range_text(text_of(kStrRange, "%d-%d(共%d 个结果)"), range_.first, range_.last, range_.total));
    update_states();
    if (notify)
        emit page_request(range_.first, range_.last, range_.total);
}

void CDlgSearch::update_states()
{
    // The buttons are enabled in pairs: first with previous, next with last, and sort with order.
    const PagingStates s = paging_states(range_);
    first_->setEnabled(s.first_previous);
    previous_->setEnabled(s.first_previous);
    next_->setEnabled(s.next_last);
    last_->setEnabled(s.next_last);
    sort_->setEnabled(s.sort_order);
    order_->setEnabled(s.sort_order);
}

void CDlgSearch::set_per_page(int n)
{
    // A size that is zero, negative or unchanged is ignored. With results present, jumping to the
    // first page also sends page_request.
    if (n == per_page_ || n <= 0)
        return;
    per_page_ = n;
    if (range_.total > 0)
        go_first();
}

QString CDlgSearch::query_text() const { return query_->currentText(); }

// The text is pushed into a copy of the history. The combo is refilled from it with item 0
// current, and the edit field shows the text exactly as typed. The result is stored in the shared
// history.
void CDlgSearch::set_query(const QString &text)
{
    QStringList list = history();
    push_history(list, text);
    query_->clear();
    query_->addItems(list);
    query_->setCurrentIndex(0);
    query_->setEditText(text);
    save_history();
}

void CDlgSearch::set_shown_query(const QString &text) { shown_query_->setText(text); }

QString CDlgSearch::shown_query() const { return shown_query_->text(); }

std::array<QString, 3> CDlgSearch::filters() const
{
    return {labels_[0]->text(), labels_[1]->text(), labels_[2]->text()};
}

// The "all" label of the current language is stored as kSavedAll, so a saved search does not
// depend on the language.
std::array<QString, 3> CDlgSearch::saved_filters() const
{
    std::array<QString, 3> f = filters();
    for (QString &label : f)
        if (label == labels_all_)
            label = QString::fromUtf8(kSavedAll);
    return f;
}

// Does the reverse of saved_filters. filters_changed is emitted only when some label text actually
// changed.
void CDlgSearch::set_filters(const QString &category, const QString &technique, const QString &content_type)
{
    const std::array<QString, 3> before = filters();
    const QString saved_all = QString::fromUtf8(kSavedAll);
    labels_[0]->setText(category == saved_all ? labels_all_ : category);
    labels_[1]->setText(technique == saved_all ? labels_all_ : technique);
    labels_[2]->setText(content_type == saved_all ? labels_all_ : content_type);
    if (before != filters())
        emit filters_changed();
}

int CDlgSearch::sort_index() const { return sort_->currentIndex(); }

// An open list stays open for a press inside it or on its own button. Any other press hides it.
// The labels are rewritten afterwards in every case.
void CDlgSearch::close_filter_lists(const QPoint &global_pos)
{
    for (int row = 0; row < 3; ++row) {
        QListWidget *list = lists_[row];
        if (!list->isVisible())
            continue;
        if (list->rect().contains(list->mapFromGlobal(global_pos)))
            continue;
        // A press on the row's own button is left to toggle_filter_list. Hiding the list here
        // would let the button's click open it again.
        if (!filter_buttons_[row]->rect().contains(filter_buttons_[row]->mapFromGlobal(global_pos)))
            list->hide();
    }
    write_labels();
}

void CDlgSearch::write_labels()
{
    const std::array<QString, 3> before = filters();
    // The "all" text is fetched anew, so labels follow the current language.
    const QString all = text_of(kStrAll, "全部");
    for (int row = 0; row < 3; ++row) {
        /* a list never opened keeps the label it was given (a saved search's) */
        if (!lists_[row]->property("opened").toBool())
            continue;
        // Only lists that were opened at least once rewrite their label from their checks.
        labels_[row]->setText(filter_label(values_[row], checks(row), all));
    }
    if (before != filters())
        emit filters_changed();
}

/* ---------------------------------------------------------------- the user's actions */

void CDlgSearch::click_search()
{
    const QString text = query_->currentText();
    // A query that is only white space is also refused.
    if (text.trimmed().isEmpty())
        return; /* an empty query starts nothing and leaves the history alone */
    set_query(text);
    set_shown_query(text);
    // A new search starts in the normal order, with the order button's icons reset to match.
    reverse_ = false;
    order_->set_icons(199, 199, 203);
    const std::array<QString, 3> f = saved_filters();
    /* the saved form: a query holding "(" or ";" comes back unchanged */
    emit full_text_search(text + u'(' + f[0] + u';' + f[1] + u';' + f[2] + u')');
}

// An open list closes and settles its label. A closed list is placed, has its checks set from the
// label it shows, and is marked opened. It is then raised above its siblings on the host.
void CDlgSearch::toggle_filter_list(int row)
{
    if (row < 0 || row > 2)
        return;
    QListWidget *list = lists_[row];
    if (list->isVisible()) {
        list->hide();
        write_labels();
        return;
    }
    place_filter_list(row);
    set_checks(row, filter_checks(values_[row], labels_[row]->text(), text_of(kStrAll, "全部")));
    // "opened" marks a list whose checks now decide its label (write_labels skips the others).
    // set_checks sets it as well.
    list->setProperty("opened", true);
    list->show();
    list->raise();
}

void CDlgSearch::set_values(int row, const QStringList &values, const QList<int> &counts)
{
    if (row < 0 || row > 2)
        return;
    QListWidget *list = lists_[row];
    // The blocker keeps the setCheckState calls of the fill from firing itemChanged. Without it,
    // write_labels would rewrite the label from an all-unchecked list.
    const QSignalBlocker quiet(list); /* the label stays what it was */
    list->clear();
    values_[row] = values;
    for (qsizetype i = 0; i < values.size(); ++i) {
        // A count is appended only where one exists for that index. For values {"A", "B"} with
        // counts {3}, the rows read "A (3)" and "B".
        const QString shown = i < counts.size() ? QStringLiteral("%1 (%2)").arg(values[i]).arg(counts[i]) : values[i];
        auto *item = new QListWidgetItem(shown, list);
        // The flags leave out ItemIsUserCheckable, so the view itself does not flip the box. Only
        // the itemClicked handler flips it, once per click.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    // A list open while its values change gets its checks set again from its label and is sized
    // anew.
    if (list->isVisible()) {
        set_checks(row, filter_checks(values_[row], labels_[row]->text(), text_of(kStrAll, "全部")));
        place_filter_list(row);
    }
}

// A row out of range gives an empty list here and a null pointer from filter_list.
QStringList CDlgSearch::values(int row) const { return row >= 0 && row < 3 ? values_[row] : QStringList(); }

QListWidget *CDlgSearch::filter_list(int row) const { return row >= 0 && row < 3 ? lists_[row] : nullptr; }

/* An open list: at the right edge of its row's button, as wide as its
 * longest value and as tall as its values (up to kMaxFilterRows rows, then
 * it scrolls up and down, never sideways). It sits on the pane's parent
 * when there is one, so that it may reach below the pane. */
void CDlgSearch::place_filter_list(int row)
{
    QListWidget *list = lists_[row];
    QWidget *host = parentWidget() ? parentWidget() : this;
    if (list->parentWidget() != host)
        list->setParent(host); /* the pane still deletes it (destructor) */
    // Polishing first makes the style, font and frame width final before they are measured.
    list->ensurePolished();
    const int frame = 2 * list->frameWidth();
    const int shown_rows = std::min(list->count(), kMaxFilterRows);
    // The height is the frame, plus spacing above and below each shown row, plus the row heights.
    // With 20 values, 12 rows are measured and a scroll bar's width is added below. An empty list
    // gets room for one text line plus 4 pixels.
    int h = frame + 2 * list->spacing() * std::max(shown_rows, 1);
    for (int i = 0; i < shown_rows; ++i)
        h += list->sizeHintForRow(i);
    if (shown_rows == 0)
        h += list->fontMetrics().height() + 4;
    int text_w = 0;
    for (int i = 0; i < list->count(); ++i)
        text_w = std::max(text_w, list->fontMetrics().horizontalAdvance(list->item(i)->text()));
    // The width of the check box indicator, plus 12 pixels beside it.
    const int check_w = list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list) + 12;
    const int bar_w = list->count() > kMaxFilterRows
        ? list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list)
        : 0;
    int w = std::max(kMinFilterWidth, text_w + check_w + bar_w + frame + 8);
    const QRect b = filter_buttons_[row]->geometry();
    // The list's top left corner is just right of the row's button, level with its top, mapped
    // into the host's coordinates.
    QPoint at = mapTo(host, QPoint(b.right() + 1, b.top()));
    // The width is trimmed to the room left to the host's right edge, but never below
    // kMinFilterWidth. A list on a narrow host may therefore reach past the host's edge.
    w = std::min(w, std::max(kMinFilterWidth, host->width() - at.x()));
    list->setGeometry(at.x(), at.y(), w, h);
}

void CDlgSearch::set_checks(int row, const QList<bool> &checked)
{
    QListWidget *list = lists_[row];
    // Items beyond the length of checked are unchecked.
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(i < checked.size() && checked[i] ? Qt::Checked : Qt::Unchecked);
    list->setProperty("opened", true);
}

QList<bool> CDlgSearch::checks(int row) const
{
    QList<bool> out;
    for (int i = 0; i < lists_[row]->count(); ++i)
        out.append(lists_[row]->item(i)->checkState() == Qt::Checked);
    return out;
}

bool CDlgSearch::filter_list_visible(int row) const { return row >= 0 && row < 3 && lists_[row]->isVisible(); }

void CDlgSearch::go_first()
{
    const PageRange r = first_page(range_.total, per_page_);
    set_range(r.first, r.last, r.total, true);
}

void CDlgSearch::go_last()
{
    const PageRange r = last_page(range_.total, per_page_);
    set_range(r.first, r.last, r.total, true);
}

void CDlgSearch::go_next()
{
    // Already at the last result, nothing is asked for.
    if (range_.last >= range_.total)
        return;
    const PageRange r = next_page(range_, per_page_);
    set_range(r.first, r.last, r.total, true);
}

void CDlgSearch::go_previous()
{
    // Already at the first result, nothing is asked for.
    if (range_.first <= 1)
        return;
    const PageRange r = previous_page(range_, per_page_);
    set_range(r.first, r.last, r.total, true);
}

// The combo's activated signal also fires when the current mode is chosen again. Either way the
// order goes back to normal and sort_changed is sent.
void CDlgSearch::choose_sort(int index)
{
    if (sort_->currentIndex() != index)
        sort_->setCurrentIndex(index);
    reverse_ = false;
    order_->set_icons(199, 199, 203);
    emit sort_changed(index);
}

void CDlgSearch::toggle_order()
{
    reverse_ = !reverse_;
    order_->set_icons(reverse_ ? 200 : 199, reverse_ ? 200 : 199, 203);
    emit order_changed(reverse_);
}

void CDlgSearch::relocalise()
{
    /* the template's texts replace the captions; what the user chose stays */
    const QString old_all = labels_all_;
    const std::array<QString, 3> chosen = filters();
    const QString shown = shown_query();
    if (GetResourceManager())
        if (const DLGTEMPLATE *tpl = GetResourceManager()->LoadDialogTemplate(kDlgSearch))
            qvx::res::apply_template_texts(this, tpl);
    labels_all_ = text_of(kStrAll, "全部");
    for (int row = 0; row < 3; ++row)
        labels_[row]->setText(chosen[row] == old_all ? labels_all_ : chosen[row]);
    shown_query_->setText(shown);
    const QStringList modes = sort_mode_texts();
    // Only the item texts change, so the chosen sort mode stays current.
    for (int i = 0; i < modes.size() && i < sort_->count(); ++i)
        sort_->setItemText(i, modes[i]);
    set_button_tips();
    // Renders the range text in the new language's format without sending page_request.
    set_range(range_.first, range_.last, range_.total, false);
}

/* The picture buttons say what they do in their tips (and so to a screen
 * reader, which takes a tip as the name). */
void CDlgSearch::set_button_tips()
{
    search_->setToolTip(text_of(33012, "搜索"));
    order_->setToolTip(text_of(33006, "排序顺序"));
    first_->setToolTip(text_of(33007, "第一页"));
    previous_->setToolTip(text_of(33008, "上一页"));
    next_->setToolTip(text_of(33009, "下一页"));
    last_->setToolTip(text_of(33010, "最后一页"));
    /* the first row offers the documentation sets, the others collections */
    filter_buttons_[0]->setToolTip(text_of(33044, "选择要搜索的文档集"));
    filter_buttons_[1]->setToolTip(text_of(33045, "选择主题所属的集合"));
    // Rows 1 and 2 share string 33045.
    filter_buttons_[2]->setToolTip(text_of(33045, "选择主题所属的集合"));
}

/* ---------------------------------------------------------------- layout, painting, input */

void CDlgSearch::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A pane narrower than kMinWidth is laid out as if it had the minimum width, so the right-hand
    // controls may be cut off.
    const int W = std::max(width(), kMinWidth);
    const int x0 = 10;
    const int qh = query_->sizeHint().height();
    // The query field leaves 27 pixels on its right for the search button.
    query_->setGeometry(x0, 8, W - 2 * x0 - 27, qh);
    const int y0 = query_->geometry().bottom() + 1;
    // The 24-pixel button is centred on the query's height. With qh = 24, it sits one pixel above
    // the query's top.
    search_->setGeometry(query_->geometry().right() + 1, query_->y() - 2 + (qh - 24) / 2 + 1, 27, 24);
    frame_->setGeometry(x0, y0 + 5, W - 2 * x0, 65);
    // The three filter rows are 20 pixels apart inside the 65-pixel frame.
    const int rows[3] = {y0 + 10, y0 + 30, y0 + 50};
    /* captions 60 wide, or wider when a language needs it */
    int caption_w = 60;
    for (QLabel *c : captions_)
        caption_w = std::max(caption_w, c->sizeHint().width());
    for (int row = 0; row < 3; ++row) {
        filter_buttons_[row]->setGeometry(x0 + 5, rows[row], 16, 16);
        captions_[row]->setGeometry(x0 + 30, rows[row], caption_w, 16);
        labels_[row]->setGeometry(x0 + 35 + caption_w, rows[row], W - 2 * x0 - 40 - caption_w, 16);
    }
    const int y1 = y0 + frame_->height() + 10;
    rule1_->setGeometry(x0, y1, W - 2 * x0, 1);
    const int y2 = y1 + 5;
    // The paging controls run right to left from the right edge. With x0 = 10: last at W-30, next
    // at W-50, the range text from W-170 to W-52, previous at W-190 and first at W-210.
    last_->setGeometry(W - x0 - 20, y2 + 4, 16, 16);
    next_->setGeometry(W - x0 - 40, y2 + 4, 16, 16);
    range_text_->setGeometry(W - x0 - 160, y2 + 5, 118, 16);
    previous_->setGeometry(W - x0 - 180, y2 + 4, 16, 16);
    first_->setGeometry(W - x0 - 200, y2 + 4, 16, 16);
    // The sort combo and order button sit around the middle, with the sort caption to their left.
    order_->setGeometry(W / 2 + 50, y2 + 4, 16, 16);
    sort_->setGeometry(W / 2 - 50, y2 + 2, 95, 20);
    const int sort_w = std::max(60, sort_caption_->sizeHint().width());
    sort_caption_->setGeometry(W / 2 - 55 - sort_w, y2 + 5, sort_w, 16);
    const int search_w = std::max(40, search_caption_->sizeHint().width() + 4);
    search_caption_->setGeometry(x0 + 5, y2 + 5, search_w, 16);
    // The shown query gets the room between the search caption and the sort caption, but never
    // less than 20 pixels.
    shown_query_->setGeometry(x0 + 5 + search_w, y2 + 5, std::max(W / 2 - x0 - 135 - search_w, 20), 16);
    rule2_->setGeometry(x0, y2 + sort_caption_->height() + 15, W - 2 * x0, 1);
}

void CDlgSearch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor lines = palette().color(QPalette::Mid);
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(lines);
    // The rectangle is shrunk by one pixel so the frame's right and bottom lines fall inside
    // frame_'s geometry.
    p.drawRect(frame_->geometry().adjusted(0, 0, -1, -1));
    p.fillRect(rule1_->geometry(), lines);
    p.fillRect(rule2_->geometry(), lines);
}

void CDlgSearch::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Focus given to the pane goes on to the query field.
    query_->setFocus();
}

bool CDlgSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonPress) {
        auto *w = qobject_cast<QWidget *>(watched);
        auto *me = static_cast<QMouseEvent *>(event);
        // "Inside" means the pane, anything within it, or anything within the parent, where open
        // filter lists sit. A press on a widget that is a window of its own, such as a popup,
        // closes nothing.
        const bool inside = w && (w == this || isAncestorOf(w) || (parentWidget() && parentWidget()->isAncestorOf(w)));
        if (inside && me->button() == Qt::LeftButton && w->isWindow() == false)
            close_filter_lists(me->globalPosition().toPoint());
    }
    // The base result is returned, so the event always goes on to its target.
    return QWidget::eventFilter(watched, event);
}
