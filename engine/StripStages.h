// The render engine's stages of the channel strip: pan, volume and gain,
// and the aux sends, as the strip dispatcher (AudioEffects/ChannelStrip.h)
// reaches them. Installed at start-up; engine tests install them before
// they render tracks.
#pragma once

void InstallChannelStripStages();
bool ChannelStripStagesInstalled();
