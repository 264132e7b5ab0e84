// The records that the groups of the main settings file fill: analyzer
// windows, crossfade presets, the interface font and the program's settings
// record itself. Plain data; the loaders and savers live in Settings.h,
// SettingsAnalyzer.h, SettingsColors.h and SettingsCrossFade.h.
#pragma once

#include <cstdint>

using COLORREF = uint32_t;

// The interface font as the settings store it.
struct LOGFONT {
  int32_t lfHeight = 14;
  int32_t lfWidth = 0;
  int32_t lfEscapement = 0;
  int32_t lfOrientation = 0;
  int32_t lfWeight = 400;
  uint8_t lfItalic = 0;
  uint8_t lfUnderline = 0;
  uint8_t lfStrikeOut = 0;
  uint8_t lfCharSet = 0;
  uint8_t lfOutPrecision = 0;
  uint8_t lfClipPrecision = 0;
  uint8_t lfQuality = 0;
  uint8_t lfPitchAndFamily = 0;
  char lfFaceName[32] = "Arial";
};

struct AnalyzerSettings {
  int32_t OsciType = 2;
  int32_t OsciFlags = 26;
  int32_t OsciPeakDecay = 333;
  int32_t OsciPeakMax = 0;
  int32_t OsciPeakMin = -60;
  int32_t OsciPeakHold = 10000;
  int32_t OsciPeakHoldDownDecay = 868;
  int32_t OsciAnalyzerBands = 50;
  COLORREF OsciGridColor = 0xB0B0B0;
  COLORREF OsciWaveColor = 0x00FF00;
  COLORREF OsciBackColor = 0;
  COLORREF OsciPeakColor[3] = {0x00FF00, 0x00FFFF, 0x0000FF};
  float ColorBorderPeaks[2] = {0.0f, -6.0f};
  COLORREF OsciRmsColor = 0xFFFFFF;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t OsciFftSize = 2048;
  int32_t OsciFftOverlap = 0;
  int32_t OsciFftSmoothingId = -1;
  char OsciPalette[256] = "";
  float OsciRange[4] = {0.0f, 1.0f, 0.0f, 0.45f};  // x start, x end, y start, y end
  float OsciReferencePeak = 0.0f;
};

struct CrossFadeSettings {
  int32_t CrossFadeTime = 35;
  int32_t CrossFadeOutTime = 35;
  int32_t CrossFadeOffset = 0;
  int16_t CrossFadeLinLogIn = 0;
  int16_t CrossFadeLinLogOut = 0;
  int32_t CrossFadeInFlags = 0;
  int32_t CrossFadeOutFlags = 0;
  int32_t CrossFadeFlags = 0;
  float InRatio = 0.0f;
  float OutRatio = 0.0f;
  char CrossFadeInCurveFile[30] = "";
  char CrossFadeOutCurveFile[30] = "";
  int32_t TrackNumber = 0;
  int32_t TrackOffset = 0;
};

constexpr int CrossFadePresetCount = 7;
constexpr int TimeDisplayCount = 4;

// Colours of Colors and Colors_P0 (Windows colour values 0x00BBGGRR).
struct ColorSettings {
  COLORREF Envelopes = 0;
  COLORREF RubberBands = 0x00FFFF;
  COLORREF PanoramaRubberBands = 0xFFFF00;
  COLORREF Grid = 0x202020;
  COLORREF ForeGround = 0x41B5F3;
  COLORREF BackGround = 0xEED5CA;
  COLORREF BackGround2 = 0xA06B5F;
  COLORREF DlgBackGround = 0xDCDCDC;
  COLORREF DlgBackGround2 = 0xE6B4C0;
  COLORREF SelectedObjectForeGround = 0xC2E8FC;
  COLORREF SelectedObjectEnvelope = 0xFFFFFFFF;
  COLORREF LastObjectForeGround = 0xFFFFFFFF;
  COLORREF SelectedObjectColor = 0x5050FF;
  COLORREF SelectedObjectColor2 = 0x0000FF;
  COLORREF VipBackground = 0xA49090;
  COLORREF VipBackground2 = 0xC0B6B6;
  COLORREF VipBackgroundTransparent = 0;
  COLORREF VipBackgroundCrossFade = 0xDCDCDC;
  COLORREF HighlightCrossFadeBackGround = 0x11FFCA;
  COLORREF RulerTextColor = 0;
  COLORREF Window = 0xC0C0C0;
  COLORREF TimeWindowFont = 0xD2D2D2;
  COLORREF TimeWindowBack = 0;
  COLORREF OsciWaveColor = 0x00FF00;
  COLORREF OsciBackColor = 0;
  COLORREF OsciGridColor = 0xC0C0C0;
  COLORREF OsciPeakColor0 = 0x5B9C3C;
  COLORREF OsciPeakColor1 = 0x54CAF0;
  COLORREF OsciPeakColor2 = 0x0B36F0;
  COLORREF OsciRmsColor = 0;
};

// Every setting of the main settings file that is not a numbered switch.
// Member initialisers are the start values; the loader passes a field's
// current value as its default, so they are the defaults too.
struct ProgramSettings {
  // Window placements, view split, scrubbing.
  int32_t TimeWindow[4] = {-1, 22, -1, 86};  // left, right follow the work area
  int32_t TransportWindow[4] = {-1, -1, -1, -1};
  int32_t ToolsWindow[4] = {0, 0, 0, 0};
  int32_t MixerWindow[4] = {10, 10, 650, 490};
  int32_t SmallMixerWindow[4] = {10, 10, 650, 490};
  int32_t MixerShowCommand = 0;
  int32_t VerticalViewSplit = 50;
  int32_t VerticalViewSplitForOverViewVip = 90;
  int32_t VerticalViewSplitForOverViewWav = 80;
  int32_t ScrubbingMode = 7;
  float ScrubbingSpeed = 0.25f;
  // Processing factors.
  int32_t FadeStartFaktor = 100, FadeEndFaktor = 100, MixStartFaktor = 0, MixEndFaktor = 0;
  float NormFaktor = 100.0f, NormFaktorHotKey = 100.0f;
  double ResaFaktor = 1.0;
  int32_t ResaAlgorithmus = 1, ResaDelta = 0;
  int32_t HallAnteil = 80, HallDecay = 100, HallRaum = 100, EchoDelay = 300, EchoDecay = 80;
  int32_t LowPassCenter = 4000, HighPassCenter = 1000, BandPassCenter = 2000, BandPassWidth = 1000,
          PassSelect = 0;
  // Object and mouse defaults.
  int32_t ObjectDef1 = 0x5063653, ObjectDef2 = 0x81412;
  int32_t DrawModeDef2_1 = 6, DrawModeDef2_2 = 2;
  int32_t MoveThresholdMillis1 = 200, MoveThresholdMillis2 = 200;
  int32_t MouseModeOld = 0, MouseMode = 6, MouseModeP = 0;
  int32_t MaxBlockNumber = 15;
  // Buffers and timing.
  float PreViewTime = 4.0f;
  int32_t AddSamplesForRemoveUnused = 22050, MilliSecondsAfterObject = 5000;
  int32_t AlgorithmixDescratcherLatency = 14336, Resampling_HighQualityFlags = 0;
  int32_t AutoSaveTime = 10, AutoSaveChanges = 0;
  int32_t OldVIPBufferAlignment = 0;
  int32_t RamBuffer = 4096, TestBuffer = 1024, StudioBuffer = 4096, RealTimeBufferSize = 8192;
  int32_t LastUsedAsioBuffer = 0, RecordTransferBuffer = 16384;
  int32_t BufferNumber = 4, RecordBufferNumber = 8, RecordWhilePlayOffset = 0;
  int32_t RecordLengthTime = 3600000, RecordStartTime = 43200;
  // Undo.
  int32_t UndoLevels = 20, PhysicalUndoLevels = 10, UndoFlags = 35, UndoFunctionFlags = -1;
  // Flags words.
  int32_t Flags = 0x24108E03, Flags2 = 0x200, Flags3 = 2;
  int32_t Flags4 = static_cast<int32_t>(0x80140000u), Flags5 = 0x568000, Flags6 = 0x80,
          Flags7 = 0x20, Flags8 = 0x20008000, Flags9 = 0x24000004;
  int32_t NewVSTiFlags = 0xE8, FlagsDsp = 0xA0, ObjectMode = 1;
  int32_t MouseWheelAction[10] = {1, 4, 2, 5, 3, 0, 8, 0, 0, 0};
  int32_t MouseWheelButtonAction[10] = {100, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Crossfade editor preferences.
  float CrossFadePrefStep[3] = {1.0f, 10.0f, 100.0f};
  int32_t CrossFadePrefHZoom = 30;
  float CrossFadePrefAbsHZoom = 10.0f, CrossFadePrefAbsHZoom2 = 100.0f;
  int32_t CrossFadePrefHMinZoom = 5, CrossFadePrefHMaxZoom = 70, CrossFadePrefMoveMode = 0,
          CrossFadePrefRippleMode = 2, CrossFadePrefFlags = 13;
  // Editor and dialog states.
  int32_t SourceDestTrackNumber = 1, ObjectEditorID = 0, ObjectEditorID_MIDI = 0,
          TrackinfoDlgMode = 0, StatusStoreFlags = 0xF000, ZoomStatusStoreFlags = 0x1000;
  int32_t VisualizerFlags = 35, VisualizerTimeOutMuteSendingMillis = 200,
          VisualizerTimeForReturnMillis = 1000, VisualizerRefreshTimeMillis = 100,
          VisualizerRefreshTimeMillis2 = 500;
  int32_t ObjectReplaceFlags = 1024, ObjectReplaceColumns[5] = {100, 100, 100, 100, 200};
  // New projects, CD, pre-roll and video.
  int32_t NewVipFlags = 0x14084, NewVipSampleRate = 44100;
  char NewVIPMixerSetup[100] = "";
  int32_t CDPauseInSamples = 88200, CDAutoTimeOffset = 0, CDImportDriveIndex = 0;
  int32_t ssb_ObjectMoveTimeInSamples[10] = {4410, 8820, 22050, 44100, 44,
                                             88,   441,  882,   1000,  2000};
  int32_t StartPauseSamples = 88200, PreRollSamples = 88200, PreRollMillis = 2000,
          PostRollMillis = 2000;
  // The tail a bounce renders after the end of the material, in milliseconds.
  int32_t BounceTail = 2000;
  float VideoPlayOffsetMillis = 0.0f;
  int32_t VideoHeight = 50;
  ColorSettings Colors;
  int32_t TimeDisplayRows[TimeDisplayCount] = {3, 3, 3, 1};
  int32_t TimeEditMap[TimeDisplayCount][5] = {
      {0, 1, 2, 3, 8}, {4, 5, 9, 3, 8}, {6, 7, 10, 1, 2}, {0, 1, 2, 3, 0}};
  int32_t VisualisationEnabled = 1, TransportFlags = 0, ToolsFlags = 1;
  // Tracks, grid and import.
  int32_t Spurenzahl = 2, VariableSpurenAnzahl = 4, NewVipLengthNumber = 0, DefaultVIPLength = 74,
          NewGridType = 2;
  char ImportDirectory[260] = "";
  int32_t ImportFormat = 0, ImportFileOffset = 44;
  // Display fonts.
  char TimeWindowFontName[32] = "Arial";
  int32_t TimeWindowFontWeight = 0;
  uint8_t TimeWindowFontItalic = 0;
  char ManagerFontName[32] = "";
  int32_t ManagerFontHeight = 0, ManagerFontWeight = 0;
  uint8_t ManagerFontItalic = 0;
  // Folders and files.
  char OpenWaveDirectory[260] = "", HDDirectory[260] = "", AltHDDirectory[260] = "",
       VipDirectory[260] = "", FTPDirectory[260] = "", RamDirectory[260] = "",
       AltRamDirectory[260] = "", NewVIPBaseDirectory[260] = "", TempFilePath[260] = "",
       VSTPluginsDirectory[260] = "", ProjectFilesDirectory[260] = "",
       OclLastDownloadDirectory[260] = "";
  int32_t OclTakeFilesIntoArrangement = 1;
  char SessionDirectory[260] = "", RecordDirectory[260] = "", MidiProjectName[260] = "",
       MidiDirectoryName[260] = "", OutputProjectName[260] = "MixToFile.wav",
       OutputDirectoryName[260] = "", ExternalProgramName1[260] = "C:\\",
       ExternalProgramName2[260] = "C:\\", MP3EncoderPath[260] = "",
       CDAudioFileName[260] = "C:\\point\\cdaudio\\cdaudio.exe";
  // Skins.
  char VIPSkin[260] = "", MixerSkin[260] = "", TransportSkin[260] = "", ToolbarSkin[260] = "";
  // Audio devices.
  int32_t RecordDevice = 0, PlayDevice = 0, AuxDevice1 = 0, AuxDevice2 = 0;
  int32_t NoWDMOpen = 0, NoWaveFormatQuery = 0, NoZLMInit = 0;
  char AsioDriverName[65] = "";
  char AC3EncoderPath[260] = "", ClipvanePath[260] = "";
  // Hardware controller panel.
  int32_t ControlPanel_MidiIn[4] = {}, ControlPanel_MidiOut[4] = {};
  char ControlPanel_SetupName[4][260] = {};
  int32_t ControlPanel_UnitIdx[4] = {};
  char ControlPanel_UnitPresetName[4][260] = {};
  int32_t ControlPanel_Flags = 0, DialogsWithFaderGroupLastFocus[2] = {};
  // MIDI and metronome.
  int32_t GlobalMidiRecordDevice = 0, GlobalMidiPlayDevice = 0, MidiDisable = 0,
          WaveMidiSynchOn = 1, WaveMidiSynchVelocity = 50, MidiRecordOffset = 0,
          MidiTrackDefaultVolumeMode = 0, MidiRecordMode = 0, MidiFlags = 1;
  uint8_t SMFExportTempoInterpolationPoints = 1;
  int32_t MetronomDeviceID = 0;
  uint8_t MetronomChannel = 9, MetronomNote1 = 37, MetronomNote2 = 37, MetronomVelocity1 = 127,
          MetronomVelocity2 = 64;
  char MetronomWave1[260] = "", MetronomWave2[260] = "";
  float MetronomVolume = 1.0f;
  int32_t MetronomAudioDev = -1, MetronomPreCount = 0, MidiInDevice = 0, MidiOutDevice = 0;
  // Recording format.
  int32_t HD = 0, RecordSampleRate = 44100, Mono = 2, Bit8 = 0;
  // Dither and synchronisation.
  float DitherBits = 0.5f;
  int32_t DitherFlags = 3;
  double SyncFX = 0.0, SyncFX2 = 0.0;
  int32_t SyncSMPTEOffset = 0, SyncSMPTEOffsetCorrection = 0;
  double SyncSMPTEOffsetSyncOnly2 = 0.0, SyncOutBPM = 0.0;
  int32_t SyncPreRollFrames = 0, SyncStopDetectionTime = 400;
  double SyncBPM = 0.0;
  int32_t SyncSMPTEType = 4, SyncMidiIn = 0, SyncMidiOut = 0, SyncSMPTEIn = 0, SyncSMPTEOut = 0;
  int16_t SyncMediaIn = 0;
  int32_t SyncFlags = 0;
  // Disk cache and zoom steps.
  int32_t CacheMem8Tracks = 0, CacheMem16Tracks = 0, CacheMem32Tracks = 0, CacheMem64Tracks = 0,
          CacheReadPageReserve = 40, VIPTracksForBufferUse = 0, CachingTime = 6, PreloadingTime = 0;
  float ZoomSetup[4] = {0.5f, 1.0f, 2.0f, 5.0f};
  float ZoomInOutPoint = 2.0f;
  // Marker-on-silence presets.
  float CursorThresholdFactor[4] = {2.5f, 2.5f, 2.5f, 2.5f};
  int32_t CursorMinPauseLengthInMilliSeconds[4] = {1500, 1500, 1200, 1500};
  int32_t CursorMinTrackLengthInMilliSeconds[4] = {20000, 20000, 20000, 20000};
  int32_t CursorMinSideLengthInMilliSeconds[4] = {900000, 900000, 900000, 900000};
  int32_t CursorMinTresholdInDB[4] = {-20, -28, -38, -28};
  int32_t CursorMaxTresholdInDB[4] = {-30, -42, -50, -42};
  int32_t CursorDetectVinylOrCassetteSideChange[4] = {1, 1, 0, 0};
  int32_t CursorActivePreset = 0;
  int32_t CDMarkerManager_FilterFlags = 0x1C00000, EffectCrossfadeLen = 200;
  int32_t DenoiserPresetFrequency = 50, DenoiserPresetShowMode = 0;
  // MIDI editor and quantisation.
  int32_t StartQuant = 1536, LengthQuant = 0;
  int32_t MidiDialog[4] = {0, 0, 800, 600};
  int32_t MidiDialogMaximized = 0, MidiEditorRadix = 6;
  float QuantStrength = 1.0f, QuantSwing = 0.5f, QuantWindow = 1.0f, QuantGraceWindow = 0.0f,
        QuantOffset = 0.0f;
  uint8_t QuantNTole = 0;
  int32_t DefOnVelocity = 110, DefOffRelease = 110, MidiEditorFlags = 0x781,
          MidiEditorNoteLength = 4, MidiEditorTool = 0, MidiCurveTool = 1;
  int32_t MidiCurveSlotId[4] = {0, 1, 4, 77}, MidiCurveSlotState[4] = {1, 0, 0, 0};
  float MidiEditorYZoom = 49.0f, MidiDrumEditorYZoom = 13.0f, MidiScoreEditorYZoom = 25.0f,
        MidiScorePageYZoom = 25.0f;
  int32_t MidiEditorCurveCtrlHeight = 130;
  // Score.
  int32_t ScoreEditorUnit = 8, ScoreEditorHeight = 130;
  float ScorePageWidth = 210.0f, ScorePageHeight = 297.0f;
  float ScorePageMargin[4] = {5.0f, 5.0f, 5.0f, 5.0f};  // top, left, right, bottom
  float ScoreScaling = 1.0f;
  int32_t ScoreFlags = 0x3D3A;
  int32_t ScorePrpDlg[4] = {0, 0, 500, 500};
  // Advanced pitch shifter.
  int32_t AdvPitchShifter[15] = {0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1, -1, -1};
  float StandardPitch = 440.0f;
  int32_t CDMediumType = 0, CDMediumFlags = 0;
  int32_t PickerColor[16] = {0xDCD4C2, 0x71D08E, 0xE4B160, 0x9F6DB7, 0x5C77F4, 0x5DD3F9,
                             0xDCD4C2, 0xDBC478, 0x80B7AA, 0xA4E5C3, 0xECCC9A, 0xBE99CF,
                             0x9BAAF8, 0x9DE3F5, 0xC3E0DF, 0xCDD7A0};
  char TakeName[260] = "Take";
  int32_t JamQuantizeMode = 0;
  double JamBPM = 0.0;
  int32_t JamFlags = 16;
  int32_t TrackEditorHideFlags0 = 0x102006, TrackEditorHideFlags1 = 0x6006;
  bool EasySetup = true;
  int32_t LatencyShiftUnit = 1, DefaultRecordFormatType = 0, SoloMode = 0, SoloOutputDevice = -1;
  float SoloVolume = 1.0f, MonitoringVolume = 1.0f;
  int32_t NewsFeedSettings = 0;
  // Crossfade presets.
  CrossFadeSettings CrossFade[CrossFadePresetCount];
  int32_t CurrentCrossFadePreset = 0;
  // The CD track wizard's threshold in dB of each marker-on-silence preset
  // (not stored).
  int32_t CursorThresholdInDB[4] = {-30, -34, -40, -34};
};
