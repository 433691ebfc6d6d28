/*
 * CDlgWindow: the windows dialog: the list of titles and its two buttons.
 */
#include "dlg_window.h"

#include "dialog_widgets.h"
#include "frame_ids.h"
#include "resource_manager.h"

#include <QListWidget>
#include <QPushButton>

using namespace qvx::shell;
using qvx::res::control_by_id;

// Each control is looked up by its id and may be missing, so every use checks for null. A
// double-click activates like the Activate button. update_buttons runs last so both buttons start
// disabled while the list is empty.
CDlgWindow::CDlgWindow(Activate activate, Close close, QWidget *parent)
    : QDialog(parent), activate_(std::move(activate)), close_(std::move(close))
{
    qvx::res::apply_dialog_template(this, GetResourceManager()->LoadDialogTemplate(kDlgWindows));
    setObjectName(QStringLiteral("dlg_%1").arg(kDlgWindows));
    list_ = qobject_cast<QListWidget *>(control_by_id(this, kIdcWindowList));
    activate_button_ = qobject_cast<QPushButton *>(control_by_id(this, kIdcWindowActivate));
    close_button_ = qobject_cast<QPushButton *>(control_by_id(this, kIdcWindowClose));
    if (auto *ok = qobject_cast<QPushButton *>(control_by_id(this, kIdOk))) {
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
    if (list_) {
        list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        connect(list_, &QListWidget::itemSelectionChanged, this, &CDlgWindow::update_buttons);
        connect(list_, &QListWidget::itemDoubleClicked, this, &CDlgWindow::on_activate);
    }
    if (activate_button_)
        connect(activate_button_, &QPushButton::clicked, this, &CDlgWindow::on_activate);
    if (close_button_)
        connect(close_button_, &QPushButton::clicked, this, &CDlgWindow::on_close);
    update_buttons();
}

void CDlgWindow::set_titles(const QStringList &titles)
{
    if (!list_)
        return;
    // Replaces every title and selects the first one, so Activate has a current item at once.
    list_->clear();
    list_->addItems(titles);
    if (list_->count() > 0) {
        list_->setCurrentRow(0);
        list_->item(0)->setSelected(true);
    }
    update_buttons();
}

void CDlgWindow::update_buttons()
{
    // Activate needs a non-empty list and at most one selected row. Close needs only a non-empty
    // list; with nothing selected, on_close does nothing.
    const bool any = list_ && list_->count() > 0;
    const int selected = list_ ? static_cast<int>(list_->selectedItems().size()) : 0;
    if (activate_button_)
        activate_button_->setEnabled(any && selected <= 1);
    if (close_button_)
        close_button_->setEnabled(any);
}

// Uses the current item, not the selection. The title goes to the callback and the dialog then
// closes.
void CDlgWindow::on_activate()
{
    if (!list_ || !list_->currentItem())
        return;
    const QString title = list_->currentItem()->text();
    if (activate_)
        activate_(title);
    accept();
}

void CDlgWindow::on_close()
{
    if (!list_)
        return;
    // The selected titles are collected first, because taking rows out would shift the row numbers
    // of a loop over the selection.
    QStringList titles;
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->isSelected())
            titles.append(list_->item(row)->text());
    if (titles.isEmpty())
        return;
    for (const QString &title : titles) {
        for (int row = 0; row < list_->count(); ++row) {
            if (list_->item(row)->text() == title) {
                delete list_->takeItem(row);
                break;
            }
        }
    }
    // The callback gets the titles only after their rows are gone from the list. The first
    // remaining row is then selected and the buttons updated.
    if (close_)
        close_(titles);
    list_->clearSelection();
    if (list_->count() > 0) {
        list_->setCurrentRow(0);
        list_->item(0)->setSelected(true);
    }
    update_buttons();
}
