/*
 * CFavorTreeCtrl: the two roots and their placeholders, painting, renaming,
 * moving and deleting entries, and the list handed back to the store.
 */
#include "favor_tree_ctrl.h"

#include "mru_file.h"
#include "resource_text.h"

#include <trace.h>

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>

using qvx::platform::fs_trace;

namespace {

/* Draws the entries in the skin's link colour and the placeholders in its
 * placeholder colour (roles of the tree's palette, so a change of skin
 * reaches them); hands the text of a finished label edit to the tree, which
 * keeps the old name for an empty text. */
class FavorNameDelegate : public QStyledItemDelegate {
public:
    explicit FavorNameDelegate(CFavorTreeCtrl *tree) : QStyledItemDelegate(tree), tree_(tree) { }

    // The colour role follows the item's kind: placeholders take PlaceholderText, roots take Text,
    // and topic or search entries take Link. The tree's own palette colour for that role is
    // written into the option's Text role. Because the palette is read on every paint, a palette
    // change shows at the next repaint.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const int kind = index.data(CFavorTreeCtrl::kKindRole).toInt();
        const QPalette::ColorRole role = kind == CFavorTreeCtrl::kPlaceholder ? QPalette::PlaceholderText
            : kind == CFavorTreeCtrl::kRoot                                   ? QPalette::Text
                                                                              : QPalette::Link;
        option->palette.setColor(QPalette::Text, tree_->palette().color(role));
    }

    // Nothing is written into the model here. The edited text goes to finish_rename, which applies
    // the empty-text and unique-name rules and emits changed. An editor that is not a QLineEdit is
    // ignored.
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        if (auto *edit = qobject_cast<QLineEdit *>(editor))
            tree_->finish_rename(tree_->itemFromIndex(index), edit->text());
    }

private:
    CFavorTreeCtrl *tree_;
};

// Counts UTF-8 bytes, not characters: "é" counts 2. The store's limits are in bytes.
int utf8_size(const QString &s) { return int(s.toUtf8().size()); }

} // namespace

CFavorTreeCtrl::CFavorTreeCtrl(QWidget *parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("ctl_%1").arg(kControlId));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setItemsExpandable(false); /* the roots stay expanded */
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Only the platform's edit key starts an edit here. rename() starts one directly through
    // editItem.
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setItemDelegate(new FavorNameDelegate(this));
    setMouseTracking(true);
    setUniformRowHeights(true);

    // Three fonts come from the system font: underlined for entries, bold without underline for
    // roots, and plain for placeholders.
    entry_font_ = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    entry_font_.setUnderline(true);
    setFont(entry_font_);
    root_font_ = entry_font_;
    root_font_.setUnderline(false);
    root_font_.setBold(true);
    placeholder_font_ = entry_font_;
    placeholder_font_.setUnderline(false);

    // The roots must exist before set_placeholder runs, because it tells them apart by comparing
    // with topics_root_. Both start empty, so each gets its placeholder.
    topics_root_ = make_root(kStrTopicsRoot);
    searches_root_ = make_root(kStrSearchesRoot);
    set_placeholder(topics_root_, true);
    set_placeholder(searches_root_, true);
    expandAll();

    // A separate tool-tip window placed in global coordinates. It stays hidden until tip_timer_
    // fires.
    tip_ = new QLabel(this, Qt::ToolTip);
    tip_->setObjectName(QStringLiteral("favorites_tip"));
    tip_->setForegroundRole(QPalette::ToolTipText);
    tip_->setBackgroundRole(QPalette::ToolTipBase);
    tip_->setAutoFillBackground(true);
    tip_->setMargin(3);
    tip_->hide();
    tip_timer_.setSingleShot(true);
    tip_timer_.setInterval(kTipDelayMs);
    connect(&tip_timer_, &QTimer::timeout, tip_, &QWidget::show);
    /* The tip follows an item, which a delete or move takes away. */
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, &CFavorTreeCtrl::hide_tip);
}

CFavorTreeCtrl::~CFavorTreeCtrl()
{
    /* The items go after this object's members: nothing may reach the tip. */
    disconnect(model(), nullptr, this, nullptr);
}

// The key role holds the string id rather than a value key, so relocalise can reload the text. The
// item is not editable.
QTreeWidgetItem *CFavorTreeCtrl::make_root(unsigned text)
{
    auto *root = new QTreeWidgetItem(this, QStringList(res_string(text)));
    root->setData(0, kKindRole, kRoot);
    root->setData(0, kKeyRole, text);
    root->setFont(0, root_font_);
    root->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return root;
}

// The item is created without a parent; the caller inserts it. The key links it to its value in
// values_.
QTreeWidgetItem *CFavorTreeCtrl::make_entry(const QString &name, int key, ItemKind kind)
{
    auto *item = new QTreeWidgetItem(QStringList(name));
    item->setData(0, kKindRole, kind);
    item->setData(0, kKeyRole, key);
    item->setFont(0, entry_font_);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    return item;
}

void CFavorTreeCtrl::set_placeholder(QTreeWidgetItem *root, bool on)
{
    // The flag is set first, so add_entry and favorites see the new state even though the children
    // change afterwards.
    const bool topics = root == topics_root_;
    (topics ? topics_empty_ : searches_empty_) = on;
    if (!on) {
        // Runs backwards because takeChild shifts the later indices down.
        for (int i = root->childCount() - 1; i >= 0; --i)
            if (kind_of(root->child(i)) == kPlaceholder)
                delete root->takeChild(i);
        return;
    }
    const unsigned text = topics ? kStrNoTopics : kStrNoSearches;
    // No check is made for an existing placeholder. Callers turn it on only for a root that has
    // none: the constructor, and delete_selected when a root has no children left.
    auto *item = new QTreeWidgetItem(root, QStringList(res_string(text)));
    item->setData(0, kKindRole, kPlaceholder);
    item->setData(0, kKeyRole, text);
    item->setFont(0, placeholder_font_);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    root->setExpanded(true);
}

CFavorTreeCtrl::ItemKind CFavorTreeCtrl::kind_of(const QTreeWidgetItem *item)
{
    // A null item gives 0, which is no ItemKind (kRoot is 1). label_at and mousePressEvent read 0
    // as "no item".
    return item ? ItemKind(item->data(0, kKindRole).toInt()) : ItemKind(0);
}

QString CFavorTreeCtrl::value_of(const QTreeWidgetItem *item) const
{
    const ItemKind kind = kind_of(item);
    if (kind != kTopic && kind != kSearch)
        return QString();
    // A key missing from values_ yields an empty string.
    return values_.value(item->data(0, kKeyRole).toInt());
}

QTreeWidgetItem *CFavorTreeCtrl::selected_entry() const
{
    QTreeWidgetItem *item = currentItem();
    // An item can be current without being selected, so both are checked.
    if (!item || !item->isSelected())
        return nullptr;
    const ItemKind kind = kind_of(item);
    return kind == kTopic || kind == kSearch ? item : nullptr;
}

/* ---------------------------------------------------------------- adding */

QString CFavorTreeCtrl::unique_name(QTreeWidgetItem *root, const QString &name, const QTreeWidgetItem *except) const
{
    // Skips `except`, the item being renamed, so keeping one's own name is no clash. Placeholders
    // are skipped as well.
    auto taken = [&](const QString &candidate) {
        for (int i = 0; i < root->childCount(); ++i) {
            const QTreeWidgetItem *c = root->child(i);
            if (c != except && kind_of(c) != kPlaceholder && c->text(0) == candidate)
                return true;
        }
        return false;
    };
    const int max = qvx::CMruFile::kMaxFavoriteNameBytes;
    QString candidate = qvx::CMruFile::cut_utf8(name, max);
    // Suffixes start at " (2)". The name is cut so that name plus suffix fit in max bytes. If max
    // were 10 and "abcdefghij" were taken, the suffix " (2)" is 4 bytes, giving "abcdef (2)".
    for (int n = 2; taken(candidate); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        candidate = qvx::CMruFile::cut_utf8(name, max - utf8_size(suffix)) + suffix;
    }
    return candidate;
}

bool CFavorTreeCtrl::add_entry(QTreeWidgetItem *root, ItemKind kind, const QString &name, const QString &value)
{
    // All refusals come before any change, so a failed add leaves the placeholder, keys and values
    // untouched.
    if (name.isEmpty())
        return false;
    if (utf8_size(value) > qvx::CMruFile::kMaxFavoriteValueBytes) {
        fs_trace("favorite not added: its value is longer than %d bytes", qvx::CMruFile::kMaxFavoriteValueBytes);
        return false;
    }
    for (int i = 0; i < root->childCount(); ++i) {
        const QTreeWidgetItem *c = root->child(i);
        if (kind_of(c) != kPlaceholder && value_of(c) == value)
            return false;
    }
    if (root == topics_root_ ? topics_empty_ : searches_empty_)
        set_placeholder(root, false);
    // Keys only grow and are never reused, even after a delete.
    const int key = next_key_++;
    values_.insert(key, value);
    root->addChild(make_entry(unique_name(root, name, nullptr), key, kind));
    root->setExpanded(true);
    return true;
}

bool CFavorTreeCtrl::add_topic(const QString &name, const QString &url)
{
    if (!add_entry(topics_root_, kTopic, name, url))
        return false;
    // changed is emitted only when add_entry succeeded.
    emit changed();
    return true;
}

bool CFavorTreeCtrl::add_search(const QString &name, const QString &form)
{
    if (!add_entry(searches_root_, kSearch, name, form))
        return false;
    emit changed();
    return true;
}

void CFavorTreeCtrl::fill(qvx::FavoriteList records)
{
    for (qvx::FavoriteRecord &r : records) {
        const bool topic = r.is_subject();
        /* A record without a name is kept under the text its tip shows. */
        QString name = r.name;
        if (name.isEmpty())
            name = tip_text(r.value).trimmed().isEmpty() ? r.value : tip_text(r.value).trimmed();
        if (!add_entry(topic ? topics_root_ : searches_root_, topic ? kTopic : kSearch, name, r.value))
            fs_trace("a stored favorite was left out (no name and no value, or the value of another one)");
    }
}

qvx::FavoriteList CFavorTreeCtrl::favorites() const
{
    qvx::FavoriteList out;
    auto take = [&](QTreeWidgetItem *root, bool empty, const char16_t *kind) {
        // A root flagged empty holds only its placeholder and contributes nothing.
        if (empty)
            return;
        for (int i = 0; i < root->childCount(); ++i) {
            const QTreeWidgetItem *c = root->child(i);
            if (kind_of(c) != kPlaceholder)
                out.push_back(qvx::FavoriteRecord{c->text(0), QString::fromUtf16(kind), value_of(c)});
        }
    };
    take(searches_root_, searches_empty_, qvx::kFavoriteSearch);
    take(topics_root_, topics_empty_, qvx::kFavoriteSubject);
    return out;
}

/* ---------------------------------------------------------------- commands */

bool CFavorTreeCtrl::can_move_up() const
{
    QTreeWidgetItem *item = selected_entry();
    // parent() is never null here: selected_entry returns only topic or search items, and every
    // one is added under a root.
    return item && item->parent()->indexOfChild(item) > 0;
}

bool CFavorTreeCtrl::can_move_down() const
{
    QTreeWidgetItem *item = selected_entry();
    return item && item->parent()->indexOfChild(item) + 1 < item->parent()->childCount();
}

bool CFavorTreeCtrl::can_edit() const { return selected_entry() != nullptr; }

// step is -1 or +1. A move past either end does nothing and emits nothing.
void CFavorTreeCtrl::move_selected(int step)
{
    QTreeWidgetItem *item = selected_entry();
    if (!item)
        return;
    QTreeWidgetItem *root = item->parent();
    const int from = root->indexOfChild(item);
    const int to = from + step;
    if (to < 0 || to >= root->childCount())
        return;
    /* The item itself moves, and with it its key. */
    root->takeChild(from);
    root->insertChild(to, item);
    // Taking the item out cleared its selection, so it is made current again.
    setCurrentItem(item);
    emit changed();
}

void CFavorTreeCtrl::move_up() { move_selected(-1); }
void CFavorTreeCtrl::move_down() { move_selected(+1); }

void CFavorTreeCtrl::rename()
{
    if (QTreeWidgetItem *item = selected_entry()) {
        // The tip would otherwise cover the editor.
        hide_tip();
        editItem(item, 0);
    }
}

void CFavorTreeCtrl::finish_rename(QTreeWidgetItem *item, const QString &text)
{
    const ItemKind kind = kind_of(item);
    if ((kind != kTopic && kind != kSearch) || text.isEmpty())
        return;
    // For example, renaming an entry to "A" while a sibling is named "A" yields "A (2)". An
    // unchanged result emits nothing.
    const QString name = unique_name(item->parent(), text, item);
    if (name == item->text(0))
        return;
    item->setText(0, name);
    emit changed();
}

void CFavorTreeCtrl::delete_selected()
{
    QTreeWidgetItem *item = selected_entry();
    if (!item)
        return;
    // The value is dropped with the key before the item is deleted, so values_ keeps no value for
    // an entry that is gone.
    values_.remove(item->data(0, kKeyRole).toInt());
    delete item;
    // Both roots are checked, so the one that lost its last entry gets its placeholder back.
    for (QTreeWidgetItem *root : {topics_root_, searches_root_})
        if (root->childCount() == 0)
            set_placeholder(root, true);
    emit changed();
}

void CFavorTreeCtrl::relocalise()
{
    for (QTreeWidgetItem *root : {topics_root_, searches_root_}) {
        // Roots and placeholders keep their string id in the key role, so their texts reload
        // without being rebuilt.
        root->setText(0, res_string(root->data(0, kKeyRole).toUInt()));
        for (int i = 0; i < root->childCount(); ++i)
            if (QTreeWidgetItem *c = root->child(i); kind_of(c) == kPlaceholder)
                c->setText(0, res_string(c->data(0, kKeyRole).toUInt()));
    }
}

/* ---------------------------------------------------------------- mouse */

QString CFavorTreeCtrl::tip_text(const QString &value)
{
    // For example, "net socket(all)" gives "net socket". A value with no "(" is returned whole.
    const qsizetype open = value.lastIndexOf(u'(');
    return open < 0 ? value : value.left(open);
}

QTreeWidgetItem *CFavorTreeCtrl::label_at(const QPoint &pos) const
{
    QTreeWidgetItem *item = itemAt(pos);
    const ItemKind kind = kind_of(item);
    // No item under the pointer.
    if (kind == 0)
        return nullptr;
    QRect label = visualItemRect(item); /* the row without its indent */
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // The hit area is cut to the text width plus a focus margin on each side. A press on the blank
    // right part of the row therefore falls through to the base class.
    label.setWidth(QFontMetrics(item->font(0)).horizontalAdvance(item->text(0)) + 2 * margin);
    return label.contains(pos) ? item : nullptr;
}

void CFavorTreeCtrl::mousePressEvent(QMouseEvent *event)
{
    // A root or placeholder label is also taken here. It sends no signal, but it is selected
    // without the base class handling the press.
    QTreeWidgetItem *item = event->button() == Qt::LeftButton ? label_at(event->position().toPoint()) : nullptr;
    if (!item) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    hide_tip();
    const QString value = value_of(item);
    if (kind_of(item) == kTopic)
        emit open_topic(value, false);
    else if (kind_of(item) == kSearch)
        emit full_text_search(value);
    setCurrentItem(item);
    event->accept();
}

void CFavorTreeCtrl::mouseMoveEvent(QMouseEvent *event)
{
    // The base class runs first so its hover handling is kept.
    QTreeWidget::mouseMoveEvent(event);
    QTreeWidgetItem *item = label_at(event->position().toPoint());
    const ItemKind kind = kind_of(item);
    if (kind != kTopic && kind != kSearch) {
        hide_tip();
        return;
    }
    viewport()->setCursor(Qt::PointingHandCursor);
    // The text and timer reset only when the pointer reaches another entry. Moving within one
    // label neither restarts the delay nor changes the text, though the tip still follows the
    // pointer.
    if (item != tip_item_) {
        tip_->hide();
        tip_item_ = item;
        tip_->setText(tip_text(value_of(item)));
        tip_->adjustSize();
        tip_timer_.start();
    }
    tip_->move(event->globalPosition().toPoint() + QPoint(-10, 20));
}

void CFavorTreeCtrl::leaveEvent(QEvent *event)
{
    // Hides the tip and timer when the pointer leaves the tree.
    hide_tip();
    QTreeWidget::leaveEvent(event);
}

void CFavorTreeCtrl::hide_tip()
{
    tip_timer_.stop();
    tip_->hide();
    // Clearing tip_item_ makes the next hover over the same entry start the delay again.
    tip_item_ = nullptr;
    // Gives back the viewport's default cursor in place of the hand.
    viewport()->unsetCursor();
}
