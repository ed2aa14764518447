#pragma once

// The part of the skin's look that a style sheet cannot carry.

class QApplication;

/** Base font size of the application (12 design pixels × scale), so a size set in code on
 *  a widget wins over it, and the skin's accent colour for rich-text links. */
void applySkinLook(QApplication* app, double scale);
