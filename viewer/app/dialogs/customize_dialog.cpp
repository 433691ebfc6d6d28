/*
 * The customise dialog (commands 32796, 32775, 35001). The definitions of
 * customize_dialog.h.
 */
#include "customize_dialog.h"

#include "frame_ids.h"
#include "resource_text.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace qvx::shell;

// Builds one row for each id in `ids` whose action is in `commands`; an id without an action gets
// no row. ids_ therefore lists the ids of the rows, row for row, and buttons() and shortcuts()
// index it by row. `buttons` only sets each row's check, while original_ keeps the whole list,
// separators included, for buttons().
CCustomizeDialog::CCustomizeDialog(const QHash<int, QAction *> &commands, const QList<int> &ids,
                                   const QList<int> &buttons, QWidget *parent)
    : QDialog(parent), original_(buttons)
{
    setObjectName(QStringLiteral("customize"));
    table_ = new QTableWidget(0, 3, this);
    table_->setObjectName(QStringLiteral("customize_table"));
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With tab navigation off, Tab moves the focus out of the table to the next widget instead of
    // walking its cells.
    table_->setTabKeyNavigation(false);
    for (int id : ids) {
        QAction *action = commands.value(id);
        if (!action)
            continue;
        const int row = table_->rowCount();
        table_->insertRow(row);
        ids_.append(id);
        // The name cell is selectable but not editable, and it holds the command id under
        // Qt::UserRole.
        auto *name = new QTableWidgetItem(action->icon(), action->iconText());
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        name->setData(Qt::UserRole, id);
        table_->setItem(row, 0, name);
        auto *shown = new QTableWidgetItem();
        shown->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // A row is checked when its id is among the current tool bar buttons.
        shown->setCheckState(buttons.contains(id) ? Qt::Checked : Qt::Unchecked);
        table_->setItem(row, 1, shown);
        // The table owns the editor, which starts with the action's current shortcut; shortcuts()
        // reads it back through cellWidget.
        auto *keys = new QKeySequenceEdit(action->shortcut(), table_);
        keys->setObjectName(QStringLiteral("keys_%1").arg(id));
        keys->setAccessibleName(action->iconText());
        table_->setCellWidget(row, 2, keys);
    }
    ok_ = new QPushButton(this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(this);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok_);
    row->addWidget(cancel_);
    layout->addLayout(row);
    resize(520, 560);
    // relocalise needs the rows and both buttons to exist, so it runs last; until then the buttons
    // have no text.
    relocalise();
}

// Keeps the old order: first the original entries that are separators (0) or still checked, then
// the newly checked ids in row order. Example: original {10, 0, 20, 30} with 30 and 40 checked
// gives {0, 30}, then 40 is added, giving {0, 30, 40}. An original id with no row is dropped,
// since it can never be checked.
QList<int> CCustomizeDialog::buttons() const
{
    QList<int> shown;
    for (int row = 0; row < table_->rowCount(); ++row)
        if (table_->item(row, 1)->checkState() == Qt::Checked)
            shown.append(ids_[row]);
    QList<int> result;
    for (int id : original_)
        if (id == 0 || shown.contains(id))
            result.append(id);
    for (int id : shown)
        if (!result.contains(id))
            result.append(id);
    return result;
}

// Every row gives an entry, so an emptied editor yields an empty sequence for its id rather than
// no entry.
QHash<int, QKeySequence> CCustomizeDialog::shortcuts() const
{
    QHash<int, QKeySequence> keys;
    for (int row = 0; row < table_->rowCount(); ++row)
        if (auto *edit = qobject_cast<QKeySequenceEdit *>(table_->cellWidget(row, 2)))
            keys.insert(ids_[row], edit->keySequence());
    return keys;
}

void CCustomizeDialog::relocalise()
{
    setWindowTitle(res_string(kStrCustomizeTitle));
    table_->setHorizontalHeaderLabels(
        {res_string(kStrCustomizeCommand), res_string(kStrCustomizeShown), res_string(kStrCustomizeShortcut)});
    for (int row = 0; row < table_->rowCount(); ++row) {
        // The resource string for the command id replaces the action's text when one exists;
        // otherwise the row keeps the action's iconText. The editor's accessible name follows the
        // same text.
        const QString text = res_plain_string(ids_[row]);
        if (!text.isEmpty()) {
            table_->item(row, 0)->setText(text);
            table_->cellWidget(row, 2)->setAccessibleName(text);
        }
    }
    // Column widths are measured again because the header and name texts may have changed length.
    table_->resizeColumnsToContents();
    ok_->setText(res_string(kStrOk));
    cancel_->setText(res_string(kStrCancel));
}
