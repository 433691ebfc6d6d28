/*
 * CDlgOption: the options dialog and the check of its page size.
 */
#include "dlg_option.h"

#include "dialog_widgets.h"
#include "frame_ids.h"
#include "resource_manager.h"
#include "resource_text.h"
#include "topic_strings.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

using namespace qvx::shell;
using qvx::res::control_by_id;

// Each control is looked up by its id in the template and may be missing (null). Every use checks
// for null, and the stored fields stand in for a missing control. OK runs try_accept rather than
// accept, so the number is checked first.
CDlgOption::CDlgOption(QWidget *parent) : QDialog(parent)
{
    qvx::res::apply_dialog_template(this, GetResourceManager()->LoadDialogTemplate(kDlgOptions));
    setObjectName(QStringLiteral("dlg_%1").arg(kDlgOptions));
    edit_ = qobject_cast<QLineEdit *>(control_by_id(this, kIdcResultsPerPage));
    check_ = qobject_cast<QCheckBox *>(control_by_id(this, kIdcReuseWindow));
    copy_check_ = qobject_cast<QCheckBox *>(control_by_id(this, kIdcPageCopy));
    highlight_check_ = qobject_cast<QCheckBox *>(control_by_id(this, kIdcHighlightWords));
    restore_check_ = qobject_cast<QCheckBox *>(control_by_id(this, kIdcRestoreTopics));
    if (auto *ok = qobject_cast<QPushButton *>(control_by_id(this, kIdOk))) {
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &CDlgOption::try_accept);
    }
    if (auto *cancel = qobject_cast<QPushButton *>(control_by_id(this, kIdCancel)))
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The values go into the fields as well as the controls, so the getters return them even if the
// dialog is cancelled or a control is missing.
void CDlgOption::set_values(bool reuse_window, int per_page)
{
    reuse_ = reuse_window;
    per_page_ = per_page;
    if (edit_)
        edit_->setText(QString::number(per_page));
    if (check_)
        check_->setChecked(reuse_window);
}

void CDlgOption::set_page_copy(bool allowed)
{
    page_copy_ = allowed;
    if (copy_check_)
        copy_check_->setChecked(allowed);
}

void CDlgOption::set_highlight(bool on)
{
    highlight_ = on;
    if (highlight_check_)
        highlight_check_->setChecked(on);
}

void CDlgOption::set_restore_topics(bool on)
{
    restore_topics_ = on;
    if (restore_check_)
        restore_check_->setChecked(on);
}

// Trims the text and parses it as an int: "  12 " is accepted, "abc" gets the whole-number
// warning, and "4" or "51" gets the range warning. Without the edit, the stored per_page_ is still
// checked against the range.
bool CDlgOption::try_accept()
{
    bool number = false;
    const int n = edit_ ? edit_->text().trimmed().toInt(&number) : per_page_;
    if (edit_ && !number)
        last_refusal_ = res_string(kStrEnterWholeNumber);
    else if (n < 5 || n > 50)
        last_refusal_ = res_string(kStrResultsPerPage);
    else
        last_refusal_.clear();
    if (!last_refusal_.isEmpty()) {
        // On a refusal, a modal warning is shown and then the text is focused and selected for
        // retyping. The fields keep their previous values.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Orkan-VX"), last_refusal_, QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("options_warning"));
        box.exec();
        if (edit_) {
            edit_->setFocus();
            edit_->selectAll();
        }
        return false;
    }
    // The fields change only after the number passes, so a refused OK leaves every stored value as
    // it was.
    per_page_ = n;
    reuse_ = check_ ? check_->isChecked() : reuse_;
    page_copy_ = copy_check_ ? copy_check_->isChecked() : page_copy_;
    highlight_ = highlight_check_ ? highlight_check_->isChecked() : highlight_;
    restore_topics_ = restore_check_ ? restore_check_->isChecked() : restore_topics_;
    accept();
    return true;
}
