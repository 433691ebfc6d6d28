/*
 * CContentsModel: the contents tree (contents_tree.h) as a Qt item model of
 * one column, for the tree view of the contents pane.
 *
 * The model shows one immutable ContentsTree at a time; set_tree swaps it
 * whole (a model reset). Each index carries its node number as internal id.
 * Roles: the node's text (display), its picture (decoration: an open folder
 * while the node is expanded, a closed folder when it has children, else a
 * page), its URL (kUrlRole; empty for a folder without a page).
 */
#ifndef QVX_CONTENTS_CONTENTS_MODEL_H
#define QVX_CONTENTS_CONTENTS_MODEL_H

#include "contents_tree.h"

#include <QAbstractItemModel>
#include <QIcon>

#include <memory>
#include <vector>

class CContentsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int kUrlRole = Qt::UserRole + 1;

    /* Pictures of the image list: 0 closed folder, 1 open folder, 2 page. */
    enum Image { kClosedFolder = 0, kOpenFolder = 1, kPage = 2 };

    explicit CContentsModel(QObject *parent = nullptr);

    void set_tree(std::shared_ptr<const qvx::contents::ContentsTree> tree);
    std::shared_ptr<const qvx::contents::ContentsTree> tree() const { return tree_; }
    /* The pictures, given before the first tree. */
    void set_images(QIcon closed_folder, QIcon open_folder, QIcon page);

    /* The picture a node shows (Image). */
    int image(const QModelIndex &index) const;
    /* The node is expanded (open folder) or collapsed. */
    void set_open(const QModelIndex &index, bool open);

    /* The index of node `id`; invalid for a number outside the tree. */
    QModelIndex index_of(std::int32_t id) const;
    /* The node number of `index`, -1 for an invalid one. */
    static std::int32_t node_of(const QModelIndex &index);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    const qvx::contents::ContentsNode *node(const QModelIndex &index) const;
    const std::vector<std::int32_t> *children(const QModelIndex &parent) const;

    std::shared_ptr<const qvx::contents::ContentsTree> tree_;
    std::vector<bool> open_;
    QIcon images_[3];
};

#endif
