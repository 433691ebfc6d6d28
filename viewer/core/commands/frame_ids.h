/*
 * The numbers of the main frame: command ids (menu 128, tool bar 128, the
 * accelerators), docking pane ids, timer ids and the private messages
 * through which panes, views and dialogs talk to the frame.
 *
 * The private messages keep their numbers (WM_USER + n) as names here; on
 * this platform each is a typed call or signal of CMainFrame that names the
 * number it stands for.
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

/* Timers. */
enum Timer : int {
    kTimerSplash = 1033,   /* 2000 ms: ends the splash */
    kTimerRebuild = 1034,  /* 2000 ms: polls the end of an index rebuild */
    kTimerMailslot = 1035, /* 1000 ms: polls the companion's mailslot */
};
inline constexpr int kSplashMs = 2000;
inline constexpr int kRebuildPollMs = 2000;
inline constexpr int kMailslotPollMs = 1000;

/* Private messages (WM_USER + n = the number), each a call of CMainFrame. */
enum Message : int {
    kMsgOpenTopic = 1025,            /* open_topic(url, new_window) */
    kMsgKeywordHits = 1026,          /* keyword_hits(list) */
    kMsgFullTextSearch = 1027,       /* full_text_search(text) */
    kMsgFavoritesBack = 1028,        /* favorites_back(list) */
    kMsgActivateByTitle = 1031,      /* activate_by_title(title) */
    kMsgCloseByTitle = 1032,         /* close_by_titles(list) */
    kMsgTopicMapUpdate = 1036,       /* topic_map_update(view, closing) */
    kMsgAddResultToFavorites = 1038, /* add_result_to_favorites() */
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
    kStrSearchTitle = 135,
    kStrMenuBar = 139,
    kStrToolBar = 140,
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
