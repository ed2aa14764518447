#pragma once
// Layouts are drawn in design pixels for a 1920-wide screen; on screen they grow with the
// interface scale the skin measured at start-up (g_scaleFactor, 1.0 to 2.0).
#include "config/AppServices.h"

/** `design` pixels at the interface scale, truncated towards zero as every layout expects. */
inline int px(double design) { return int(design * g_scaleFactor); }
