#include "formats/FormatsHooks.h"

#include "formats/ClickWaveLoader.h"
#include "formats/FileKinds.h"
#include "formats/ImportReaders.h"
#include "formats/Mp3Export.h"
#include "formats/Mp3Reader.h"
#include "formats/SampleLookup.h"
#include "formats/SubSamples.h"
#include "formats/WaveExporter.h"
#include "formats/WaveReader.h"
#include "formats/WaveWriting.h"

void InstallFormatsHooks() {
  InstallFileKindHooks();
  InstallWaveWritingHooks();
  InstallSampleLookupHooks();
  InstallSubSampleHooks();
  RegisterWaveExporter();
  RegisterWaveReader();
  InstallClickWaveLoader();
  InstallImportReaderHooks();
  RegisterMp3Exporter();
  RegisterMp3Reader();
}
