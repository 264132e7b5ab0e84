#include "app/DocumentServices.h"

DocumentServices& documentServices() {
  static DocumentServices services;
  return services;
}
