#include "core/NewProjectRequest.h"

NewProjektParams* PendingNewProjekt = nullptr;
ProjektInfo* CreatedNewProjekt = nullptr;
