/* Compiled as C: the interface header must stay usable from plain C. */
#include "engine/api/Vexel.h"

#include <stddef.h>

int vexelHeaderRecordSizes(void) {
  Vexel_Img img = {0, 0, NULL, 0, 0};
  _ExportSettings request = {NULL, NULL, 0, 0, 0, 0, 0.0f, 0, 0, 0, {0}};
  (void)img;
  (void)request;
  return (int)(sizeof(Vexel_Img) * 1000 + sizeof(_ExportSettings));
}
