// The renderer behind side-chain reads (AudioEffects/SideChainTrack.h): a
// side chain's source track is rendered for the effect that reads it
// through RenderSideChainTrack, the owner track left out.
#pragma once

// Installs the renderer as the side chains' render hook. Start-up.
void InstallSideChainRenderer();
bool SideChainRendererInstalled();
