// CMRList is a template (MRList.h); the effect framework's instances are
// compiled with their owners.
#include "AudioEffects/MRList.h"
