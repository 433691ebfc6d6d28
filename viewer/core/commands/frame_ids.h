/*
 * The numbers of the main frame: command ids (menu 128, tool bar 128, the
 * accelerators), docking pane ids, the frame's timer intervals, and the
 * resources and dialog controls the frame uses. Panes, views and dialogs
 * talk to the frame through typed calls and signals of CMainFrame.
 */
#ifndef QVX_SHELL_FRAME_IDS_H
#define QVX_SHELL_FRAME_IDS_H

namespace qvx::shell {

/* Commands. */
enum Command : int {
    kCmdIndexPane = 32772,
    kCmdCustomizeKeys = 32775,
    kCmdOptions = 32776,
    kCmdBrowserSearch = 32780, /* no handler: shown disabled */
    kCmdHome = 32781,
    kCmdFullScreen = 32782,
    kCmdTextLargest = 32783,
    kCmdTextLarger = 32784,
    kCmdTextMedium = 32785,
    kCmdTextSmaller = 32786,
    kCmdTextSmallest = 32787,
    kCmdBack = 32794,
    kCmdForward = 32795,
    kCmdCustomize = 32796,
    kCmdTopicWindow = 32799,
    kCmdContentsPane = 32800,
    kCmdFavoritesPane = 32801,
    kCmdResultsPane = 32802,
    kCmdSearchWindow = 32803,
    kCmdRefresh = 32806,
    kCmdAddSearchToFavorites = 32807,
    kCmdAddTopicToFavorites = 32808,
    kCmdStop = 32812,
    kCmdCloseAll = 32818,
    kCmdResetLayout = 32819,
    kCmdWindowsDialog = 32820,
    kCmdAutoHideAll = 32826,
    kCmdTipOfTheDay = 32843,
    kCmdCloseAllButThis = 32849,
    kCmdHelp = 32855,
    kCmdNothing = 32856, /* handled, does nothing */
    kCmdLocateInContents = 32869,
    kCmdReportBug = 32871,
    kCmdLanguageSimplified = 32890,  /* 2052 */
    kCmdLanguageTraditional = 32891, /* 1028 */
    kCmdLanguageEnglish = 32892,     /* 1033 */
    kCmdImportDocumentation = 32960, /* File > Import documentation... */
    kCmdCustomizeOptions = 35001,
    kCmdNewWindow = 57600,
    kCmdFileOpen = 57601,
    kCmdClose = 57602,
    kCmdPrintSetup = 57606,
    kCmdPrint = 57607,
    kCmdNextWindow = 57650,
    kCmdPrevWindow = 57651,
    kCmdAbout = 57664,
    kCmdExit = 57665,
};

/* Language identifiers of the language commands. */
enum Language : unsigned {
    kLangSimplifiedChinese = 2052,
    kLangTraditionalChinese = 1028,
    kLangEnglish = 1033,
};

/* Docking panes: ids inside the frame and in the saved layout. */
enum Pane : int {
    kPaneContents = 1000,
    kPaneIndex = 1001,
    kPaneFavorites = 136,
    kPaneResults = 1003,
};
inline constexpr int kPaneIds[4] = {kPaneContents, kPaneIndex, kPaneFavorites, kPaneResults};

/* Timer intervals. */
inline constexpr int kSplashMs = 2000;       /* the splash window shows this long */
inline constexpr int kRebuildPollMs = 2000;  /* polls the end of an index rebuild */
inline constexpr int kMailslotPollMs = 1000; /* polls the companion's mailslot */

/* Controls of the frame's dialog templates. */
enum Control : int {
    kIdOk = 1,
    kIdCancel = 2,
    kIdcWindowActivate = 2, /* the windows dialog's Activate button */
    kIdcWindowClose = 3,    /* the windows dialog's Close button */
    kIdcWindowList = 1048,
    kIdcReuseWindow = 1053,
    kIdcResultsPerPage = 1055,
};

/* The close marker: a close request carrying it ends a companion too. */
inline constexpr int kCloseMarker = 888;

/* Dialogs, menus, strings and pictures of the frame in the resources. */
enum Resource : unsigned {
    kDlgAbout = 100,
    kDlgWindows = 153,
    kDlgStart = 206,
    kDlgProgress = 207,
    kDlgOptions = 210,
    kMenuMain = 128,
    kMenuTab = 158,
    kToolBarMain = 128,
    kStrQvxTemplate = 129,
    kStrSearchTemplate = 130,
    kStrResultsPerPage = 134,
    /* the search window's title: its document title, the text of command
     * 32803 ("搜索"); text 135 ("帮助搜索") names the favorites' searches */
    kStrSearchTitle = 32803,
    kStrNoFavoritesYet = 136, /* the favorites pane's placeholder */
    kStrMenuBar = 139,
    kStrToolBar = 140,
    kStrNoSearchResults = 141, /* the results pane's placeholder */
    kDlgIndexPane = 148,       /* the keyword index pane's controls */
    kDlgContentsPane = 149,    /* the contents pane's controls */
    kStrTipHeading = 152,
    kStrLanguageMenu = 32893,
    kStrSkinMenu = 32894,
    kStrSkinSystem = 32895,
    kStrSkinLight = 32896,
    kStrSkinDark = 32897,
    kStrPanePlaceholder = 32898,
    kStrTipShowAtStart = 32899,
    kStrTipNext = 32900,
    kStrTipClose = 32901,
    kStrIndexingPackage = 32902,
    kStrCustomizeTitle = 32903,
    kStrCustomizeCommand = 32904,
    kStrCustomizeShown = 32905,
    kStrCustomizeShortcut = 32906,
    kStrEnterWholeNumber = 32907,
    kStrSkinMissing = 32908,
    kStrOk = 32909,
    kStrCancel = 32910,
    kStrFavoritesNotSaved = 32911,
    kStrWindowStateNotSaved = 32912,
    kStrLanguageFileUnusable = 32913, /* %1: the file */
    kStrAppTitle = 57344,
    kStrReady = 57345,
    kBitmapSplash = 204,
    kBitmapAbout = 205,
};

} // namespace qvx::shell

#endif
