/*
 * CRightListBox: its model, the delegate that draws an entry, and the
 * selection that tells the view.
 */
#include "right_list_box.h"

#include "main_list_box.h"

#include <QAbstractListModel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

// The groups are a public vector. CRightListBox writes them directly and then calls changed() so
// the view repaints.
class GroupListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // The list is flat: any valid parent has no rows.
        return parent.isValid() ? 0 : static_cast<int>(groups.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        // Only the name is model data. The delegate reads count and status through
        // CRightListBox::group().
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return groups[static_cast<std::size_t>(index.row())].name;
        return {};
    }
    void insert_group(const ResultGroup &g, int position)
    {
        // A negative or past-the-end position appends. With 3 rows, position 7 gives at = 3.
        const int at = position < 0 || position > rowCount() ? rowCount() : position;
        // The begin/end pair brackets the insert so that the view and the selection model learn of
        // the new row.
        beginInsertRows({}, at, at);
        groups.insert(groups.begin() + at, g);
        endInsertRows();
    }
    void changed(int row) { emit dataChanged(index(row), index(row)); }

    std::vector<ResultGroup> groups;
};

namespace {

class GroupDelegate : public QStyledItemDelegate {
public:
    explicit GroupDelegate(CRightListBox *list) : QStyledItemDelegate(list), list_(list) { }

    // Every entry is the viewport's width and kEntryHeight tall, whatever its content.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(list_->viewport()->width(), CRightListBox::kEntryHeight);
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const ResultGroup *g = list_->group(index.row());
        if (!g)
            return;
        p->save();
        const QRect r = option.rect;
        // A selected entry is filled with Base and framed with Mid, then its left edge is drawn
        // over in Base. An unselected entry gets AlternateBase and a Mid left line.
        if (option.state & QStyle::State_Selected) {
            p->fillRect(r, option.palette.color(QPalette::Base));
            p->setPen(option.palette.color(QPalette::Mid));
            p->drawRect(r.adjusted(0, 0, -1, -1));
            p->setPen(option.palette.color(QPalette::Base));
            p->drawLine(r.topLeft(), r.bottomLeft());
        } else {
            p->fillRect(r, option.palette.color(QPalette::AlternateBase));
            p->setPen(option.palette.color(QPalette::Mid));
            p->drawLine(r.topLeft(), r.bottomLeft());
        }
        // The inner rect is inset 2 on each side, 8 at the top and 2 at the bottom.
        const QRect inner(r.left() + 2, r.top() + 8, r.width() - 4, r.height() - 10);
        QFont bold = option.font;
        bold.setBold(true);
        bold.setPixelSize(13);
        const QFontMetrics bfm(bold);
        p->setFont(bold);
        p->setPen(option.palette.color(QPalette::Link));
        p->drawText(inner.topLeft() + QPoint(0, bfm.ascent()), g->name);
        // A count of -1 shows no number. Otherwise "(n)" follows the bold name, 5 pixels after it.
        if (g->count != -1) {
            p->setFont(option.font);
            p->drawText(inner.topLeft() + QPoint(bfm.horizontalAdvance(g->name) + 5, bfm.ascent()),
                        QStringLiteral("(%1)").arg(g->count));
        }
        p->setFont(option.font);
        const QFontMetrics fm(option.font);
        int y = inner.top() + bfm.height() + 5;
        const int x = inner.left() + 10;
        // Status lines are split at newlines with empty lines dropped, and indented 10. Drawing
        // stops at the first line that would pass the inner bottom, and each line is elided at the
        // right edge.
        for (const QString &line : g->status.split(u'\n', Qt::SkipEmptyParts)) {
            if (y + fm.height() > inner.bottom() + 1)
                break;
            p->drawText(QPoint(x, y + fm.ascent()), fm.elidedText(line, Qt::ElideRight, inner.right() - x));
            y += fm.height() + 2;
        }
        p->restore();
    }

private:
    CRightListBox *list_;
};

} // namespace

CRightListBox::CRightListBox(QWidget *parent) : QListView(parent), model_(new GroupListModel(this))
{
    setModel(model_);
    setItemDelegate(new GroupDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // An invalid current index emits row -1.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { emit group_selected(current.row()); });
}

void CRightListBox::insert(const ResultGroup &group, int position) { model_->insert_group(group, position); }

void CRightListBox::set_status(int row, const QString &text)
{
    // Rows out of range are ignored here, as in set_count and set_name.
    if (row < 0 || row >= count())
        return;
    model_->groups[static_cast<std::size_t>(row)].status = text;
    model_->changed(row);
}

void CRightListBox::set_count(int row, int n)
{
    if (row < 0 || row >= count())
        return;
    model_->groups[static_cast<std::size_t>(row)].count = n;
    model_->changed(row);
}

void CRightListBox::set_name(int row, const QString &name)
{
    if (row < 0 || row >= count())
        return;
    model_->groups[static_cast<std::size_t>(row)].name = name;
    model_->changed(row);
}

int CRightListBox::count() const { return model_->rowCount(); }

const ResultGroup *CRightListBox::group(int row) const
{
    if (row < 0 || row >= count())
        return nullptr;
    return &model_->groups[static_cast<std::size_t>(row)];
}

void CRightListBox::mouseMoveEvent(QMouseEvent *event)
{
    QListView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // The pointing hand shows only over an entry that is not already current.
    if (index.isValid() && index != currentIndex())
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

void CRightListBox::paintEvent(QPaintEvent *event)
{
    {
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), palette().color(QPalette::AlternateBase));
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, 0, viewport()->height());
    }
    QListView::paintEvent(event);
}
