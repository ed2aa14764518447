/* Integer and float geometry records shared by the engine and its C interface.
 * Plain C layout: this header is included by engine/api/Vexel.h. */
#ifndef VEXEL_ENGINE_IMAGE_GEOMETRY_H
#define VEXEL_ENGINE_IMAGE_GEOMETRY_H

#include <stdint.h>

/* Width and height in pixels; passed by value as one 8-byte record. */
typedef struct _Size_int {
  int32_t width;
  int32_t height;
} _Size_int;

typedef struct _Point_int {
  int32_t x;
  int32_t y;
} _Point_int;

/* Covers columns [x, x + width) and rows [y, y + height). */
typedef struct _Rect_int {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
} _Rect_int;

typedef struct _Rect_float {
  float x;
  float y;
  float width;
  float height;
} _Rect_float;

#endif
