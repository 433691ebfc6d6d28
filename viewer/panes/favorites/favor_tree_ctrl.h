/*
 * CFavorTreeCtrl: the tree of the favorites pane (control 1015).
 *
 * Two roots, "帮助主题" (text 133, saved topics) and "帮助搜索" (text 135,
 * saved searches), bold and always expanded. A root without entries holds
 * a grey placeholder (texts 136 and 137, RGB(172,168,153)); entries are
 * their names, underlined in RGB(30,50,160).
 *
 * Every entry has a key (its item data), given when it is added and kept
 * when it moves; the key maps to the entry's value: a URL for a topic, a
 * saved search form (query + "(" + filters + ")") for a search.
 *
 * Rules the tree keeps, so that what it shows survives a save and a
 * restart of the settings store (mru_file.h):
 *   - no two entries under one root have the same value (a second add of
 *     a value is refused);
 *   - no two entries under one root have the same name: the store keeps
 *     one value per name, so a clashing name gets " (2)", " (3)", ...;
 *   - a name is at most CMruFile::kMaxFavoriteNameBytes UTF-8 bytes (cut
 *     at a character boundary); a value longer than
 *     CMruFile::kMaxFavoriteValueBytes is refused (the store could not load
 *     it back) and traced.
 *
 * A left-button press on an entry's label opens it: open_topic for a
 * topic, full_text_search (with the saved form) for a
 * search; roots and placeholders send nothing; the item is then selected.
 * Over an entry's label the pointer is a hand and, after kTipDelayMs, a
 * tip shows the entry's value cut before its last "(" (a search shows its
 * query), 10 pixels left of and 20 below the pointer.
 *
 * changed() follows every add, move, rename and delete (not fill()).
 */
#ifndef QVX_VIEWER_FAVORITES_FAVOR_TREE_CTRL_H
#define QVX_VIEWER_FAVORITES_FAVOR_TREE_CTRL_H

#include "favorite_record.h"

#include <QColor>
#include <QHash>
#include <QPoint>
#include <QTimer>
#include <QTreeWidget>

class QLabel;

class CFavorTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 1015;
    static constexpr int kTipDelayMs = 2000;
    static constexpr unsigned kStrTopicsRoot = 133;
    static constexpr unsigned kStrSearchesRoot = 135;
    static constexpr unsigned kStrNoTopics = 136;
    static constexpr unsigned kStrNoSearches = 137;

    /* What an item is (item data role kKindRole). */
    enum ItemKind { kRoot = 1, kPlaceholder, kTopic, kSearch };
    static constexpr int kKindRole = Qt::UserRole;
    static constexpr int kKeyRole = Qt::UserRole + 1;

    explicit CFavorTreeCtrl(QWidget *parent = nullptr);
    ~CFavorTreeCtrl() override;

    /* Adds an entry under its root. False, and nothing changes, when an
     * entry of that root has the same value, when the value is too long
     * for the store, or when the name is empty. */
    bool add_topic(const QString &name, const QString &url);
    bool add_search(const QString &name, const QString &form);
    /* Adds the store's records in their order: "Subject" as topics, any
     * other kind as searches. A record without a name is named after its
     * tip text (or its value); one that still cannot be added (neither name
     * nor value, a repeated value) is left out and traced. */
    void fill(qvx::FavoriteList records);
    /* The records to hand back to the store: the searches in tree order,
     * then the topics, each {label, kind, value}. */
    qvx::FavoriteList favorites() const;

    QTreeWidgetItem *topics_root() const { return topics_root_; }
    QTreeWidgetItem *searches_root() const { return searches_root_; }
    static ItemKind kind_of(const QTreeWidgetItem *item);
    /* The value an entry maps to; empty for roots, placeholders and null. */
    QString value_of(const QTreeWidgetItem *item) const;
    /* The selected entry (not a root, not a placeholder), or null. */
    QTreeWidgetItem *selected_entry() const;

    /* The commands of the pane, on the selected item. */
    bool can_move_up() const;
    bool can_move_down() const;
    bool can_edit() const; /* rename and delete */
    void move_up();
    void move_down();
    /* Starts editing the selected entry's label in place; the edit ends
     * in finish_rename(). */
    void rename();
    /* The new label of `item`: an empty text keeps the old one. */
    void finish_rename(QTreeWidgetItem *item, const QString &text);
    void delete_selected();

    /* The tip's text for a value: before its last "(", or all of it. */
    static QString tip_text(const QString &value);
    QLabel *tip_window() const { return tip_; }
    /* The entry whose label is at `pos` (viewport coordinates), or null. */
    QTreeWidgetItem *label_at(const QPoint &pos) const;

    /* Texts of the roots and placeholders from the current resources. */
    void relocalise();

signals:
    void open_topic(const QString &url, bool new_window);
    void full_text_search(const QString &form);
    void changed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QTreeWidgetItem *make_root(unsigned text);
    QTreeWidgetItem *make_entry(const QString &name, int key, ItemKind kind);
    void set_placeholder(QTreeWidgetItem *root, bool on);
    bool add_entry(QTreeWidgetItem *root, ItemKind kind, const QString &name, const QString &value);
    void move_selected(int step);
    QString unique_name(QTreeWidgetItem *root, const QString &name, const QTreeWidgetItem *except) const;
    void hide_tip();

    QTreeWidgetItem *topics_root_ = nullptr;
    QTreeWidgetItem *searches_root_ = nullptr;
    bool topics_empty_ = true; /* the root holds only its placeholder */
    bool searches_empty_ = true;
    QHash<int, QString> values_; /* key -> value */
    int next_key_ = 1;
    QFont entry_font_;
    QFont root_font_;
    QFont placeholder_font_;

    QLabel *tip_ = nullptr;
    QTimer tip_timer_;
    QTreeWidgetItem *tip_item_ = nullptr;
};

#endif
