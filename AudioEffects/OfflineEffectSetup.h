// What destructive processing asks of the effect framework before it runs an
// effect offline: the type that replaces a single type, the family base of
// a type, the reset of an effect for offline use, and the set-up of a noise
// compound for the single type that was asked for.
//
// Main thread.
#pragma once

class IAudioEffect;

// The compound type that replaces a single noise type (200-202 give 203,
// 350-352 give 353, 360-362 give 363), 210 for 211 to 230, otherwise 0.
int MapEffectReplacementType(int type);
// 21 for 21-39, 40 for 40-59, 80 for 80-99, 211 for 211-220, 221 for
// 221-230, otherwise the type.
int GetEffectFamilyBase(int type);
// The member of the chain (or the chain itself) of the family of `type`;
// null when none.
IAudioEffect* FindEffectFamilyMember(IAudioEffect* chain, int type);
// Resets the effect; with mode -1 an effect of type 240 whose parameter
// 1016 is below -0.5 gets that parameter set to 0.
void ResetEffectForOffline(IAudioEffect* effect, int mode);
// Sets the noise compound of the chain (or the chain itself) up for the
// single type: the compound remembers the type, and when it holds members
// only the member of that type stays switched on.
void SetupCompoundForType(IAudioEffect* chain, int type);
// The single type a compound was set up for; 0 when none.
int CompoundSetupType(IAudioEffect* compound);
// Forgets what is remembered about an effect that is released.
void ForgetOfflineSetup(IAudioEffect* effect);
