/*
 * CContentsModel: indexes, texts, folder pictures and URLs of the contents
 * tree for the pane's tree view.
 */
#include "contents_model.h"

using qvx::contents::ContentsNode;
using qvx::contents::ContentsTree;

// The model starts with an empty tree, so tree_ is never null and node() and children() may always
// dereference it.
CContentsModel::CContentsModel(QObject *parent)
    : QAbstractItemModel(parent), tree_(std::make_shared<ContentsTree>()) { }

void CContentsModel::set_tree(std::shared_ptr<const ContentsTree> tree)
{
    beginResetModel();
    // A null tree is taken as an empty one; every node starts collapsed, and the reset makes views
    // drop all indexes into the old tree.
    tree_ = tree ? std::move(tree) : std::make_shared<ContentsTree>();
    open_.assign(tree_->nodes.size(), false);
    endResetModel();
}

void CContentsModel::set_images(QIcon closed_folder, QIcon open_folder, QIcon page)
{
    images_[kClosedFolder] = std::move(closed_folder);
    images_[kOpenFolder] = std::move(open_folder);
    images_[kPage] = std::move(page);
}

// Static because the node number is read straight from the index's internal id.
std::int32_t CContentsModel::node_of(const QModelIndex &index)
{
    return index.isValid() ? static_cast<std::int32_t>(index.internalId()) : -1;
}

const ContentsNode *CContentsModel::node(const QModelIndex &index) const
{
    const std::int32_t id = node_of(index);
    // Ids outside the current tree, such as ones from an index kept across a reset, give null
    // instead of reading past the node vector.
    if (id < 0 || static_cast<std::size_t>(id) >= tree_->nodes.size())
        return nullptr;
    return &tree_->nodes[static_cast<std::size_t>(id)];
}

const std::vector<std::int32_t> *CContentsModel::children(const QModelIndex &parent) const
{
    // The invalid index is the root, whose children are the tree's top-level nodes.
    if (!parent.isValid())
        return &tree_->top;
    const ContentsNode *n = node(parent);
    return n ? &n->children : nullptr;
}

QModelIndex CContentsModel::index_of(std::int32_t id) const
{
    if (id < 0 || static_cast<std::size_t>(id) >= tree_->nodes.size())
        return {};
    // The row comes from the node's stored row, which must equal its place in its parent's
    // children list for index() and parent() to agree.
    return createIndex(tree_->nodes[static_cast<std::size_t>(id)].row, 0, quintptr(id));
}

QModelIndex CContentsModel::index(int row, int column, const QModelIndex &parent) const
{
    const std::vector<std::int32_t> *list = children(parent);
    if (!list || column != 0 || row < 0 || static_cast<std::size_t>(row) >= list->size())
        return {};
    return createIndex(row, 0, quintptr((*list)[static_cast<std::size_t>(row)]));
}

QModelIndex CContentsModel::parent(const QModelIndex &child) const
{
    const ContentsNode *n = node(child);
    // A top-level node has parent -1, which index_of turns into the invalid root index.
    return n ? index_of(n->parent) : QModelIndex();
}

int CContentsModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, per the item-model convention for one-column trees.
    if (parent.column() > 0)
        return 0;
    const std::vector<std::int32_t> *list = children(parent);
    return list ? static_cast<int>(list->size()) : 0;
}

int CContentsModel::columnCount(const QModelIndex &) const { return 1; }

int CContentsModel::image(const QModelIndex &index) const
{
    const ContentsNode *n = node(index);
    if (!n)
        return kPage;
    // The expanded flag wins over the children test, so an open node shows the open folder; a
    // childless node shows a page.
    if (open_[static_cast<std::size_t>(node_of(index))])
        return kOpenFolder;
    return n->children.empty() ? kPage : kClosedFolder;
}

void CContentsModel::set_open(const QModelIndex &index, bool open)
{
    if (!node(index))
        return;
    open_[static_cast<std::size_t>(node_of(index))] = open;
    // Only the picture changes, so just DecorationRole is reported and the view repaints the icon
    // alone.
    emit dataChanged(index, index, {Qt::DecorationRole});
}

QVariant CContentsModel::data(const QModelIndex &index, int role) const
{
    const ContentsNode *n = node(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(n->text);
    case Qt::DecorationRole:
        return images_[image(index)];
    case kUrlRole:
        return QString::fromStdString(n->url);
    default:
        return {};
    }
}
