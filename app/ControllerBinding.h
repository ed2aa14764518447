#pragma once

// Start-up's binding of the controller to the main widget and the main frame.

class MyFrame;
class PhotoInfoWidget;

/** Gives the controller the engine service object (which starts the engine) and the
 *  widget's photo grid, puts the frame's settings menu into the widget's menu bar and lets
 *  the controller decide whether the frame may close. */
void bindController(PhotoInfoWidget* widget, MyFrame* frame);

/** Exit, after the event loop returned: ends the controller's workers, its views and the
 *  engine service object while the frame, the widget and the application still exist. */
void releaseController();
