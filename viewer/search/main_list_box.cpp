/*
 * CMainListBox: the model of one page of results, the delegate that
 * measures and draws an entry, and the list's mouse and keys.
 *
 * Entry layout (inside the entry inset by 2 pixels): the title in the bold
 * title font, word-wrapped; 10 pixels right and 5 below it the summary,
 * word-wrapped; 5 below that the stars, 10 pixels apart; with a source,
 * 30 lower the label "源:" and 20 below that the source text.
 */
#include "main_list_box.h"

#include "resource_manager.h"
#include "menu_widgets.h"

#include <QAbstractListModel>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolTip>

namespace {

// The margin kept free on all four sides of an entry. layout_entry insets the entry's rectangle by
// it before placing anything, and counts it once more below the last part when it works out the
// height.
constexpr int kInset = 2;
constexpr int kBriefIndent = 10;
constexpr int kGap = 5;
constexpr int kStarStep = 10;
constexpr int kSourceGap = 30;
constexpr int kSourceTextGap = 20;
// mouseMoveEvent passes five times this value, 5000 milliseconds, as the display time argument of
// QToolTip::showText.
constexpr int kTipDelay = 1000; /* handed to the tip unchanged: how long it stays */

// Command ids of the actions in menu resource 208. show_context_menu looks each one up by id to
// enable it and connect it, and skips any id that the loaded menu lacks.
enum : int {
    kCmdOpen = 32850,
    kCmdOpenNew = 32851,
    kCmdAddFavorite = 32852,
    kCmdOpenSource = 32853,
    kCmdOpenSourceNew = 32854
};
// show_context_menu loads this menu resource and builds the popup from the first item of its
// template.
constexpr unsigned kMenuResults = 208;
// The text an empty list shows when set_empty_text has left empty_text_ empty.
constexpr unsigned kStrNoResults = 138;
constexpr unsigned kStrSourceLabel = 33013; /* "源:" above an item's source text */

/* The label above a source text, in the interface's language. */
QString source_label_text()
{
    // The label is loaded again on every measure and every paint of an entry that has a source.
    // The literal is used when there is no resource manager, when the load fails or when the
    // loaded string is empty.
    std::string s;
    if (GetResourceManager() && GetResourceManager()->LoadString(s, kStrSourceLabel) && !s.empty())
        return QString::fromStdString(s);
    return QStringLiteral("源:");
}

// Bold at a fixed 13 pixels, whatever size the base font has. layout_entry measures the title with
// this font and paint draws it with the same font, so the recorded link rectangle covers the drawn
// text.
QFont title_font(const QFont &base)
{
    QFont f = base;
    f.setBold(true);
    f.setPixelSize(13);
    return f;
}

/* Where the parts of an entry go. */
struct EntryLayout {
    QRect title;
    QPoint brief_origin;
    int brief_height = 0;
    int stars_y = 0;
    int star_height = 0;
    QRect source_label;
    QRect source;
    int height = 0;
};

// The margin is set to 0 so that the HTML is drawn starting at brief_origin. The width is floored
// at 20 so that a very narrow list still gets a layout.
void set_brief(QTextDocument &doc, const SearchResultItem &item, const QFont &font, int width)
{
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    doc.setTextWidth(std::max(width, 20));
    if (item.brief_html)
        doc.setHtml(item.brief);
    else
        doc.setPlainText(item.brief);
}

// Walks y down from the inset top. For a rect at (0,0) with a 16-pixel title, a 30-pixel summary,
// a 14-pixel font and no source: the title spans 2..17, the summary starts at 23, the stars start
// at 58, y ends at 72, and the height is 72 + 2 + 8 = 82.
EntryLayout layout_entry(const SearchResultItem &item, const QRect &rect, const QFont &font, QTextDocument &brief)
{
    EntryLayout l;
    const QRect inner = rect.adjusted(kInset, kInset, -kInset, -kInset);
    const int w = std::max(inner.width(), 40);
    const QFontMetrics tfm(title_font(font));
    // A single space stands in for an empty title, so the title still measures one line high.
    const QString title = item.title.isEmpty() ? QStringLiteral(" ") : item.title;
    // The box is 100000 pixels tall, so only the width limits the wrapping.
    const QRect tb = tfm.boundingRect(QRect(0, 0, w, 100000), Qt::TextWordWrap, title);
    l.title = QRect(inner.left(), inner.top(), std::min(tb.width(), w), tb.height());
    int y = l.title.bottom() + 1 + kGap;
    l.brief_origin = QPoint(inner.left() + kBriefIndent, y);
    const QFontMetrics fm(font);
    if (!item.brief.isEmpty()) {
        if (item.brief_html) {
            set_brief(brief, item, font, w - kBriefIndent);
            // The document's height is a real number; adding 0.5 rounds it to the nearest pixel.
            l.brief_height = static_cast<int>(brief.size().height() + 0.5);
        } else {
            l.brief_height =
                fm.boundingRect(QRect(0, 0, w - kBriefIndent, 100000), Qt::TextWordWrap, item.brief).height();
        }
        // When there is no summary this step is skipped, so the stars come directly after the
        // title's gap.
        y += l.brief_height + kGap;
    }
    l.stars_y = y;
    l.star_height = fm.height();
    y += l.star_height;
    if (!item.source_text.isEmpty()) {
        // The label's top is its font height above y + 30, so its bottom ends kSourceGap below the
        // star row. The source text's top is set the same way, so its first line ends
        // kSourceTextGap below the label.
        l.source_label = QRect(inner.left(), y + kSourceGap - fm.height(),
                               fm.horizontalAdvance(source_label_text()) + 2, fm.height());
        const QRect sb = fm.boundingRect(QRect(0, 0, w, 100000), Qt::TextWordWrap, item.source_text);
        l.source = QRect(inner.left(), l.source_label.bottom() + 1 + kSourceTextGap - fm.height(),
                         std::min(sb.width(), w), sb.height());
        y = l.source.bottom() + 1;
    }
    // The height runs from the rect's top to the last part's bottom, plus the bottom inset and 8
    // more pixels.
    l.height = y - rect.top() + kInset + 8;
    return l;
}

} // namespace

QString level_stars(int level, int *filled)
{
    // The filled count is never capped at five, so level 7 gives seven filled stars and no hollow
    // ones. Level 3 gives three filled and two hollow, with *filled set to 3. Level −2 gives five
    // hollow stars and *filled set to 0.
    const int on = std::max(level, 0);
    const int off = level >= 5 ? 0 : (level <= 0 ? 5 : 5 - level);
    if (filled)
        *filled = on;
    return QString(on, QChar(0x2605)) + QString(off, QChar(0x2606));
}

/* ---------------------------------------------------------------- model */

class ResultListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // The model is a flat list: an index with a valid parent has no children.
        return parent.isValid() ? 0 : static_cast<int>(items.size());
    }
    // Only the title is returned, for the display and accessible roles. The tool tip role returns
    // nothing, so the view shows no tip of its own; the link tips come from mouseMoveEvent.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const SearchResultItem &item = items[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return item.title;
        if (role == Qt::ToolTipRole)
            return {};
        return {};
    }
    void reset_items(std::vector<SearchResultItem> list)
    {
        // The items are replaced inside a model reset, so the view drops its layout, current index
        // and selection.
        beginResetModel();
        items = std::move(list);
        endResetModel();
    }
    void insert_item(const SearchResultItem &item, int position)
    {
        // A negative or too-large position appends the item. For 3 rows, position 7 and position
        // −1 both insert at row 3.
        const int at = position < 0 || position > rowCount() ? rowCount() : position;
        beginInsertRows({}, at, at);
        items.insert(items.begin() + at, item);
        endInsertRows();
    }
    // Asks the view to repaint one row. The caller must reset measured_width itself if the row's
    // height may have changed.
    void changed(int row) { emit dataChanged(index(row), index(row)); }

    std::vector<SearchResultItem> items;
};

/* ---------------------------------------------------------------- delegate */

class ResultItemDelegate : public QStyledItemDelegate {
public:
    explicit ResultItemDelegate(CMainListBox *list) : QStyledItemDelegate(list), list_(list) { }

    // The height is cached in the item's mutable fields, keyed by the viewport width. A width
    // change or a reset of measured_width to −1 makes the next call lay the entry out again;
    // otherwise the cached height is returned.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const SearchResultItem *item = list_->item(index.row());
        if (!item)
            return {};
        const int w = list_->viewport()->width();
        if (item->measured_width != w) { /* measured again only for a new width or a new summary */
            QTextDocument brief;
            item->measured_height = layout_entry(*item, QRect(0, 0, w, 0), option.font, brief).height;
            item->measured_width = w;
        }
        return QSize(w, item->measured_height);
    }

    // Lays the entry out again at its painted position and records title_link and source_link in
    // the item. link_at tests those rectangles, so an entry's links can only be found after it has
    // been painted.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // As a friend of the list, the delegate reads model_ directly. It writes into the item
        // through a non-const reference to store the link rectangles.
        auto *model = list_->model_;
        if (index.row() >= model->rowCount())
            return;
        SearchResultItem &item = model->items[static_cast<std::size_t>(index.row())];
        p->save();
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) {
            p->fillRect(option.rect, option.palette.color(QPalette::AlternateBase));
            p->setPen(option.palette.color(QPalette::Mid));
            p->drawRect(option.rect.adjusted(0, 0, -1, -1));
        } else {
            p->fillRect(option.rect, option.palette.color(QPalette::Base));
        }
        QTextDocument brief;
        const EntryLayout l = layout_entry(item, option.rect, option.font, brief);

        p->setFont(title_font(option.font));
        p->setPen(option.palette.color(QPalette::Link));
        p->drawText(l.title, Qt::TextWordWrap, item.title);
        // The title link is stored only when there is a URL. Otherwise the rectangle is empty, so
        // link_at's test cannot match it.
        item.title_link = item.url.isEmpty() ? QRect() : l.title;

        // A plain summary is drawn with drawText. An HTML summary is drawn from the QTextDocument
        // that layout_entry filled, moved to brief_origin and clipped to the measured height.
        if (l.brief_height > 0 && !item.brief_html) {
            p->setFont(option.font);
            p->setPen(option.palette.color(QPalette::Text));
            p->drawText(QRect(l.brief_origin, QSize(option.rect.width() - 2 * kInset - kBriefIndent, l.brief_height)),
                        Qt::TextWordWrap, item.brief);
        } else if (l.brief_height > 0) {
            p->save();
            p->translate(l.brief_origin);
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.palette.setColor(QPalette::Text, option.palette.color(QPalette::Text));
            ctx.clip = QRectF(0, 0, brief.textWidth(), l.brief_height);
            brief.documentLayout()->draw(p, ctx);
            p->restore();
        }

        p->setFont(option.font);
        const QFontMetrics fm(option.font);
        int filled = 0;
        // One character is drawn per 10-pixel step, and the first `filled` are coloured as filled.
        // Each cell is 14 pixels wide, so a glyph may reach into the next step.
        const QString stars = level_stars(item.level, &filled);
        int x = option.rect.left() + kInset;
        for (qsizetype i = 0; i < stars.size(); ++i, x += kStarStep) {
            p->setPen(i < filled ? search_colors::kStarFilled : search_colors::kStarHollow);
            p->drawText(QRect(x, l.stars_y, kStarStep + 4, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        stars.mid(i, 1));
        }

        // The label and the source text are drawn only for an entry with source_text. link_at,
        // however, opens source_url.
        if (!item.source_text.isEmpty()) {
            p->setPen(option.palette.color(QPalette::Text));
            p->drawText(l.source_label, Qt::AlignLeft, source_label_text());
            p->setPen(option.palette.color(QPalette::Link));
            p->drawText(l.source, Qt::TextWordWrap, item.source_text);
            item.source_link = l.source;
        } else {
            // An entry without source text gets an empty rectangle, so an earlier rectangle cannot
            // still match.
            item.source_link = QRect();
        }
        p->restore();
    }

private:
    CMainListBox *list_;
};

/* ---------------------------------------------------------------- list */

CMainListBox::CMainListBox(QWidget *parent) : QListView(parent), model_(new ResultListModel(this))
{
    setModel(model_);
    setItemDelegate(new ResultItemDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Entries differ in height, so scrolling is by pixel. With non-uniform sizes the view asks the
    // delegate for each entry's height.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setWordWrap(true);
    setFrameShape(QFrame::NoFrame);
    // Tracking is turned on for the viewport too, so mouseMoveEvent runs without a button held and
    // can set the hand cursor and the tips.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    empty_text_ = QString();
}

CMainListBox::~CMainListBox() = default;

void CMainListBox::insert(const SearchResultItem &item, int position) { model_->insert_item(item, position); }

// After the replace, the first row becomes current and the view scrolls to the top. An empty page
// leaves no current row.
void CMainListBox::set_items(std::vector<SearchResultItem> items)
{
    model_->reset_items(std::move(items));
    if (model_->rowCount() > 0)
        setCurrentIndex(model_->index(0));
    scrollToTop();
}

// With no rows left, paintEvent draws the empty-list message instead.
void CMainListBox::clear_items() { model_->reset_items({}); }

// The loop does not stop at the first match, so every entry showing `hit` is updated. Each is
// marked unmeasured, then a delayed layout asks the delegate for the heights again.
void CMainListBox::set_brief_of_hit(int hit, const QString &brief, bool html)
{
    for (std::size_t i = 0; i < model_->items.size(); ++i)
        if (model_->items[i].hit == hit) {
            model_->items[i].brief = brief;
            model_->items[i].brief_html = html;
            model_->items[i].measured_width = -1;
            model_->changed(static_cast<int>(i));
            scheduleDelayedItemsLayout();
        }
}

int CMainListBox::count() const { return model_->rowCount(); }

const SearchResultItem *CMainListBox::item(int row) const
{
    // Returns null for any row out of range, including the −1 row of an invalid current index.
    if (row < 0 || row >= count())
        return nullptr;
    return &model_->items[static_cast<std::size_t>(row)];
}

QString CMainListBox::item_text(int row) const
{
    const SearchResultItem *i = item(row);
    return i ? i->title : QString();
}

bool CMainListBox::selected_item(QString *title, QString *url) const
{
    // Only the first selected row is used. title and url are written without a check, so both must
    // be valid pointers.
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return false;
    const SearchResultItem *i = item(rows.first().row());
    if (!i)
        return false;
    *title = i->title;
    *url = i->url;
    return true;
}

// Each sizeHintForIndex goes through the delegate, which lays the entry out again unless its
// height is cached for the current width.
int CMainListBox::content_height() const
{
    int h = 0;
    for (int r = 0; r < count(); ++r)
        h += sizeHintForIndex(model_->index(r)).height();
    return h;
}

void CMainListBox::set_empty_text(const QString &text)
{
    empty_text_ = text;
    viewport()->update();
}

// The title is tested before the source. *source is written only when a link matches. Both tests
// use the rectangles recorded by the last paint, in viewport coordinates.
QString CMainListBox::link_at(const QPoint &pos, bool *source) const
{
    const QModelIndex index = indexAt(pos);
    const SearchResultItem *i = index.isValid() ? item(index.row()) : nullptr;
    if (!i)
        return QString();
    if (!i->url.isEmpty() && i->title_link.contains(pos)) {
        if (source)
            *source = false;
        return i->url;
    }
    if (!i->source_url.isEmpty() && i->source_link.contains(pos)) {
        if (source)
            *source = true;
        return i->source_url;
    }
    return QString();
}

void CMainListBox::paintEvent(QPaintEvent *event)
{
    // With rows, the normal view paints. With none, the viewport is filled with Base, an
    // information icon is drawn at (10,10), and the text is drawn from x = 50, at least 100 pixels
    // wide.
    if (count() > 0) {
        QListView::paintEvent(event);
        return;
    }
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    const QIcon info = style()->standardIcon(QStyle::SP_MessageBoxInformation);
    info.paint(&p, QRect(10, 10, 32, 32));
    QString text = empty_text_;
    // When text 138 cannot be loaded, the text stays empty and only the icon shows.
    if (text.isEmpty()) {
        std::string s;
        if (GetResourceManager()->LoadString(s, kStrNoResults))
            text = QString::fromStdString(s);
    }
    p.setPen(palette().color(QPalette::Text));
    p.drawText(QRect(50, 20, std::max(viewport()->width() - 60, 100), 500), Qt::TextWordWrap, text);
}

void CMainListBox::mouseMoveEvent(QMouseEvent *event)
{
    // The base handler runs first. The pointer position is then tested against the recorded links
    // to set the cursor and the tip.
    QListView::mouseMoveEvent(event);
    const QString target = link_at(event->position().toPoint());
    if (target.isEmpty()) {
        viewport()->unsetCursor();
        QToolTip::hideText();
        return;
    }
    viewport()->setCursor(Qt::PointingHandCursor);
    // The tip appears 10 pixels left of and 20 below the pointer, with the link's target as its
    // text.
    QToolTip::showText(event->globalPosition().toPoint() + QPoint(-10, 20), target, viewport(), QRect(), kTipDelay * 5);
}

void CMainListBox::leaveEvent(QEvent *event)
{
    QListView::leaveEvent(event);
    // Resets the cursor, in case the pointer left while it was over a link.
    viewport()->unsetCursor();
}

void CMainListBox::mousePressEvent(QMouseEvent *event)
{
    // A right press makes the entry under the pointer current and opens the menu. It never reaches
    // QListView's press handling. Below the last entry nothing happens.
    if (event->button() == Qt::RightButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (count() == 0 || !index.isValid())
            return; /* below the last entry, or an empty list: no menu */
        setCurrentIndex(index);
        show_context_menu(event->globalPosition().toPoint());
        return;
    }
    QListView::mousePressEvent(event);
}

void CMainListBox::mouseReleaseEvent(QMouseEvent *event)
{
    // The base release runs first. A left release over a link then opens that link in the same
    // window.
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QString target = link_at(event->position().toPoint());
    if (!target.isEmpty())
        emit open_topic(target, false);
}

void CMainListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const SearchResultItem *i = index.isValid() ? item(index.row()) : nullptr;
    // The entry opens only when the pointer is not on a link, because a release on a link has
    // already emitted open_topic. The base handler is not called.
    if (i && !i->url.isEmpty() && link_at(event->position().toPoint()).isEmpty())
        emit open_topic(i->url, false);
}

void CMainListBox::keyPressEvent(QKeyEvent *event)
{
    // Enter and Return open the current entry's URL. Page Down and Page Up do not scroll; they
    // emit page_step so that the owner can change the page.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const SearchResultItem *i = item(currentIndex().row()); i && !i->url.isEmpty())
            emit open_topic(i->url, false);
        return;
    case Qt::Key_PageDown:
        emit page_step(+1);
        return;
    case Qt::Key_PageUp:
        emit page_step(-1);
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

void CMainListBox::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    scheduleDelayedItemsLayout(); /* the entries are measured again for the new width */
}

// The menu is built anew from menu 208 on each opening and deletes itself once closed. The lambdas
// capture the URL and source text by value when the menu opens. The source commands emit the
// entry's source_text.
void CMainListBox::show_context_menu(const QPoint &global_pos)
{
    CMenu templ;
    if (!GetResourceManager()->LoadMenu(templ, kMenuResults) || templ.items().empty())
        return;
    QMenu *menu = qvx::res::create_popup_menu(templ.items().front(), this);
    menu->setObjectName(QStringLiteral("menu_208"));
    const SearchResultItem *selected = item(currentIndex().row());
    const bool has_source = selected && !selected->source_text.isEmpty();
    // Used only while the menu is being built. An id that is missing from the menu is skipped.
    auto hook = [&](int id, bool enabled, auto run) {
        if (QAction *a = qvx::res::action_by_id(menu, id)) {
            a->setEnabled(enabled);
            connect(a, &QAction::triggered, this, run);
        }
    };
    const QString url = selected ? selected->url : QString();
    const QString source = selected ? selected->source_text : QString();
    hook(kCmdOpen, selected != nullptr, [this, url] { emit open_topic(url, false); });
    hook(kCmdOpenNew, selected != nullptr, [this, url] { emit open_topic(url, true); });
    hook(kCmdAddFavorite, selected != nullptr, [this] { emit add_result_to_favorites(); });
    hook(kCmdOpenSource, has_source, [this, source] { emit open_topic(source, false); });
    hook(kCmdOpenSourceNew, has_source, [this, source] { emit open_topic(source, true); });
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global_pos);
}
