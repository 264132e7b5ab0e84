#include "DSP/ProjectLength.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "DSP/RangeCommandFrame.h"
#include "DSP/RangeCommandHooks.h"
#include "arranger/model/RangeEditServices.h"
#include "arranger/model/RangeMarkerCopy.h"
#include "core/ProjectLifecycle.h"
#include "core/Requesters.h"
#include "core/SampleCursor.h"
#include "core/SampleStore.h"
#include "core/SampleStoreHooks.h"
#include "core/Texts.h"

namespace {

// A number with dots between groups of three digits.
std::string withDots(int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

// The drive letter of the message: the first letter of a drive path, else
// the first letter of the folder's first component.
char driveLetter(const char* path) {
  for (const char* p = path; *p; ++p)
    if (std::isalpha(static_cast<unsigned char>(*p)))
      return static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return '?';
}

std::string format(uint32_t textId, char drive, const std::string& a, const std::string* b) {
  const std::string pattern = LoadTextById(textId, "");
  char text[1024];
  if (b)
    std::snprintf(text, sizeof text, pattern.c_str(), drive, a.c_str(), b->c_str());
  else
    std::snprintf(text, sizeof text, pattern.c_str(), drive, a.c_str());
  return text;
}

// 1 when there is room (or the user goes on), 0 when the user declined.
int checkDiskSpace(ProjektInfo* project, int64_t length) {
  for (;;) {
    SampleInfo* first = ProjectChannel(project, 0);
    if (!first) return 1;
    long double need = static_cast<long double>(project->pi_Mode) *
                       static_cast<long double>(length - project->pi_Length) * Interleave(first) *
                       first->si_SampleBytes;
    need += need / 128;
    if (need <= 0 || (project->pi_Flags3 & kPiSkipDiskCheck)) return 1;
    auto query = rangeCommandHooks().freeDiskSpace;
    const int64_t free = query ? query(project->pi_Path) : -1;
    const auto needBytes = static_cast<int64_t>(need);
    const char drive = driveLetter(project->pi_Path);
    if (free < 0) {
      const std::string text = format(kTextDiskUnknown, drive, withDots(needBytes), nullptr);
      return TwoReq(text.c_str(), kTextGoOn, kTextAbort, nullptr, 0) == 1 ? 1 : 0;
    }
    if (free >= needBytes + 1000) return 1;
    const std::string needText = withDots(needBytes);
    const std::string text = format(kTextDiskTooSmall, drive, withDots(free), &needText);
    if (TwoReq(text.c_str(), kTextOtherFolder, kTextAbort, nullptr, 0) != 1) return 0;
    auto saveAs = rangeCommandHooks().saveProjectAs;
    if (!saveAs || !saveAs(project)) return 0;
  }
}

}  // namespace

int SetProjectLength(ProjektInfo* project, int64_t length) {
  if (!project) return 0;
  length = std::clamp<int64_t>(length, 0, kMaxProjectLength);
  const bool lengthOnly =
      (project->pi_Kind == kProjektKindVip && !(project->pi_State & kPiStateWaveMode)) ||
      project->pi_Kind != kProjektKindWave || (project->pi_Flags3 & kPiKeepFileSize);
  if (!lengthOnly) {
    if (!checkDiskSpace(project, length)) return 0;
    const int64_t old = project->pi_Length;
    for (int i = 0; i < ProjectChannelCount(project); ++i) {
      SampleInfo* s = ProjectChannel(project, i);
      if (!SetSampleSize(s, length * Interleave(s), 0, 0)) {
        RestoreChannelSizes(project, old);
        return 0;
      }
    }
  }
  project->pi_Length = length;
  project->pi_State |= kPiStateLengthChanged;
  ClampRangesToProjectEnd(project);
  return 1;
}

int SetProjectLengthChecked(ProjektInfo* project, int64_t length, int) {
  return SetProjectLength(project, std::min(length, kMaxProjectLength));
}

int CopyRangeAllChannels(ProjektInfo* source, ProjektInfo* destination, int64_t start,
                         int64_t length, int64_t destinationPosition, uint32_t progressTextId) {
  if (!source || !destination || source->pi_Mode <= 0) return 1;
  const int k = Interleave(ProjectChannel(source, 0));
  for (int i = 0; i < source->pi_Mode; ++i) {
    SampleInfo* to = ProjectChannel(destination, i);
    if (!to) break;  // the destination has fewer channels
    CopySampleRange(ProjectChannel(source, i), to, k * start, k * destinationPosition, k * length,
                    progressTextId, 0);
  }
  return 1;
}

int64_t CopySampleRangeBackward(SampleInfo* from, SampleInfo* to, int64_t fromElement,
                                int64_t toElement, int64_t count, uint32_t) {
  if (!from || !to || count <= 0 || fromElement < 0 || toElement < 0) return 0;
  count = std::min({count, from->si_Size - fromElement, to->si_Size - toElement});
  if (count <= 0) return 0;
  constexpr int64_t kChunk = 65536;
  const bool same = from->si_SampleBytes == to->si_SampleBytes;
  std::vector<double> buffer;
  int64_t left = count;
  while (left > 0) {
    const int64_t n = std::min(kChunk, left);
    left -= n;
    VPointer* in = CreateSamplePointer(from, fromElement + left, kVpRead, __FILE__, __LINE__, 0);
    if (!in) return count - left - n;
    buffer.resize(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
      buffer[static_cast<size_t>(i)] = same ? GetNextSample(in) : GetNextSample16(in);
    FreeVPointer(in, __FILE__, __LINE__);
    VPointer* out =
        CreateSamplePointer(to, toElement + left, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
    if (!out) return count - left - n;
    for (int64_t i = 0; i < n; ++i) {
      if (same)
        PutNextSample(out, buffer[static_cast<size_t>(i)]);
      else
        PutNextSample16(out, buffer[static_cast<size_t>(i)]);
    }
    FreeVPointer(out, __FILE__, __LINE__);
    if (!KeepGoingFlag().load()) return count - left;
  }
  if (sampleStoreHooks().buildSubSubSample) sampleStoreHooks().buildSubSubSample(to);
  return count;
}
