/*
 * The index results pane: the report list, its fill, and clicks on rows.
 */
#include "pane_result.h"

#include "resource_text.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// kKeyRole is where each row stores its key, which urls_ maps to the row's URL.
constexpr int kListId = 1016;
constexpr unsigned kStrTitleColumn = 142;
constexpr unsigned kStrLocationColumn = 149;
constexpr int kKeyRole = Qt::UserRole;

} // namespace

CPaneResult::CPaneResult(QWidget *parent) : QWidget(parent), list_(new QTreeWidget(this))
{
    // The object name and the control-id property let code that looks controls up by id find this
    // list.
    list_->setObjectName(QStringLiteral("ctl_%1").arg(kListId));
    list_->setProperty("qvxControlId", kListId);
    list_->setColumnCount(2);
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->header()->setStretchLastSection(false);
    list_->header()->resizeSection(0, 250);
    list_->header()->resizeSection(1, 500);
    list_->header()->setSectionsClickable(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    // Called here as well as after a language change, so the columns are titled from the start.
    relocalise();
    connect(list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { on_clicked(item); });
}

void CPaneResult::relocalise()
{
    list_->setHeaderLabels({res_plain_string(kStrTitleColumn), res_plain_string(kStrLocationColumn)});
}

void CPaneResult::show_hits(const QList<IndexHit> &hits)
{
    // urls_ is cleared with the rows, but next_key_ is not reset. A key from an earlier fill
    // therefore never maps to a later row's URL.
    list_->clear();
    urls_.clear();
    QList<QTreeWidgetItem *> rows;
    rows.reserve(hits.size());
    for (const IndexHit &hit : hits) {
        auto *row = new QTreeWidgetItem({hit.title, hit.location});
        const int key = next_key_++;
        row->setData(0, kKeyRole, key);
        row->setToolTip(0, hit.title);
        row->setToolTip(1, hit.location);
        urls_.insert(key, hit.url);
        rows.append(row);
    }
    // All rows are added in one call rather than one at a time.
    list_->addTopLevelItems(rows);
    if (rows.isEmpty())
        return;
    list_->setCurrentItem(rows.first());
    list_->scrollToTop();
    // Only row 0 is considered. An empty URL or a near match opens nothing, though the row stays
    // selected.
    if (!hits.first().url.isEmpty() && !hits.first().near)
        emit open_topic(hits.first().url, false);
}

// topLevelItem gives null for a row out of range, and value gives an empty string for a key not in
// urls_.
QString CPaneResult::url_of_row(int row) const
{
    const QTreeWidgetItem *item = list_->topLevelItem(row);
    return item ? urls_.value(item->data(0, kKeyRole).toInt()) : QString();
}

void CPaneResult::on_clicked(QTreeWidgetItem *item)
{
    if (!item)
        return;
    // A row whose key has no URL, or an empty one, opens nothing when clicked.
    const QString url = urls_.value(item->data(0, kKeyRole).toInt());
    if (!url.isEmpty())
        emit open_topic(url, false);
}
