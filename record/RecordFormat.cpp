#include "record/RecordFormat.h"

#include <cstdio>
#include <cstring>

#include "core/FileNames.h"
#include "core/ShellHooks.h"
#include "formats/AudioInterfaces.h"
#include "formats/ExportDriver.h"
#include "record/RecordState.h"

int RecordFormatKind = kExportWave;
int RecordEncoderKind = kExportWave;

namespace {

void log(const char* text) { shellHook().WriteLogEntry(text, true, nullptr, nullptr); }

// The bits of RecordSampleFormat: 32, 24 or 16.
int recordBits() { return (RecordSampleFormat & 0x4) ? 32 : (RecordSampleFormat & 0x2) ? 24 : 16; }

// A new exporter of the record format with the record encoder's settings.
VideoExport2* newEncoder() {
  VideoExport2* encoder = CreateVideoExport(RecordEncoderKind);
  if (!encoder) return nullptr;
  // The settings blob stays the record encoder's.
  void* blob = nullptr;
  int size = 0;
  if (RecordEncoder && RecordEncoder->GetSettings(&blob, &size) == 0 && blob && size > 0)
    encoder->SetSettings(blob, static_cast<unsigned>(size));
  if (encoder->Setup(nullptr, 1, 0x10) != 0) {
    delete encoder;
    return nullptr;
  }
  return encoder;
}

}  // namespace

void ReleaseRecordEncoder() {
  delete RecordEncoder;
  RecordEncoder = nullptr;
  RecordEncoderKind = kExportWave;
}

int PrepareRecordEncoder(int rate, bool mono) {
  if (RecordEncoder && RecordEncoderKind != RecordFormatKind) ReleaseRecordEncoder();
  if (RecordFormatKind == kExportWave) return 1;
  if (!RecordEncoder) {
    RecordEncoder = CreateVideoExport(RecordFormatKind);
    if (!RecordEncoder) {
      char line[120];
      std::snprintf(line, sizeof line, "StartRecording: no exporter of record format %d",
                    RecordFormatKind);
      log(line);
      return 0;
    }
    RecordEncoderKind = RecordFormatKind;
    WAVEFORMATEX f{};
    f.wFormatTag = 1;
    f.nChannels = static_cast<uint16_t>(mono ? 1 : 2);
    f.nSamplesPerSec = static_cast<uint32_t>(rate);
    f.wBitsPerSample = static_cast<uint16_t>(recordBits());
    RecordEncoder->SetInputFormat(&f, 0);
    if (RecordEncoder->Setup(nullptr, 1, 0x10) != 0) {
      ReleaseRecordEncoder();
      return 0;
    }
  }
  // Compressed recording is 16-bit, but for the formats that keep 24 and
  // 32 bits.
  if (RecordEncoderKind != kExportAiff && RecordEncoderKind != kExportFlac)
    RecordSampleFormat &= ~0x6u;
  return 1;
}

std::string RecordFileExtension() {
  if (!RecordEncoder) return ".wav";
  const char* ext = GetExportFormatExtension(RecordEncoderKind);
  return ext && ext[0] ? ext : ".wav";
}

std::string RecordProjectExtension() {
  char name[kPathBytes] = "x";
  SetProjectExtByKind(name, RecordEncoder ? RecordEncoderKind : kExportWave);
  const char* dot = std::strrchr(name, '.');
  return dot ? dot : ".HDP";
}

int EncodeTake(ProjektInfo* wave, const std::string& path) {
  if (!wave || !RecordEncoder) return 0;
  VideoExport2* encoder = newEncoder();
  if (!encoder) return 0;
  const int ok = ExportWaveProjectToExporter(wave, path.c_str(), encoder, 0, 0, -1);
  delete encoder;
  return ok;
}
