#include <gtest/gtest.h>

#include "MIDI/MidiEvents.h"

TEST(MidiEventLayout, Placeholder) { EXPECT_EQ(sizeof(MidiEvent), 56u); }
