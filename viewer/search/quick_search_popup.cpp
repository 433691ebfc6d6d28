/*
 * The quick search box, its list and the rows' drawing (see
 * quick_search_popup.h).
 *
 * Divided into: the row drawing; the box and the list; typing and the
 * worker's answers; the keyboard; opening.
 */
#include "quick_search_popup.h"

#include "resource_text.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPainter>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The delegate and fill share these item data roles: the set and kind shown at the right, the grey
// second line, and the URL that open_row reads.
constexpr int kRoleSide = CQuickSearch::kRoleSide;
constexpr int kRoleSecond = CQuickSearch::kRoleSecond;
constexpr int kRoleUrl = CQuickSearch::kRoleUrl;
// Bounds of the popup: at least 560 pixels wide, limited by the window's width, and at most 460
// pixels high.
constexpr int kPopupMinWidth = 560;
constexpr int kPopupMaxHeight = 460;
constexpr int kPad = 4;

/* Texts of the language files. */
constexpr unsigned kStrPlaceholder = 33040;
constexpr unsigned kStrQuickSearch = 33041;
constexpr unsigned kStrResults = 33042;
constexpr unsigned kStrKinds = 33043; /* exact, prefix, anywhere, fuzzy, full text; tab-separated */

/* The string `id` of the language, else `fallback` (no resources loaded). */
QString text_or(unsigned id, const char *fallback)
{
    // An empty result means the string could not be loaded, and the fallback is used.
    const QString s = res_string(id);
    return s.isEmpty() ? QString::fromUtf8(fallback) : s;
}

/* The name of a hit's kind in the language. */
QString kind_text(qvx::quick::HitKind kind)
{
    // The names are taken only when the string splits into exactly five pieces; the enum value
    // indexes them. When that fails or the name is empty, the text kind gets "full text" and the
    // other kinds get kind_name.
    const QStringList names = res_string(kStrKinds).split(u'\t');
    const int i = static_cast<int>(kind);
    if (names.size() == 5 && !names[i].isEmpty())
        return names[i];
    return kind == qvx::quick::HitKind::text ? QStringLiteral("full text")
                                             : QString::fromLatin1(qvx::quick::kind_name(kind));
}

/* Two lines a row: the title with its set and kind at the right, then the
 * snippet (its matched words bold) or the keyword's topic, in grey. */
class QuickRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // One text line plus top and bottom padding, with a second line and 2 more pixels when there
    // is a second text. With a 16-pixel font: 8 + 16 = 24, or 8 + 16 + 18 = 42.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int line = option.fontMetrics.height();
        const bool two = !index.data(kRoleSecond).toString().isEmpty();
        return QSize(option.rect.width(), 2 * kPad + line + (two ? line + 2 : 0));
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The text is removed from the style option, so the style draws only the background and
        // the selection. The title, the side text and the second line are then drawn by hand.
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString title = opt.text;
        opt.text.clear();
        QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

        const bool selected = opt.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        // Text colours follow the selection and enabled state. The grey is the same colour with
        // alpha 150.
        const QColor text = opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        QColor grey = text;
        grey.setAlpha(150);
        const QRect r = opt.rect.adjusted(kPad + 2, kPad, -kPad - 2, -kPad);
        const int line = opt.fontMetrics.height();

        painter->save();
        const QString side = index.data(kRoleSide).toString();
        const int side_width = opt.fontMetrics.horizontalAdvance(side);
        painter->setPen(grey);
        painter->drawText(QRect(r.right() - side_width, r.top(), side_width, line), Qt::AlignRight | Qt::AlignVCenter,
                          side);
        QFont bold = opt.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(text);
        // The title gets the width left beside the side text, less 12 pixels of gap, and is elided
        // with the bold font's metrics.
        const QRect title_rect(r.left(), r.top(), r.width() - side_width - 12, line);
        painter->drawText(title_rect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(bold).elidedText(title, Qt::ElideRight, title_rect.width()));

        const QString second = index.data(kRoleSecond).toString();
        if (!second.isEmpty()) {
            QTextDocument doc;
            doc.setDefaultFont(opt.font);
            doc.setDocumentMargin(0);
            // The second line is HTML: fill passes snippets unchanged and escapes details. The
            // nowrap span keeps it on one line, and the clip cuts it at the row's width.
            doc.setHtml(QStringLiteral("<span style=\"white-space: nowrap\">") + second + QStringLiteral("</span>"));
            // The translate and the clip are undone by the restore that follows.
            painter->translate(r.left(), r.top() + line + 2);
            const QRect clip(0, 0, r.width(), line + 2);
            painter->setClipRect(clip);
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette.setColor(QPalette::Text, grey);
            context.clip = clip;
            doc.documentLayout()->draw(painter, context);
        }
        painter->restore();
    }
};

} // namespace

/* ---------------------------------------------------------------- the box and the list */

CQuickSearch::CQuickSearch(QWidget *window) : QObject(window), window_(window)
{
    // The filter on the box handles navigation keys before the line edit sees them. textEdited
    // fires only for the user's edits, not for setText.
    box_ = new QLineEdit(window);
    box_->setObjectName(QStringLiteral("quick_search_box"));
    box_->setClearButtonEnabled(true);
    box_->setMinimumWidth(260);
    box_->setMaximumWidth(420);
    box_->installEventFilter(this);
    connect(box_, &QLineEdit::textEdited, this, &CQuickSearch::text_edited);

    // The popup is a child frame of the window rather than a separate window; place_popup
    // positions it in window coordinates.
    popup_ = new QFrame(window);
    popup_->setObjectName(QStringLiteral("quick_search_popup"));
    popup_->setFrameShape(QFrame::StyledPanel);
    popup_->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(1, 1, 1, 1);
    list_ = new QListWidget(popup_);
    list_->setObjectName(QStringLiteral("quick_search_list"));
    list_->setFocusPolicy(Qt::NoFocus); /* the keyboard stays in the box */
    list_->setItemDelegate(new QuickRowDelegate(list_));
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setUniformItemSizes(false);
    layout->addWidget(list_);
    popup_->hide();
    // Both a click and an activation open the row in the same window.
    connect(list_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { open_row(list_->row(item), false); });
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { open_row(list_->row(item), false); });

    // The worker reports each part with the generation it was asked for, and deliver drops any
    // answer that is out of date.
    worker_ = std::make_unique<QuickSearchWorker>(
        this, [this](std::uint64_t generation, QuickPart part, std::vector<qvx::quick::QuickHit> hits) {
            deliver(generation, part, std::move(hits));
        });
    // tool_bar_ is not yet set here, so relocalise skips the toolbar's title.
    relocalise();
}

// The worker is destroyed first, in the body, before any of the object's other members.
CQuickSearch::~CQuickSearch() { worker_.reset(); }

CQuickSearch *CQuickSearch::install(QMainWindow *frame)
{
    // The object is parented to the frame. Ctrl+K in any part of the window calls activate, which
    // also shows the toolbar again if it was hidden.
    auto *quick = new CQuickSearch(frame);
    quick->tool_bar_ = new QToolBar(text_or(kStrQuickSearch, "Quick search"), frame);
    quick->tool_bar_->setObjectName(QStringLiteral("toolbar_quick_search"));
    quick->tool_bar_->addWidget(quick->box_);
    frame->addToolBar(Qt::TopToolBarArea, quick->tool_bar_);
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), frame);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, quick, &CQuickSearch::activate);
    return quick;
}

QWidget *CQuickSearch::popup() const { return popup_; }

void CQuickSearch::relocalise()
{
    // A refill rebuilds the side texts, so the kinds appear in the new language.
    box_->setPlaceholderText(text_or(kStrPlaceholder, "Find in all documentation (Ctrl+K)"));
    box_->setAccessibleName(text_or(kStrQuickSearch, "Quick search"));
    list_->setAccessibleName(text_or(kStrResults, "Quick search results"));
    if (tool_bar_)
        tool_bar_->setWindowTitle(text_or(kStrQuickSearch, "Quick search"));
    if (list_->count() > 0)
        fill(); /* the kinds in the new language */
}

void CQuickSearch::activate()
{
    if (tool_bar_ && !tool_bar_->isVisible())
        tool_bar_->show();
    box_->setFocus(Qt::ShortcutFocusReason);
    box_->selectAll();
    // The popup reappears only when there is text and the list still holds rows.
    if (!box_->text().trimmed().isEmpty() && list_->count() > 0) {
        place_popup();
        popup_->show();
        popup_->raise();
    }
}

void CQuickSearch::reload()
{
    // Re-running a non-empty query brings answers from the reloaded data.
    worker_->reload();
    if (!box_->text().trimmed().isEmpty())
        text_edited(box_->text());
}

void CQuickSearch::place_popup()
{
    // Example: a 300-pixel box in a 1000-pixel window gives a width of max(300, 560) = 560, capped
    // at 992. x is then clamped to between 4 and 1000 − 560 − 4 = 436.
    const QPoint below = box_->mapTo(window_, QPoint(0, box_->height()));
    const int width = std::min(std::max(box_->width(), kPopupMinWidth), window_->width() - 8);
    const int x = std::max(4, std::min(below.x(), window_->width() - width - 4));
    int height = 2 + 2 * list_->frameWidth();
    for (int i = 0; i < list_->count(); ++i)
        height += list_->sizeHintForRow(i);
    // The height is the sum of the rows' heights plus the frames, capped by 460 and by the room
    // below the box, and never less than 40.
    height = std::min({height, kPopupMaxHeight, window_->height() - below.y() - 4});
    popup_->setGeometry(x, below.y() + 2, width, std::max(height, 40));
}

void CQuickSearch::hide_popup()
{
    popup_->hide();
    // Hiding also cancels an open that was waiting for an answer.
    open_when_ready_ = false;
}

/* ---------------------------------------------------------------- typing and the worker's answers */

void CQuickSearch::text_edited(const QString &text)
{
    // A new generation makes any answer still in flight stale. An empty or blank query clears both
    // lists and the popup.
    ++generation_;
    keywords_in_ = false;
    open_when_ready_ = false;
    if (text.trimmed().isEmpty()) {
        keyword_hits_.clear();
        text_hits_.clear();
        list_->clear();
        hide_popup();
        return;
    }
    worker_->request(text.toStdString(), generation_);
}

void CQuickSearch::deliver(std::uint64_t generation, QuickPart part, std::vector<qvx::quick::QuickHit> hits)
{
    if (generation != generation_)
        return; /* typed over */
    // The keyword part replaces both lists and clears the text hits, so the text part that follows
    // only replaces its own list.
    if (part == QuickPart::keywords) {
        keyword_hits_ = std::move(hits);
        text_hits_.clear();
        keywords_in_ = true;
    } else {
        text_hits_ = std::move(hits);
    }
    fill();
    // When Enter came before the rows, the first row opens as soon as a part brings any.
    // results_shown is then not emitted.
    if (open_when_ready_ && list_->count() > 0 && (part != QuickPart::keywords || !keyword_hits_.empty())) {
        open_row(0, open_new_window_);
        return;
    }
    emit results_shown(static_cast<int>(keyword_hits_.size()), static_cast<int>(text_hits_.size()));
}

void CQuickSearch::fill()
{
    // The current row is kept by position, clamped to the new count.
    const int current = std::max(0, list_->currentRow());
    list_->clear();
    auto add = [this](const qvx::quick::QuickHit &h) {
        auto *item = new QListWidgetItem(QString::fromStdString(h.title), list_);
        const QString kind = kind_text(h.kind);
        item->setData(kRoleSide, QString::fromStdString(h.set) + QStringLiteral(" \u00b7 ") + kind);
        QString second;
        // The second line is the snippet, kept as HTML, or else the detail, escaped, when it
        // differs from the title.
        if (!h.snippet.empty())
            second = QString::fromStdString(h.snippet);
        else if (!h.detail.empty() && h.detail != h.title)
            second = QString::fromStdString(h.detail).toHtmlEscaped();
        item->setData(kRoleSecond, second);
        item->setData(kRoleUrl, QString::fromStdString(h.address()));
        item->setToolTip(QString::fromStdString(h.address()));
    };
    for (const auto &h : keyword_hits_)
        add(h);
    for (const auto &h : text_hits_)
        add(h);
    if (list_->count() == 0) {
        popup_->hide();
        return;
    }
    list_->setCurrentRow(std::min(current, list_->count() - 1));
    // The popup is shown only while the box has focus or an open is waiting.
    if (box_->hasFocus() || open_when_ready_) {
        place_popup();
        popup_->show();
        popup_->raise();
    }
}

/* ---------------------------------------------------------------- the keyboard */

void CQuickSearch::move_current(int step)
{
    if (list_->count() == 0)
        return;
    if (!popup_->isVisible()) {
        place_popup();
        popup_->show();
        popup_->raise();
    }
    // The new row is clamped to the list. With 5 rows, current row 3 and a step of 4, the result
    // is row 4.
    const int row = std::clamp(list_->currentRow() + step, 0, list_->count() - 1);
    list_->setCurrentRow(row);
    list_->scrollToItem(list_->item(row));
}

bool CQuickSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != box_)
        return QObject::eventFilter(watched, event);
    // Returning false lets the line edit handle the focus change as usual.
    if (event->type() == QEvent::FocusOut) {
        /* a click into the list must still reach it */
        if (!popup_->underMouse())
            popup_->hide();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // A page is the number of rows of the first row's height that fit the viewport, less one, and
    // at least 1. A 400-pixel viewport with 42-pixel rows gives 9 − 1 = 8.
    const int page = std::max(1, list_->viewport()->height() / std::max(1, list_->sizeHintForRow(0)) - 1);
    switch (key->key()) {
    case Qt::Key_Down:
        move_current(1);
        return true;
    case Qt::Key_Up:
        move_current(-1);
        return true;
    case Qt::Key_PageDown:
        move_current(page);
        return true;
    case Qt::Key_PageUp:
        move_current(-page);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Shift with Enter opens the topic in a new window.
        const bool new_window = key->modifiers() & Qt::ShiftModifier;
        if (box_->text().trimmed().isEmpty())
            return true;
        // Until the keyword part of the current query has arrived, or while there are no rows,
        // Enter is remembered and handled by deliver.
        if (!keywords_in_ || list_->count() == 0) {
            /* the answer is on its way: open its first row when it comes */
            open_when_ready_ = true;
            open_new_window_ = new_window;
            return true;
        }
        open_row(std::max(0, list_->currentRow()), new_window);
        return true;
    }
    case Qt::Key_Escape:
        // Escape is consumed only when it hides the popup; otherwise the box gets it.
        if (popup_->isVisible()) {
            hide_popup();
            return true;
        }
        return false;
    default:
        return false;
    }
}

/* ---------------------------------------------------------------- opening */

void CQuickSearch::open_row(int row, bool new_window)
{
    // An out-of-range row is ignored. The popup is hidden before open_topic is emitted, which also
    // clears any waiting open.
    QListWidgetItem *item = list_->item(row);
    if (!item)
        return;
    const QString url = item->data(kRoleUrl).toString();
    hide_popup();
    emit open_topic(url, new_window);
}
