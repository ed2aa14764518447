#pragma once
// Where the program's windows are made, sized and placed. The controller asks for a window
// and wires it to the work; how it looks and where it opens is decided here.
class CCommonFrame;
class Loading;
class PhotoInfoWidget;
class QAbstractItemView;
class QDialog;
class QWidget;
class Vivanto;

namespace ViewCoordinator {

/** The round badge with a running spinner that covers the grid while photos load: a
 *  child of `main`, in the skin's panel colour. Its spinner is handed out in `spinner`. */
QDialog* makeLoadingBadge(QWidget* main, Loading** spinner);

/** Puts the badge in the middle of the main widget's pages, counted from the grid's
 *  corner; left where it is while the main widget is hidden. */
void placeLoadingBadge(QDialog* badge, PhotoInfoWidget* main, QAbstractItemView* grid);

/** Moves a frame to the middle of the main widget's pages, title bar included, or to the
 *  middle of the screen when that would put it off the screen. */
void centreOnMain(QWidget* frame, PhotoInfoWidget* main);

/** Shows `view` in a closable frame over `owner` (blurred meanwhile), modal, styled by the
 *  two skin names, and returns when the frame or the view closes. A view that outlives its
 *  frame goes back to `owner`, hidden. */
void runFramedDialog(QWidget* view, QWidget* owner, const char* styleKey, const char* titleName,
                     PhotoInfoWidget* main);

/** Shows a settings view in a closable frame over `caller`, modal, in the middle of the
 *  main widget's pages across and a quarter down, and returns when the frame is hidden.
 *  The view is kept, hidden, for the next time. */
void runSettingsDialog(QWidget* view, QWidget* caller, PhotoInfoWidget* main);

/** The enhancement view's own window: a frame that minimises and closes, styled as the
 *  preview page, with the main frame's title. */
CCommonFrame* makePreviewFrame(Vivanto* view);

/** Sizes the enhancement view's frame to the view and its title bar, and places it in the
 *  middle of the main widget's pages, or of the main frame when the pages are lower than
 *  the view, or of the screen when neither gives a place. */
void placePreviewFrame(CCommonFrame* frame, Vivanto* view, PhotoInfoWidget* main, CCommonFrame* mainFrame);

}  // namespace ViewCoordinator
