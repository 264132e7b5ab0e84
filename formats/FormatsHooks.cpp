#include "formats/FormatsHooks.h"

#include "formats/AiffFile.h"
#include "formats/ClickWaveLoader.h"
#include "formats/FileKinds.h"
#include "formats/FlacFile.h"
#include "formats/ImportReaders.h"
#include "formats/Mp3Export.h"
#include "formats/Mp3Reader.h"
#include "formats/OggComments.h"
#include "formats/OggVorbis.h"
#include "formats/QvvReader.h"
#include "formats/RealExport.h"
#include "formats/SampleLookup.h"
#include "formats/SubSamples.h"
#include "formats/WaveExporter.h"
#include "formats/WaveReader.h"
#include "formats/WaveWriting.h"
#include "formats/WindowsMediaExport.h"

void InstallFormatsHooks() {
  InstallFileKindHooks();
  InstallWaveWritingHooks();
  InstallSampleLookupHooks();
  InstallSubSampleHooks();
  RegisterWaveExporter();
  RegisterWindowsMediaExporter();
  RegisterRealExporter();
  RegisterWaveReader();
  InstallClickWaveLoader();
  InstallImportReaderHooks();
  RegisterAiffFormats();
  RegisterFlacFormats();
  RegisterOggFormats();
  InstallOggMetadataHook();
  RegisterMp3Exporter();
  RegisterMp3Reader();
  RegisterQvvReader();
}
