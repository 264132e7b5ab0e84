#include "formats/ExportTags.h"

#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/Lists.h"
#include "formats/AudioInterfaces.h"
#include "formats/CdMarkerQueries.h"
#include "formats/OggComments.h"
#include "video/Id3Services.h"

namespace {

// The project's own title text ("INAM"), the album of its exports.
const char* projectTitle(const ProjektInfo* project) {
  const char* t = project->pi_InfoTexts[0];
  return t ? t : "";
}

MarkerListEntry* firstCdTrackMarker(ProjektInfo* project) {
  for (ListNode* n = ListFirst(&project->pi_Markers[0]); n; n = ListNext(n)) {
    auto* m = reinterpret_cast<MarkerListEntry*>(n);
    if (IsCDTrackMarker(m)) return m;
  }
  return nullptr;
}

bool hasCdText(const MarkerListEntry* m) {
  if (!m->mle_CdText) return false;
  for (int i = 0; i < 1544; ++i)
    if (m->mle_CdText[i]) return true;
  return false;
}

// The object on the VIP's first track that plays at `at`.
const PlayListEntry* firstTrackObjectAt(ProjektInfo* vip, int64_t at) {
  auto* track = reinterpret_cast<SampleInfo*>(ListFirst(&vip->pi_Samples));
  if (!track) return nullptr;
  for (ListNode* o = ListFirst(&track->si_Objects); o; o = ListNext(o)) {
    const auto* e = reinterpret_cast<const PlayListEntry*>(o);
    if (e->ple_StartZeit <= at && at < e->ple_EndZeit) return e;
  }
  return nullptr;
}

// The object that starts first in the VIP (the lower track on a tie).
const PlayListEntry* firstVipObject(ProjektInfo* vip) {
  const PlayListEntry* best = nullptr;
  for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t))
    for (ListNode* o = ListFirst(&reinterpret_cast<SampleInfo*>(t)->si_Objects); o;
         o = ListNext(o)) {
      const auto* e = reinterpret_cast<const PlayListEntry*>(o);
      if (!best || e->ple_StartZeit < best->ple_StartZeit) best = e;
    }
  return best;
}

// Writes the ID3v1 tag with `title` (nothing for an empty title).
int writeTitleTag(ProjektInfo* project, const char* title, const char* file) {
  if (!title || !*title) return 0;
  std::string name = title;
  MarkerListEntry scratch{};
  scratch.mle_Name = name.data();
  return WriteId3v1Tag(project, &scratch, file);
}

}  // namespace

std::string ObjectMp3Source(const PlayListEntry* object) {
  if (!object || !object->ple_Project || object->ple_Project->pi_Kind != kProjektKindWave)
    return {};
  auto* s = reinterpret_cast<SampleInfo*>(ListFirst(&object->ple_Project->pi_Samples));
  if (!s || !s->si_Extension || !s->si_Extension->se_Path[0]) return {};
  const std::string path = s->si_Extension->se_Path;
  const std::string ext = std::filesystem::path(path).extension().string();
  if (s->si_Extension->se_ReaderKind == kExportMp3 || strcasecmp(ext.c_str(), ".mp3") == 0)
    return path;
  return {};
}

void AddExportTags(ProjektInfo* project, VideoExport* exporter, int kind,
                   const MarkerListEntry* trackMarker) {
  auto* tagged = dynamic_cast<VideoExport2*>(exporter);
  if (!project || !tagged) return;
  if (kind != kExportWindowsMedia && kind != kExportOggVorbis && kind != kExportFlac) return;
  // An exporter keeps its tags from file to file: an empty text clears the
  // one an earlier file of the export set.
  tagged->SetTag("ALBUM", projectTitle(project));
  if (trackMarker) tagged->SetTag("TITLE", MarkerNameText(trackMarker));
  if (kind == kExportOggVorbis) AddMarkerComments(project, tagged);
}

int TagExportedMp3(ProjektInfo* project, const MarkerListEntry* marker, const char* mp3File) {
  if (!project || !mp3File) return 0;
  if (!marker) marker = firstCdTrackMarker(project);
  if (marker) {
    // A marker without CD-TEXT lends the texts of the MP3 file played at
    // it, or a little later (the object may begin after the marker).
    if (!hasCdText(marker) && project->pi_Kind == kProjektKindVip) {
      for (int64_t later : {int64_t{0}, int64_t{88200}, int64_t{176400}, int64_t{352800}}) {
        const std::string source =
            ObjectMp3Source(firstTrackObjectAt(project, marker->mle_Start + later));
        if (source.empty()) continue;
        char title[kPathBytes] = "", artist[kPathBytes] = "";
        if (ReadMp3TagInfo(project, nullptr, source.c_str(), title, artist))
          return writeTitleTag(project, title, mp3File);
        break;
      }
    }
    return writeTitleTag(project, MarkerNameText(marker), mp3File);
  }
  // A project of the CD track list has texts of its own.
  if (!(project->pi_Flags & 0x400000) && project->pi_Kind == kProjektKindVip) {
    const std::string source = ObjectMp3Source(firstVipObject(project));
    if (!source.empty()) return CopyId3v1Tag(source.c_str(), mp3File);
  }
  return writeTitleTag(project, projectTitle(project), mp3File);
}
