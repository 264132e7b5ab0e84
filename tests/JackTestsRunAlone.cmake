# Included by ctest after the discovered tests: the tests that run a JACK
# server with the dummy driver measure what arrives in real time, so they run
# with no other test beside them (a loaded machine makes the unpaced dummy
# server skip periods); so does the loopback timing of MIDI playback.
foreach(test
    MidiEngineOverJack.JobReachesAJackClientWithItsIntervals
    MidiPlaybackOverJack.JackMidiDumpReadsTheNotesInTheirOrder
    MidiPlaybackTiming.NotesArriveAtTheLoopbackInputAtTheirArrangementTimes
    JackDriver.RunsTheBufferSwitchForHundredsOfPeriodsOnADummyServer
    AsioJackTest.OpensAtTheServersPeriodDrainsUnitsAndCapturesInput
    JackPlayback.AProjectPlaysThroughJackAndTheCapturedOutputIsTheRenderedMix
    RecordBufferStress.TheTakeEqualsTheFeedWhileTheMainThreadAddsAndReturnsBuffers
    TakeRecordingJack.TheTakeEqualsWhatAJackClientPlayedAndA24BitRequestRecordsFloat
    RecordStartJack.TwoArmedTracksRecordTheirChannelsInto24BitTakes
    RecordStartJack.AMonoAndAStereoTrackOnTwoInputPairsRecord24BitTakes
    RecordStartJack.ATakeWithoutAnArrangementRecordsIntoAWaveProjectOfItsOwn
    RecordStartJack.TheTakesHaveTheRateTheDriverRunsAt
    AsioPlayback.AWaveProjectPlaysThroughTheDriverAndEndsItsRun)
  set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE)
endforeach()
