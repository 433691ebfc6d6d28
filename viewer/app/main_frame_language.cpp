/*
 * CMainFrame's language and skin: switching the language (its resource
 * file), retitling the menus, commands, bars, panes, windows and the
 * dialogs open at the time, and switching the skin with the icons drawn
 * in its colours.
 */
#include "main_frame.h"

#include <QLocale>

#include "accessible_names.h"
#include "child_frame.h"
#include "command_bars.h"
#include "command_table.h"
#include "customize_dialog.h"
#include "dialog_widgets.h"
#include "dlg_content.h"
#include "dlg_tip.h"
#include "dock_panes.h"
#include "failure_report.h"
#include "frame_ids.h"
#include "menu_widgets.h"
#include "pane_favor.h"
#include "quick_search_popup.h"
#include "qvx_view.h"
#include "resource_manager.h"
#include "resource_text.h"
#include "search_frame.h"

#include <trace.h>

#include <QAction>
#include <QActionGroup>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

using namespace qvx::shell;
using qvx::platform::fs_trace;

void CMainFrame::track_dialog(QWidget *dialog, unsigned template_id)
{
    tracked_dialogs_.append({QPointer<QWidget>(dialog), template_id});
    qvx::res::name_controls(dialog);
}

/* ---------------------------------------------------------------- language */

void CMainFrame::set_language(unsigned language, bool force)
{
    if (language == language_ && !force)
        return;
    bool installed = false;
    if (language == kLangTraditionalChinese || language == kLangEnglish) {
        const char *code = language == kLangEnglish ? "en" : "ch";
        const auto path = qvx::res::language_file_path(options_.program_dir.toStdString(), code);
        installed = InstallResourceManager(path, true);
        if (!installed)
            qvx::report::failure(res_string(kStrLanguageFileUnusable).arg(QString::fromStdString(path.string())));
    } else if (language == kLangSimplifiedChinese) {
        installed = InstallResourceManager({}, false);
    } else {
        fs_trace("unknown language %u: the built-in texts are used", language);
        installed = InstallResourceManager({}, false);
        language = kLangSimplifiedChinese;
    }
    if (installed)
        language_ = language;
    else if (force) /* at start-up: the built-in texts */
        language_ = kLangSimplifiedChinese;
    /* The page viewer and the renderer take their language from it. */
    QLocale::setDefault(language_ == kLangEnglish ? QLocale(QLocale::English)
                            : language_ == kLangTraditionalChinese
                            ? QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan)
                            : QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    relocalise();
}

void CMainFrame::add_view_extras(QMenu *view)
{
    view->addSeparator();
    QMenu *languages = view->addMenu(res_string(kStrLanguageMenu));
    languages->setObjectName(QStringLiteral("menu_language"));
    for (int id : {kCmdLanguageSimplified, kCmdLanguageTraditional, kCmdLanguageEnglish}) {
        command(id)->setText(res_string(id));
        languages->addAction(command(id));
    }
    QMenu *skins = view->addMenu(res_string(kStrSkinMenu));
    skins->setObjectName(QStringLiteral("menu_skin"));
    auto *group = new QActionGroup(skins);
    const std::pair<Skin, unsigned> choices[] = {
        {Skin::Light, kStrSkinLight}, {Skin::Dark, kStrSkinDark}, {Skin::System, kStrSkinSystem}};
    for (auto [skin, text] : choices) {
        QAction *a = skins->addAction(res_string(text));
        a->setCheckable(true);
        a->setChecked(skin == skin_);
        a->setObjectName(QStringLiteral("skin_%1").arg(static_cast<int>(skin)));
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, skin = skin] { set_skin(skin); });
    }
}

void CMainFrame::relocalise()
{
    QMenuBar *bar = menuBar();
    bar->setAccessibleName(res_string(kStrMenuBar));
    CMenu menu;
    if (GetResourceManager()->LoadMenu(menu, kMenuMain)) {
        qvx::res::fill_menu_bar(bar, menu);
        for (QAction *top : bar->actions())
            if (QMenu *m = top->menu()) {
                commands_->replace_menu_actions(m);
                connect(m, &QMenu::aboutToShow, this, &CMainFrame::update_commands);
                if (m->actions().contains(command(kCmdFullScreen)))
                    add_view_extras(m);
            }
    } else {
        fs_trace("%s", "menu 128 is missing from the resources");
    }
    for (auto it = commands_->actions().cbegin(); it != commands_->actions().cend(); ++it) {
        const QString text = res_plain_string(it.key());
        if (it.value()->text().isEmpty())
            it.value()->setText(text);
        it.value()->setIconText(text.isEmpty() ? it.value()->text().remove(u'&') : text);
        it.value()->setToolTip(it.value()->iconText());
    }
    bars_->relocalise();
    panes_->relocalise();
    for (QMdiSubWindow *w : mdi_->subWindowList())
        if (auto *frame = qobject_cast<CChildFrame *>(w))
            frame->view()->relocalise();
    for (QMdiSubWindow *w : mdi_->subWindowList())
        if (auto *s = qobject_cast<CSearchFrame *>(w)) {
            s->setWindowTitle(res_string(kStrSearchTitle));
            s->view()->setAccessibleName(s->windowTitle());
            s->view()->relocalise();
        }
    if (auto *quick = findChild<CQuickSearch *>())
        quick->relocalise();
    for (auto it = tracked_dialogs_.begin(); it != tracked_dialogs_.end();) {
        if (!it->first) {
            it = tracked_dialogs_.erase(it);
            continue;
        }
        if (auto *tip = qobject_cast<CTipDialog *>(it->first.data()))
            tip->relocalise();
        else if (auto *contents = qobject_cast<CDlgContent *>(it->first.data()))
            contents->relocalise();
        else if (auto *custom = qobject_cast<CCustomizeDialog *>(it->first.data()))
            custom->relocalise();
        else if (it->second)
            qvx::res::apply_template_texts(it->first, GetResourceManager()->LoadDialogTemplate(it->second));
        ++it;
    }
    qvx::res::name_controls(this); /* the names follow the language too */
    update_caption();
    update_commands();
}

/* ---------------------------------------------------------------- skin */

void CMainFrame::set_skin(Skin skin)
{
    skin_ = skin;
    if (!apply_skin(options_.program_dir, skin))
        statusBar()->showMessage(res_string(kStrSkinMissing) + QStringLiteral(": ") + skin_file_name(skin), 5000);
    store_skin(skin);
    refresh_icons();
}

void CMainFrame::refresh_icons()
{
    bars_->set_skin(skin_);
    if (CPaneFavor *favor = favorites_pane())
        for (int id : CPaneFavor::kCommands)
            favor->set_command_icon(id, bars_->icon(id));
}
