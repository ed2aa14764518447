#pragma once
// Under AddressSanitizer only: keeps the OpenGL drivers a display connection loaded (Mesa's
// "dri/*_dri.so") mapped until the process ends. Qt unloads them with the display when the
// application object goes, before the leak check runs at exit; the check would then find
// what the drivers still hold unreferenced and report it as leaked.

/** Registers the step with the application object's end; for Q_COREAPP_STARTUP_FUNCTION
 *  in every program's main. Does nothing in other builds. */
void keepGraphicsDriversAtExit();
