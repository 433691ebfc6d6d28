/*
 * CMainFrame's language and skin: switching the language (its resource
 * file), retitling the menus, commands, bars, panes, windows and the
 * dialogs open at the time, and switching the skin with the icons drawn
 * in its colours.
 */
#include "main_frame.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <algorithm>
#include <memory>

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
#include "package_names.h"
#include "pane_favor.h"
#include "quick_search_popup.h"
#include "qvx_view.h"
#include "resource_manager.h"
#include "resource_text.h"
#include "search_frame.h"

#include <trace.h>

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QLineEdit>
#include <QMenuBar>
#include <QToolBar>
#include <QStatusBar>
#include <QTabBar>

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
    install_qt_words(language_);
    /* The page viewer and the renderer take their language from it. */
    QLocale::setDefault(language_ == kLangEnglish ? QLocale(QLocale::English)
                            : language_ == kLangTraditionalChinese
                            ? QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan)
                            : QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    relocalise();
    follow_manual_language();
}

void CMainFrame::follow_manual_language()
{
    /* The manual in the interface's language: the English one (vx-en.qpk)
     * when the interface is English and it is installed, else the Chinese
     * one (vx.qpk). The other stays installed, left out of the contents
     * and the hits until the language switches. */
    const bool english = language_ == kLangEnglish &&
        QFileInfo::exists(QDir(options_.catalogue_dir).filePath(QStringLiteral("vx-en.qpk")));
    if (!qvx::topics::set_hidden_packages({english ? "vx.qpk" : "vx-en.qpk"}))
        return;
    update_contents_packages();
    reload_keywords();
    if (auto *quick = findChild<CQuickSearch *>())
        quick->reload(); /* its sets follow at the next text */
}

/* Qt's own words (the context menus of text fields, the shortcut field's
 * hint, the title buttons of the panes) in the interface's language: Qt's
 * translations of the system, where they are installed. English: none. */
void CMainFrame::install_qt_words(unsigned language)
{
    static QTranslator *words = nullptr;
    if (words) {
        QCoreApplication::removeTranslator(words);
        delete words;
        words = nullptr;
    }
    if (language != kLangSimplifiedChinese && language != kLangTraditionalChinese)
        return;
    auto next = std::make_unique<QTranslator>();
    const QString name = language == kLangTraditionalChinese ? QStringLiteral("qtbase_zh_TW")
                                                             : QStringLiteral("qtbase_zh_CN");
    if (!next->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        fs_trace("Qt's translations %s are not installed: Qt's own words stay English", name.toUtf8().constData());
        return;
    }
    words = next.release();
    QCoreApplication::installTranslator(words);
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
        /* a command in no menu has the string's text, in the new language
         * too (a menu's command has its caption) */
        const QList<QObject *> users = it.value()->associatedObjects();
        const bool in_menu = std::any_of(users.begin(), users.end(),
                                         [](QObject *o) { return qobject_cast<QMenu *>(o) != nullptr; });
        if (it.value()->text().isEmpty() || (!in_menu && !text.isEmpty()))
            it.value()->setText(text);
        it.value()->setIconText(text.isEmpty() ? it.value()->text().remove(u'&') : text);
        it.value()->setToolTip(it.value()->iconText());
    }
    bars_->relocalise();
    panes_->relocalise();
    /* the close buttons of the workspace's tabs, made once by Qt with its
     * words of the time */
    if (auto *tabs = mdi_->findChild<QTabBar *>())
        for (int i = 0; i < tabs->count(); ++i)
            if (QWidget *close = tabs->tabButton(i, QTabBar::RightSide))
                close->setToolTip(QCoreApplication::translate("CloseButton", "Close Tab"));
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
    /* the topic windows' pages follow: dark in the dark skin */
    CQVXView::set_dark_pages_default(skin == Skin::Dark);
    for (CQVXView *view : mdi_area()->findChildren<CQVXView *>())
        view->set_dark_pages(skin == Skin::Dark);
    update_commands();
    refresh_icons();
}

void CMainFrame::refresh_icons()
{
    bars_->set_skin(skin_);
    if (CPaneFavor *favor = favorites_pane())
        for (int id : CPaneFavor::kCommands)
            favor->set_command_icon(id, bars_->icon(id));
}
