// User-ordered device lists (output devices, MIDI ports) keep a 1-based
// position per entry. SettleListPositions turns stored positions into a
// complete ranking: positions below 1 or above the count become the count;
// an entry whose position an earlier entry holds moves up by one (and may
// push others on); gaps are closed. Entries sharing a position keep the
// table order.
#pragma once

// `pos` holds `count` stored positions; on return it holds the settled
// ranks, which the caller walks from 1 to build its order.
void SettleListPositions(int* pos, int count);
