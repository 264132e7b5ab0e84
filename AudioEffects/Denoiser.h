// CVirtualDenoiser (types 200, 350, 360): the denoiser member of the
// noise-reduction compound. It processes no audio: it holds the denoiser's
// parameters, spectra and texts, chooses the noise print (a short wave file
// in the noise-print folder, or one built into the program), answers the
// rack module, the wizard and the restoration dialog, and forwards their
// requests to the denoiser dialog object the compound's adapter keeps.
//
// Print names and paths come from project and preset data: only bare names
// are accepted, and every file the denoiser opens lies in the noise-print
// folder.
//
// Threads: main thread (parameters, commands, files). The print list takes
// its own lock, so a list walk on a worker thread is safe.
#pragma once

#include <string>

#include "AudioEffects/EffectFactory.h"

class CCompoundDenoisDehiss;
class CDSP1;
class NoiseCompoundDsp;

// The mains frequency (50, 60, or 5060 for both) and the print-list mode
// (0 to 2) of the main settings: they choose the default print and the
// preset-listing exclusion. The settings loader reaches them through
// SetHumPresetDefaults, whose record they are kept in.
void SetMainsFrequency(int frequency, int listMode);
// The built-in default print: index 6 at 50 Hz (and 5060), 12 at 60 Hz.
const char* DefaultNoisePrintName();
// The pattern the preset-folder listing excludes ("" for none) and whether
// the listing's flags get bit 1.
std::string NoisePrintExclusionPattern(bool* setsFlag);

class CVirtualDenoiser : public CVirtualAudioEffect {
 public:
  static constexpr int kWorkMode = 31, kSampleName = 35, kSampleNameSource = 54, kPresetName = 36,
                       kLastPresetName = 37, kSamplePath = 18;

  CVirtualDenoiser(CCompoundDenoisDehiss* parent, const EffectCreateInfo* record);
  ~CVirtualDenoiser() override;

  int GetType(int) override;
  int ParametersChanged(int id) override;
  int SetSwitches(int word, bool notify) override;
  bool IsActive() override;
  bool SupportsMode(int mode) const { return mode == 0 || mode == 2; }
  int CustomCommand(int code, void* data) override { return ExecuteCommand(code, data); }
  // Codes 1 to 11 (11 answers -1); others -10.
  int ExecuteCommand(int code, void* data);
  int BeginEditing();
  int EndEditing();
  int ShowEditor(void* context);
  void ResetBuffers() override;
  // The stored print of type 350, opened at the effect's rate; 0, -2.
  int LoadExternalFile();
  const char* GetPresetDisplayNameAt(int position, const char* name, char* hidden,
                                     int which) override;
  const char* GetPresetDisplayName(int index, const char* name);
  // Kind 0 the print name, 1 to 3 the arrays 11, 12, 13.
  const void* GetData(int kind, int* length);
  int SetData(const void* data, int length, int kind);
  virtual int RefreshNoisePrintList(int flags);
  virtual int CopyNoisePrintFrom(IAudioEffect* other);

  // The print list and the print.
  const char* GetFirstNoisePrintName(bool display);
  const char* GetNextNoisePrintName(bool display);
  int GetSelectedNoisePrintNumber();
  const char* GetNoisePrintName(int* number, bool display = false);
  int GetFirstStandardNoisePrintIndex();
  int SelectNoisePrint(int index, const char* name, bool quiet);
  int ReloadNoisePrint();
  int ResolveNoiseSampleFile(char* out, int length, int flags);
  bool NoiseSampleFileExists();

  bool IsPrintLoaded() const { return loaded_; }
  void SetPrintLoaded(bool loaded) { loaded_ = loaded; }
  bool RateMismatch() const { return rateMismatch_; }
  void ClearRateMismatch() { rateMismatch_ = false; }
  CCompoundDenoisDehiss* GetParent() const { return parent_; }
  CDSP1* DialogObject();
  int GetInstanceSize() override { return static_cast<int>(sizeof(*this)); }

 private:
  std::string Text(int id, int size);
  NoiseCompoundDsp* Adapter();

  CCompoundDenoisDehiss* parent_;
  std::string name_;  // the chosen print; a copy of the default at construction
  bool loaded_ = false;
  bool rateMismatch_ = false;
  int cursor_ = 0;
  std::string walked_;
  std::string lastAsked_, lastDisplay_;
};
