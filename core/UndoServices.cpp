#include "core/UndoServices.h"

UndoServices& undoServices() {
  static UndoServices services;
  return services;
}
