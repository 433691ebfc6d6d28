// Widgets from templates: the options dialog built from the built-in
// resources and from the English language file, a pane with hidden and
// disabled controls, and the main menu with its command ids and shortcuts.
#include "dialog_widgets.h"
#include "menu_widgets.h"
#include "resource_manager_xml.h"
#include "window_styles.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace qvx::res;

// Each slot builds Qt widgets from dialog, pane or menu templates served by a resource manager and
// checks the widgets against the template's ids, texts and styles.
class DialogWidgetsTest : public QObject {
    Q_OBJECT

private slots:
    void optionsDialog_data();
    void optionsDialog();
    void paneControlsFollowTheirStyles();
    void labelMnemonicsReachTheNextControl();
    void switchingLanguageRetitlesLiveWidgets();
    void mainMenuKeepsIdsAndShortcuts();
    void unusableTemplatesMakeNoWidget();
};

// An empty languageFile selects the built-in resources; a path selects the XML manager for that
// file. The remaining columns are the texts expected in dialog 210 for that language.
void DialogWidgetsTest::optionsDialog_data()
{
    QTest::addColumn<QString>("languageFile");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("reuse");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("built-in") << QString() << "选项"
                              << "每页显示的搜索结果数："
                              << "重复使用主题窗口"
                              << "确定"
                              << "取消";
    QTest::newRow("English") << QStringLiteral(QVX_SOURCE_LANGUAGE_DIR "/en/QVX.xml") << "Options"
                             << "Search results per page:"
                             << "Reuse the topic window"
                             << "OK"
                             << "Cancel";
}

void DialogWidgetsTest::optionsDialog()
{
    QFETCH(QString, languageFile);
    QFETCH(QString, caption);
    QFETCH(QString, label);
    QFETCH(QString, reuse);
    QFETCH(QString, ok);
    QFETCH(QString, cancel);
    // Both managers are held through the base type, so CKRTResourceManagerXML must derive from
    // CKRTResourceManager.
    std::unique_ptr<CKRTResourceManager> mgr;
    if (languageFile.isEmpty())
        mgr = std::make_unique<CKRTResourceManager>();
    else
        mgr = std::make_unique<CKRTResourceManagerXML>(languageFile.toStdString());
    QVERIFY(mgr->is_valid());

    auto dialog = create_dialog(*mgr, 210);
    QVERIFY(dialog);
    // The cancel click at the end expects the dialog to be rejected and hidden, which depends on
    // the standard buttons being connected here.
    connect_standard_buttons(dialog.get());
    QCOMPARE(dialog->windowTitle(), caption);

    auto *text = qobject_cast<QLabel *>(control_by_id(dialog.get(), -1));
    QVERIFY(text);
    QCOMPARE(text->text(), label);
    // Ids -1 and 0xFFFF reach the same label, so a static's id of -1 is matched in its 16-bit
    // form.
    QCOMPARE(control_by_id(dialog.get(), 0xFFFF), text);
    auto *perPage = qobject_cast<QLineEdit *>(control_by_id(dialog.get(), 1055));
    QVERIFY(perPage);
    QVERIFY(!perPage->isReadOnly());
    QVERIFY(perPage->hasFrame());
    auto *reuseBox = qobject_cast<QCheckBox *>(control_by_id(dialog.get(), 1053));
    QVERIFY(reuseBox);
    QCOMPARE(reuseBox->text(), reuse);
    auto *okButton = qobject_cast<QPushButton *>(control_by_id(dialog.get(), 1));
    auto *cancelButton = qobject_cast<QPushButton *>(control_by_id(dialog.get(), 2));
    QVERIFY(okButton && cancelButton);
    QCOMPARE(okButton->text(), ok);
    QCOMPARE(cancelButton->text(), cancel);
    QVERIFY(okButton->isDefault());
    QVERIFY(!cancelButton->isDefault());
    // Controls are named "ctl_" followed by their numeric id.
    QCOMPARE(okButton->objectName(), QStringLiteral("ctl_1"));

    // Placed from dialog units: the edit sits right of the label, the
    // buttons below the check box, everything inside the dialog.
    QVERIFY(perPage->geometry().left() > text->geometry().left());
    QVERIFY(okButton->geometry().top() > reuseBox->geometry().bottom());
    QVERIFY(okButton->geometry().left() < cancelButton->geometry().left());
    QVERIFY(dialog->rect().contains(cancelButton->geometry()));
    QVERIFY(okButton->width() > 20 && okButton->height() > 10);

    // The numbered buttons close the dialog.
    dialog->show();
    // Visibility is checked only once the window is exposed, because before show() every child
    // reports itself invisible.
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QVERIFY(reuseBox->isVisible());
    cancelButton->click();
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(!dialog->isVisible());
}

void DialogWidgetsTest::paneControlsFollowTheirStyles()
{
    CKRTResourceManager mgr;
    // This pane is shown before the checks, so a control that is not visible there was hidden by
    // its style rather than by an unshown parent.
    auto pane = create_pane(mgr, 139);
    QVERIFY(pane);
    pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane.get()));

    // Hidden check lists, a disabled sort box, an editable query box, and a
    // label showing the result range.
    auto *categories = qobject_cast<QListWidget *>(control_by_id(pane.get(), 1024));
    QVERIFY(categories);
    QVERIFY(!categories->isVisible());
    auto *sort = qobject_cast<QComboBox *>(control_by_id(pane.get(), 1012));
    QVERIFY(sort);
    QVERIFY(!sort->isEnabled());
    QVERIFY(!sort->isEditable());
    auto *query = qobject_cast<QComboBox *>(control_by_id(pane.get(), 1005));
    QVERIFY(query);
    QVERIFY(query->isEditable());
    QVERIFY(query->isVisible());
    auto *range = qobject_cast<QLabel *>(control_by_id(pane.get(), 1020));
    QVERIFY(range);
    QCOMPARE(range->text(), QStringLiteral("0-0(共0个结果)"));
    QVERIFY(range->alignment() & Qt::AlignHCenter);

    // The windows dialog's list takes several titles at once; the contents
    // pane's tree is a tree.
    auto windows = create_dialog(mgr, 153);
    QVERIFY(windows);
    auto *titles = qobject_cast<QListWidget *>(control_by_id(windows.get(), 1048));
    QVERIFY(titles);
    QCOMPARE(titles->selectionMode(), QAbstractItemView::ExtendedSelection);
    // The three dialogs differ in window flags: 153 keeps its frame, 207 is frameless and 206
    // stays on top.
    QVERIFY(!(windows->windowFlags() & Qt::FramelessWindowHint));
    auto progress = create_dialog(mgr, 207);
    QVERIFY(progress);
    QVERIFY(progress->windowFlags() & Qt::FramelessWindowHint);
    auto splash = create_dialog(mgr, 206);
    QVERIFY(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    auto contents = create_pane(mgr, 149);
    QVERIFY(qobject_cast<QTreeWidget *>(control_by_id(contents.get(), 1045)));
    // An id that no control carries yields nullptr instead of some other widget.
    QCOMPARE(control_by_id(contents.get(), 4711), nullptr);
}

void DialogWidgetsTest::labelMnemonicsReachTheNextControl()
{
    CKRTResourceManager mgr;
    auto pane = create_pane(mgr, 148);
    QVERIFY(pane);
    auto *filterLabel = qobject_cast<QLabel *>(control_by_id(pane.get(), 1043));
    auto *findLabel = qobject_cast<QLabel *>(control_by_id(pane.get(), 1044));
    QVERIFY(filterLabel && findLabel);
    // Each label's buddy is the control that comes after it, so its mnemonic moves focus there.
    QCOMPARE(filterLabel->buddy(), control_by_id(pane.get(), 1002));
    QCOMPARE(findLabel->buddy(), control_by_id(pane.get(), 1041));

    // A read-only edit and a mnemonic with nothing after it.
    const std::string xml = R"(<resource><dialog id="5" style="-2134376256" caption="t">
        <control class="EDIT" id="10" style="1342244864" position="1, 1, 40, 12" caption="fixed"/>
        <control id="11" position="1, 20, 40, 9" caption="&amp;Last"/>
      </dialog></resource>)";
    // The temporary directory and the file in it are removed when the test ends.
    QTemporaryDir dir;
    QFile file(dir.filePath("QVX.xml"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(xml.data(), qint64(xml.size()));
    // Closing flushes the bytes to disk before the XML manager reads the file.
    file.close();
    CKRTResourceManagerXML custom(file.fileName().toStdString());
    QVERIFY(custom.is_valid());
    auto dialog = create_dialog(custom, 5);
    QVERIFY(dialog);
    auto *edit = qobject_cast<QLineEdit *>(control_by_id(dialog.get(), 10));
    QVERIFY(edit && edit->isReadOnly());
    QCOMPARE(edit->text(), QStringLiteral("fixed"));
    auto *last = qobject_cast<QLabel *>(control_by_id(dialog.get(), 11));
    QVERIFY(last);
    // The caption is written as &amp;Last in the XML and reaches the dialog as &Last; with no
    // control after the label to serve as buddy, the label shows plain Last.
    QCOMPARE(last->text(), QStringLiteral("Last"));
}

void DialogWidgetsTest::switchingLanguageRetitlesLiveWidgets()
{
    CKRTResourceManager builtin;
    CKRTResourceManagerXML en(QVX_SOURCE_LANGUAGE_DIR "/en/QVX.xml");
    auto dialog = create_dialog(builtin, 210);
    QVERIFY(dialog);
    auto *perPage = qobject_cast<QLineEdit *>(control_by_id(dialog.get(), 1055));
    perPage->setText(QStringLiteral("20"));
    // The dialog was built from the built-in resources; applying the English template changes only
    // the captions of the existing widgets.
    apply_template_texts(dialog.get(), en.LoadDialogTemplate(210));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Options"));
    QCOMPARE(qobject_cast<QCheckBox *>(control_by_id(dialog.get(), 1053))->text(),
             QStringLiteral("Reuse the topic window"));
    QCOMPARE(qobject_cast<QPushButton *>(control_by_id(dialog.get(), 2))->text(), QStringLiteral("Cancel"));
    QCOMPARE(perPage->text(), QStringLiteral("20")); // what the user typed stays

    auto pane = create_pane(builtin, 148);
    apply_template_texts(pane.get(), en.LoadDialogTemplate(148));
    auto *filterLabel = qobject_cast<QLabel *>(control_by_id(pane.get(), 1043));
    // The ampersand stays in the label text as a mnemonic marker, and retitling leaves the buddy
    // link set when the pane was built.
    QCOMPARE(filterLabel->text(), QStringLiteral("F&ilter by:"));
    QCOMPARE(filterLabel->buddy(), control_by_id(pane.get(), 1002));
}

void DialogWidgetsTest::mainMenuKeepsIdsAndShortcuts()
{
    CKRTResourceManager builtin;
    CMenu menu;
    QVERIFY(builtin.LoadMenu(menu, 128));
    QMenuBar bar;
    fill_menu_bar(&bar, menu);
    // The bar gets one top-level action for each top-level menu item.
    QCOMPARE(bar.actions().size(), qsizetype(menu.items().size()));
    QAction *contents = action_by_id(&bar, 32800);
    QVERIFY(contents);
    QCOMPARE(contents->text(), QStringLiteral("目录(&C)"));
    QCOMPARE(contents->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F1));
    // Each action carries its command id in data(), which is how action_by_id finds it.
    QCOMPARE(contents->data().toInt(), 32800);
    QCOMPARE(action_by_id(&bar, 32782)->shortcut(), QKeySequence(Qt::Key_F11));
    QVERIFY(action_by_id(&bar, 32802)->shortcut().isEmpty());
    QVERIFY(action_by_id(&bar, 32783)); // inside the text-size submenu
    // An id that no menu item carries yields nullptr.
    QCOMPARE(action_by_id(&bar, 32890), nullptr);

    // The context menu of the favorites pane: its first submenu.
    QVERIFY(builtin.LoadMenu(menu, 136));
    QWidget owner;
    // Only the first submenu of menu 136 is turned into a popup, and it has four entries.
    QMenu *popup = create_popup_menu(*menu.sub_menu(0), &owner);
    QCOMPARE(popup->actions().size(), qsizetype(4));
    QCOMPARE(popup->actions().at(0)->data().toInt(), 32791);
    QCOMPARE(popup->actions().at(3)->text(), QStringLiteral("删除"));

    // Switching to the English file changes the texts, not the commands.
    CKRTResourceManagerXML en(QVX_SOURCE_LANGUAGE_DIR "/en/QVX.xml");
    QVERIFY(en.LoadMenu(menu, 128));
    // Refilling the same bar must replace the old actions: if they were appended, at(0) would
    // still hold the built-in text.
    fill_menu_bar(&bar, menu);
    QCOMPARE(bar.actions().at(0)->text(), QStringLiteral("&File"));
    QCOMPARE(action_by_id(&bar, 32800)->text(), QStringLiteral("&Contents"));
    QCOMPARE(action_by_id(&bar, 32800)->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F1));
    int separators = 0;
    for (QAction *a : bar.actions().at(0)->menu()->actions())
        separators += a->isSeparator();
    // Separators from the template become separator actions, and the File menu has two of them.
    QCOMPARE(separators, 2);
}

void DialogWidgetsTest::unusableTemplatesMakeNoWidget()
{
    CKRTResourceManager mgr;
    // An unknown dialog id, a null template and a null target widget each give no result instead
    // of an empty widget.
    QVERIFY(!create_dialog(mgr, 4711));
    QVERIFY(!create_pane(nullptr));
    QVERIFY(!apply_dialog_template(nullptr, mgr.LoadDialogTemplate(210)));
}

// The moc include is needed because DialogWidgetsTest declares Q_OBJECT in this source file.
QTEST_MAIN(DialogWidgetsTest)
#include "dialog_widgets_test.moc"
